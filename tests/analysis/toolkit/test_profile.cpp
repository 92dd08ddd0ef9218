/*
 * Pins down the numeric behaviour of CProfile, a series of doubles addressed by an inclusive index
 * range that need not start at 0, and of the CError it throws. Most tests build a small series
 * with profileOf, run one operation, and compare the samples read back by valuesOf, along with
 * range, spare slots and margin where these matter. In-place operations change the profile itself,
 * while the derived ones return a new one. Failures go through expectErrors, which checks both the
 * code and the exact location text, so either one changing breaks a test.
 */
#include "toolkit/Profile.h"
#include "ProfileFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace OstrelNative;

namespace {

using LumistoTest::valuesOf;

// The last index is first + size - 1, so three values from -1 cover -1 to 1. At least one value is
// needed, because an empty list would put last below first, which the constructor rejects.
CProfile profileOf(int32_t first, std::vector<double> v, int32_t margin = 0)
{
    return CProfile(first, first + static_cast<int32_t>(v.size()) - 1, v.data(), "p", margin);
}

struct ErrorCase
{
    const char* label;
    // Held as a callable so that the throw happens inside the try block of expectErrors and not
    // while the table is being built.
    std::function<void()> call;
    int32_t code;
    const char* where;
};

// A case that throws nothing is recorded as a failure and the loop goes on, so one run reports all
// broken cases. Exceptions other than CError are not caught here.
void expectErrors(const std::vector<ErrorCase>& cases)
{
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.call();
            ADD_FAILURE() << "no CError";
        } catch (const CError& e) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_STREQ(e.where, c.where);
        }
    }
}

} // namespace

TEST(CError, CopiesLocationWithBound)
{
    const std::string longText(200, 'x');
    CError e(7, longText.c_str());
    EXPECT_EQ(e.code, 7);
    // The 200 characters are cut to 80, and strlen finding 80 shows that the terminator comes on
    // top of them.
    EXPECT_EQ(std::strlen(e.where), 80u);
    EXPECT_EQ(std::string(e.where), std::string(80, 'x'));
    EXPECT_STREQ(CError(1, nullptr).where, "");
    EXPECT_STREQ(CError(2, "[] operator in CProfile").where, "[] operator in CProfile");
}

TEST(CProfile, ConstructorsSetRangeSpareAndValues)
{
    // The length form starts at index 0, so 4 samples span 0 to 3. The margin of 2 is reserved as
    // spare slots outside count().
    CProfile byLength(4, "len", 2);
    EXPECT_EQ(byLength.first(), 0);
    EXPECT_EQ(byLength.last(), 3);
    EXPECT_EQ(byLength.count(), 4);
    EXPECT_EQ(byLength.spare(), 2);
    EXPECT_EQ(byLength.margin(), 2);
    EXPECT_EQ(byLength.name(), "len");
    EXPECT_EQ(valuesOf(byLength), (std::vector<double>{0, 0, 0, 0}));

    CProfile byRange(-2, 1, "range");
    EXPECT_EQ(byRange.count(), 4);
    EXPECT_EQ(byRange[-2], 0.0);

    CProfile single(5, 5, "one");
    EXPECT_EQ(single.count(), 1);
    EXPECT_EQ(single.first(), 5);

    const double d[] = {1.5, -2.0, 3.25};
    CProfile fromDoubles(10, 12, d, nullptr, 1);
    EXPECT_EQ(fromDoubles.name(), "");
    EXPECT_EQ(fromDoubles[11], -2.0);

    const unsigned short s[] = {0, 65535, 7};
    CProfile fromShorts(0, 2, s, "s");
    EXPECT_EQ(valuesOf(fromShorts), (std::vector<double>{0, 65535, 7}));

    // A name of exactly kMaxNameLength characters is accepted; the next test shows that one more
    // raises code 3.
    const std::string longest(CProfile::kMaxNameLength, 'n');
    EXPECT_EQ(CProfile(1, longest.c_str()).name(), longest);
}

