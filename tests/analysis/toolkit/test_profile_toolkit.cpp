/*
 * Checks spline smoothing, peak finding and Gaussian fitting on profiles, which are runs of
 * samples with an index range and a name. Helpers turn literal vectors into profiles and compare
 * values one by one, and the fitting tests build on a two-peak curve whose true parameters are
 * known. Results come back through unique_ptr arguments, so some tests fill these beforehand to
 * show that a call replaces or clears them. The spline refuses input by returning false, while
 * peak finding and fitting can throw a CError.
 */
#include "toolkit/Profile.h"
#include "ProfileFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace OstrelNative;

namespace {

using LumistoTest::valuesOf;

CProfile profileOf(int32_t first, const std::vector<double>& v)
{
    return CProfile(first, first + static_cast<int32_t>(v.size()) - 1, v.data(), "p", 0);
}

void expectNear(const std::vector<double>& got, const std::vector<double>& expected, double tolerance)
{
    // ASSERT_EQ returns only from this helper. It keeps the loop inside both vectors when the
    // sizes differ, and the calling test runs on with the failure recorded.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], tolerance) << "at " << i;
}

double twoPeaks(double x)
{
    // The exponent has no factor of 2, so w is the distance at which a peak falls to 1/e of its
    // height, not a standard deviation. At x = 12.3 the first peak gives 120 and the second adds
    // only about 0.31.
    auto peak = [x](double h, double p, double w) { return h * std::exp(-((x - p) / w) * ((x - p) / w)); };
    return peak(120, 12.3, 4.1) + peak(80, 27.6, 6.5);
}

// Samples at indices -10..50.
CProfile twoPeakData()
{
    CProfile data(-10, 50, "data");
    for (int32_t x = -10; x <= 50; ++x)
        data[x] = twoPeaks(x);
    return data;
}

struct FitResult
{
    std::unique_ptr<CProfile> positions;
    std::unique_ptr<CProfile> heights;
    std::unique_ptr<CProfile> widths;
};

// Trial profiles are indexed from 1, one entry per peak, and a flag set to false holds that group
// at its trial values. A CError passes on to the caller.
FitResult fit(const CProfile& data, const std::vector<double>& positions,
              const std::vector<double>& heights, const std::vector<double>& widths,
              double tolerance, bool fitPositions = true, bool fitHeights = true, bool fitWidths = true)
{
    FitResult r;
    data.FitGaussians(profileOf(1, positions), fitPositions, profileOf(1, heights), fitHeights,
                      profileOf(1, widths), fitWidths, r.positions, r.heights, r.widths, tolerance);
    return r;
}

} // namespace

TEST(ProfileSmoothingSpline, WeightZeroIsTheNaturalSplineThroughTheKnots)
{
    const CProfile knotsX = profileOf(0, {0, 1, 2, 3, 4});
    // Knots pair up by their place in the two profiles, not by index: x starts at 0 and y at 7.
    const CProfile knotsY = profileOf(7, {0, 1, 0, 1, 0});
    // The last query lies before the one ahead of it: the segment search starts over.
    const CProfile queries = profileOf(3, {-0.5, 0, 0.5, 1.5, 2.25, 3.5, 4, 4.5, 0.5});
    std::unique_ptr<CProfile> result;
    // With weight 0 and unit spacing the second derivatives at the knots solve to 0, -30/7, 36/7,
    // -30/7, 0. The value at 0.5 is then (0 + 1) / 2 + (30/7) / 16 = 0.767857. The end derivative
    // is 0, so the curve is odd about knot 0 and gives the opposite value at -0.5.
    ASSERT_TRUE(queries.SmoothingSpline(knotsX, knotsY, result, 0.0));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->first(), 3);
    EXPECT_EQ(result->last(), 11);
    EXPECT_EQ(result->name(), "");
    // Beyond both ends the end segments' polynomials continue.
    expectNear(valuesOf(*result),
               {-0.76785714285714268, 0, 0.76785714285714290, 0.44642857142857140, 0.13616071428571427,
                0.76785714285714268, 0, -0.76785714285714324, 0.76785714285714290},
               1e-12);
}

