/*
 * Builds small lane frames, changes them through the public calls and compares corners, rails and
 * lanes with coordinates worked out by hand. Rail points are addressed by kind and index: kind 1
 * is the top rail, kind 2 the bottom rail, and {0, 0} means no point. Index 0 is a rail's left
 * corner and the last index its right corner, with bends between them, so adding a bend shifts the
 * right corner's index. Lanes store positions as fractions of the rails, so moving a side changes
 * the fraction of a lane that stays where it is. y grows downwards, so a point above a rail has
 * the smaller y.
 */
#include "model/LaneFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace OstrelNative;

namespace {

// Copies the points, corners included, into a vector so that two rails can be compared in one
// expectation.
std::vector<FloatPoint> controlPoints(const NaturalCubicSpline& spline)
{
    std::vector<FloatPoint> points;
    for (int i = 0; i < spline.pointCount(); ++i)
        points.push_back(spline.point(i));
    return points;
}

// Everything a move of corners and bends can touch.
void expectSameGeometry(const LaneFrame& actual, const LaneFrame& expected)
{
    // The comparisons are exact, so a move that is undone has to restore the same values, not
    // merely close ones. Lanes, flags and the standard are not compared.
    EXPECT_EQ(actual.topLeft(), expected.topLeft());
    EXPECT_EQ(actual.topRight(), expected.topRight());
    EXPECT_EQ(actual.bottomLeft(), expected.bottomLeft());
    EXPECT_EQ(actual.bottomRight(), expected.bottomRight());
    EXPECT_TRUE(actual.topRailPoints() == expected.topRailPoints());
    EXPECT_TRUE(actual.bottomRailPoints() == expected.bottomRailPoints());
    EXPECT_EQ(controlPoints(actual.topRail()), controlPoints(expected.topRail()));
    EXPECT_EQ(controlPoints(actual.bottomRail()), controlPoints(expected.bottomRail()));
    // Equal control points do not prove equal curves. Sampling along both rails also catches a
    // spline whose coefficients were not brought up to date.
    for (double t : {0.0, 0.3, 0.5, 0.8, 1.0}) {
        EXPECT_EQ(actual.railPointAt(1, t), expected.railPointAt(1, t));
        EXPECT_EQ(actual.railPointAt(2, t), expected.railPointAt(2, t));
    }
}

// With these sizes fractions become round pixels: 0.25 along a rail is x = 100.
LaneFrame frame400x300()
{
    return LaneFrame(RectF(0, 0, 400, 300));
}

// A frame whose top rail has one bend 20 pixels above its middle.
LaneFrame bentFrame()
{
    LaneFrame f = frame400x300();
    // A bend can be added only near the rail, here 1 pixel away with a reach of 5, so it is placed
    // there first and then moved up. EXPECT is needed because ASSERT returns without a value and
    // would not compile in a function returning a frame.
    EXPECT_EQ(f.addRailPoint(FloatPoint(200, 1), 5), (RailReference{1, 1}));
    EXPECT_TRUE(f.moveRailPoint({1, 1}, FloatPoint(200, -20), false));
    return f;
}

} // namespace

TEST(LaneFrame, ConstructedFromRectangle)
{
    const LaneFrame f = frame400x300();
    EXPECT_EQ(f.id(), -1);
    EXPECT_EQ(f.topLeft(), FloatPoint(0, 0));
    EXPECT_EQ(f.topRight(), FloatPoint(400, 0));
    EXPECT_EQ(f.bottomLeft(), FloatPoint(0, 300));
    EXPECT_EQ(f.bottomRight(), FloatPoint(400, 300));
    // The count includes both corners, so a straight rail has 2 points.
    EXPECT_EQ(f.railPointCount(1), 2);
    EXPECT_EQ(f.railPointCount(2), 2);
    EXPECT_TRUE(f.lanes().empty());
    EXPECT_FLOAT_EQ(f.laneGap(), 0.2f);
    EXPECT_EQ(f.regressionMethod(), 0);
    EXPECT_EQ(f.flags(), 0);
    EXPECT_FALSE(f.standard().isDefined());
    EXPECT_TRUE(f.standardPoints().empty());
    const RectF r = f.boundingRect();
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(r.y1, 0);
    EXPECT_EQ(r.x2, 400);
    EXPECT_EQ(r.y2, 300);
    // Starting values differ from the expected 1 and 0, so the call must write both. Without lanes
    // the range comes back inverted, smallest above largest.
    double smallest = 0, largest = 0;
    f.laneRange(smallest, largest, 1);
    EXPECT_EQ(smallest, 1.0);
    EXPECT_EQ(largest, 0.0);
    EXPECT_TRUE(f.isOrdered());
    EXPECT_TRUE(f.cornersSquare());
}