TEST(CProfile, BadConstructionAndNamesRaiseTheirCodes)
{
    const std::string tooLong(CProfile::kMaxNameLength + 1, 'n');
    const char* name = tooLong.c_str();
    // Range faults give code 2, overlong names 3 and missing values 0. The two 32-bit cases have
    // valid order and sign but too many slots: INT_MIN to INT_MAX spans 2^32 samples, and 11
    // samples plus a margin of INT_MAX exceed a signed 32-bit count.
    expectErrors({
        {"length 0", [] { CProfile(0, "x"); }, 2, "constructor of CProfile"},
        {"negative length", [] { CProfile(-3, "x"); }, 2, "constructor of CProfile"},
        {"last before first", [] { CProfile(3, 2, "x"); }, 2, "constructor of CProfile"},
        {"negative margin", [] { CProfile(0, 3, "x", -1); }, 2, "constructor of CProfile"},
        {"range beyond 32 bits", [] { CProfile(INT_MIN, INT_MAX, "x"); }, 2, "constructor of CProfile"},
        {"margin beyond 32 bits", [] { CProfile(0, 10, "x", INT_MAX); }, 2, "constructor of CProfile"},
        {"long name, length form", [name] { CProfile(3, name); }, 3, "constructor of CProfile"},
        {"long name, range form", [name] { CProfile(0, 2, name); }, 3, "constructor of Cprofile"},
        {"missing values", [] { CProfile(0, 2, static_cast<const double*>(nullptr), "x"); }, 0,
         "constructor of CProfile"},
        {"SetName", [name] { CProfile(2, "x").SetName(name); }, 3, "SetName() in CProfile"},
    });
}

TEST(CProfile, CopiesAreDeepAndLoseTheName)
{
    CProfile original = profileOf(-1, {1, 2, 3}, 4);
    original.SetName("trace");
    CProfile copy(original);
    EXPECT_EQ(copy.name(), "");
    EXPECT_EQ(copy.first(), -1);
    EXPECT_EQ(copy.spare(), 4);
    EXPECT_EQ(copy.margin(), 4);
    // Writing through the copy must leave the original's 2 alone, which shows that the samples are
    // not shared.
    copy[0] = 99;
    EXPECT_EQ(original[0], 2.0);

    CProfile assigned(7, "other");
    // The target starts with 7 samples and ends with 3, so assignment replaces the storage and
    // range instead of filling the old ones.
    assigned = original;
    EXPECT_EQ(assigned.name(), "");
    EXPECT_EQ(assigned.count(), 3);
    EXPECT_EQ(valuesOf(assigned), (std::vector<double>{1, 2, 3}));
    // The copied spare slots are really there.
    for (int i = 0; i < 4; ++i)
        assigned.AppendInSitu(10 + i);
    EXPECT_EQ(assigned.Back(), 13.0);

    // The reference makes this a self-assignment without spelling out the same name twice, which
    // compilers tend to flag. It must throw before anything is released or cleared: name and
    // samples are checked afterwards.
    CProfile& alias = original;
    expectErrors({{"self-assignment", [&] { original = alias; }, 0, "assignment of CProfile"}});
    EXPECT_EQ(original.name(), "trace");
    EXPECT_EQ(valuesOf(original), (std::vector<double>{1, 2, 3}));
}

TEST(CProfile, IndexAccessChecksTheRange)
{
    // Valid indices are -2 to 0, so p[1] is already outside although the profile has three
    // samples. The extreme indices matter because INT_MAX - (-2) does not fit in 32 bits, so an
    // offset calculated that way before the check could wrap.
    CProfile p = profileOf(-2, {1, 2, 3});
    p[-2] = 5;
    EXPECT_EQ(p[-2], 5.0);
    const CProfile& c = p;
    EXPECT_EQ(c[0], 3.0);
    expectErrors({
        {"below", [&] { p[-3]; }, 2, "[] operator in CProfile"},
        {"above", [&] { p[1]; }, 2, "[] operator in CProfile"},
        {"const above", [&] { c[INT_MAX]; }, 2, "[] operator in CProfile"},
        {"const below", [&] { c[INT_MIN]; }, 2, "[] operator in CProfile"},
        {"copy-out to nowhere", [&] { c.readFromProfile(nullptr); }, 4, "readFromProfile() in CProfile"},
    });
}

