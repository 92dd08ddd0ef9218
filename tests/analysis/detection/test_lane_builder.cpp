#include "detection/LaneBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace OstrelNative;

namespace {

LaneCandidate candidate(std::initializer_list<FloatPoint> points, float width = 0.0f)
{
    LaneCandidate c;
    c.points.assign(points.begin(), points.end());
    c.width = width;
    return c;
}

// A straight vertical candidate at x from row y0 to row y1.
LaneCandidate vertical(float x, float y0, float y1, float width = 0.0f)
{
    return candidate({FloatPoint(x, y0), FloatPoint(x, (y0 + y1) / 2), FloatPoint(x, y1)}, width);
}

const PixelRect kRect{0, 499, 999, 0}; // left, bottom, right, top

} // namespace

TEST(LaneCandidate, XAtInterpolatesInsideAndGivesZeroOutside)
{
    const LaneCandidate c = candidate({FloatPoint(10, 0), FloatPoint(20, 10), FloatPoint(20, 30)});
    struct Case { float y; float x; } cases[] = {
        {-1.0f, 0.0f}, {0.0f, 10.0f}, {5.0f, 15.0f}, {10.0f, 20.0f}, {25.0f, 20.0f}, {30.0f, 20.0f}, {30.5f, 0.0f},
    };
    for (const Case& k : cases)
        EXPECT_FLOAT_EQ(c.xAt(k.y), k.x) << "y = " << k.y;
    EXPECT_TRUE(c.spansRow(0.0f));
    EXPECT_TRUE(c.spansRow(30.0f));
    EXPECT_FALSE(c.spansRow(30.01f));

    const LaneCandidate single = candidate({FloatPoint(7, 4)});
    EXPECT_FLOAT_EQ(single.xAt(4.0f), 7.0f);
    EXPECT_FLOAT_EQ(single.xAt(5.0f), 0.0f);

    // Two points on one row must not divide by their zero height.
    const LaneCandidate flat = candidate({FloatPoint(3, 8), FloatPoint(9, 8)});
    EXPECT_FLOAT_EQ(flat.xAt(8.0f), 3.0f);

    const LaneCandidate empty;
    EXPECT_FLOAT_EQ(empty.xAt(0.0f), 0.0f);
    EXPECT_FALSE(empty.spansRow(0.0f));
}

TEST(LaneSpacing, OverlappingAndDisjointNeighbours)
{
    // Overlap rows 100..150, step 10: distances at rows 110, 120, 130.
    const LaneCandidate a = candidate({FloatPoint(100, 50), FloatPoint(110, 150)});
    const LaneCandidate b = candidate({FloatPoint(130, 100), FloatPoint(140, 200)});
    // Wholly above a: last point of c against the first of a; wholly below:
    // first point of d against the last of c.
    const LaneCandidate c = candidate({FloatPoint(160, 10), FloatPoint(170, 40)});
    const LaneCandidate d = candidate({FloatPoint(190, 60), FloatPoint(195, 90)});
    LaneSpacing spacing;
    spacing.compute({a, b, c, d});
    ASSERT_EQ(spacing.count(), 3);
    const float expectedAB = ((131 - 106) + (132 - 107) + (133 - 108)) / 3.0f;
    EXPECT_FLOAT_EQ(spacing.spacingAt(0), expectedAB);
    EXPECT_FLOAT_EQ(spacing.spacingAt(1), 170.0f - 130.0f);
    EXPECT_FLOAT_EQ(spacing.spacingAt(2), 190.0f - 170.0f);
    EXPECT_FLOAT_EQ(spacing.spacingAt(3), 0.0f);
    EXPECT_FLOAT_EQ(spacing.spacingAt(-1), 0.0f);
}

