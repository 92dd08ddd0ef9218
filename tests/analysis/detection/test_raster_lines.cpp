// Traced lane edges (raster lines) and the full lanes made of two of them.
#include "detection/RasterLine.h"

#include "curves/Interpolate.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace OstrelNative;

namespace {

// Gives one point per row with both end rows included, so straightPoints(40, 10, 19, 1) holds the
// ten points (40, 10) to (49, 19). A y1 above y0 gives an empty list.
std::vector<IntPoint> straightPoints(int x0, int y0, int y1, int dxPerRow = 0)
{
    std::vector<IntPoint> points;
    for (int y = y0; y <= y1; ++y)
        points.push_back(IntPoint{x0 + dxPerRow * (y - y0), y});
    return points;
}

// Spaces n samples evenly and reaches both ends, because t runs from 0 to 1 in steps of 1 / (n -
// 1). That divisor means n has to be 2 or more.
std::vector<FloatPoint> samplesBetween(float x0, float x1, float y0, float y1, int n)
{
    std::vector<FloatPoint> samples;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        samples.emplace_back(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
    }
    return samples;
}

} // namespace

// Lines a and b share id 7 but differ in columns, rows and point count, so equality has to ignore
// the geometry.
TEST(RasterLine, IdentityIsTheIdAlone)
{
    VRasterLine a(7);
    VRasterLine b(7);
    a.addSegment(straightPoints(10, 0, 20));
    b.addSegment(straightPoints(90, 50, 55));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a != VRasterLine(8));
}

TEST(RasterLine, SegmentsPointsAndSpan)
{
    VRasterLine line(1);
    line.addSegment(straightPoints(5, 100, 104));
    line.addSegment(straightPoints(40, 10, 19, 1)); // replaces the first segment
    EXPECT_EQ(line.pointCount(), 10);
    ASSERT_EQ(line.segments().size(), 1u);
    EXPECT_EQ(line.firstSegmentPoint(), (IntPoint{40, 10}));
    EXPECT_EQ(line.lastSegmentPoint(), (IntPoint{49, 19}));
    // The span is the last row minus the first, not a row count: ten points from row 10 to row 19
    // give 9.
    EXPECT_EQ(line.verticalSpan(), 9);
    // The mean is taken over the traced points, here columns 40 to 49; no fit has been made yet.
    EXPECT_FLOAT_EQ(line.meanPointX(), 44.5f);

    VRasterLine below(2);
    below.addSegment(straightPoints(60, 30, 39));
    // Unlike addSegment, append keeps the segments already there and adds those of the other line
    // behind them, while the id of the receiving line stays.
    line.append(below);
    EXPECT_EQ(line.pointCount(), 20);
    EXPECT_EQ(line.segments().size(), 2u);
    EXPECT_EQ(line.lastSegmentPoint(), (IntPoint{60, 39}));
    // The rows between the two segments count as well: 39 - 10 = 29, although rows 20 to 29 hold
    // no point.
    EXPECT_EQ(line.verticalSpan(), 29);
    std::vector<IntPoint> all{IntPoint{-1, -1}};
    line.points(all);
    ASSERT_EQ(all.size(), 21u); // appended after what was there
    EXPECT_EQ(all[1], (IntPoint{40, 10}));
    EXPECT_EQ(all[20], (IntPoint{60, 39}));
    EXPECT_EQ(line.id(), 1);
}