TEST(CProfile, AppendUsesSpareSlotsThenGrowsByTheMargin)
{
    // With margin 0 an append still succeeds; the profile grows by just the slot it needs and
    // spare() stays 0.
    CProfile noMargin(1, "a", 0);
    for (int i = 1; i <= 3; ++i) {
        noMargin.AppendInSitu(i);
        EXPECT_EQ(noMargin.spare(), 0);
    }
    EXPECT_EQ(valuesOf(noMargin), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(noMargin.last(), 3);

    CProfile withMargin = profileOf(10, {7}, 5);
    for (int i = 1; i <= 5; ++i) {
        withMargin.AppendInSitu(i);
        EXPECT_EQ(withMargin.spare(), 5 - i);
    }
    // The five spare slots are used up, so the sixth append adds a new margin of 5 and takes one
    // of them, leaving 4.
    withMargin.AppendInSitu(6);
    EXPECT_EQ(withMargin.spare(), 4);
    EXPECT_EQ(withMargin.first(), 10);
    EXPECT_EQ(withMargin.last(), 16);
    EXPECT_EQ(withMargin.count(), 7);
    EXPECT_EQ(valuesOf(withMargin), (std::vector<double>{7, 1, 2, 3, 4, 5, 6}));

    // Three spare slots are free, yet the append must fail because the new sample would need index
    // INT_MAX + 1. The count stays at 1.
    CProfile atTheEnd(INT_MAX, INT_MAX, "end", 3);
    expectErrors({{"index past 32 bits", [&] { atTheEnd.AppendInSitu(1); }, 0, "AppendInSitu() in CProfile"}});
    EXPECT_EQ(atTheEnd.count(), 1);
}

TEST(CProfile, GrowAndExtractInPlace)
{
    CProfile grown = profileOf(-1, {1, 2, 3}, 3);
    // Each end is extended by copies of its edge sample, so -1 to 1 becomes -3 to 3. The four new
    // samples outnumber the three spare slots, and none are left.
    grown.GrowBothEndInSitu(2);
    EXPECT_EQ(grown.first(), -3);
    EXPECT_EQ(grown.last(), 3);
    EXPECT_EQ(grown.spare(), 0);
    EXPECT_EQ(valuesOf(grown), (std::vector<double>{1, 1, 1, 2, 3, 3, 3}));

    CProfile cut = profileOf(-1, {10, 11, 12, 13, 14}, 2);
    // The arguments are profile indices, not offsets: in a range starting at -1, index 0 is the
    // second sample, 11. The samples cut away do not become spare slots, so spare() remains 2.
    cut.ExtractSubProfileWithIndicesInSitu(0, 1);
    EXPECT_EQ(cut.first(), 0);
    EXPECT_EQ(cut.last(), 1);
    EXPECT_EQ(cut.spare(), 2);
    EXPECT_EQ(valuesOf(cut), (std::vector<double>{11, 12}));

    CProfile source = profileOf(-1, {10, 11, 12, 13, 14}, 2);
    // The derived form keeps the indices 2 and 3 but not the margin, and leaves the source as it
    // was.
    auto sub = source.ExtractSubProfileWithIndices(2, 3);
    EXPECT_EQ(sub->first(), 2);
    EXPECT_EQ(sub->margin(), 0);
    EXPECT_EQ(valuesOf(*sub), (std::vector<double>{13, 14}));

    const char* inSitu = "ExtractSubProfileWithIndicesInSitu() in CProfile";
    const char* derived = "ExtractSubProfileWithIndices() in CProfile";
    // Growing by INT_MAX fails at the upper end only: -1 - INT_MAX still fits in 32 bits, 3 +
    // INT_MAX does not. The source is compared afterwards because a rejected call must change
    // nothing.
    expectErrors({
        {"grow by negative", [&] { source.GrowBothEndInSitu(-1); }, 2, "GrowBothEndInSitu() in CProfile"},
        {"grow past 32 bits", [&] { source.GrowBothEndInSitu(INT_MAX); }, 2, "GrowBothEndInSitu() in CProfile"},
        {"in situ from below", [&] { source.ExtractSubProfileWithIndicesInSitu(-2, 1); }, 2, inSitu},
        {"in situ to above", [&] { source.ExtractSubProfileWithIndicesInSitu(0, 4); }, 2, inSitu},
        {"in situ reversed", [&] { source.ExtractSubProfileWithIndicesInSitu(2, 1); }, 2, inSitu},
        {"derived from below", [&] { source.ExtractSubProfileWithIndices(-2, 1); }, 2, derived},
        {"derived reversed", [&] { source.ExtractSubProfileWithIndices(3, 2); }, 2, derived},
    });
    EXPECT_EQ(valuesOf(source), (std::vector<double>{10, 11, 12, 13, 14}));
}

TEST(CProfile, SymmetrizeIncrementAndSort)
{
    CProfile odd = profileOf(0, {1, 2, 3, 4, 6});
    // Each sample becomes the mean of itself and its mirror image: (1 + 6) / 2 = 3.5 and (2 + 4) /
    // 2 = 3. With an odd count the middle sample keeps its value.
    odd.SymmetrizeInSitu();
    EXPECT_EQ(valuesOf(odd), (std::vector<double>{3.5, 3, 3, 3, 3.5}));
    CProfile even = profileOf(0, {1, 2, 3, 5});
    even.SymmetrizeInSitu();
    even.IncrementInSitu();
    EXPECT_EQ(valuesOf(even), (std::vector<double>{4, 3.5, 3.5, 4}));

    CProfile shortSeries = profileOf(0, {3, -1, 2, 2, 0});
    shortSeries.SortInSitu();
    EXPECT_EQ(valuesOf(shortSeries), (std::vector<double>{-1, 0, 2, 2, 3}));
    CProfile longSeries = profileOf(0, {9, 3, 7, -4, 0, 3, 12, 1, -8, 5, 6, 2});
    longSeries.SortInSitu();
    EXPECT_EQ(valuesOf(longSeries), (std::vector<double>{-8, -4, 0, 1, 2, 3, 3, 5, 6, 7, 9, 12}));

    // Not-a-number samples must not upset the sort; they end up last.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Every ordering comparison with a NaN is false, which breaks the consistent ordering that
    // std::sort requires, so such samples need separate treatment.
    for (int length : {5, 40}) {
        std::vector<double> v;
        for (int i = 0; i < length; ++i)
            v.push_back(i % 3 == 0 ? nan : static_cast<double>((i * 17) % 11));
        CProfile p = profileOf(0, v);
        p.SortInSitu();
        const auto sorted = valuesOf(p);
        // NaN sits at positions 0, 3, 6 and so on, which is length / 3 rounded up: 2 of 5 samples,
        // or 14 of 40, leaving 3 and 26 numbers.
        const int numbers = length - (length + 2) / 3;
        for (int i = 0; i < length; ++i)
            EXPECT_EQ(std::isnan(sorted[i]), i >= numbers) << length << " " << i;
        for (int i = 1; i < numbers; ++i)
            EXPECT_LE(sorted[i - 1], sorted[i]);
    }
}

TEST(CProfile, DerivedProfiles)
{
    const CProfile p = profileOf(5, {1, 4, 9, 16}, 3);

    // Four samples have three neighbouring pairs, and the result is indexed from 0 instead of the
    // source's 5.
    auto diff = p.AdjacentDifference();
    EXPECT_EQ(diff->first(), 0);
    EXPECT_EQ(valuesOf(*diff), (std::vector<double>{3, 5, 7}));

    auto shifted = p.SubtractConstant(2);
    EXPECT_EQ(shifted->name(), "0/");
    EXPECT_EQ(shifted->first(), 5);
    EXPECT_EQ(shifted->margin(), 3);
    EXPECT_EQ(valuesOf(*shifted), (std::vector<double>{-1, 2, 7, 14}));
    EXPECT_EQ(valuesOf(*shifted->Abs()), (std::vector<double>{1, 2, 7, 14}));

    // A running sum that includes the current sample: 1, 1 + 4 = 5, 5 + 9 = 14, 14 + 16 = 30.
    auto integral = p.DefiniteIntegral();
    EXPECT_EQ(integral->name(), "Definite Integral");
    EXPECT_EQ(integral->margin(), 0);
    EXPECT_EQ(integral->first(), 5);
    EXPECT_EQ(valuesOf(*integral), (std::vector<double>{1, 5, 14, 30}));

    auto transformed = p.LinearTransform(2, -1);
    EXPECT_EQ(transformed->first(), 5);
    EXPECT_EQ(valuesOf(*transformed), (std::vector<double>{1, 7, 17, 31}));

    // Halves go upward.
    const CProfile halves = profileOf(0, {-1.5, -0.5, 0.49, 0.5, 2.5});
    // Floor rounds to the nearest integer here instead of cutting down: 2.5 gives 3, and -1.5
    // gives -1.
    EXPECT_EQ(valuesOf(*halves.Floor()), (std::vector<double>{-1, 0, 0, 1, 3}));

    expectErrors({{"difference of one sample", [] { CProfile(1, "x").AdjacentDifference(); }, 2,
                   "AdjacentDifference() in CProfile"}});
}

TEST(CProfile, CorrelationSlidesThePattern)
{
    const CProfile pattern = profileOf(0, {1, 2, 3});
    // A pattern of 3 fits into 7 samples at 7 - 3 + 1 = 5 positions. Each result is stored at the
    // index of its window's first sample, hence 4 to 8. The window 3, 2, 1 runs exactly against
    // the pattern and gives -1.
    auto r = profileOf(4, {1, 2, 3, 2, 1, 2, 3}).Correlation(pattern);
    EXPECT_EQ(r->first(), 4);
    EXPECT_EQ(r->last(), 8);
    const std::vector<double> expected{1, 0, -1, 0, 1};
    const auto got = valuesOf(*r);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-12) << i;

    auto self = pattern.Correlation(pattern);
    EXPECT_EQ(self->count(), 1);
    EXPECT_NEAR(self->Front(), 1.0, 1e-12);
    // A flat window has zero spread, which would otherwise be a divisor; 0 is returned instead.
    EXPECT_EQ(profileOf(0, {4, 4, 4}).Correlation(pattern)->Front(), 0.0);

    // The sliding sums leave this flat last window a hair below zero spread:
    // no spread means no correlation, not a square root of a negative number.
    auto flatEnd = profileOf(0, {12345.678, 0.1, 1000.0, 0.7, 1.1, 1.1, 1.1}).Correlation(pattern);
    EXPECT_EQ(flatEnd->Back(), 0.0);

    expectErrors({{"pattern longer", [&] { pattern.Correlation(profileOf(0, {1, 2, 3, 4})); }, 2,
                   "Correlation() in CProfile"}});
}

