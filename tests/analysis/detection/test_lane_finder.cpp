#include "detection/LaneFinder.h"

#include <gtest/gtest.h>

using namespace OstrelNative;

namespace {

// An object of the given inclusive column and row range.
PixelRect box(int left, int right, int top, int bottom)
{
    return PixelRect{left, bottom, right, top};
}

std::vector<LaneCandidate> group(const std::vector<PixelRect>& objects, bool filterAngles = true)
{
    LaneFinder finder;
    finder.setFilterAngles(filterAngles);
    finder.run(objects, PixelRect{0, 999, 999, 0});
    return finder.lanes();
}

} // namespace

TEST(LaneFinder, GroupsObjectsIntoLanesFromLeftToRight)
{
    EXPECT_TRUE(group({}).empty());

    // Two lanes of three bands each, given in no particular order; centres
    // are integer halves of the bounds.
    const std::vector<PixelRect> objects{box(210, 259, 300, 310), box(100, 149, 100, 110), box(101, 150, 400, 411),
                                         box(211, 260, 100, 109), box(99, 148, 250, 262), box(209, 258, 500, 510)};
    const std::vector<LaneCandidate> lanes = group(objects);
    ASSERT_EQ(lanes.size(), 2u);
    ASSERT_EQ(lanes[0].points.size(), 3u);
    EXPECT_EQ(lanes[0].points[0], FloatPoint(124, 105));
    EXPECT_EQ(lanes[0].points[1], FloatPoint(123, 256));
    EXPECT_EQ(lanes[0].points[2], FloatPoint(125, 405));
    EXPECT_FLOAT_EQ(lanes[0].width, 50.0f);
    ASSERT_EQ(lanes[1].points.size(), 3u);
    EXPECT_EQ(lanes[1].points[0].y, 104.0f);
    EXPECT_EQ(lanes[1].points[2].y, 505.0f);
}

TEST(LaneFinder, OverlapWithTheNearestMemberInHeightDecides)
{
    // The second object lies far below but overlaps the first horizontally:
    // it joins its lane. The third is side by side with the first, whose
    // right edge ends before its centre: a new lane.
    const std::vector<LaneCandidate> lanes =
        group({box(100, 160, 100, 110), box(130, 190, 700, 710), box(170, 230, 102, 112)}, false);
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0].points.size(), 2u);
    EXPECT_EQ(lanes[1].points.size(), 1u);
}

TEST(LaneFinder, AngleFilterDropsDriftingObjectsAndRegroups)
{
    // A lane at x 125 with a band drifted 22 pixels right over 100 rows
    // (more than 0.2 pixel per pixel): its centre is dropped, its object left
    // out, and the lane is regrouped from the others.
    const std::vector<PixelRect> objects{box(100, 150, 100, 110), box(100, 150, 200, 210), box(122, 172, 300, 310),
                                         box(100, 150, 400, 410)};
    LaneFinder finder;
    finder.run(objects, PixelRect{0, 999, 999, 0});
    const std::vector<LaneCandidate> lanes = finder.lanes();
    ASSERT_EQ(lanes.size(), 1u);
    ASSERT_EQ(lanes[0].points.size(), 3u);
    for (const FloatPoint& p : lanes[0].points)
        EXPECT_EQ(p.x, 125.0f);
    ASSERT_EQ(finder.outlierPoints().size(), 1u);
    EXPECT_EQ(finder.outlierPoints()[0], FloatPoint(147, 305));

    // Without the filter the drifting centre stays.
    EXPECT_EQ(group(objects, false)[0].points.size(), 4u);
}

TEST(LaneFinder, SameRowCentresKeepOnlyTheFirstWithTheFilter)
{
    // Two overlapping objects on one row in one group: the second centre is
    // removed without being an outlier.
    const std::vector<PixelRect> objects{box(100, 150, 100, 110), box(110, 170, 100, 110)};
    LaneFinder finder;
    finder.run(objects, PixelRect{0, 999, 999, 0});
    ASSERT_EQ(finder.lanes().size(), 1u);
    EXPECT_EQ(finder.lanes()[0].points.size(), 1u);
    EXPECT_TRUE(finder.outlierPoints().empty());
    // The width is the mean over both objects.
    EXPECT_FLOAT_EQ(finder.lanes()[0].width, (51.0f + 61.0f) / 2.0f);
    EXPECT_EQ(group(objects, false)[0].points.size(), 2u);
}