TEST(LaneFrame, DefaultLaneWidthAndRailQueries)
{
    LaneFrame f = frame400x300();
    // 320 is 0.8 of the 400-pixel width. With lanes at 100, 200 and 300 the result drops to 80,
    // which is 0.8 of their spacing of 100.
    EXPECT_EQ(f.defaultLaneWidth(), 320);
    for (int id = 1; id <= 3; ++id)
        f.addLane(id, 0.25 * id, 0.25 * id, 40);
    EXPECT_EQ(f.defaultLaneWidth(), 80);

    EXPECT_EQ(f.railPointAt(1, 0.25), FloatPoint(100, 0));
    EXPECT_EQ(f.railPointAt(2, 0.5), FloatPoint(200, 300));
    // -40 / 400 = -0.1, so a point left of the frame gives a negative fraction.
    EXPECT_DOUBLE_EQ(f.railFraction(1, -40), -0.1); // not clamped
    EXPECT_DOUBLE_EQ(f.railFraction(2, 300), 0.75);
    // The flag picks the side: false is the left one, true the right one. The fraction runs from
    // top to bottom, so 0.25 of 300 is y = 75.
    EXPECT_EQ(f.sidePointAt(0.5, false), FloatPoint(0, 150));
    EXPECT_EQ(f.sidePointAt(0.25, true), FloatPoint(400, 75));

    // A degenerate rail has no fraction to divide out.
    LaneFrame flat(RectF(10, 0, 10, 300));
    EXPECT_EQ(flat.railFraction(1, 50), 0.0);
}

TEST(LaneFrame, IsOrderedNeedsMoreThan50Pixels)
{
    // Exactly 50 pixels is refused in either direction and 50.5 is accepted. The last two
    // rectangles have swapped edges: they are 200 pixels in size but reversed, so they fail, which
    // shows that the constructor does not sort the edges.
    const struct { RectF rect; bool ordered; } cases[] = {
        {RectF(0, 0, 50, 200), false}, {RectF(0, 0, 50.5f, 200), true},
        {RectF(0, 0, 200, 50), false}, {RectF(0, 0, 200, 50.5f), true},
        {RectF(200, 0, 0, 200), false}, {RectF(0, 200, 200, 0), false}};
    for (const auto& c : cases)
        EXPECT_EQ(LaneFrame(c.rect).isOrdered(), c.ordered) << c.rect.x2 << "x" << c.rect.y2;
}

TEST(LaneFrame, CornersSquareWithin70To110Degrees)
{
    // Parallelograms leaning by d pixels over a height of 200: the corner at
    // the top left is 70.01 degrees for d = 72.7545 and 69.9 for d = 73.1896.
    const struct { float lean; bool square; } cases[] = {
        {0, true}, {72.7545f, true}, {73.1896f, false}, {-72.7545f, true}, {-73.1896f, false}};
    for (const auto& c : cases) {
        LaneFrame f(RectF(0, 0, 200, 200));
        f.setBottomLeft(FloatPoint(c.lean, 200));
        f.setBottomRight(FloatPoint(200 + c.lean, 200));
        EXPECT_EQ(f.cornersSquare(), c.square) << c.lean;
    }
    // One bad corner is enough.
    LaneFrame f(RectF(0, 0, 200, 200));
    // Both left corners stay at 90 degrees. The right side now leans 80 pixels over 200, which
    // makes the top right corner about 111.8 degrees and the bottom right about 68.2.
    f.setBottomRight(FloatPoint(280, 200));
    EXPECT_FALSE(f.cornersSquare());
}

