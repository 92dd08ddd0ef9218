/*
 * Checks how typed texts are read as numbers, comparing both the value and the success flag. Three
 * table tests pair a locale with a text and its expected reading, and the shared loop installs
 * that locale as the default for the length of one row. The readers take just the text and a flag,
 * so the process-wide default is how the row's locale reaches them. The last test uses no table:
 * it asks the current default locale for its separators and builds its texts from them.
 */
#include "widgets/TypedNumber.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Sets the process-wide default locale for one scope. The destructor goes back to the system
// locale and not to the default found before, so two of these must not be nested: the inner one
// would end the outer one's setting too.
struct DefaultLocale
{
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(QLocale::system()); }
};

// One text under one locale. The value is compared on refusal as well, so a row with ok false also
// demands the 0.0 it holds.
struct TypedCase
{
    QLocale::Language language;
    QLocale::Country country;
    const char* typed;
    bool ok;
    double value;
};

// Takes the reader as a function pointer so that both double readers share one loop. N is deduced
// from the table, so rows can be added without keeping a count.
template <size_t N>
void expectReadings(double (*read)(const QString&, bool*), const TypedCase (&cases)[N])
{
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // Must be set before the read and live through it; it ends with the loop body, so the next
        // row starts from the system locale.
        const DefaultLocale locale{QLocale(c.language, c.country)};
        // Starts as the opposite of what is expected, so a reader that never writes the flag fails
        // the row.
        bool ok = !c.ok;
        // Compared exactly: the reading must be the same double as the literal. The text goes
        // through UTF-8 because other rows hold characters such as U+2212.
        EXPECT_EQ(read(QString::fromUtf8(c.typed), &ok), c.value);
        EXPECT_EQ(ok, c.ok);
    }
}

} // namespace

// The order decides texts that both notations can read. German "1.234" is already a number with a
// decimal point, so it gives 1.234; "1.234,5" is not, so the German reading gives 1234.5.
TEST(TypedNumber, FilesNotationFirstThenTheUsersOwn)
{
    const TypedCase cases[] = {
        {QLocale::German, QLocale::Germany, "2,5", true, 2.5},
        {QLocale::German, QLocale::Germany, " 0.5 ", true, 0.5},
        // Shown as "1.234", left as it was: not a thousand times more.
        {QLocale::German, QLocale::Germany, "1.234", true, 1.234},
        {QLocale::German, QLocale::Germany, "1.234,5", true, 1234.5},
        {QLocale::French, QLocale::France, "2,5", true, 2.5},
        // Grouped as the user groups.
        {QLocale::English, QLocale::UnitedStates, "2,500", true, 2500.0},
        // No one groups a zero into thousands: not five.
        {QLocale::English, QLocale::UnitedStates, "0,005", false, 0.0},
        {QLocale::C, QLocale::AnyCountry, "2,5", false, 0.0},
        {QLocale::German, QLocale::Germany, "zwei", false, 0.0},
        {QLocale::German, QLocale::Germany, "", false, 0.0},
    };
    expectReadings(typedNumber, cases);
}

// The same text turns out differently from the test above: German "1.234" is 1234 here. "1.2345"
// has four digits after the point, which is no German group, so it falls through to the files'
// notation and gives 1.2345.
TEST(TypedNumber, UsersOwnNotationFirstThenTheFiles)
{
    const TypedCase cases[] = {
        {QLocale::German, QLocale::Germany, "2,5", true, 2.5},
        {QLocale::German, QLocale::Germany, " 1.5 ", true, 1.5},
        // Grouped as the user groups.
        {QLocale::German, QLocale::Germany, "1.234", true, 1234.0},
        {QLocale::German, QLocale::Germany, "1.234,5", true, 1234.5},
        // A zero is never grouped into thousands: these are not five.
        {QLocale::German, QLocale::Germany, "0.005", true, 0.005},
        {QLocale::German, QLocale::Germany, "-0.005", true, -0.005},
        {QLocale::German, QLocale::Germany, "00.005", true, 0.005},
        {QLocale::English, QLocale::UnitedStates, "0,005", false, 0.0},
        {QLocale::English, QLocale::UnitedStates, "0.005", true, 0.005},
        {QLocale::French, QLocale::France, "0,005", true, 0.005},
        {QLocale::German, QLocale::Germany, "zwei", false, 0.0},
        {QLocale::German, QLocale::Germany, "", false, 0.0},
        // Groups only where the notation puts them.
        {QLocale::German, QLocale::Germany, "1.234.567,5", true, 1234567.5},
        {QLocale::German, QLocale::Germany, "1.2345", true, 1.2345},
        {QLocale::German, QLocale::Germany, "12.34", true, 12.34},
        {QLocale::English, QLocale::UnitedStates, "12,34", false, 0.0},
        {QLocale::English, QLocale::UnitedStates, "1234,567", false, 0.0},
        {QLocale::English, QLocale::UnitedStates, "01,000", false, 0.0},
        {QLocale::English, QLocale::UnitedStates, "1,000.5", true, 1000.5},
        {QLocale::English, QLocale::UnitedStates, "1,000,", false, 0.0},
        {QLocale::German, QLocale::Germany, "2,", true, 2.0},
        // No group separators after the decimal separator.
        {QLocale::English, QLocale::UnitedStates, "1.000,5", false, 0.0},
        // The files' notation writes exponents; nothing writes infinities.
        {QLocale::German, QLocale::Germany, "1e-3", true, 0.001},
        {QLocale::English, QLocale::UnitedStates, "inf", false, 0.0},
        {QLocale::English, QLocale::UnitedStates, "nan", false, 0.0},
        {QLocale::English, QLocale::UnitedStates, "1e999", false, 0.0},
        {QLocale::English, QLocale::UnitedStates, "-", false, 0.0},
        {QLocale::English, QLocale::UnitedStates, ".", false, 0.0},
        {QLocale::English, QLocale::UnitedStates, ".5", true, 0.5},
        // The desktop's minus sign (U+2212) and the keyboard's hyphen alike.
        {QLocale::Swedish, QLocale::Sweden, "-2,5", true, -2.5},
        {QLocale::Swedish, QLocale::Sweden, "\u22122,5", true, -2.5},
        {QLocale::Swedish, QLocale::Sweden, "-2.5", true, -2.5},
        {QLocale::Swedish, QLocale::Sweden, "-1 234,5", true, -1234.5},
        // A group of any space the keyboard gives where the desktop groups
        // with a no-break one.
        {QLocale::French, QLocale::France, "1 000", true, 1000.0},
        {QLocale::French, QLocale::France, "1\u00a0000,5", true, 1000.5},
        {QLocale::French, QLocale::France, "1\u202f000", true, 1000.0},
        {QLocale::French, QLocale::France, "-1 000", true, -1000.0},
        {QLocale::French, QLocale::France, "1 00", false, 0.0},
        // A space is no group where the desktop groups otherwise.
        {QLocale::German, QLocale::Germany, "1 000", false, 0.0},
    };
    expectReadings(typedLocaleNumber, cases);
}