TEST(ProfileSmoothingSpline, PositiveWeightSmoothsToTheRequestedResidual)
{
    std::vector<double> xs;
    std::vector<double> ys;
    for (int i = 0; i < 10; ++i) {
        xs.push_back(i);
        ys.push_back(5 + std::sin(i) + 0.3 * std::cos(3.7 * i));
    }
    const CProfile knotsX = profileOf(0, xs);
    const CProfile knotsY = profileOf(0, ys);
    std::unique_ptr<CProfile> result;
    ASSERT_TRUE(profileOf(0, {0, 0.5, 2.5, 4, 6.75, 9}).SmoothingSpline(knotsX, knotsY, result, 0.02));
    // The same spline as the penalised least-squares fit with weights 1 / y²
    // whose weighted residual is 0.02.
    expectNear(valuesOf(*result),
               {5.370986204661588, 5.534513873692339, 5.4068249603020995, 4.307557845732508,
                5.267680735513903, 5.488916546571701},
               1e-5);

    std::unique_ptr<CProfile> atKnots;
    // Evaluating at the knots themselves gives the fitted values needed to sum ((s - y) / y)². The
    // last argument is thus a residual to reach, not a penalty factor.
    ASSERT_TRUE(knotsX.SmoothingSpline(knotsX, knotsY, atKnots, 0.02));
    double residual = 0;
    for (int i = 0; i < 10; ++i) {
        const double r = ((*atKnots)[i] - ys[i]) / ys[i];
        residual += r * r;
    }
    EXPECT_NEAR(residual, 0.02, 0.02 * 1e-3);
}

