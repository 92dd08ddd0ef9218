/*
 * Compares natural cubic splines with reference values and checks their range, sampling, hit test
 * and copying. A spline is used in steps: setPoints stores the points, computeCoefficients
 * prepares the curve and computeRange finds its smallest and largest value. Setting new points
 * discards the computed results, so the later steps must be repeated before the curve is read. A
 * vertical spline swaps the roles of the axes but still takes and returns points as (x, y).
 */
#include "model/NaturalCubicSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace OstrelNative;

namespace {

// Carries out the steps in the order a spline needs, so the result is ready for evaluation and
// range queries.
NaturalCubicSpline makeSpline(const std::vector<FloatPoint>& points, bool vertical = false)
{
    NaturalCubicSpline spline(vertical);
    spline.setPoints(points);
    spline.computeCoefficients();
    spline.computeRange();
    return spline;
}

struct Sample
{
    double at;
    double value;
};

} // namespace

// Reference values below come from an independent natural cubic spline
// (scipy.interpolate.CubicSpline with bc_type='natural').
TEST(NaturalCubicSpline, MatchesReferenceSplines)
{
    const struct
    {
        const char* name;
        std::vector<FloatPoint> points;
        std::vector<Sample> samples;
        double smallest, largest;
    } cases[] = {
        {"two points",
         {{0, 0}, {10, 5}},
         {{0, 0}, {2.5, 1.25}, {7, 3.5}, {10, 5}},
         0, 5},
        {"three points",
         {{0, 0}, {50, 10}, {100, 0}},
         {{10, 2.96}, {25, 6.8750000000000009}, {50, 10}, {60, 9.4399999999999995}, {75, 6.875},
          {99, 0.29996000000000045}},
         0, 10},
        {"five uneven points",
         {{0, 3}, {7, -2}, {15, 4}, {22, 4.5f}, {40, -1}},
         {{1, 1.8819035474343468}, {3.5, -0.58208658773452338}, {7, -2}, {11, 0.49382121308726812},
          {15, 4}, {18.25, 4.97971149158895}, {22, 4.5}, {30, 2.3352970707710767}, {39, -0.65410671702720713}},
         -2.0174366873394982, 4.9862048065702291},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NaturalCubicSpline spline = makeSpline(c.points);
        for (const Sample& s : c.samples)
            EXPECT_NEAR(spline.evaluate(s.at), s.value, 1e-9) << "at " << s.at;
        double smallest = 0, largest = 0;
        spline.valueRange(smallest, largest);
        EXPECT_NEAR(smallest, c.smallest, 1e-9);
        EXPECT_NEAR(largest, c.largest, 1e-9);
    }
}

TEST(NaturalCubicSpline, ClampsOutsideTheSpanAndHitsInnerPoints)
{
    const NaturalCubicSpline spline = makeSpline({{0, 3}, {7, -2}, {15, 4}, {22, 4.5f}, {40, -1}});
    // Outside the span the end values are returned as they are, hence the exact comparison. Inner
    // points come out of the polynomial and get a tolerance.
    EXPECT_EQ(spline.evaluate(-100), 3.0);
    EXPECT_EQ(spline.evaluate(1e6), -1.0);
    EXPECT_NEAR(spline.evaluate(7), -2.0, 1e-12);
    EXPECT_NEAR(spline.evaluate(15), 4.0, 1e-12);
}

TEST(NaturalCubicSpline, RangeFindsExtremumOfNearlyFlatCubicTerm)
{
    // Symmetric data leave the middle piece a parabola up to rounding; its
    // vertex (1.15 at x = 1.5) lies between two control points of value 1.
    const NaturalCubicSpline spline = makeSpline({{0, 0}, {1, 1}, {2, 1}, {3, 0}});
    EXPECT_NEAR(spline.evaluate(1.5), 1.1500000000000001, 1e-12);
    double smallest = 0, largest = 0;
    spline.valueRange(smallest, largest);
    EXPECT_EQ(smallest, 0.0);
    EXPECT_NEAR(largest, 1.15, 1e-12);
}

