/*
 * Checks the plane geometry that lanes and frames build on: rounding, segment crossing, angles,
 * handle hit tests, corner ordering and bend points. Coordinates have y growing downwards. Bend
 * points are stored relative to a line as t along it and s across it, both in line lengths, and
 * are converted to and from absolute points. A list of them stays ordered by t and keeps a margin
 * between neighbours and from both ends.
 */
#include "model/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace OstrelNative;

TEST(Geometry, RoundToIntHalvesAwayFromZero)
{
    const struct { double in; int32_t out; } cases[] = {
        {2.5, 3}, {-2.5, -3}, {-0.4, 0}, {-0.5, -1}, {0.49, 0}, {1.5, 2}, {-1.49, -1}, {0.0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(roundToInt(c.in), c.out) << c.in;
    // Beyond the 32-bit range the result saturates instead of overflowing.
    EXPECT_EQ(roundToInt(2147483646.6), 2147483647);
    EXPECT_EQ(roundToInt(1e12), 2147483647);
    // The minimum is written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(roundToInt(-2147483647.9), -2147483647 - 1);
    EXPECT_EQ(roundToInt(-1e300), -2147483647 - 1);
    // NaN has no nearest integer and gives 0.
    EXPECT_EQ(roundToInt(std::nan("")), 0);
}

TEST(Geometry, SegmentsCrossTouchAndCollinear)
{
    EXPECT_TRUE(segmentsCross(0, 0, 10, 10, 0, 10, 10, 0));
    // True therefore does not prove a shared point when all four ends lie on one line.
    EXPECT_TRUE(segmentsCross(0, 0, 1, 0, 2, 0, 3, 0));   // collinear, disjoint
    EXPECT_FALSE(segmentsCross(0, 0, 10, 0, 0, 1, 10, 1)); // parallel
    EXPECT_TRUE(segmentsCross(0, 0, 5, 5, 5, 5, 9, 0));   // touching end points
}

TEST(Geometry, IntersectCodes)
{
    FloatPoint p;
    // Vertical and horizontal that do not reach each other: lines meet.
    EXPECT_EQ(LineSegment(5, 0, 5, 1).intersect(LineSegment(0, 10, 1, 10), &p), 2);
    EXPECT_FLOAT_EQ(p.x, 5);
    EXPECT_FLOAT_EQ(p.y, 10);
    EXPECT_EQ(LineSegment(0, 0, 10, 10).intersect(LineSegment(0, 10, 10, 0), &p), 1);
    EXPECT_FLOAT_EQ(p.x, 5);
    EXPECT_FLOAT_EQ(p.y, 5);
    // A recognisable value shows that parallel segments leave the output point untouched.
    p = FloatPoint(-1, -1);
    EXPECT_EQ(LineSegment(0, 0, 10, 0).intersect(LineSegment(0, 1, 10, 1), &p), 0);
    EXPECT_EQ(p, FloatPoint(-1, -1));
    EXPECT_EQ(LineSegment(1, 0, 1, 5).intersect(LineSegment(2, 0, 2, 5), &p), 0);
}

TEST(Geometry, AngleTo)
{
    const LineSegment a(0, 0, 10, 0);
    EXPECT_NEAR(a.angleTo(LineSegment(10, 0, 0, 0)), 180.0, 1e-9);
    EXPECT_NEAR(a.angleTo(LineSegment(0, 0, 0, 3)), 90.0, 1e-9);
    // A segment of zero length has no direction, so the angle is 0 instead of a failed division.
    EXPECT_EQ(a.angleTo(LineSegment(1, 1, 1, 1)), 0.0);
}

TEST(Geometry, HitTestHandle)
{
    const RectF r(0, 0, 100, 50);
    // Handle zones reach 5 units to both sides of an edge, and corners win over edges. Going
    // inwards the limit is exclusive: (4, 4) is still the corner, while (5, 5) is already inside.
    const struct { float x, y; int code; } cases[] = {
        {-20, 0, HandleNone}, {50, 25, HandleInside}, {0, 50, HandleBottomLeft}, {0, 0, HandleTopLeft},
        {100, 50, HandleBottomRight}, {100, 0, HandleTopRight}, {50, 52, HandleBottom}, {-3, 25, HandleLeft},
        {50, 1, HandleTop}, {104, 25, HandleRight}, {4, 4, HandleTopLeft}, {5, 5, HandleInside}, {105.1f, 25, HandleNone}};
    for (const auto& c : cases)
        EXPECT_EQ(r.hitTestHandle(FloatPoint(c.x, c.y), 5), c.code) << c.x << "," << c.y;
    // Too thin for an inside zone.
    const RectF thin(0, 0, 10, 50);
    for (float y = 0; y <= 50; y += 2.5f)
        EXPECT_NE(thin.hitTestHandle(FloatPoint(5, y), 5), HandleInside);
}

TEST(Geometry, QuadNormalize)
{
    // The corners start mirrored, with the right one first. Normalizing puts them in the order top
    // left, top right, bottom right, bottom left.
    Quad q(FloatPoint(10, 0), FloatPoint(0, 0), FloatPoint(0, 10), FloatPoint(10, 10));
    q.normalize();
    EXPECT_EQ(q[0], FloatPoint(0, 0));
    EXPECT_EQ(q[1], FloatPoint(10, 0));
    EXPECT_EQ(q[2], FloatPoint(10, 10));
    EXPECT_EQ(q[3], FloatPoint(0, 10));
    const RectF b = q.boundingRect();
    EXPECT_EQ(b.x1, 0);
    EXPECT_EQ(b.y2, 10);
}

TEST(Geometry, ControlPointList)
{
    ControlPointList list;
    list.insert({0.7, 0});
    list.insert({0.3, 0});
    list.insert({0.5, 0.1});
    ASSERT_EQ(list.count(), 3);
    // Inserted as 0.7, 0.3, 0.5, the points are kept sorted by t, which puts 0.5 in the middle.
    EXPECT_EQ(list.at(1).t, 0.5);

    ControlPointList single;
    single.insert({0.5, 0.1});
    EXPECT_FALSE(single.moveAt(0, {0.04, 0}));
    EXPECT_EQ(single.at(0).t, 0.5);
    EXPECT_TRUE(single.moveAt(0, {0.06, 0}));

    // With no bends the result is just the two end points.
    const auto pts = ControlPointList().absolutePoints(FloatPoint(0, 0), FloatPoint(100, 0));
    ASSERT_EQ(pts.size(), 2u);
    ControlPointList mid;
    mid.insert({0.5, 0.1});
    const auto abs = mid.absolutePoints(FloatPoint(0, 0), FloatPoint(100, 0));
    ASSERT_EQ(abs.size(), 3u);
    EXPECT_FLOAT_EQ(abs[1].x, 50);
    // The offset is s times the line length, 0.1 * 100. On a line running right, positive s points
    // up, to smaller y.
    EXPECT_FLOAT_EQ(abs[1].y, -10);

    // toRelative inverts absolutePoints.
    const FloatPoint a(10, 20), b(60, 80), p(40, 35);
    const RelativePoint rp = ControlPointList::toRelative(a, b, p);
    ControlPointList back;
    back.insert(rp);
    const auto round = back.absolutePoints(a, b);
    EXPECT_NEAR(round[1].x, p.x, 1e-3);
    EXPECT_NEAR(round[1].y, p.y, 1e-3);
    // Coinciding ends give no length to divide by, so the result is zero for both coordinates.
    EXPECT_EQ(ControlPointList::toRelative(a, a, p), (RelativePoint{0, 0}));
}

TEST(Geometry, ControlPointsKeepTheirMargin)
{
    // Neighbours at 0.3 and 0.7; the point between them is moved.
    const struct { double t; bool accepted; } moves[] = {
        {0.5, true}, {0.36, true}, {0.64, true}, {0.35, false}, {0.34, false},
        {0.65, false}, {0.66, false}, {0.2, false}, {0.9, false}};
    for (const auto& m : moves) {
        // Each case needs a fresh list, because an accepted move changes the starting position.
        ControlPointList list;
        list.insert({0.3, 0});
        list.insert({0.5, 0.2});
        list.insert({0.7, 0});
        EXPECT_EQ(list.moveAt(1, {m.t, -0.1}), m.accepted) << m.t;
        // A refused move leaves s as well as t unchanged.
        EXPECT_EQ(list.at(1), m.accepted ? (RelativePoint{m.t, -0.1}) : (RelativePoint{0.5, 0.2})) << m.t;
    }
    // The ends bound the outer points the same way.
    ControlPointList ends;
    ends.insert({0.5, 0});
    EXPECT_FALSE(ends.moveAt(0, {0.05, 0}));
    EXPECT_FALSE(ends.moveAt(0, {0.95, 0}));
    EXPECT_TRUE(ends.moveAt(0, {0.94, 0}));
    // The list holds one point, so index 1 is out of range and simply refused.
    EXPECT_FALSE(ends.moveAt(1, {0.5, 0}));

    // Room for a new point follows the same rule.
    ControlPointList list;
    list.insert({0.3, 0});
    list.insert({0.7, 0});
    const struct { double t; bool room; } inserts[] = {
        {0.5, true}, {0.1, true}, {0.04, false}, {0.3, false}, {0.34, false}, {0.36, true},
        {0.96, false}, {0.9, true}};
    for (const auto& c : inserts)
        EXPECT_EQ(list.hasRoomFor(c.t), c.room) << c.t;
    EXPECT_TRUE(ControlPointList().hasRoomFor(0.5));
    EXPECT_FALSE(ControlPointList().hasRoomFor(0.05));
}