// No second notation is tried here: German "1.20" is refused as a bad group instead of being read
// as 1.2. 99999999999 does not fit an int and must be refused with 0, not wrapped.
TEST(TypedNumber, WholeNumbersInTheUsersNotation)
{
    // A row type of its own, because the values are int; the loop below repeats the shared one for
    // that reason.
    const struct
    {
        QLocale::Language language;
        QLocale::Country country;
        const char* typed;
        bool ok;
        int value;
    } cases[] = {
        {QLocale::German, QLocale::Germany, "1.200", true, 1200},
        {QLocale::German, QLocale::Germany, "1200", true, 1200},
        {QLocale::German, QLocale::Germany, "1.20", false, 0},
        {QLocale::German, QLocale::Germany, "12,5", false, 0},
        {QLocale::English, QLocale::UnitedStates, "1,200", true, 1200},
        {QLocale::English, QLocale::UnitedStates, "1.200", false, 0},
        {QLocale::English, QLocale::UnitedStates, "0,005", false, 0},
        {QLocale::C, QLocale::AnyCountry, "1,200", false, 0},
        {QLocale::C, QLocale::AnyCountry, "-7", true, -7},
        {QLocale::C, QLocale::AnyCountry, "99999999999", false, 0},
        {QLocale::French, QLocale::France, "1 200", true, 1200},
        {QLocale::French, QLocale::France, "1\u202f200", true, 1200},
        {QLocale::Swedish, QLocale::Sweden, "-7", true, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const DefaultLocale locale{QLocale(c.language, c.country)};
        bool ok = !c.ok;
        EXPECT_EQ(typedInteger(QString::fromUtf8(c.typed), &ok), c.value);
        EXPECT_EQ(ok, c.ok);
    }
}

// On the desktop the tests run on (the suites run again under Swedish and
// French desktops): its minus typed with the keyboard's hyphen, and its
// groups with any space where it groups with one.
TEST(TypedNumber, TheDesktopsNumbersAsTheKeyboardTypesThem)
{
    // Built without arguments, it is a copy of the current default locale.
    const QLocale desktop;
    const QString decimal = desktop.decimalPoint();
    bool ok = false;
    EXPECT_EQ(typedLocaleNumber(QStringLiteral("-2") + decimal + QStringLiteral("5"), &ok), -2.5);
    EXPECT_TRUE(ok);
    // A round trip: the text carries whatever minus sign the locale itself writes, while the text
    // above used the hyphen.
    EXPECT_EQ(typedLocaleNumber(desktop.toString(-2.5), &ok), -2.5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(typedInteger(QStringLiteral("-7"), &ok), -7);
    EXPECT_TRUE(ok);
    const QChar group = desktop.groupSeparator();
    // Where groups are marked by a point or comma, the loop below has nothing to check.
    if (!group.isSpace())
        return;
    // The plain, no-break and narrow no-break space must read alike, whichever of them the locale
    // writes itself.
    for (const QChar space : {QChar(' '), QChar(0x00A0), QChar(0x202F)}) {
        // Spaces look the same in a failure message, so the trace gives the character code.
        SCOPED_TRACE(space.unicode());
        EXPECT_EQ(typedInteger(QStringLiteral("1") + space + QStringLiteral("000"), &ok), 1000);
        EXPECT_TRUE(ok);
        EXPECT_EQ(typedLocaleNumber(QStringLiteral("12") + space + QStringLiteral("345") + decimal + QStringLiteral("5"), &ok),
                  12345.5);
        EXPECT_TRUE(ok);
    }
}