TEST(NaturalCubicSpline, VerticalSplineTakesYAsAbscissa)
{
    // A lane centre line: x as a function of y, points in image orientation.
    const NaturalCubicSpline spline = makeSpline({{10, 0}, {14, 30}, {9, 70}, {12, 100}}, true);
    EXPECT_NEAR(spline.evaluate(15), 12.846875000000001, 1e-9);
    EXPECT_NEAR(spline.evaluate(50), 11.611111111111111, 1e-9);
    EXPECT_NEAR(spline.evaluate(85), 9.7156249999999993, 1e-9);
    EXPECT_EQ(spline.point(1), FloatPoint(14, 30));
    double smallest = 0, largest = 0;
    spline.valueRange(smallest, largest);
    // Here the range is in x, and again both ends pass the control values 9 and 14 slightly.
    EXPECT_NEAR(smallest, 8.9423214814646652, 1e-9);
    EXPECT_NEAR(largest, 14.009979271014648, 1e-9);

    // The fraction runs along y: half of 0 to 100 is y = 50, and x is read from the curve there.
    const FloatPoint mid = spline.pointAtFraction(0.5);
    EXPECT_FLOAT_EQ(mid.y, 50);
    EXPECT_FLOAT_EQ(mid.x, 11.611111111111111f);

    const NaturalCubicSpline straight = makeSpline({{10, 0}, {20, 100}}, true);
    EXPECT_EQ(straight.pointAtFraction(0.5), FloatPoint(15, 50));
}

TEST(NaturalCubicSpline, UnusableUntilComputed)
{
    NaturalCubicSpline spline;
    spline.setPoints({{0, 5}, {10, 5}});
    EXPECT_FALSE(spline.isUsable());
    // The curve would be 5 everywhere, so 0 shows that an unprepared spline gives a fixed fallback
    // instead of a value from its points.
    EXPECT_EQ(spline.evaluate(5), 0.0);
    std::vector<FloatPoint> list;
    spline.samplePoints(list, 4, false);
    EXPECT_TRUE(list.empty());
    // Starting at 1 shows that valueRange overwrites both outputs even when there is no range.
    double smallest = 1, largest = 1;
    spline.valueRange(smallest, largest);
    EXPECT_EQ(smallest, 0.0);
    EXPECT_EQ(largest, 0.0);

    spline.computeRange(); // computes the coefficients on its way
    EXPECT_TRUE(spline.isUsable());
    EXPECT_EQ(spline.evaluate(5), 5.0);

    // New points make it unusable again.
    spline.setPoints({{0, 1}, {10, 2}});
    EXPECT_EQ(spline.evaluate(5), 0.0);
    EXPECT_FALSE(spline.isRangeKnown());
}