TEST(RasterLine, CurveIsAFitSampledFromFirstToLastRow)
{
    VRasterLine line(3);
    line.addSegment(straightPoints(20, 0, 9, 2)); // x = 20 + 2y
    // The fit treats x as a function of the row, which lets steep and vertical edges be fitted
    // without an infinite slope.
    line.refit(EInterpolateLinear);
    const std::vector<FloatPoint> curve = line.curvePoints();
    // The curve has its own fixed sampling: ten traced points still give fifty samples.
    ASSERT_EQ(curve.size(), 50u);
    EXPECT_NEAR(line.firstPoint().x, 20.0f, 1e-4);
    EXPECT_NEAR(line.firstPoint().y, 0.0f, 1e-6);
    EXPECT_NEAR(line.lastPoint().x, 38.0f, 1e-4);
    EXPECT_NEAR(line.lastPoint().y, 9.0f, 1e-4);
    EXPECT_NEAR(curve[10].x, 20.0f + 2.0f * curve[10].y, 1e-4);
    // Averages the curve samples, unlike meanPointX, which works on the traced points: (20 + 38) /
    // 2 = 29.
    EXPECT_NEAR(line.meanX(), 29.0f, 1e-4);

    // A quadratic fit follows a bent edge that a straight one cannot.
    VRasterLine bent(4);
    std::vector<IntPoint> points;
    // The columns fall from 125 at row 0 to 100 at row 10 and rise again to 125 at row 20. The
    // integer division drops fractions, so the points lie up to 0.75 pixel off a true parabola,
    // hence the tolerance of one pixel below.
    for (int y = 0; y <= 20; ++y)
        points.push_back(IntPoint{100 + (y - 10) * (y - 10) / 4, y});
    bent.addSegment(points);
    bent.refit(EInterpolateQuadratic);
    EXPECT_NEAR(bent.firstPoint().x, 125.0f, 1.0f);
    // Entry 24 is near the middle of the curve, around row 10 where the bend reaches its smallest
    // column. A straight fit through these symmetric points would stay well to the right of 100.
    EXPECT_NEAR(bent.curve()[24].x, 100.0f, 1.0f);
}

// Curve and measured values describe the points the line had when they were set, so they no longer
// hold once another line's points join it.
TEST(RasterLine, AppendingClearsCurveAndStatistics)
{
    VRasterLine line(1);
    line.addSegment(straightPoints(10, 0, 9));
    line.refit(EInterpolateLinear);
    line.setInsideValues({1.0f, 2.0f, 3.0f});
    line.setOutsideValues({4.0f, 8.0f});
    // Curve and statistics must be filled before the append, otherwise the checks for zero after
    // it would pass without anything having been cleared.
    ASSERT_FALSE(line.curve().empty());
    ASSERT_GT(line.insideDeviation(), 0.0f);

    VRasterLine other(2);
    other.addSegment(straightPoints(10, 20, 29));
    line.append(other);
    EXPECT_TRUE(line.curve().empty());
    // Without a curve the end points fall back to a default point and the mean to 0, even though
    // the line still has traced points.
    EXPECT_EQ(line.firstPoint(), FloatPoint());
    EXPECT_EQ(line.meanX(), 0.0f);
    EXPECT_TRUE(line.insideValues().empty());
    EXPECT_TRUE(line.outsideValues().empty());
    EXPECT_EQ(line.insideMean(), 0.0f);
    EXPECT_EQ(line.insideMedian(), 0.0f);
    EXPECT_EQ(line.insideDeviation(), 0.0f);
    EXPECT_EQ(line.outsideMean(), 0.0f);
    EXPECT_EQ(line.outsideMedian(), 0.0f);
    EXPECT_EQ(line.outsideDeviation(), 0.0f);

    // A new fit is needed after an append, and it covers the joined rows: the curve now ends at
    // row 29 instead of row 9.
    line.refit(EInterpolateLinear);
    EXPECT_NEAR(line.lastPoint().y, 29.0f, 1e-4);
}

TEST(RasterLine, StatisticsOfMeasuredValues)
{
    VRasterLine line(1);
    // The median of an even count is the upper middle value.
    line.setInsideValues({4.0f, 1.0f, 3.0f, 2.0f});
    EXPECT_FLOAT_EQ(line.insideMean(), 2.5f);
    EXPECT_FLOAT_EQ(line.insideMedian(), 3.0f);
    // The deviation divides by n - 1: the squared distances from 2.5 add up to 2.25 + 0.25 + 0.25
    // + 2.25 = 5, divided by 3.
    EXPECT_NEAR(line.insideDeviation(), std::sqrt(5.0 / 3.0), 1e-6);
    EXPECT_EQ(line.insideValues().size(), 4u);

    line.setOutsideValues({7.0f, 1.0f, 4.0f});
    // The values arrive unsorted, so the median cannot simply be the middle element as given,
    // which would be 1. The deviation is the root of (9 + 9 + 0) / 2, which is 3.
    EXPECT_FLOAT_EQ(line.outsideMedian(), 4.0f);
    EXPECT_FLOAT_EQ(line.outsideDeviation(), 3.0f);

    // One value has no spread and no value has no statistics.
    line.setOutsideValues({5.0f});
    EXPECT_FLOAT_EQ(line.outsideMean(), 5.0f);
    EXPECT_FLOAT_EQ(line.outsideMedian(), 5.0f);
    // With one value n - 1 is 0, so the deviation must be answered as 0 without dividing.
    EXPECT_EQ(line.outsideDeviation(), 0.0f);
    line.setInsideValues({});
    EXPECT_EQ(line.insideMean(), 0.0f);
    EXPECT_EQ(line.insideMedian(), 0.0f);
    EXPECT_EQ(line.insideDeviation(), 0.0f);
}