TEST(LaneBuilder, SingleCandidateIsExtendedToTheFrameAndResampled)
{
    // A parabola x = 200 + (y - 100)^2 / 100 through three points.
    std::vector<LaneCandidate> list{
        candidate({FloatPoint(200, 100), FloatPoint(201, 110), FloatPoint(204, 120)}, 20.0f),
        candidate({FloatPoint(600, 300)}, 500.0f), // a lone point goes, width and all
    };
    LaneBuilder builder;
    RectF frame;
    builder.build(frame, list, kRect);

    EXPECT_FLOAT_EQ(builder.expectedWidth(), 1.15f * 20.0f);
    const float margin = 0.75f * builder.expectedWidth();
    EXPECT_FLOAT_EQ(frame.x1, 200.0f - margin);
    EXPECT_FLOAT_EQ(frame.x2, 204.0f + margin);
    EXPECT_FLOAT_EQ(frame.y1, 90.0f);
    EXPECT_FLOAT_EQ(frame.y2, 130.0f);

    ASSERT_EQ(list.size(), 1u);
    const LaneCandidate& lane = list[0];
    ASSERT_EQ(lane.points.size(), 32u);
    EXPECT_FLOAT_EQ(lane.width, 20.0f);
    EXPECT_FLOAT_EQ(lane.points.front().y, 90.0f);
    EXPECT_FLOAT_EQ(lane.points.back().y, 130.0f);
    for (std::size_t i = 1; i < lane.points.size(); ++i)
        EXPECT_NEAR(lane.points[i].y - lane.points[i - 1].y, 40.0 / 31.0, 1e-4);
}

TEST(LaneBuilder, FrameStaysInsideTheSearchRectangle)
{
    std::vector<LaneCandidate> list{vertical(3, 2, 400, 30), vertical(40, 2, 495, 30)};
    LaneBuilder builder;
    RectF frame;
    builder.build(frame, list, PixelRect{0, 499, 60, 0});
    EXPECT_FLOAT_EQ(frame.x1, 0.0f);
    EXPECT_FLOAT_EQ(frame.x2, 60.0f);
    EXPECT_FLOAT_EQ(frame.y1, 0.0f);
    EXPECT_FLOAT_EQ(frame.y2, 499.0f);
}

TEST(LaneBuilder, MissingLanesByMultipleOfTheWidth)
{
    const float w = 20.0f;
    struct Case { float spacing; int inserted; } cases[] = {
        {1.5f * w, 0}, {2.0f * w, 1}, {2.4f * w, 1}, {2.6f * w, 2}, {3.0f * w, 2}, {4.0f * w, 3},
    };
    for (const Case& k : cases) {
        std::vector<LaneCandidate> list{vertical(100, 50, 300, 18), vertical(100 + k.spacing, 50, 300, 18)};
        LaneBuilder builder;
        builder.setExpectedWidth(w);
        RectF frame;
        builder.build(frame, list, kRect);
        ASSERT_EQ(static_cast<int>(list.size()), 2 + k.inserted) << "spacing " << k.spacing;
        for (int s = 1; s <= k.inserted; ++s) {
            const LaneCandidate& lane = list[static_cast<std::size_t>(s)];
            EXPECT_EQ(lane.width, 0.0f);
            ASSERT_EQ(lane.points.size(), 32u);
            // Evenly spaced between the neighbours, row by row.
            const float x = 100 + k.spacing * s / (k.inserted + 1);
            for (std::size_t j = 0; j < lane.points.size(); ++j) {
                EXPECT_NEAR(lane.points[j].x, x, 1e-3);
                EXPECT_FLOAT_EQ(lane.points[j].y, list[0].points[j].y);
            }
        }
    }

    // Without the switch nothing is inserted.
    std::vector<LaneCandidate> list{vertical(100, 50, 300, 18), vertical(160, 50, 300, 18)};
    LaneBuilder builder;
    builder.setExpectedWidth(w);
    builder.setAddMissingLanes(false);
    RectF frame;
    builder.build(frame, list, kRect);
    EXPECT_EQ(list.size(), 2u);
}

TEST(LaneBuilder, InsertedLaneFollowsSlantedNeighbours)
{
    std::vector<LaneCandidate> list{candidate({FloatPoint(100, 50), FloatPoint(120, 300)}, 18),
                                    candidate({FloatPoint(140, 50), FloatPoint(160, 300)}, 18)};
    LaneBuilder builder;
    builder.setExpectedWidth(20.0f);
    RectF frame;
    builder.build(frame, list, kRect);
    ASSERT_EQ(list.size(), 3u);
    for (std::size_t j = 0; j < list[1].points.size(); ++j)
        EXPECT_NEAR(list[1].points[j].x, (list[0].points[j].x + list[2].points[j].x) / 2, 1e-3);
}