TEST(CProfile, ConvolveAppliesTheMaskAsGiven)
{
    const CProfile mask = profileOf(0, {1, 4, 1});
    // The mask is not normalized, so its sum scales the result: 1 + 4 + 1 turns every 1 into 6.
    auto flat = profileOf(0, {1, 1, 1, 1}, 2).Convolve(mask);
    EXPECT_EQ(flat->name(), "0/");
    EXPECT_EQ(flat->margin(), 2);
    EXPECT_EQ(valuesOf(*flat), (std::vector<double>{6, 6, 6, 6}));

    const CProfile ramp = profileOf(3, {1, 2, 3, 4, 5});
    // Only positions where the whole mask fits are calculated, such as 1 + 4 * 2 + 3 = 12. The
    // ends repeat the nearest of these, so 12 and 24 appear twice.
    EXPECT_EQ(valuesOf(*ramp.Convolve(mask)), (std::vector<double>{12, 12, 18, 24, 24}));
    // Not reversed: a mask picking its last tap reads the next sample.
    EXPECT_EQ(valuesOf(*ramp.Convolve(profileOf(0, {0, 0, 1}))), (std::vector<double>{3, 3, 4, 5, 5}));
    // A mask as long as the profile is still accepted. It fits at one position, and that sum of 15
    // fills the whole result.
    EXPECT_EQ(valuesOf(*ramp.Convolve(profileOf(0, {1, 1, 1, 1, 1}))),
              (std::vector<double>{15, 15, 15, 15, 15}));

    const char* where = "Convolve() in CProfile, mask size should odd & < profile size";
    expectErrors({
        {"even mask", [&] { ramp.Convolve(profileOf(0, {1, 1})); }, 2, where},
        {"mask longer", [&] { profileOf(0, {1, 2}).Convolve(mask); }, 2, where},
    });
}

