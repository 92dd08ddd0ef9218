/*
 * Builds small standards in memory and checks when one counts as defined, what reading past the
 * end gives, what equality compares and whether copies are independent. ladder() returns a fresh
 * three-entry standard, which the tests read as it is or change one property at a time, so its
 * entries feed expected counts and labels in several of them. The last test leaves the class and
 * checks the free regression functions, which are looked up by method index.
 */
#include "model/Standard.h"

#include <gtest/gtest.h>

using namespace OstrelNative;

namespace {

Standard ladder()
{
    Standard s(L"Broad Range", Standard::ProteinStandard, Standard::UnitsKDa);
    s.addValue({L"Myosin", 200.0f, false});
    s.addValue({L"Reference Band", 116.25f, false});
    // The one entry with the flag set: it makes the visible count 2 of 3 and gives the equality
    // test a flag to differ in.
    s.addValue({L"Aprotinin", 6.5f, true});
    return s;
}

} // namespace

TEST(Standard, DefaultsAndDefinition)
{
    const Standard empty;
    EXPECT_TRUE(empty.name().empty());
    EXPECT_EQ(empty.type, 1);
    EXPECT_EQ(empty.units, 1);
    EXPECT_TRUE(empty.values().empty());
    EXPECT_FALSE(empty.isDefined());

    // A name without values, then values without a name: neither half is enough to be defined.
    EXPECT_FALSE(Standard(L"Named", 1, 1).isDefined());
    Standard unnamed;
    unnamed.addValue({L"a", 1.0f, false});
    EXPECT_FALSE(unnamed.isDefined());
    EXPECT_TRUE(ladder().isDefined());
}

TEST(Standard, ValueAtPastTheEndGivesDefaultEntry)
{
    const Standard s = ladder();
    EXPECT_EQ(s.valueAt(1).label, L"Reference Band");
    EXPECT_EQ(s.valueAt(1).value, 116.25f);
    const StandardValue past = s.valueAt(3);
    EXPECT_TRUE(past.label.empty());
    EXPECT_EQ(past.value, 0.0f);
    EXPECT_FALSE(past.notVisibleInNM);
    // The cast gives the largest index, so a bounds check written as index + 1 would wrap to 0 and
    // let it through.
    EXPECT_EQ(s.valueAt(static_cast<std::size_t>(-1)).value, 0.0f);
    EXPECT_EQ(s.values().size(), 3u);
}

TEST(Standard, Equality)
{
    const Standard a = ladder();
    EXPECT_TRUE(a == ladder());

    Standard flag(L"Broad Range", 1, 1);
    flag.addValue({L"Myosin", 200.0f, false});
    flag.addValue({L"Reference Band", 116.25f, false});
    flag.addValue({L"Aprotinin", 6.5f, false}); // only this flag differs
    EXPECT_FALSE(a == flag);

    Standard reordered(L"Broad Range", 1, 1);
    reordered.addValue({L"Reference Band", 116.25f, false});
    reordered.addValue({L"Myosin", 200.0f, false});
    reordered.addValue({L"Aprotinin", 6.5f, true});
    EXPECT_FALSE(a == reordered);

    Standard other = ladder();
    other.units = 2;
    EXPECT_FALSE(a == other);
    // Starting again from ladder() leaves one difference per comparison; otherwise an earlier
    // change could hide a missing check.
    other = ladder();
    other.type = 2;
    EXPECT_FALSE(a == other);
    other = ladder();
    other.setName(L"broad range");
    EXPECT_FALSE(a == other);
    other = ladder();
    other.addValue({L"Extra", 1.0f, false});
    EXPECT_FALSE(a == other);
}

TEST(Standard, CopiesAreDeep)
{
    const Standard original = ladder();
    Standard copy(original);
    copy.addValue({L"Extra", 1.0f, false});
    copy.setName(L"Changed");
    EXPECT_EQ(original.values().size(), 3u);
    EXPECT_EQ(original.name(), L"Broad Range");
    // The copy has four entries and another name by now, so assignment has to replace them, not
    // append.
    copy = original;
    EXPECT_TRUE(copy == original);
}

TEST(Standard, UnitsTextAndVisibleCount)
{
    const struct { int units; const wchar_t* text; } cases[] = {
        {1, L"KDa"}, {2, L"bp"}, {3, L"kb"}, {4, L"Mb"}, {0, L""}, {5, L""}, {-1, L""}};
    for (const auto& c : cases) {
        Standard s(L"s", 2, c.units);
        EXPECT_EQ(s.unitsText(), c.text) << c.units;
    }
    EXPECT_EQ(ladder().visibleValueCount(), 2);
    Standard hidden(L"h", 2, 2);
    hidden.addValue({L"a", 1.0f, true});
    hidden.addValue({L"b", 2.0f, true});
    EXPECT_EQ(hidden.visibleValueCount(), 0);
}

TEST(Standard, MolecularWeightMethodTables)
{
    // Indices 4, 7 and -1 share one fallback: no name, 2 points, not semi-log, method 0. Index 0
    // also gives method 0, so that number alone does not tell a known method from an unknown one.
    const struct
    {
        int index;
        const wchar_t* name;
        int minimumPoints;
        bool semiLog;
        int interpolateMethod;
    } cases[] = {
        {0, L"Linear (semi-log)", 2, true, 0},
        {1, L"Point to Point (semi-log)", 2, true, 4},
        {2, L"Logistic", 5, false, 3},
        {3, L"Cubic Spline", 5, false, 5},
        {4, L"", 2, false, 0},
        {7, L"", 2, false, 0},
        {-1, L"", 2, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(mwRegressionName(c.index), c.name);
        EXPECT_EQ(mwRegressionMinimumPoints(c.index), c.minimumPoints);
        EXPECT_EQ(isSemiLogRegression(c.index), c.semiLog);
        EXPECT_EQ(mwRegressionInterpolateMethod(c.index), c.interpolateMethod);
    }
}
