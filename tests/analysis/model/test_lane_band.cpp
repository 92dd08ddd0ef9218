/*
 * Checks lanes and the bands on them, mostly on one straight lane in a 400 x 300 frame, where
 * positions turn into round pixel numbers. Lane ends are stored as fractions of the frame's sides
 * and bands as fractions along the lane; absolute points are derived from these. A changed frame
 * or lane therefore reaches its dependants only through an update call, updateGeometry for lanes
 * and updatePoints for bands. Further tests cover bending and dragging, profiles, band lookup and
 * tilt, pairing with a standard, and deep copies.
 */
#include "model/LaneFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace OstrelNative;

namespace {

// A frame 400 x 300 with one straight lane down x = 200.
struct LaneSetup
{
    // The frame must be declared before the lane pointer, because members are initialized in this
    // order and the lane is created by the frame.
    LaneFrame frame{RectF(0, 0, 400, 300)};
    Lane* lane = frame.addLane(1, 0.5, 0.5, 40);

    Band* addBand(int id, double top, double peak, double bottom)
    {
        // The band is built against the lane to get its points, and the returned pointer refers to
        // the lane's own entry, so tests can keep changing it.
        return lane->addBand(Band(id, top, peak, bottom, *lane));
    }
};

// Builds a standard with falling values: a count of 3 gives 100, 90, 80 with the labels v0, v1,
// v2.
Standard ladder(int type, int count)
{
    Standard s(L"Ladder", type, type == 1 ? 1 : 2);
    for (int i = 0; i < count; ++i)
        s.addValue({L"v" + std::to_wstring(i), 100.0f - 10.0f * i, false});
    return s;
}

} // namespace

// Inheriting the setup gives each test its own frame and lane. LaneSetup also works without the
// fixture where a test needs a new lane for each case.
struct LaneTest : ::testing::Test, LaneSetup
{
};
using BandTest = LaneTest;

TEST_F(LaneTest, GeometryFollowsTheFrame)
{
    EXPECT_EQ(lane->topEnd(), FloatPoint(200, 0));
    EXPECT_EQ(lane->bottomEnd(), FloatPoint(200, 300));
    EXPECT_EQ(lane->controlPointCount(), 2);
    // Only the height of the point matters: 75 / 300 = 0.25, although x = 0 is far from the lane.
    EXPECT_DOUBLE_EQ(lane->relativePosition(FloatPoint(0, 75)), 0.25);

    // Width 51: the edges lie 25 pixels either side of the centre line.
    lane->setWidth(51);
    EXPECT_EQ(lane->pointAt(0.5, Lane::LeftEdge), FloatPoint(175, 150));
    EXPECT_EQ(lane->pointAt(0.5, Lane::CentreLine), FloatPoint(200, 150));
    EXPECT_EQ(lane->pointAt(0.5, Lane::RightEdge), FloatPoint(225, 150));
    const RectF r = lane->boundingRect();
    EXPECT_EQ(r.x1, 175);
    EXPECT_EQ(r.y1, 0);
    EXPECT_EQ(r.x2, 225);
    EXPECT_EQ(r.y2, 300);

    std::vector<FloatPoint> left;
    // Two steps give three points. The last argument reverses their order, so the left edge going
    // down and the right edge coming up can be joined into one outline.
    lane->edgePoints(Lane::LeftEdge, left, 2, false);
    EXPECT_EQ(left, (std::vector<FloatPoint>{{175, 0}, {175, 150}, {175, 300}}));
    std::vector<FloatPoint> right;
    lane->edgePoints(Lane::RightEdge, right, 2, true);
    EXPECT_EQ(right, (std::vector<FloatPoint>{{225, 300}, {225, 150}, {225, 0}}));

    // Moving the frame and updating carries the lane along.
    frame.moveBy(10, 20);
    lane->updateGeometry(&frame);
    EXPECT_EQ(lane->topEnd(), FloatPoint(210, 20));
    // Without a frame the ends stay.
    frame.moveBy(10, 20);
    // The frame has moved again, but the lane keeps its old ends: moving a frame alone does not
    // carry lanes along.
    lane->updateGeometry(nullptr);
    EXPECT_EQ(lane->topEnd(), FloatPoint(210, 20));

    // A lane without height has no position along it.
    LaneFrame flat(RectF(0, 100, 400, 100));
    // The ends share one y, so the result is 0 instead of a division by zero.
    EXPECT_EQ(flat.addLane(1, 0.5, 0.5, 40)->relativePosition(FloatPoint(0, 150)), 0.0);
}