TEST(CProfile, Statistics)
{
    const CProfile p = profileOf(10, {3, -1, 4, 1, 5, 9, 2, 6});
    EXPECT_EQ(p.Max(), 9.0);
    // The result is a profile index: 9 is at position 5 and the range starts at 10, hence 15.
    EXPECT_EQ(p.ArgMax(), 15);
    EXPECT_EQ(p.ArgMin(), 11);
    EXPECT_EQ(p.Front(), 3.0);
    EXPECT_EQ(p.Back(), 6.0);
    EXPECT_DOUBLE_EQ(p.Mean(), 3.625);
    // The divisor is count - 1: the squared deviations add up to 67.875, and the square root of
    // 67.875 / 7 is about 3.114.
    EXPECT_NEAR(p.StdDev(), 3.113908889391045, 1e-12);
    EXPECT_EQ(p.Median(), 3.5);
    // On a tie the lowest index is returned, for the maximum and the minimum alike.
    EXPECT_EQ(profileOf(0, {1, 5, 5}).ArgMax(), 1);
    EXPECT_EQ(profileOf(0, {2, 0, 0}).ArgMin(), 1);

    struct
    {
        std::vector<double> values;
        double median;
    } medians[] = {{{7}, 7}, {{1, 4}, 2.5}, {{3, 1, 2}, 2}, {{4, 1, 3, 2}, 2.5}};
    for (const auto& m : medians)
        EXPECT_EQ(profileOf(0, m.values).Median(), m.median);

    // A single sample would make the count - 1 divisor zero, so the deviation is defined as 0.
    EXPECT_EQ(CProfile(1, "x").StdDev(), 0.0);
    // Rounding puts the sum of squares of this constant series below
    // count * mean²; the deviation is still 0, not a square root of a negative.
    EXPECT_EQ(profileOf(0, {0.1, 0.1, 0.1}).StdDev(), 0.0);
}

