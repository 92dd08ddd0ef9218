#include "widgets/TypedNumber.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

struct DefaultLocale
{
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(QLocale::system()); }
};

struct TypedCase
{
    QLocale::Language language;
    QLocale::Country country;
    const char* typed;
    bool ok;
    double value;
};

template <size_t N>
void expectReadings(double (*read)(const QString&, bool*), const TypedCase (&cases)[N])
{
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.typed);
        const DefaultLocale locale{QLocale(c.language, c.country)};
        bool ok = !c.ok;
        EXPECT_EQ(read(QString::fromLatin1(c.typed), &ok), c.value);
        EXPECT_EQ(ok, c.ok);
    }
}

} // namespace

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
    };
    expectReadings(typedLocaleNumber, cases);
}

TEST(TypedNumber, WholeNumbersInTheUsersNotation)
{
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const DefaultLocale locale{QLocale(c.language, c.country)};
        bool ok = !c.ok;
        EXPECT_EQ(typedInteger(QString::fromLatin1(c.typed), &ok), c.value);
        EXPECT_EQ(ok, c.ok);
    }
}
