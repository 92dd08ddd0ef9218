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
    };
    expectReadings(typedLocaleNumber, cases);
}