TEST(RasterLine, EmptyLineAnswersWithoutReadingPoints)
{
    VRasterLine line;
    EXPECT_EQ(line.id(), 0);
    EXPECT_EQ(line.pointCount(), 0);
    EXPECT_EQ(line.verticalSpan(), 0);
    EXPECT_EQ(line.meanPointX(), 0.0f);
    EXPECT_EQ(line.firstSegmentPoint(), IntPoint());
    EXPECT_EQ(line.lastSegmentPoint(), IntPoint());
    // Fitting a line that has no points is allowed and leaves the curve empty.
    line.refit(EInterpolateLinear);
    EXPECT_TRUE(line.curve().empty());
    EXPECT_EQ(line.lastPoint(), FloatPoint());
    // A segment without points is a case of its own: looking for the first or last point must
    // still give the default one.
    line.addSegment({});
    EXPECT_EQ(line.verticalSpan(), 0);
    EXPECT_EQ(line.firstSegmentPoint(), IntPoint());
}

// The order is strict, as std::sort requires: a line compared with itself gives false. Here the
// spans are 30 and 10, so a comes first although b lies lower.
TEST(RasterLine, LongerSpanOrdersByDecreasingLength)
{
    VRasterLine a(1);
    VRasterLine b(2);
    a.addSegment(straightPoints(0, 0, 30));
    b.addSegment(straightPoints(0, 50, 60));
    EXPECT_TRUE(VRasterLine::longerSpan(a, b));
    EXPECT_FALSE(VRasterLine::longerSpan(b, a));
    EXPECT_FALSE(VRasterLine::longerSpan(a, a));
}

TEST(FullLane, GeometryFromTheSamplesOfBothEdges)
{
    FullLane lane;
    // The sample count is 200 even before any samples are set, while the width stays 0 until there
    // is geometry.
    EXPECT_EQ(lane.sampleCount(), 200);
    EXPECT_EQ(lane.width(), 0.0);
    // 10 pixels apart at the top, 14 at the bottom.
    lane.setSamples(samplesBetween(100.0f, 98.0f, 20.0f, 220.0f, 200), samplesBetween(110.0f, 112.0f, 21.0f, 219.0f, 200));
    lane.computeGeometry();
    // The width is 1.2 times the mean distance between the edges: the distances run evenly from 10
    // to 14, their mean is 12, and 12 x 1.2 = 14.4.
    EXPECT_DOUBLE_EQ(lane.width(), 14.4);
    const auto& c = lane.corners();
    const float h = static_cast<float>(14.4 / 2.0);
    // The corners lie half a width either side of the centre, (100 + 110) / 2 = 105 at the top and
    // (98 + 112) / 2 = 105 at the bottom, so the outline runs from 97.8 to 112.2 and does not
    // follow the slant of the edges.
    EXPECT_FLOAT_EQ(c[FullLane::TopLeft].x, 105.0f - h);
    EXPECT_FLOAT_EQ(c[FullLane::TopLeft].y, 20.0f);
    EXPECT_FLOAT_EQ(c[FullLane::TopRight].x, 105.0f + h);
    EXPECT_FLOAT_EQ(c[FullLane::BottomLeft].x, 105.0f - h);
    // The end rows are not averaged over the edges: 20 and 220 are the left edge's own ends, which
    // here are also the outermost rows.
    EXPECT_FLOAT_EQ(c[FullLane::BottomLeft].y, 220.0f);
    EXPECT_FLOAT_EQ(c[FullLane::BottomRight].x, 105.0f + h);
    EXPECT_FLOAT_EQ(c[FullLane::BottomRight].y, 220.0f);
}