TEST(ProfileSmoothingSpline, RefusedKnotsGiveFalseAndNoResult)
{
    auto ramp = [](int n) {
        std::vector<double> v;
        for (int i = 0; i < n; ++i)
            v.push_back(i + 1.0);
        return profileOf(0, v);
    };
    const CProfile queries = profileOf(0, {0.5, 1.5});
    std::unique_ptr<CProfile> result;

    // The coefficient tables hold 95 knots.
    EXPECT_TRUE(queries.SmoothingSpline(ramp(95), ramp(95), result, 0.0));
    EXPECT_TRUE(result);
    EXPECT_FALSE(queries.SmoothingSpline(ramp(96), ramp(96), result, 0.0));
    EXPECT_FALSE(result);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct
    {
        const char* label;
        CProfile x;
        CProfile y;
        double smoothing;
    } cases[] = {
        {"one knot", profileOf(0, {1}), profileOf(0, {1}), 0.0},
        {"equal neighbours", profileOf(0, {0, 1, 1, 2}), profileOf(0, {1, 2, 3, 4}), 0.0},
        {"fewer y than x", profileOf(0, {0, 1, 2}), profileOf(0, {1, 2}), 0.0},
        {"not-a-number y", profileOf(0, {0, 1, 2, 3}), profileOf(0, {1, nan, 3, 4}), 0.5},
        {"not-a-number weight", profileOf(0, {0, 1, 2, 3}), profileOf(0, {1, 2, 3, 4}), nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A leftover profile goes in before each call, so a refusal that merely left the argument
        // alone would show.
        result = std::make_unique<CProfile>(3, "stale");
        EXPECT_FALSE(queries.SmoothingSpline(c.x, c.y, result, c.smoothing));
        EXPECT_FALSE(result);
    }
}

TEST(ProfileFindPeaks, ReportsCandidatesAboveTheScoreThreshold)
{
    // Scores: 9 * 3 * 1 = 27 at index 2 and 5 * 3 * 1 = 15 at index 11.
    const CProfile trace = profileOf(-3, {0, 1, 2, 4, 7, 9, 7, 4, 2, 1, 0, 0, 1, 3, 5, 3, 1, 0, 0, 0});
    std::unique_ptr<CProfile> positions;
    std::unique_ptr<CProfile> heights;
    std::unique_ptr<CProfile> widths;
    bool found = false;

    // The threshold is a percentage of the highest score: 10 sets the limit at 2.7, which 27 and
    // 15 both pass. At 60 the limit is 16.2, so the peak scoring 15 drops out.
    trace.FindPeaks(positions, heights, widths, found, 10, 100);
    ASSERT_TRUE(found);
    EXPECT_EQ(positions->first(), 1);
    EXPECT_EQ(valuesOf(*positions), (std::vector<double>{2, 11}));
    EXPECT_EQ(valuesOf(*heights), (std::vector<double>{9, 5}));
    EXPECT_EQ(valuesOf(*widths), (std::vector<double>{1, 1}));

    trace.FindPeaks(positions, heights, widths, found, 60, 100);
    ASSERT_TRUE(found);
    EXPECT_EQ(valuesOf(*positions), (std::vector<double>{2}));

    // At 100 the limit equals the best score, so a score equal to the limit has to pass.
    trace.FindPeaks(positions, heights, widths, found, 100, 100);
    EXPECT_EQ(valuesOf(*positions), (std::vector<double>{2}));

    // At 150 the limit is 40.5, above the best score of 27. Candidates exist but none passes,
    // which is an error and not just an empty answer.
    try {
        trace.FindPeaks(positions, heights, widths, found, 150, 100);
        ADD_FAILURE() << "no CError";
    } catch (const CError& e) {
        EXPECT_EQ(e.code, 4);
        EXPECT_STREQ(e.where, "FindPeaks() in CProfile");
    }
    EXPECT_FALSE(found);
}

TEST(ProfileFindPeaks, WidthIsAThirdOfTheLongerSlopeRun)
{
    // A broad peak at index 12 (slope runs 10 and 11) and a spike at 26 whose
    // runs of 2 give width 0, so it is not a peak.
    std::vector<double> v;
    // Rounding makes the samples 0 from 12 places off the centre, so the slopes end there and the
    // spike at 26 stands on flat ground.
    for (int i = 0; i < 32; ++i)
        v.push_back(std::round(100 * std::exp(-((i - 12) / 5.0) * ((i - 12) / 5.0))));
    v[26] = 40;
    const CProfile trace = profileOf(0, v);
    std::unique_ptr<CProfile> positions;
    std::unique_ptr<CProfile> heights;
    std::unique_ptr<CProfile> widths;
    bool found = false;

    // Threshold 0 shows that the spike is not kept out by a low score but by its width: 2 / 3 is 0
    // in whole numbers, while 11 / 3 gives the broad peak 3.
    trace.FindPeaks(positions, heights, widths, found, 0, 100);
    ASSERT_TRUE(found);
    EXPECT_EQ(valuesOf(*positions), (std::vector<double>{12}));
    EXPECT_EQ(valuesOf(*heights), (std::vector<double>{100}));
    EXPECT_EQ(valuesOf(*widths), (std::vector<double>{3}));

    // The last argument caps the width, here from 3 down to 2.
    trace.FindPeaks(positions, heights, widths, found, 0, 2);
    EXPECT_EQ(valuesOf(*widths), (std::vector<double>{2}));
}

TEST(ProfileFindPeaks, NoCandidateAndTooShortTraces)
{
    std::unique_ptr<CProfile> positions = std::make_unique<CProfile>(1, "stale");
    std::unique_ptr<CProfile> heights;
    std::unique_ptr<CProfile> widths;
    bool found = true;
    // A rising ramp has no local maximum. That is no error: found turns false and the three
    // profiles are cleared, so callers must look at found before using them.
    profileOf(0, {1, 2, 3, 4, 5, 6, 7, 8}).FindPeaks(positions, heights, widths, found, 10, 100);
    EXPECT_FALSE(found);
    EXPECT_FALSE(positions);
    EXPECT_FALSE(heights);
    EXPECT_FALSE(widths);

    // The smoothing mask does not fit two samples.
    found = true;
    try {
        profileOf(0, {1, 2}).FindPeaks(positions, heights, widths, found, 10, 100);
        ADD_FAILURE() << "no CError";
    } catch (const CError& e) {
        EXPECT_EQ(e.code, 4);
        EXPECT_STREQ(e.where, "FindPeaks() in CProfile");
    }
    EXPECT_FALSE(found);
}

TEST(ProfileFitGaussians, RecoversCentresAndWidthsOfCleanPeaks)
{
    const CProfile data = twoPeakData();
    FitResult r = fit(data, {11, 29}, {100, 70}, {3, 5}, 1e-6);
    EXPECT_EQ(r.positions->name(), "refined positions");
    EXPECT_EQ(r.heights->name(), "refined heights");
    EXPECT_EQ(r.widths->name(), "refined widths");
    EXPECT_EQ(r.positions->first(), 1);
    EXPECT_EQ(r.positions->last(), 2);
    expectNear(valuesOf(*r.positions), {12.3, 27.6}, 1e-6);
    expectNear(valuesOf(*r.heights), {120, 80}, 1e-5);
    expectNear(valuesOf(*r.widths), {4.1, 6.5}, 1e-6);

    // A negative trial width converges to the negative width, which is
    // reported by its size.
    r = fit(data, {11, 29}, {100, 70}, {-3, 5}, 1e-6);
    expectNear(valuesOf(*r.widths), {4.1, 6.5}, 1e-6);

    // Widths held at their true values; heights and centres refined.
    r = fit(data, {10, 30}, {50, 50}, {4.1, 6.5}, 1e-6, true, true, false);
    expectNear(valuesOf(*r.positions), {12.3, 27.6}, 1e-6);
    expectNear(valuesOf(*r.heights), {120, 80}, 1e-5);
    EXPECT_EQ(valuesOf(*r.widths), (std::vector<double>{4.1, 6.5}));
}

TEST(ProfileFitGaussians, NoisyPeaksMatchAnIndependentLeastSquaresFit)
{
    CProfile data(-10, 50, "noisy");
    // The added offset is repeatable and stays between -3 and 3. x + 10 is never negative here, so
    // the remainder runs from 0 to 22: x = -10 gives 0 and an offset of -3, x = -9 gives 7 and
    // about -1.09.
    for (int32_t x = -10; x <= 50; ++x)
        data[x] = twoPeaks(x) + 3.0 * (((x + 10) * 7919) % 23 - 11) / 11.0;
    FitResult r = fit(data, {11, 29}, {100, 70}, {3, 5}, 1e-9);
    // The noise moves the best fit, so the right height here is about 118.97, not the 120 used to
    // build the data.
    expectNear(valuesOf(*r.heights), {118.96501399884222, 80.69598666625873}, 1e-5);
    expectNear(valuesOf(*r.positions), {12.314995507645014, 27.600022608374836}, 1e-6);
    expectNear(valuesOf(*r.widths), {4.148178787108529, 6.408770387369313}, 1e-6);
}

TEST(ProfileFitGaussians, EveryFlagOffKeepsTheTrialValues)
{
    // With nothing to refine the call still succeeds; only the names tell this apart from a failed
    // fit, which returns trial values too.
    FitResult r = fit(twoPeakData(), {11, 29}, {100, 70}, {3, 5}, 1e-6, false, false, false);
    EXPECT_EQ(r.heights->name(), "refined heights");
    EXPECT_EQ(valuesOf(*r.positions), (std::vector<double>{11, 29}));
    EXPECT_EQ(valuesOf(*r.heights), (std::vector<double>{100, 70}));
    EXPECT_EQ(valuesOf(*r.widths), (std::vector<double>{3, 5}));
}

TEST(ProfileFitGaussians, FailuresReturnTheTrialValuesUnderFailureNames)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CProfile withNaN = twoPeakData();
    withNaN[20] = nan;
    const CProfile shortData = profileOf(0, {1, 2, 3, 2});
    const CProfile data = twoPeakData();

    struct
    {
        const char* label;
        const CProfile* data;
        std::vector<double> positions;
        double tolerance;
        bool fitHeights;
    } cases[] = {
        {"four samples", &shortData, {11, 29}, 1e-6, true},
        {"zero tolerance", &data, {11, 29}, 0.0, true},
        {"not-a-number tolerance", &data, {11, 29}, nan, true},
        {"counts differ", &data, {11}, 1e-6, true},
        // A chi-square that is never a number must end the fit, not loop.
        {"not-a-number sample", &withNaN, {11, 29}, 1e-6, true},
        // Heights held at 0 leave no gradient for centres and widths.
        {"singular curvature", &data, {11, 29}, 1e-6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The derivatives for centre and width are both proportional to the height, so they vanish
        // when it is 0.
        const std::vector<double> heights = c.fitHeights ? std::vector<double>{100, 70} : std::vector<double>{0, 0};
        FitResult r;
        try {
            c.data->FitGaussians(profileOf(1, c.positions), true, profileOf(1, heights), c.fitHeights,
                                 profileOf(1, {3, 5}), true, r.positions, r.heights, r.widths,
                                 c.tolerance);
            ADD_FAILURE() << "no CError";
        } catch (const CError& e) {
            EXPECT_EQ(e.code, 4);
            EXPECT_STREQ(e.where, "FitGaussians() in CProfile");
        }
        // The outputs are filled although the call throws, so a caller that catches the error can
        // go on with the trial values. The check also keeps the lines below from dereferencing
        // null.
        ASSERT_TRUE(r.positions && r.heights && r.widths);
        EXPECT_EQ(r.heights->name(), "failed refinement, returning trial Heights");
        EXPECT_EQ(r.widths->name(), "failed refinement, returning trial Widths");
        EXPECT_EQ(r.positions->name(), "failed refinement, returning trial Positions");
        EXPECT_EQ(valuesOf(*r.positions), c.positions);
        EXPECT_EQ(valuesOf(*r.heights), heights);
        EXPECT_EQ(valuesOf(*r.widths), (std::vector<double>{3, 5}));
    }
}

TEST(ProfileFitGaussians, ConcurrentFitsDoNotShareState)
{
    const CProfile data = twoPeakData();
    const FitResult alone = fit(data, {11, 29}, {100, 70}, {3, 5}, 1e-6);
    // The vector has its full size before the threads start, so each one writes its own element
    // and nothing reallocates.
    std::vector<FitResult> results(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Each thread starts from different trial values.
        threads.emplace_back([&, i] {
            // i is captured by value because the loop goes on changing it. An error escaping from
            // fit would end the whole process, as nothing in the thread catches it.
            results[i] = fit(data, {11.0 - 0.2 * i, 29}, {100, 70}, {3, 5 + 0.3 * i}, 1e-6);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (const FitResult& r : results) {
        expectNear(valuesOf(*r.positions), valuesOf(*alone.positions), 1e-6);
        expectNear(valuesOf(*r.widths), valuesOf(*alone.widths), 1e-6);
    }
}