TEST(CProfile, LinearLeastSquaresFit)
{
    const CProfile x = profileOf(0, {0, 1, 2, 3, 4});
    double slope = 0;
    double intercept = 0;
    // The profile supplies y and the argument x, paired by position and not by index: y starts at
    // 7 and x at 0. x may be longer; its fifth sample has no partner.
    profileOf(7, {1, 3, 5, 7}).LinearLeastSquaresFit(x, slope, intercept);
    EXPECT_NEAR(slope, 2.0, 1e-12);
    EXPECT_NEAR(intercept, 1.0, 1e-12);

    const char* where = "LinearLeastSquaresFit() in CProfile";
    expectErrors({
        {"all x equal", [&] { profileOf(0, {1, 2, 3}).LinearLeastSquaresFit(profileOf(0, {2, 2, 2}), slope, intercept); }, 1, where},
        {"too few x", [&] { profileOf(0, {1, 2, 3}).LinearLeastSquaresFit(profileOf(0, {1, 2}), slope, intercept); }, 2, where},
    });
}

TEST(CProfile, DoubleWindowTrimmedMean)
{
    // Factor 0: the median of each inner window; the ends copy their nearest result.
    CProfile medians = profileOf(0, {1, 9, 2, 8, 3, 7, 4}, 3);
    // Positions 2 to 4 have a full outer window, with inner medians 8, 3 and 7. Each must come
    // from the original samples: if position 3 saw the 8 just stored at position 2, its median
    // would be 8 instead of 3.
    medians.DoubleWindowModifiedTrimMeanInSitu(5, 3, 0);
    EXPECT_EQ(valuesOf(medians), (std::vector<double>{8, 8, 8, 3, 7, 7, 7}));
    EXPECT_EQ(medians.spare(), 3);

    // Factor 2: the outer window's values within two mean deviations of the
    // inner median are averaged, so the spike drops out of its neighbours.
    CProfile spike = profileOf(0, {1, 2, 3, 4, 100, 6, 7});
    // At position 2 the inner values 2, 3, 4 have a mean deviation of 2/3, so the limit is 4/3
    // around 3; 1 and 100 drop out and the mean is 3. At position 3 only 100 is dropped, leaving
    // (2 + 3 + 4 + 6) / 4 = 3.75.
    spike.DoubleWindowModifiedTrimMeanInSitu(5, 3, 2);
    EXPECT_EQ(valuesOf(spike), (std::vector<double>{3, 3, 3, 3.75, 5, 5, 5}));

    // An inner window of one sample has no deviation: only values equal to
    // it are kept.
    CProfile single = profileOf(0, {5, 1, 3});
    single.DoubleWindowModifiedTrimMeanInSitu(3, 1, 1);
    EXPECT_EQ(valuesOf(single), (std::vector<double>{1, 1, 1}));

    const char* where = "DWMTM() in CProfile, mask size should be odd & < profile size";
    CProfile p = profileOf(0, {1, 2, 3, 4, 5});
    // Both windows must be odd and positive, the inner no wider than the outer, the outer no
    // longer than the profile, and the factor not negative. The sign needs its own check because
    // -1 is odd too. The profile must be unchanged after these failures.
    expectErrors({
        {"outer even", [&] { p.DoubleWindowModifiedTrimMeanInSitu(4, 3, 1); }, 2, where},
        {"inner even", [&] { p.DoubleWindowModifiedTrimMeanInSitu(5, 2, 1); }, 2, where},
        {"outer longer", [&] { p.DoubleWindowModifiedTrimMeanInSitu(7, 3, 1); }, 2, where},
        {"inner wider", [&] { p.DoubleWindowModifiedTrimMeanInSitu(3, 5, 1); }, 2, where},
        {"negative factor", [&] { p.DoubleWindowModifiedTrimMeanInSitu(3, 3, -1); }, 2, where},
        {"negative windows", [&] { p.DoubleWindowModifiedTrimMeanInSitu(-1, -1, 1); }, 2, where},
    });
    EXPECT_EQ(valuesOf(p), (std::vector<double>{1, 2, 3, 4, 5}));
}