TEST(FullLane, CandidateHasTenCentrePointsFromTopToBottom)
{
    FullLane lane;
    const std::vector<FloatPoint> left = samplesBetween(100.0f, 140.0f, 0.0f, 199.0f, 200);
    const std::vector<FloatPoint> right = samplesBetween(120.0f, 160.0f, 0.0f, 199.0f, 200);
    lane.setSamples(left, right);
    lane.computeGeometry();
    const LaneCandidate c = lane.toLaneCandidate();
    ASSERT_EQ(c.points.size(), 10u);
    EXPECT_FLOAT_EQ(c.width, static_cast<float>(1.2 * 20.0));
    EXPECT_FLOAT_EQ(c.points.front().x, 110.0f);
    EXPECT_FLOAT_EQ(c.points.front().y, 0.0f);
    // The eight inner points come from samples 20, 40, up to 160, a tenth of the 200 samples
    // apart. The first and last points are the ends of the outline, so the last is at row 199 and
    // not at sample 180.
    for (int k = 1; k <= 8; ++k) {
        const std::size_t i = static_cast<std::size_t>(20 * k);
        EXPECT_FLOAT_EQ(c.points[k].x, (left[i].x + right[i].x) / 2.0f) << k;
        EXPECT_FLOAT_EQ(c.points[k].y, left[i].y) << k;
    }
    EXPECT_FLOAT_EQ(c.points.back().x, 150.0f);
    EXPECT_FLOAT_EQ(c.points.back().y, 199.0f);

    // An outline set directly is what the candidate follows.
    lane.setQuad(FloatPoint(50.0f, 10.0f), FloatPoint(70.0f, 300.0f), 31.5);
    const LaneCandidate q = lane.toLaneCandidate();
    // The width given to setQuad is used as it is, without the factor 1.2 that computeGeometry
    // applies.
    EXPECT_FLOAT_EQ(q.width, 31.5f);
    EXPECT_FLOAT_EQ(q.points.front().x, 50.0f);
    EXPECT_FLOAT_EQ(q.points.back().x, 70.0f);
    EXPECT_FLOAT_EQ(q.points.back().y, 300.0f);
}

TEST(FullLane, UnevenOrMissingSamplesAreReadWithinBounds)
{
    FullLane lane;
    // Fifty samples on one side, two hundred on the other: the shorter list
    // bounds the reads (every fifth sample).
    const std::vector<FloatPoint> left = samplesBetween(10.0f, 10.0f, 0.0f, 49.0f, 50);
    const std::vector<FloatPoint> right = samplesBetween(30.0f, 30.0f, 0.0f, 49.0f, 200);
    lane.setSamples(left, right);
    lane.computeGeometry();
    const LaneCandidate c = lane.toLaneCandidate();
    ASSERT_EQ(c.points.size(), 10u);
    // Fifty samples give a step of 5, so inner point 8 reads sample 40. A step of 20 taken from
    // the longer list would ask for sample 160 of fifty.
    EXPECT_FLOAT_EQ(c.points[8].y, left[40].y);

    FullLane bare;
    bare.setSamples({}, right);
    bare.computeGeometry();
    EXPECT_EQ(bare.width(), 0.0);
    const LaneCandidate e = bare.toLaneCandidate();
    // With one edge missing there is nothing to average, so the inner points are left out and the
    // two ends remain.
    EXPECT_EQ(e.points.size(), 2u);
}

TEST(FullLane, EdgesAreKeptAsCopies)
{
    VRasterLine edge(5);
    edge.addSegment(straightPoints(10, 0, 9));
    FullLane lane;
    lane.setLeftLine(edge);
    edge.addSegment(straightPoints(99, 0, 1));
    EXPECT_EQ(lane.leftLine().id(), 5);
    // The later addSegment leaves edge with two points, while the lane still has the ten it was
    // given. An edge that was not set reads as a default line with id 0.
    EXPECT_EQ(lane.leftLine().pointCount(), 10);
    EXPECT_EQ(lane.rightLine().id(), 0);
}