TEST(LaneFrame, RailPointHitTest)
{
    const LaneFrame f = bentFrame();
    // The hit area is a square reaching 5 pixels each way, edge included: (395, 295) is 5 off on
    // both axes, about 7.07 in a straight line, and still hits the corner. (200, 0) misses because
    // the bend has moved up to y = -20.
    const struct { float x, y; RailReference ref; } cases[] = {
        {2, -3, {1, 0}}, {198, -18, {1, 1}}, {404, 4, {1, 2}}, {0, 305, {2, 0}},
        {395, 295, {2, 1}}, {200, 150, {0, 0}}, {200, 0, {0, 0}}, {-6, 0, {0, 0}}};
    for (const auto& c : cases)
        EXPECT_EQ(f.findRailPoint(FloatPoint(c.x, c.y), 5), c.ref) << c.x << "," << c.y;
}

TEST(LaneFrame, BentRailsBoundTheFrame)
{
    const LaneFrame f = bentFrame();
    EXPECT_EQ(f.railPointCount(1), 3);
    EXPECT_EQ(f.topRail().point(1), FloatPoint(200, -20));
    const RectF r = f.boundingRect();
    // The top edge comes from the curve, hence the tolerance; the other edges lie on corners and
    // are exact.
    EXPECT_NEAR(r.y1, -20, 1e-4);
    EXPECT_EQ(r.y2, 300);
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(r.x2, 400);

    std::vector<FloatPoint> outline;
    f.outline(outline);
    // The outline holds control points only and runs round the frame: the top rail from left to
    // right, then the bottom rail from right to left.
    const std::vector<FloatPoint> expected{{0, 0}, {200, -20}, {400, 0}, {400, 300}, {0, 300}};
    EXPECT_EQ(outline, expected);

    std::vector<FloatPoint> sampled;
    f.railPoints(sampled, 4);
    // Each piece between neighbouring points is cut into 4 steps. The top rail has two pieces,
    // giving 2 x 4 + 1 = 9 points, and the bottom rail one, giving 5.
    ASSERT_EQ(sampled.size(), 9u + 5u);
    EXPECT_EQ(sampled.front(), FloatPoint(0, 0));
    EXPECT_EQ(sampled[8], FloatPoint(400, 0));
    EXPECT_EQ(sampled[9], FloatPoint(400, 300));
    // The bottom rail is walked backwards, so its second sample is one quarter of 400 in from the
    // right.
    EXPECT_EQ(sampled[10], FloatPoint(300, 300));
    EXPECT_EQ(sampled.back(), FloatPoint(0, 300));
}