TEST(NaturalCubicSpline, SamplePointsForwardsAndBackwards)
{
    const NaturalCubicSpline spline = makeSpline({{0, 0}, {50, 10}, {100, 0}});
    // Reference values at x = 0, 12.5, ..., 100.
    const double expected[] = {0, 3.671875, 6.875, 9.140625, 10, 9.140625, 6.875, 3.671875, 0};

    std::vector<FloatPoint> forwards;
    spline.samplePoints(forwards, 4, false);
    // The count is per piece, not for the whole curve: two pieces of 4 steps share the middle
    // point, giving 9 points 12.5 apart.
    ASSERT_EQ(forwards.size(), 9u);
    for (std::size_t i = 0; i < forwards.size(); ++i) {
        EXPECT_FLOAT_EQ(forwards[i].x, 12.5f * i);
        EXPECT_NEAR(forwards[i].y, expected[i], 1e-5);
    }

    std::vector<FloatPoint> backwards{FloatPoint(-1, -1)}; // appended to, not replaced
    spline.samplePoints(backwards, 4, true);
    ASSERT_EQ(backwards.size(), 10u);
    EXPECT_EQ(backwards[0], FloatPoint(-1, -1));
    EXPECT_EQ(backwards[1], FloatPoint(100, 0));
    for (std::size_t i = 1; i < backwards.size(); ++i) {
        EXPECT_FLOAT_EQ(backwards[i].x, 100 - 12.5f * (i - 1));
        // The list starts with the older point, so sample i matches expected[9 - i]: the first new
        // one, i = 1, is expected[8] at x = 100.
        EXPECT_NEAR(backwards[i].y, expected[9 - i], 1e-5);
    }

    std::vector<FloatPoint> none;
    // Zero steps still yield the starting point.
    spline.samplePoints(none, 0, false);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0], FloatPoint(0, 0));

    // A vertical spline samples in image orientation.
    const NaturalCubicSpline lane = makeSpline({{10, 0}, {20, 100}}, true);
    std::vector<FloatPoint> edge;
    lane.samplePoints(edge, 2, false);
    ASSERT_EQ(edge.size(), 3u);
    EXPECT_EQ(edge[1], FloatPoint(15, 50));
}

TEST(NaturalCubicSpline, FindPointUsesInclusiveSquare)
{
    const NaturalCubicSpline spline = makeSpline({{0, 0}, {8, 1}, {100, 0}});
    // The square reaches 5 pixels each way, edge included: (13, 1) hits point 1 at exactly 5,
    // while -5.01 misses point 0. No hit gives -1.
    const struct { float x, y; int index; } cases[] = {
        {0, 0, 0}, {5, 5, 0}, {-5.01f, 0, -1}, {4, 0.5f, 0}, // in both squares: the first wins
        {13, 1, 1}, {8, -4, 1}, {100, 5, 2}, {50, 0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(spline.findPoint(FloatPoint(c.x, c.y), 5), c.index) << c.x << "," << c.y;
}

TEST(NaturalCubicSpline, DegenerateControlPointsStayFinite)
{
    // Repeated abscissas would divide by zero-length intervals.
    const NaturalCubicSpline repeated = makeSpline({{0, 0}, {10, 4}, {10, 6}, {20, 0}});
    // Only finiteness is required here, since two values at x = 10 leave no single right answer.
    for (double x : {0.0, 5.0, 10.0, 15.0, 20.0})
        EXPECT_TRUE(std::isfinite(repeated.evaluate(x))) << x;
    double smallest = 0, largest = 0;
    repeated.valueRange(smallest, largest);
    EXPECT_TRUE(std::isfinite(smallest));
    EXPECT_TRUE(std::isfinite(largest));
    std::vector<FloatPoint> list;
    repeated.samplePoints(list, 3, false);
    for (const FloatPoint& p : list)
        EXPECT_TRUE(std::isfinite(p.y));

    // One point gives a constant curve, even away from its own x = 3. Without points the results
    // are 0 and a default point.
    const NaturalCubicSpline single = makeSpline({{3, 7}});
    EXPECT_EQ(single.evaluate(0), 7.0);
    const NaturalCubicSpline empty = makeSpline({});
    EXPECT_EQ(empty.evaluate(0), 0.0);
    EXPECT_EQ(empty.pointAtFraction(0.5), FloatPoint());
}

TEST(NaturalCubicSpline, CopiesAreIndependent)
{
    NaturalCubicSpline original = makeSpline({{0, 0}, {50, 10}, {100, 0}});
    NaturalCubicSpline copy(original);
    EXPECT_EQ(copy.evaluate(25), original.evaluate(25));
    // The copy gets a flat line at 1 and has to be computed again; the original must still give
    // 6.875 at x = 25.
    copy.setPoints({{0, 1}, {100, 1}});
    copy.computeRange();
    EXPECT_EQ(copy.evaluate(25), 1.0);
    EXPECT_NEAR(original.evaluate(25), 6.875, 1e-9);
}