TEST_F(LaneTest, WidthHandles)
{
    // The handles sit on the edges x = 180 and x = 220 at half height, y = 150. A distance of 4 on
    // either axis still hits, so 176 is a hit and 175.9 is not; y = 155 is 5 rows off and misses.
    const struct { float x, y; int handle; } cases[] = {
        {180, 150, -1}, {176, 146, -1}, {220, 150, 1}, {224, 154, 1}, {200, 150, 0},
        {175.9f, 150, 0}, {180, 155, 0}, {220, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(lane->hitWidthHandle(FloatPoint(c.x, c.y), 4), c.handle) << c.x << "," << c.y;
}

TEST_F(LaneTest, SetRailPositionReportsFirstAndLast)
{
    frame.addLane(2, 0.3, 0.3, 40);
    frame.addLane(3, 0.7, 0.7, 40);
    // Positions are fractions of the side, 120 / 400 = 0.3, and are held within 0 to 1, so x = -50
    // gives 0 and x = 500 gives 1. The flags compare with the other lanes, at 0.3 and 0.7.
    const struct { bool bottom; float x; double t; bool first, last; } cases[] = {
        {false, -50, 0.0, true, false}, {true, 500, 1.0, false, true}, {false, 200, 0.5, false, false},
        {true, 120, 0.3, true, false},  // a tie with the first lane counts
        {false, 280, 0.7, false, true}};
    for (const auto& c : cases) {
        // Starting from true shows that the call also writes false and does not leave old flags
        // standing.
        bool first = true, last = true;
        lane->setRailPosition(c.bottom, FloatPoint(c.x, 0), frame, first, last);
        EXPECT_DOUBLE_EQ(c.bottom ? lane->bottomPosition() : lane->topPosition(), c.t) << c.x;
        EXPECT_EQ(first, c.first) << c.x;
        EXPECT_EQ(last, c.last) << c.x;
    }
}

TEST_F(LaneTest, CentreLineBends)
{
    EXPECT_EQ(lane->addControlPoint(FloatPoint(230, 150), 10), -1); // off the line
    EXPECT_EQ(lane->addControlPoint(FloatPoint(200, 0), 10), -1);   // at an end
    EXPECT_EQ(lane->addControlPoint(FloatPoint(200, 10), 10), -1);  // closer than 0.05 to an end
    // Index 0 is the lane's top end, so the first bend gets index 1.
    EXPECT_EQ(lane->addControlPoint(FloatPoint(205, 150), 10), 1);
    EXPECT_EQ(lane->controlPointCount(), 3);
    EXPECT_NEAR(lane->centreLinePoints().at(0).s, 5.0 / 300, 1e-9); // right of the line is positive
    EXPECT_EQ(lane->addControlPoint(FloatPoint(200, 160), 10), -1); // too close to that bend
    EXPECT_EQ(lane->addControlPoint(FloatPoint(205, 150), 10), -1); // on that bend: a zero-length span
    EXPECT_EQ(lane->controlPointCount(), 3);

    // A bend may leave the straight line by less than 0.15 lane lengths.
    EXPECT_FALSE(lane->moveControlPoint(1, FloatPoint(240, 150), frame));
    EXPECT_EQ(lane->centreLine().point(1), FloatPoint(240, 150));
    EXPECT_FALSE(lane->moveControlPoint(1, FloatPoint(246, 120), frame)); // 0.153 lengths away
    // The refused move changes neither coordinate; the bend is not pulled back to the limit.
    EXPECT_EQ(lane->centreLine().point(1), FloatPoint(240, 150));
    // The centre line is evaluated by row and gives the x at that row.
    EXPECT_NEAR(lane->centreLine().evaluate(150), 240, 1e-4);

    std::vector<FloatPoint> points;
    lane->controlPoints(points);
    EXPECT_EQ(points, (std::vector<FloatPoint>{{200, 0}, {240, 150}, {200, 300}}));
    // The point is 3 pixels off on each axis, about 4.24 in a straight line, so the tolerance of 4
    // applies to each axis and not as a radius.
    EXPECT_EQ(lane->findControlPoint(FloatPoint(243, 147), 4), 1);

    // With one bend, indices 0 and 2 are the lane's ends. They cannot be removed, nor can an index
    // out of range.
    EXPECT_FALSE(lane->removeControlPoint(0, frame));
    EXPECT_FALSE(lane->removeControlPoint(2, frame));
    EXPECT_FALSE(lane->removeControlPoint(-1, frame));
    EXPECT_TRUE(lane->removeControlPoint(1, frame));
    EXPECT_EQ(lane->controlPointCount(), 2);
    EXPECT_EQ(lane->pointAt(0.5, Lane::CentreLine), FloatPoint(200, 150));

    // Lane detection bends new lanes directly.
    lane->appendControlPoint({0.5, -0.1});
    // This call takes relative coordinates: s = -0.1 times the length of 300 puts the bend 30
    // pixels left of x = 200.
    EXPECT_EQ(lane->centreLine().point(1), FloatPoint(170, 150));
}

TEST_F(LaneTest, DraggingAnEndRefitsTheFrame)
{
    Lane* right = frame.addLane(2, 0.7, 0.7, 40);
    // The left lane's top end dragged past the side: the side moves out.
    EXPECT_FALSE(lane->moveControlPoint(0, FloatPoint(-10, 0), frame));
    // The dragged end is first held at the old side, x = 0, and the side is then placed 30 pixels
    // beyond it.
    EXPECT_EQ(frame.topLeft(), FloatPoint(-30, 0));
    EXPECT_EQ(lane->topEnd(), FloatPoint(0, 0));
    EXPECT_EQ(frame.topRight(), FloatPoint(400, 0));

    // The other lane's bottom end moved right of everything: the right side fits.
    EXPECT_FALSE(right->moveControlPoint(1, FloatPoint(300, 300), frame));
    // Fitting also pulls a side inwards: the bottom right corner comes in from 400 to 300 + 30.
    EXPECT_EQ(frame.bottomRight(), FloatPoint(330, 300));
    EXPECT_EQ(right->bottomEnd(), FloatPoint(300, 300));

    // A sideways move that stays inside changes no side.
    Lane* middle = frame.addLane(3, 0.5, 0.5, 40);
    // The expected position is taken relative to this point, because the earlier drags have
    // already shifted the frame's sides.
    const FloatPoint before = middle->topEnd();
    EXPECT_FALSE(middle->moveBy(10, frame));
    EXPECT_NEAR(middle->topEnd().x, before.x + 10, 1e-4);
    EXPECT_EQ(frame.topLeft(), FloatPoint(-30, 0));
}

TEST_F(LaneTest, Profiles)
{
    const uint16_t three[] = {5, 6, 7};
    const uint16_t four[] = {1, 2, 3, 4};
    lane->setProfile(three, 3);
    // A background must have as many samples as the profile. Two against three is refused and
    // nothing is stored.
    lane->setBackgroundProfile(four, 2);
    EXPECT_EQ(lane->backgroundProfile(), nullptr);
    lane->setBackgroundProfile(four, 3);
    ASSERT_NE(lane->backgroundProfile(), nullptr);
    EXPECT_EQ(lane->backgroundProfile()[2], 3);

    // A new profile of another length drops the background that no longer fits.
    lane->setProfile(four, 4);
    EXPECT_EQ(lane->profileLength(), 4);
    EXPECT_EQ(lane->profile()[3], 4);
    EXPECT_EQ(lane->backgroundProfile(), nullptr);

    lane->setProfile(nullptr, 0);
    EXPECT_EQ(lane->profileLength(), 0);
    EXPECT_EQ(lane->profile(), nullptr);
    lane->setBackgroundProfile(nullptr, 0);
    EXPECT_EQ(lane->backgroundProfile(), nullptr);
    // A negative length counts as empty, even with a valid pointer.
    lane->setProfile(three, -3);
    EXPECT_EQ(lane->profileLength(), 0);
}

TEST_F(LaneTest, BandLookups)
{
    // Added out of position order on purpose.
    Band* middle = addBand(2, 0.40, 0.45, 0.50);
    Band* top = addBand(1, 0.10, 0.15, 0.20);
    Band* bottom = addBand(3, 0.70, 0.75, 0.80);
    EXPECT_EQ(lane->band(3), bottom);
    EXPECT_EQ(lane->band(9), nullptr);

    // Both edges belong to the band, so 0.1 and 0.2 each find the first one; gaps between bands
    // give null.
    const struct { double t; const Band* at; } atCases[] = {
        {0.1, top}, {0.2, top}, {0.3, nullptr}, {0.45, middle}, {0.8, bottom}, {0.95, nullptr}};
    for (const auto& c : atCases)
        EXPECT_EQ(lane->bandAt(c.t), c.at) << c.t;

    // Centres decide here, not edges. A position on the first or last centre counts that band as
    // above. On an inner centre, such as 0.45, the band there counts as below and the previous one
    // as above.
    const struct { double t; const Band* above; const Band* below; } aroundCases[] = {
        {0.05, nullptr, top}, {0.15, top, middle} /* exactly the first centre */, {0.3, top, middle},
        {0.45, top, middle},
        {0.5, middle, bottom}, {0.75, bottom, nullptr}, {0.9, bottom, nullptr}};
    for (const auto& c : aroundCases) {
        // Starting from a real band shows that a missing neighbour is actively set to null.
        const Band* above = middle;
        const Band* below = middle;
        static_cast<const Lane*>(lane)->bandsAround(c.t, above, below);
        EXPECT_EQ(above, c.above) << c.t;
        EXPECT_EQ(below, c.below) << c.t;
    }

    // Neighbours follow the list order.
    Band* previous = nullptr;
    Band* next = nullptr;
    lane->neighbourBands(*top, previous, next);
    // The list holds the bands in the order 2, 1, 3, so band 2 comes before the topmost band
    // although it lies lower.
    EXPECT_EQ(previous, middle);
    EXPECT_EQ(next, bottom);
    // This band was built against the lane but never added to it, so it has no neighbours and both
    // pointers are cleared.
    const Band stranger(5, 0.1, 0.2, 0.3, *lane);
    lane->neighbourBands(stranger, previous, next);
    EXPECT_EQ(previous, nullptr);
    EXPECT_EQ(next, nullptr);

    EXPECT_FALSE(lane->removeBand(9));
    EXPECT_TRUE(lane->removeBand(2));
    EXPECT_EQ(lane->bands().size(), 2u);
    lane->setBandDetectionMode(1);
    lane->setBandSensitivity(0.5f);
    lane->removeAllBands();
    EXPECT_TRUE(lane->bands().empty());
    // Removing all bands also resets the detection settings, to -1 and 0.
    EXPECT_EQ(lane->bandDetectionMode(), -1);
    EXPECT_EQ(lane->bandSensitivity(), 0.0f);
}

TEST_F(LaneTest, BandAngleAlongTheLane)
{
    addBand(1, 0.1, 0.2, 0.3)->setAngle(0.1);
    EXPECT_EQ(lane->bandAngleAt(0.2), 0.0); // one band: level everywhere
    EXPECT_EQ(lane->bandAngleAt(0.5), 0.0);

    // Second band added above the first: the centres decide, not the list.
    Band* lower = addBand(2, 0.5, 0.6, 0.7);
    lower->setAngle(-0.3);
    std::swap(lane->bands()[0], lane->bands()[1]);
    // The tilt fades to 0 at both lane ends and is linear between centres. Halfway from 0.2 to 0.6
    // it is (0.1 - 0.3) / 2 = -0.1, and halfway from 0.6 to the end it is -0.15.
    const struct { double t, angle; } cases[] = {
        {0.0, 0.0}, {0.1, 0.05}, {0.2, 0.1}, {0.4, -0.1}, {0.6, -0.3}, {0.8, -0.15}, {1.0, 0.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(lane->bandAngleAt(c.t), c.angle, 1e-12) << c.t;

    // Bands at the very ends do not divide by zero.
    LaneSetup edge;
    // The centres lie at 0 and 1, which leaves no length to fade over. Positions beyond them take
    // the angle of the nearest band.
    edge.addBand(1, 0.0, 0.0, 0.1)->setAngle(0.2);
    edge.addBand(2, 0.9, 1.0, 1.0)->setAngle(0.4);
    EXPECT_NEAR(edge.lane->bandAngleAt(-0.1), 0.2, 1e-12);
    EXPECT_NEAR(edge.lane->bandAngleAt(1.5), 0.4, 1e-12);
}

TEST_F(LaneTest, ApplyStandardPairsFromTopOrBottom)
{
    const struct
    {
        const char* name;
        int type;
        int entries;
        int bands;
        std::vector<float> values; // per band from the top; -1 none
    } cases[] = {
        {"protein, fewer entries", 1, 3, 5, {100, 90, 80, -1, -1}},
        {"nucleic acid, fewer entries", 2, 3, 5, {-1, -1, 100, 90, 80}},
        {"nucleic acid, more entries", 2, 5, 3, {80, 70, 60}},
        {"protein, more entries", 1, 5, 3, {100, 90, 80}},
        {"unknown type pairs from the bottom", 7, 2, 3, {-1, 100, 90}},
    };
    // Type 1 pairs the first entry with the top band; other types pair the last entry with the
    // bottom band. With entries 100 to 60 and three bands, type 2 therefore uses 80, 70, 60 and
    // drops the two largest.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaneSetup f;
        // The old labels show that bands left without an entry have their label cleared and do not
        // keep a stale one.
        for (int i = 0; i < c.bands; ++i)
            f.addBand(i, 0.1 * i, 0.1 * i + 0.02, 0.1 * i + 0.05)->setLabel(L"old");
        f.lane->applyStandard(ladder(c.type, c.entries));
        EXPECT_TRUE(f.lane->isStandardLane());
        for (int i = 0; i < c.bands; ++i) {
            const Band& b = *f.lane->bands()[static_cast<std::size_t>(i)];
            const bool paired = c.values[static_cast<std::size_t>(i)] >= 0;
            EXPECT_EQ(b.isStandardBand(), paired) << i;
            // A band without an entry is marked as outside the range, and its value is -1.
            EXPECT_EQ(b.isOutsideRange(), !paired) << i;
            EXPECT_EQ(b.mwValue(), paired ? c.values[static_cast<std::size_t>(i)] : -1.0) << i;
            if (paired)
                EXPECT_EQ(b.label().substr(0, 1), L"v") << i;
            else
                EXPECT_TRUE(b.label().empty()) << i;
        }
    }

    addBand(1, 0.1, 0.2, 0.3);
    lane->applyStandard(ladder(1, 1));
    lane->clearStandard();
    EXPECT_FALSE(lane->isStandardLane());
    const Band& b = *lane->bands()[0];
    EXPECT_FALSE(b.isStandardBand());
    EXPECT_EQ(b.mwValue(), -1.0);
    EXPECT_TRUE(b.label().empty());
    EXPECT_FALSE(b.isOutsideRange());
}

TEST_F(LaneTest, CopiesAreDeep)
{
    addBand(1, 0.1, 0.2, 0.3);
    const uint16_t samples[] = {4, 5};
    lane->setProfile(samples, 2);
    lane->setBackgroundProfile(samples, 2);
    lane->setMwRegressionEquation("y = x");

    Lane copy(*lane);
    EXPECT_NE(copy.bands()[0].get(), lane->bands()[0].get());
    EXPECT_NE(copy.profile(), lane->profile());
    EXPECT_EQ(copy.profile()[1], 5);
    EXPECT_EQ(copy.backgroundProfile()[0], 4);
    EXPECT_EQ(copy.mwRegressionEquation(), "y = x");
    // The label is changed before the copy's bands are removed, so both a shared band and a shared
    // list would show up in the original.
    copy.bands()[0]->setLabel(L"copy");
    copy.removeAllBands();
    EXPECT_EQ(lane->bands().size(), 1u);
    EXPECT_TRUE(lane->bands()[0]->label().empty());

    Lane other(2, 0.2, 0.2, 10, frame);
    other = *lane;
    // Assignment also takes over the id, so the target stops being lane 2.
    EXPECT_EQ(other.id(), 1);
    EXPECT_EQ(other.bands().size(), 1u);
    EXPECT_NE(other.bands()[0].get(), lane->bands()[0].get());
}

TEST(LaneRowRange, CeilingOfTopAndFloorOfBottom)
{
    // Only whole rows inside the lane count: 10.3 to 200.7 gives 11 to 200. Below zero the ceiling
    // still rounds upwards, so -4.5 becomes -4.
    const struct { float top, bottom; int32_t first, last; } cases[] = {
        {10.3f, 200.7f, 11, 200}, {10, 200, 10, 200}, {-4.5f, 99.99f, -4, 99}};
    for (const auto& c : cases) {
        LaneFrame frame(RectF(0, c.top, 400, c.bottom));
        const Lane* lane = frame.addLane(1, 0.5, 0.5, 40);
        int32_t first = 0, last = 0;
        laneRowRange(*lane, first, last);
        EXPECT_EQ(first, c.first) << c.top;
        EXPECT_EQ(last, c.last) << c.bottom;
    }
}

TEST_F(BandTest, NewBandTakesItsPointsFromTheLane)
{
    const Band b(4, 0.1, 0.2, 0.3, *lane);
    EXPECT_EQ(b.id(), 4);
    // Positions turn into rows by the lane's length, 0.1 * 300 = 30, and x comes from the centre
    // line.
    EXPECT_EQ(b.point(Band::PointTop), FloatPoint(200, 30));
    EXPECT_EQ(b.point(Band::PointPeak), FloatPoint(200, 60));
    EXPECT_EQ(b.point(Band::PointBottom), FloatPoint(200, 90));
    EXPECT_EQ(b.width(), 40);
    EXPECT_EQ(b.mwValue(), -1.0);
    EXPECT_EQ(b.number(), -1);
    EXPECT_EQ(b.angle(), 0.0);
    EXPECT_FALSE(b.isStandardBand() || b.isReferenceBand() || b.isQuantityStandard() || b.isOutsideRange());
    // An index outside the three points gives a default point, and a position of 0, without
    // failing.
    EXPECT_EQ(b.point(3), FloatPoint());
    EXPECT_EQ(b.point(-1), FloatPoint());
    EXPECT_EQ(b.position(3), 0.0f);
    EXPECT_FLOAT_EQ(b.position(Band::PointBottom), 0.3f);

    Band moved(b);
    moved.setPosition(Band::PointPeak, 0.25, *lane);
    EXPECT_EQ(moved.point(Band::PointPeak), FloatPoint(200, 75));
    // An unknown index changes nothing, as the next two checks show.
    moved.setPosition(7, 0.9, *lane);
    EXPECT_EQ(moved.peakPosition(), 0.25);
    EXPECT_EQ(moved.bottomPosition(), 0.3);

    // Points follow the lane when it changes.
    lane->setWidth(30);
    lane->setTopPosition(0.25, frame);
    // The call refreshes the stored points from the lane and returns the new width.
    EXPECT_EQ(moved.updatePoints(*lane), 30);
    // The lane now runs from x = 100 at the top to x = 200 at the bottom, so a tenth of the way
    // down it is at 110.
    EXPECT_FLOAT_EQ(moved.point(Band::PointTop).x, 100 + 100 * 0.1f);
}

TEST_F(BandTest, DragEdgeKeepsItsDistances)
{
    // Bands at rows 30-60, 90-120 and 180-210 of a lane 300 rows long.
    addBand(1, 0.1, 0.15, 0.2);
    addBand(2, 0.3, 0.35, 0.4);
    addBand(3, 0.6, 0.65, 0.7);
    // A dragged edge stays one row away from the neighbouring band and two rows from the band's
    // own other edge. The next band starts at row 180, so the bottom stops at 179; the band's own
    // top is at row 90, so the bottom stops at 92. Dragging past a whole band stops at the same
    // limit, and the lane's ends bound the outer bands.
    const struct
    {
        const char* name;
        int band;
        int edge;
        float y;
        double top, bottom;
    } cases[] = {
        {"bottom onto the next top", 2, Band::PointBottom, 180, 0.3, 179.0 / 300},
        {"bottom past the next band", 2, Band::PointBottom, 250, 0.3, 179.0 / 300},
        {"bottom above its own top", 2, Band::PointBottom, 50, 0.3, 92.0 / 300},
        {"top below its own bottom", 2, Band::PointTop, 130, 118.0 / 300, 0.4},
        {"top onto the previous bottom", 2, Band::PointTop, 50, 61.0 / 300, 0.4},
        {"top above the lane", 1, Band::PointTop, -20, 0.0, 0.2},
        {"bottom below the lane", 3, Band::PointBottom, 400, 0.6, 1.0},
        {"plain move", 2, Band::PointTop, 75, 0.25, 0.4},
        {"peak is no edge", 2, Band::PointPeak, 100, 0.3, 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Working on a copy keeps one drag from moving the limits of the next case. The band must
        // be looked up in the copy, not in the original lane.
        Lane copy(*lane);
        Band& b = *copy.band(c.band);
        b.dragEdge(c.edge, FloatPoint(123, c.y), copy);
        EXPECT_NEAR(b.topPosition(), c.top, 1e-7);
        EXPECT_NEAR(b.bottomPosition(), c.bottom, 1e-7);
        EXPECT_NEAR(b.point(Band::PointTop).y, 300 * c.top, 1e-4);
        EXPECT_NEAR(b.point(Band::PointBottom).y, 300 * c.bottom, 1e-4);
    }
}

TEST_F(BandTest, OutlineIsATiltedParallelogram)
{
    Band b(1, 0.1, 0.2, 0.3, *lane);
    Quad q;
    b.outline(q);
    EXPECT_EQ(q[0], FloatPoint(180, 30));
    EXPECT_EQ(q[1], FloatPoint(220, 30));
    EXPECT_EQ(q[2], FloatPoint(220, 90));
    EXPECT_EQ(q[3], FloatPoint(180, 90));

    // Half the width is 20, so each end shifts by 20 * 0.5 = 10 rows, the left end up and the
    // right end down.
    b.setAngle(std::atan(0.5)); // right end 10 pixels lower
    b.outline(q);
    EXPECT_NEAR(q[0].y, 20, 1e-4);
    EXPECT_NEAR(q[1].y, 40, 1e-4);
    EXPECT_NEAR(q[2].y, 100, 1e-4);
    EXPECT_NEAR(q[3].y, 80, 1e-4);
    // The x values stay put under the tilt: the shape is sheared, not rotated.
    EXPECT_EQ(q[0].x, 180);
    EXPECT_EQ(q[2].x, 220);
    const RectF r = b.boundingRect();
    // The rectangle encloses the tilted corners, rows 20 to 100, and not just the untilted rows 30
    // to 90.
    EXPECT_NEAR(r.y1, 20, 1e-4);
    EXPECT_NEAR(r.y2, 100, 1e-4);

    // An odd width keeps its exact half.
    lane->setWidth(51);
    // The lane's new width reaches the band only through this call.
    b.updatePoints(*lane);
    b.setAngle(0);
    b.outline(q);
    // The outline uses 51 / 2 = 25.5 from the centre, while the lane's own edge points lie 25
    // away, so the two do not coincide at odd widths.
    EXPECT_EQ(q[0].x, 174.5f);
    EXPECT_EQ(q[1].x, 225.5f);
}