TEST(LaneFrame, AddAndRemoveRailPoints)
{
    LaneFrame f = frame400x300();
    // The rows share one frame and depend on their order: (110, 0) is refused only because (100,
    // 2) was added before it. Their fractions are 0.275 and 0.25, which is 0.025 apart and under
    // the limit of 0.05.
    const struct { float x, y; RailReference ref; } adds[] = {
        {0, 0, {0, 0}},     // at a corner's x: nothing
        {400, 300, {0, 0}},
        {200, 6, {0, 0}},   // too far from the rail
        {10, 0, {0, 0}},    // closer than 0.05 to a corner
        {395, 301, {0, 0}},
        {100, 2, {1, 1}},
        {110, 0, {0, 0}},   // closer than 0.05 to the new bend
        {300, 299, {2, 1}},
    };
    for (const auto& c : adds)
        EXPECT_EQ(f.addRailPoint(FloatPoint(c.x, c.y), 5), c.ref) << c.x << "," << c.y;
    EXPECT_EQ(f.railPointCount(1), 3);
    EXPECT_EQ(f.railPointCount(2), 3);
    EXPECT_NEAR(f.topRailPoints().at(0).t, 0.25, 1e-9);
    // A bend is stored relative to the line between the corners: t is the fraction along it and s
    // the offset divided by its length, here 2 pixels over 400.
    EXPECT_NEAR(f.topRailPoints().at(0).s, -2.0 / 400, 1e-9); // below the rail is negative
    // The refused bend beside it would have pinned this one: a bend moves
    // only while it stays 0.05 from its neighbours.
    EXPECT_TRUE(f.moveRailPoint({1, 1}, FloatPoint(120, 2), false));
    EXPECT_NEAR(f.topRailPoints().at(0).t, 0.3, 1e-6);

    // Corners cannot be removed, and a wrong kind or index is refused. Order matters again: once
    // {1, 1} is gone, the same reference names the top right corner, so the second attempt fails.
    const struct { RailReference ref; bool removed; } removes[] = {
        {{1, 0}, false}, {{1, 2}, false}, {{2, 2}, false}, {{0, 1}, false}, {{1, 5}, false},
        {{1, -1}, false}, {{1, 1}, true}, {{1, 1}, false}, {{2, 1}, true}};
    for (const auto& c : removes)
        EXPECT_EQ(f.removeRailPoint(c.ref), c.removed) << c.ref.kind << "," << c.ref.index;
    // With both bends removed, the frame must equal a new one exactly, leaving no trace in the
    // splines.
    expectSameGeometry(f, frame400x300());
}