TEST(LaneBuilder, UnusableWidthsInsertNothingAndEnd)
{
    const float widths[] = {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), 1e-30f};
    for (float w : widths) {
        std::vector<LaneCandidate> list{vertical(100, 50, 300, 18), vertical(400, 50, 300, 18)};
        LaneBuilder builder;
        builder.setExpectedWidth(w);
        RectF frame;
        builder.build(frame, list, kRect);
        EXPECT_EQ(list.size(), 2u) << "width " << w;
        EXPECT_FALSE(std::isnan(frame.x1));
        EXPECT_FALSE(std::isnan(frame.x2));
    }

    // No candidate with a measured width leaves the width unknown: no margin
    // and no insertion.
    std::vector<LaneCandidate> list{vertical(100, 50, 300), vertical(400, 50, 300)};
    LaneBuilder builder;
    RectF frame;
    builder.build(frame, list, kRect);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_FLOAT_EQ(frame.x1, 100.0f);
    EXPECT_FLOAT_EQ(frame.x2, 400.0f);
}

TEST(LaneBuilder, ShortLaneIsExtendedParallelToItsNeighbour)
{
    // Spacing 25 with width 20 is regular: the right lane, starting at row
    // 100, gets a point at row 50 that keeps its distance to the left lane.
    std::vector<LaneCandidate> list{candidate({FloatPoint(100, 50), FloatPoint(110, 150)}),
                                    candidate({FloatPoint(130, 100), FloatPoint(135, 150)})};
    LaneBuilder builder;
    builder.setExpectedWidth(20.0f);
    RectF frame;
    builder.build(frame, list, kRect);
    const LaneCandidate& right = builder.candidates()[1];
    ASSERT_EQ(right.points.size(), 5u); // frame top, the added point, the two own, frame bottom
    EXPECT_FLOAT_EQ(right.points[1].x, 125.0f);
    EXPECT_FLOAT_EQ(right.points[1].y, 50.0f);
    EXPECT_FLOAT_EQ(right.points[0].y, 40.0f);
    EXPECT_FLOAT_EQ(right.points[4].y, 160.0f);

    // An irregular spacing (here 3 widths) leaves the short lane alone.
    std::vector<LaneCandidate> far{candidate({FloatPoint(100, 50), FloatPoint(110, 150)}),
                                   candidate({FloatPoint(165, 100), FloatPoint(170, 150)})};
    LaneBuilder other;
    other.setExpectedWidth(20.0f);
    other.setAddMissingLanes(false);
    other.build(frame, far, kRect);
    EXPECT_EQ(other.candidates()[1].points.size(), 4u);
}

TEST(LaneBuilder, MiddleLaneKeepsItsPlaceBetweenItsNeighbours)
{
    // The middle lane sits at 52.5 % of the way from left to right at its
    // first row (100); at row 50 that fraction of the neighbours' distance
    // gives x = 100 + 40 * 0.525 = 121.
    std::vector<LaneCandidate> list{candidate({FloatPoint(100, 50), FloatPoint(110, 150)}),
                                    candidate({FloatPoint(126, 100), FloatPoint(126, 150)}),
                                    candidate({FloatPoint(140, 50), FloatPoint(150, 150)})};
    LaneBuilder builder;
    builder.setExpectedWidth(20.0f);
    RectF frame;
    builder.build(frame, list, kRect);
    const LaneCandidate& middle = builder.candidates()[1];
    ASSERT_GE(middle.points.size(), 2u);
    EXPECT_FLOAT_EQ(middle.points[1].x, 121.0f);
    EXPECT_FLOAT_EQ(middle.points[1].y, 50.0f);
}

TEST(LaneBuilder, DegenerateCandidatesDoNotBreakTheBuild)
{
    // Empty and single-point candidates go; a candidate whose points cannot
    // be fitted (all on one row) keeps its points instead of losing them.
    std::vector<LaneCandidate> list{LaneCandidate(), candidate({FloatPoint(5, 5)}),
                                    candidate({FloatPoint(300, 80), FloatPoint(310, 80)}, 12)};
    LaneBuilder builder;
    RectF frame;
    builder.build(frame, list, kRect);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].points.empty());

    std::vector<LaneCandidate> none;
    builder.build(frame, none, kRect);
    EXPECT_TRUE(none.empty());
}