// moveRailPoint shifts a single corner and leaves the other three alone, unlike moveCorner, which
// takes the neighbouring corners along.
TEST(LaneFrame, MoveRailPointCases)
{
    const struct
    {
        const char* name;
        RailReference ref;
        FloatPoint to;
        FloatPoint topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {"top left", {1, 0}, {10, 5}, {10, 5}, {400, 0}, {0, 300}, {400, 300}},
        {"top right", {1, 2}, {390, -5}, {0, 0}, {390, -5}, {0, 300}, {400, 300}},
        {"bottom left", {2, 0}, {-10, 310}, {0, 0}, {400, 0}, {-10, 310}, {400, 300}},
        {"bottom right", {2, 1}, {420, 290}, {0, 0}, {400, 0}, {0, 300}, {420, 290}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaneFrame f = bentFrame();
        // The last argument switches on the validity check. The checked move runs on its own copy
        // so that both moves start from the same bent frame.
        LaneFrame trial(f);
        EXPECT_TRUE(trial.moveRailPoint(c.ref, c.to, true));
        EXPECT_TRUE(f.moveRailPoint(c.ref, c.to, false));
        EXPECT_EQ(f.topLeft(), c.topLeft);
        EXPECT_EQ(f.topRight(), c.topRight);
        EXPECT_EQ(f.bottomLeft(), c.bottomLeft);
        EXPECT_EQ(f.bottomRight(), c.bottomRight);
        // The rails run through the moved corners.
        EXPECT_EQ(f.topRail().point(0), c.topLeft);
        EXPECT_EQ(f.bottomRail().point(1), c.bottomRight);
    }

    // A bend follows the point; one moved within 0.05 of a corner stays put.
    LaneFrame f = bentFrame();
    EXPECT_TRUE(f.moveRailPoint({1, 1}, FloatPoint(240, -10), false));
    EXPECT_EQ(f.topRail().point(1), FloatPoint(240, -10));
    // x = 390 is fraction 0.975, only 0.025 from the right corner. The call still returns true
    // although the bend does not move, so true does not prove a change.
    EXPECT_TRUE(f.moveRailPoint({1, 1}, FloatPoint(390, -10), false));
    EXPECT_EQ(f.topRail().point(1), FloatPoint(240, -10));
    // The bent top rail has indexes 0 to 2, so 3 names no point.
    EXPECT_FALSE(f.moveRailPoint({1, 3}, FloatPoint(0, 0), false));
}

// With the check switched on, an invalid move returns false and has to put back corners, bends and
// both splines exactly.
TEST(LaneFrame, RefusedTrialMovesLeaveTheFrameAsItWas)
{
    const struct
    {
        const char* name;
        bool corner; // moveCorner, else moveRailPoint
        RailReference ref;
        FloatPoint to;
    } cases[] = {
        {"bend below the bottom rail", false, {1, 1}, {200, 320}},
        {"bend onto the bottom rail", false, {1, 1}, {200, 300}},
        {"top left past top right", false, {1, 0}, {380, 0}},
        {"top left skews its corner", false, {1, 0}, {150, 0}},
        {"bottom right above the top", false, {2, 1}, {400, 30}},
        {"resize too narrow", true, {1, 0}, {360, 0}},
        {"resize too flat", true, {2, 1}, {400, 40}},
        {"rail lifted onto the bottom", true, {1, 1}, {0, 290}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LaneFrame original = bentFrame();
        LaneFrame f(original);
        const bool valid = c.corner ? f.moveCorner(c.ref, c.to.x, c.to.y, true)
                                    : f.moveRailPoint(c.ref, c.to, true);
        EXPECT_FALSE(valid);
        expectSameGeometry(f, original);
    }
}

// Dragging a corner resizes the frame as a rectangle: the corner on the same rail takes its y, and
// the corner on the same side takes its x.
TEST(LaneFrame, MoveCornerKeepsTheShape)
{
    const struct
    {
        const char* name;
        RailReference ref;
        FloatPoint to;
        FloatPoint topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {"top left", {1, 0}, {10, 5}, {10, 5}, {400, 5}, {10, 300}, {400, 300}},
        {"top right", {1, 2}, {390, -5}, {0, -5}, {390, -5}, {0, 300}, {390, 300}},
        {"bottom left", {2, 0}, {20, 310}, {20, 0}, {400, 0}, {20, 310}, {400, 310}},
        {"bottom right", {2, 1}, {380, 290}, {0, 0}, {380, 0}, {0, 290}, {380, 290}},
        // An inner point lifts its whole rail; x is ignored.
        {"top bend", {1, 1}, {999, -10}, {0, 10}, {400, 10}, {0, 300}, {400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaneFrame trial = bentFrame();
        EXPECT_TRUE(trial.moveCorner(c.ref, c.to.x, c.to.y, true));
        LaneFrame f = bentFrame();
        EXPECT_TRUE(f.moveCorner(c.ref, c.to.x, c.to.y, false));
        EXPECT_EQ(f.topLeft(), c.topLeft);
        EXPECT_EQ(f.topRight(), c.topRight);
        EXPECT_EQ(f.bottomLeft(), c.bottomLeft);
        EXPECT_EQ(f.bottomRight(), c.bottomRight);
        // The splines are checked as well as the stored corners, since a resize has to rebuild
        // both rails.
        EXPECT_EQ(f.topRail().point(2), c.topRight);
        EXPECT_EQ(f.bottomRail().point(0), c.bottomLeft);
    }
    LaneFrame f = bentFrame();
    EXPECT_FALSE(f.moveCorner({2, 2}, 0, 0, false)); // no such point
    expectSameGeometry(f, bentFrame());
}

TEST(LaneFrame, MoveByMovesCornersAndRails)
{
    LaneFrame f = bentFrame();
    f.moveBy(10, -5);
    EXPECT_EQ(f.topLeft(), FloatPoint(10, -5));
    EXPECT_EQ(f.bottomRight(), FloatPoint(410, 295));
    // The bend goes from (200, -20) to (210, -25), moving with its corners.
    EXPECT_EQ(f.topRail().point(1), FloatPoint(210, -25));
}

TEST(LaneFrame, FitToLanesMovesOneSide)
{
    // Right side: a 40-pixel lane leaves a margin of 30; its ends lie 10 and 4
    // pixels inside that margin, so the side moves in by 4.
    LaneFrame f = frame400x300();
    Lane* lane = f.addLane(1, 0.9, 0.915, 40);
    // The result tells whether lanes must be redrawn, not whether the side moved: the side moves
    // here and the call returns false.
    EXPECT_FALSE(f.fitToLanes(LaneFrame::RightSide)); // straight, level rails: nothing to redraw
    EXPECT_EQ(f.topRight(), FloatPoint(396, 0));
    EXPECT_EQ(f.bottomRight(), FloatPoint(396, 300));
    EXPECT_EQ(f.topLeft(), FloatPoint(0, 0));
    EXPECT_NEAR(lane->topEnd().x, 360, 1e-3); // the lane stays where it was
    EXPECT_NEAR(lane->bottomEnd().x, 366, 1e-3);
    // The lane stays at x = 360 while the width shrinks to 396, so its fraction has to be worked
    // out again.
    EXPECT_NEAR(lane->topPosition(), 360.0 / 396.0, 1e-6);

    // Left side: the ends at 8 and 20 want margins 22 and 10 pixels beyond
    // the side, so it moves out by the larger.
    LaneFrame g = frame400x300();
    g.addLane(1, 0.02, 0.05, 40);
    EXPECT_FALSE(g.fitToLanes(LaneFrame::LeftSide));
    // The margin is 30, so the ends at 8 and 20 need the side at -22 and -10. Taking the farther
    // one gives both ends their margin.
    EXPECT_EQ(g.topLeft(), FloatPoint(-22, 0));
    EXPECT_EQ(g.bottomLeft(), FloatPoint(-22, 300));

    // Left side inwards by the smaller distance.
    LaneFrame h = frame400x300();
    h.addLane(1, 0.25, 0.2, 40); // ends at 100 and 80: 70 and 50 pixels to spare
    h.fitToLanes(LaneFrame::LeftSide);
    // Moving in by 70 would leave the end at 80 with a margin of only 10, so the smaller distance
    // of 50 decides.
    EXPECT_EQ(h.topLeft(), FloatPoint(50, 0));

    // Sloping rails report that the lanes must be redrawn.
    LaneFrame s = frame400x300();
    // This rail has no bend, so index 1 is the top right corner; lowering it by 10 pixels slopes
    // the rail.
    s.moveRailPoint({1, 1}, FloatPoint(400, 10), false);
    s.addLane(1, 0.5, 0.5, 40);
    EXPECT_TRUE(s.fitToLanes(LaneFrame::RightSide));

    // Already fitted: nothing moves.
    EXPECT_FALSE(f.fitToLanes(LaneFrame::RightSide));
    EXPECT_EQ(f.topRight(), FloatPoint(396, 0));

    // Without lanes there is nothing to fit to.
    LaneFrame empty = frame400x300();
    EXPECT_FALSE(empty.fitToLanes(LaneFrame::LeftSide));
    EXPECT_FALSE(empty.fitToLanes(LaneFrame::RightSide));
    expectSameGeometry(empty, frame400x300());
}

TEST(LaneFrame, AddLaneAt)
{
    LaneFrame f = frame400x300();
    f.addLane(1, 0.1, 0.1, 44)->setBackgroundSubtraction(-1);
    f.addLane(2, 0.9, 0.9, 30);
    // A lane between the outer ones leaves the frame alone.
    EXPECT_FALSE(f.addLaneAt(3, FloatPoint(200, 150)));
    // A refit would show here: lane 1 at x = 40 with a margin of 0.75 x 44 = 33 would pull the
    // left side in to 7.
    expectSameGeometry(f, frame400x300());
    const Lane* added = f.lane(3);
    ASSERT_NE(added, nullptr);
    EXPECT_DOUBLE_EQ(added->topPosition(), 0.5);
    EXPECT_EQ(added->width(), 44);                  // the first lane's width
    EXPECT_EQ(added->backgroundSubtraction(), -1);  // and background setting
    // New lanes go to the end of the list whatever their position, so the list is not sorted from
    // left to right.
    EXPECT_EQ(f.lanes().back().get(), added);

    // A lane left of all others becomes first and the left side is refitted.
    EXPECT_FALSE(f.addLaneAt(4, FloatPoint(-50, 150)));
    // The point at x = -50 lies outside the frame, and the lane is placed at the old left side, x
    // = 0. The side then moves out to -33, so the frame is 433 wide and the lane sits 33 pixels
    // in.
    EXPECT_EQ(f.topLeft(), FloatPoint(-33, 0)); // 0.75 x 44 beyond the lane
    EXPECT_EQ(f.lane(4)->topEnd(), FloatPoint(0, 0)); // placed at the old side, which it keeps
    EXPECT_NEAR(f.lane(4)->topPosition(), 33.0 / 433.0, 1e-9);

    // The first lane of an empty frame is 50 wide with the default background.
    LaneFrame e = frame400x300();
    e.addLaneAt(1, FloatPoint(200, 0));
    EXPECT_EQ(e.lane(1)->width(), 50);
    EXPECT_EQ(e.lane(1)->backgroundSubtraction(), 10);
}

TEST(LaneFrame, RemoveLane)
{
    LaneFrame f = frame400x300();
    for (int id = 1; id <= 3; ++id)
        f.addLane(id, 0.25 * id, 0.25 * id, 40);
    // An unknown id returns false, and so does removing lane 2 below, so the result does not tell
    // whether a lane was removed.
    EXPECT_FALSE(f.removeLane(7));
    EXPECT_EQ(f.lanes().size(), 3u);

    EXPECT_FALSE(f.removeLane(2)); // a middle lane: no refit
    EXPECT_EQ(f.lanes().size(), 2u);
    EXPECT_EQ(f.lane(2), nullptr);
    expectSameGeometry(f, frame400x300());

    // Removing the rightmost lane fits the right side to lane 1 (at 100).
    f.removeLane(3);
    // Lane 1 is the only one left: 100 plus the margin of 0.75 x 40 = 30 gives 130.
    EXPECT_EQ(f.topRight(), FloatPoint(130, 0));
    EXPECT_EQ(f.bottomRight(), FloatPoint(130, 300));

    // The last lane goes without a refit.
    EXPECT_FALSE(f.removeLane(1));
    EXPECT_TRUE(f.lanes().empty());
}

TEST(LaneFrame, FlagsAndBands)
{
    LaneFrame f = frame400x300();
    f.setFlag(LaneFrame::LanesDetected | LaneFrame::BandsAdjusted, true);
    EXPECT_TRUE(f.testFlag(LaneFrame::BandsAdjusted));
    // Asking for several bits succeeds when one of them is set: LanesDetected is, though
    // LanesAdjusted was not.
    EXPECT_TRUE(f.testFlag(LaneFrame::LanesAdjusted | LaneFrame::LanesDetected));
    EXPECT_FALSE(f.testFlag(LaneFrame::LanesCreatedManually));

    Lane* lane = f.addLane(1, 0.5, 0.5, 40);
    EXPECT_FALSE(f.hasBands());
    lane->addBand(Band(1, 0.1, 0.2, 0.3, *lane));
    EXPECT_TRUE(f.hasBands());
    f.removeAllBands();
    EXPECT_FALSE(f.hasBands());
    // Removing the bands also clears the flag that describes them, while flags about lanes stay.
    EXPECT_FALSE(f.testFlag(LaneFrame::BandsAdjusted));
    EXPECT_TRUE(f.testFlag(LaneFrame::LanesDetected));
    f.setFlag(LaneFrame::LanesDetected, false);
    EXPECT_EQ(f.flags(), 0);
}

// Lanes and their bands are held through pointers, so a copy has to create new objects at both
// levels. Otherwise an edit to one frame would show in the other.
TEST(LaneFrame, CopiesShareNothing)
{
    LaneFrame original = bentFrame();
    original.setId(7);
    Standard ladder(L"Ladder", 1, 1);
    ladder.addValue({L"a", 100.0f, false});
    original.setStandard(ladder);
    original.setStandardPoints({StandardPoint{{0.1, 0.2}, 100.0}});
    Lane* lane = original.addLane(1, 0.3, 0.3, 40);
    lane->addBand(Band(1, 0.1, 0.2, 0.3, *lane));
    const uint16_t samples[] = {1, 2, 3};
    lane->setProfile(samples, 3);
    original.addLane(2, 0.6, 0.6, 40);

    LaneFrame copy(original);
    ASSERT_EQ(copy.lanes().size(), 2u);
    EXPECT_NE(copy.lanes()[0].get(), original.lanes()[0].get());
    EXPECT_NE(copy.lanes()[0]->bands()[0].get(), original.lanes()[0]->bands()[0].get());
    EXPECT_EQ(copy.id(), 7);
    EXPECT_TRUE(copy.standard() == ladder);

    // Edit the copy every way; the original does not change.
    const LaneFrame snapshot(original);
    copy.moveBy(5, 5);
    copy.addRailPoint(copy.railPointAt(2, 0.5), 5);
    // The band is edited before removeAllBands below, while it still exists.
    copy.lanes()[0]->bands()[0]->setLabel(L"changed");
    copy.lanes()[0]->setProfile(nullptr, 0);
    copy.lanes()[0]->setWidth(11);
    copy.removeLane(2);
    copy.addLane(9, 0.5, 0.5, 10);
    copy.setStandard(Standard());
    copy.setStandardPoints({});
    copy.removeAllBands();

    expectSameGeometry(original, snapshot);
    ASSERT_EQ(original.lanes().size(), 2u);
    EXPECT_EQ(original.lane(2)->id(), 2);
    EXPECT_EQ(original.lane(9), nullptr);
    // The snapshot is itself a copy, so lanes, bands and profile are checked against the values
    // set at the start instead.
    EXPECT_EQ(original.lanes()[0]->width(), 40);
    ASSERT_EQ(original.lanes()[0]->bands().size(), 1u);
    EXPECT_TRUE(original.lanes()[0]->bands()[0]->label().empty());
    ASSERT_EQ(original.lanes()[0]->profileLength(), 3);
    EXPECT_EQ(original.lanes()[0]->profile()[2], 3);
    EXPECT_TRUE(original.standard() == ladder);
    EXPECT_EQ(original.standardPoints().size(), 1u);

    // And the other way round.
    LaneFrame second(original);
    original.lanes()[0]->bands()[0]->setAngle(0.5);
    original.lanes()[1]->setTopPosition(0.9, original);
    EXPECT_EQ(second.lanes()[0]->bands()[0]->angle(), 0.0);
    EXPECT_DOUBLE_EQ(second.lanes()[1]->topPosition(), 0.6);
}

TEST(LaneFrame, AssignmentReplacesLanes)
{
    LaneFrame source = frame400x300();
    source.addLane(1, 0.2, 0.2, 40);
    source.addLane(2, 0.4, 0.4, 40);
    // The target starts with more lanes than the source and another size, so lanes left over or
    // old corners would show up after the assignment.
    LaneFrame target(RectF(0, 0, 100, 100));
    for (int id = 10; id < 13; ++id)
        target.addLane(id, 0.5, 0.5, 20);

    target = source;
    ASSERT_EQ(target.lanes().size(), 2u);
    EXPECT_EQ(target.lanes()[0]->id(), 1);
    EXPECT_EQ(target.lanes()[1]->id(), 2);
    EXPECT_NE(target.lanes()[0].get(), source.lanes()[0].get());
    expectSameGeometry(target, source);

    // Assigning through a reference tests self-assignment without the warning some compilers give
    // for a plain target = target. An assignment that cleared its lanes before copying would end
    // up with none.
    const LaneFrame& alias = target;
    target = alias;
    ASSERT_EQ(target.lanes().size(), 2u);
    EXPECT_EQ(target.lanes()[1]->id(), 2);
}
