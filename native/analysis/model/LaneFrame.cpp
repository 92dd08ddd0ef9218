/*
 * Keeps a frame of four corners joined by a top and a bottom rail, and moves its rails, corners
 * and sides as lanes or points are edited. Corners and bends are the source data; the two rail
 * curves are derived from them, so a change of either has to be followed by a rebuild before the
 * curves are read again. Bends are stored relative to their rail's corners and follow them without
 * being touched. Lanes are owned here and hold their places as fractions of the rails, which
 * fitToLanes recalculates when a side moves. Trial moves snapshot corners, bends and curves, test
 * the result and put the snapshot back on refusal.
 */
#include "model/LaneFrame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace OstrelNative {

namespace {

// Smallest side and height, in pixels, of an ordered frame.
constexpr float kMinimumFrameExtent = 50.0f;
// Corner angles a valid frame keeps, in degrees.
constexpr double kMinimumCornerAngle = 70.0;
constexpr double kMaximumCornerAngle = 110.0;
// Width of a lane added to an empty frame.
constexpr int32_t kDefaultNewLaneWidth = 50;
// Share of the outermost lane's width kept between it and the frame's side.
constexpr float kSideMargin = 0.75f;

int32_t truncateToInt(float v)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(v))
        return 0;
    // The largest int32_t is not representable as a float and rounds up to 2147483648, so >=
    // catches the first value the cast could not hold.
    if (v >= static_cast<float>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<float>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    // Drops the fraction towards zero: 49.9 becomes 49.
    return static_cast<int32_t>(v);
}

bool squareCorner(const FloatPoint& corner, const FloatPoint& a, const FloatPoint& b)
{
    // Measured between the two sides that leave the corner. Both limits are inclusive, so 70
    // passes and 112 does not.
    const double angle = LineSegment(corner, a).angleTo(LineSegment(corner, b));
    return angle >= kMinimumCornerAngle && angle <= kMaximumCornerAngle;
}

} // namespace

LaneFrame::LaneFrame(const RectF& rect)
    : mTopLeft(rect.x1, rect.y1),
      mTopRight(rect.x2, rect.y1),
      mBottomLeft(rect.x1, rect.y2),
      mBottomRight(rect.x2, rect.y2)
{
    // The curves are built here so that rail queries work on a new frame. Without bends each rail
    // is the straight line between its corners.
    updateTopRail();
    updateBottomRail();
}

LaneFrame::LaneFrame(const LaneFrame& o)
    : mId(o.mId),
      mTopLeft(o.mTopLeft),
      mTopRight(o.mTopRight),
      mBottomLeft(o.mBottomLeft),
      mBottomRight(o.mBottomRight),
      mTopRailPoints(o.mTopRailPoints),
      mBottomRailPoints(o.mBottomRailPoints),
      mLaneGap(o.mLaneGap),
      mStandard(o.mStandard),
      mRegressionMethod(o.mRegressionMethod),
      mFlags(o.mFlags),
      mTopRail(o.mTopRail),
      mBottomRail(o.mBottomRail),
      mStandardPoints(o.mStandardPoints)
{
    // Lanes are held by unique_ptr and have to be cloned one by one. A lane has no pointer back to
    // its frame, so the clones need no rewiring.
    mLanes.reserve(o.mLanes.size());
    for (const auto& l : o.mLanes)
        mLanes.push_back(std::make_unique<Lane>(*l));
}

LaneFrame& LaneFrame::operator=(const LaneFrame& other)
{
    if (this != &other) {
        // The full copy is made before this frame is touched, so an exception while cloning lanes
        // leaves it as it was. The move then takes over the finished copy.
        LaneFrame copy(other);
        *this = std::move(copy);
    }
    return *this;
}

LaneFrame::~LaneFrame() = default;

// Queries --------------------------------------------------------------------

const Lane* LaneFrame::lane(int32_t id) const
{
    // Linear search in list order; if two lanes share an id, the one added earlier is returned. An
    // unknown id gives null.
    for (const auto& l : mLanes)
        if (l->id() == id)
            return l.get();
    return nullptr;
}

Lane* LaneFrame::lane(int32_t id)
{
    // Shares the const lookup. Removing const is valid because this overload runs on a non-const
    // frame, which owns the lane.
    return const_cast<Lane*>(static_cast<const LaneFrame*>(this)->lane(id));
}

bool LaneFrame::hasBands() const
{
    for (const auto& l : mLanes)
        if (!l->bands().empty())
            return true;
    return false;
}

void LaneFrame::laneRange(double& smallest, double& largest, int kind) const
{
    // The range starts inverted so that lanes within 0..1 narrow it to their own values: lanes at
    // 0.2 and 0.7 give 0.2 and 0.7. A frame without lanes returns smallest 1 and largest 0.
    smallest = 1.0;
    largest = 0.0;
    for (const auto& l : mLanes) {
        // A kind other than TopRail reads the bottom positions.
        const double t = kind == TopRail ? l->topPosition() : l->bottomPosition();
        smallest = std::min(smallest, t);
        largest = std::max(largest, t);
    }
}

FloatPoint LaneFrame::railPointAt(int kind, double t) const
{
    return rail(kind).pointAtFraction(t);
}

double LaneFrame::railFraction(int kind, double x) const
{
    // The fraction is taken along x between the two corners, so bends have no influence. With
    // corners at 100 and 300, x = 150 gives 0.25 and x = 80 gives -0.1; callers that need 0..1
    // clamp the result.
    const FloatPoint& left = kind == TopRail ? mTopLeft : mBottomLeft;
    const FloatPoint& right = kind == TopRail ? mTopRight : mBottomRight;
    const double span = static_cast<double>(right.x) - left.x;
    // A rail whose corners share one x has no usable fraction; 0 avoids the division by zero.
    if (span == 0.0)
        return 0.0;
    return (x - left.x) / span;
}

FloatPoint LaneFrame::sidePointAt(double t, bool rightSide) const
{
    // The sides are straight between their corners; bends exist on the rails alone.
    const LineSegment side = rightSide ? LineSegment(mTopRight, mBottomRight) : LineSegment(mTopLeft, mBottomLeft);
    return side.pointAt(t);
}

int LaneFrame::railPointCount(int kind) const
{
    return rail(kind).pointCount();
}

RailReference LaneFrame::findRailPoint(const FloatPoint& p, float tolerance) const
{
    // The top rail is searched first and wins when p is within tolerance of points on both.
    // Indices count the corners: 0 is the left corner, bends follow from 1, and the right corner
    // is last.
    int index = mTopRail.findPoint(p, tolerance);
    if (index >= 0)
        return RailReference{TopRail, index};
    index = mBottomRail.findPoint(p, tolerance);
    if (index >= 0)
        return RailReference{BottomRail, index};
    // The index 0 here has no meaning, so callers must test the kind and not the index.
    return RailReference{NoRail, 0};
}

void LaneFrame::railPoints(std::vector<FloatPoint>& list, int pointsPerInterval) const
{
    // The top rail runs forwards and the bottom one backwards, so that the points in sequence walk
    // round the frame instead of crossing it.
    mTopRail.samplePoints(list, pointsPerInterval, false);
    mBottomRail.samplePoints(list, pointsPerInterval, true);
}

void LaneFrame::outline(std::vector<FloatPoint>& list) const
{
    // Same walk as railPoints, but through the control points themselves. The list is appended to,
    // not cleared.
    for (int i = 0; i < mTopRail.pointCount(); ++i)
        list.push_back(mTopRail.point(i));
    for (int i = mBottomRail.pointCount() - 1; i >= 0; --i)
        list.push_back(mBottomRail.point(i));
}

RectF LaneFrame::boundingRect() const
{
    Quad corners(mTopLeft, mTopRight, mBottomRight, mBottomLeft);
    corners.normalize();
    RectF r = corners.boundingRect();
    // Bends may carry the rails beyond the corners.
    double smallest = 0.0;
    double largest = 0.0;
    // Each rail can widen the box on its outer side: with corners at y = 100 and a bend rising to
    // 92.5, the top edge becomes 92.5.
    if (mTopRail.isRangeKnown()) {
        mTopRail.valueRange(smallest, largest);
        r.y1 = std::min(r.y1, static_cast<float>(smallest));
    }
    if (mBottomRail.isRangeKnown()) {
        mBottomRail.valueRange(smallest, largest);
        r.y2 = std::max(r.y2, static_cast<float>(largest));
    }
    return r;
}

int32_t LaneFrame::defaultLaneWidth() const
{
    // The rail is shared out among the present lanes plus one more, which also keeps the divisor
    // above zero. A 400 pixel rail with three lanes and a gap of 0.25 gives a pitch of 100 and a
    // width of 75. The length is that of the straight line between the corners, not of the curve.
    const float length = LineSegment(mTopLeft, mTopRight).length();
    const float pitch = length / static_cast<float>(mLanes.size() + 1);
    return truncateToInt(pitch * (1.0f - mLaneGap));
}

bool LaneFrame::isOrdered() const
{
    // The differences are signed, so swapped corners fail as well as sides that are too short. An
    // extent of exactly 50 fails too.
    return mTopRight.x - mTopLeft.x > kMinimumFrameExtent && mBottomRight.x - mBottomLeft.x > kMinimumFrameExtent
        && mBottomLeft.y - mTopLeft.y > kMinimumFrameExtent && mBottomRight.y - mTopRight.y > kMinimumFrameExtent;
}

bool LaneFrame::cornersSquare() const
{
    return squareCorner(mTopLeft, mTopRight, mBottomLeft) && squareCorner(mTopRight, mTopLeft, mBottomRight)
        && squareCorner(mBottomRight, mTopRight, mBottomLeft) && squareCorner(mBottomLeft, mTopLeft, mBottomRight);
}

bool LaneFrame::updateRails()
{
    // With no bends on either rail the answer is true at once, and both curves are left as they
    // are.
    if (mTopRailPoints.isEmpty() && mBottomRailPoints.isEmpty())
        return true;
    updateTopRail();
    updateBottomRail();
    double topSmallest = 0.0, topLargest = 0.0, bottomSmallest = 0.0, bottomLargest = 0.0;
    mTopRail.valueRange(topSmallest, topLargest);
    mBottomRail.valueRange(bottomSmallest, bottomLargest);
    // With y growing downwards, the lowest point of the top rail must stay above the highest point
    // of the bottom one, wherever along x they lie. A top rail reaching y = 120 and a bottom rail
    // starting at 118 fail.
    return bottomSmallest > topLargest;
}

// Edits ----------------------------------------------------------------------

void LaneFrame::setFlag(uint16_t bits, bool on)
{
    // The bit operations promote to int, hence the casts back to 16 bits. Bits outside the mask
    // keep their state.
    if (on)
        mFlags = static_cast<uint16_t>(mFlags | bits);
    else
        mFlags = static_cast<uint16_t>(mFlags & ~bits);
}

void LaneFrame::updateTopRail()
{
    // The order matters: coefficients are computed from the points, and the range from the
    // finished curve.
    mTopRail.setPoints(mTopRailPoints.absolutePoints(mTopLeft, mTopRight));
    mTopRail.computeCoefficients();
    mTopRail.computeRange();
}

void LaneFrame::updateBottomRail()
{
    mBottomRail.setPoints(mBottomRailPoints.absolutePoints(mBottomLeft, mBottomRight));
    mBottomRail.computeCoefficients();
    mBottomRail.computeRange();
}

void LaneFrame::moveBy(float dx, float dy)
{
    // Bends need no shift of their own, since the rebuild places them relative to the moved
    // corners. The lanes are not updated here.
    for (FloatPoint* corner : {&mTopLeft, &mTopRight, &mBottomLeft, &mBottomRight}) {
        corner->x += dx;
        corner->y += dy;
    }
    updateTopRail();
    updateBottomRail();
}

RailReference LaneFrame::addRailPoint(const FloatPoint& p, float tolerance)
{
    for (int kind : {TopRail, BottomRail}) {
        const NaturalCubicSpline& curve = rail(kind);
        const int n = curve.pointCount();
        if (n < 2)
            continue;
        // The point must lie strictly between the corners, so a corner cannot be doubled. The
        // negated tests here and below also turn away NaN coordinates.
        if (!(curve.point(0).x < p.x && p.x < curve.point(n - 1).x))
            continue;
        // The distance is vertical, not perpendicular to the curve.
        if (!(std::fabs(p.y - curve.evaluate(p.x)) < tolerance))
            continue;
        const bool top = kind == TopRail;
        ControlPointList& bends = top ? mTopRailPoints : mBottomRailPoints;
        const RelativePoint r = top ? ControlPointList::toRelative(mTopLeft, mTopRight, p)
                                    : ControlPointList::toRelative(mBottomLeft, mBottomRight, p);
        // Control points keep their distance from each other and from the corners.
        if (!bends.hasRoomFor(r.t))
            return RailReference{NoRail, 0};
        bends.insert(r);
        if (top)
            updateTopRail();
        else
            updateBottomRail();
        // The index is looked up on the rebuilt rails because it depends on where the new bend
        // falls among the others.
        return findRailPoint(p, tolerance);
    }
    return RailReference{NoRail, 0};
}

bool LaneFrame::removeRailPoint(const RailReference& ref)
{
    // Tested first because the code below takes a kind other than TopRail as the bottom rail.
    if (ref.kind != TopRail && ref.kind != BottomRail)
        return false;
    ControlPointList& bends = ref.kind == TopRail ? mTopRailPoints : mBottomRailPoints;
    // The corners cannot be removed. With two bends, indices 1 and 2 are accepted while 0 and 3
    // are refused.
    if (ref.index < 1 || ref.index > bends.count())
        return false;
    bends.removeAt(ref.index - 1);
    if (ref.kind == TopRail)
        updateTopRail();
    else
        updateBottomRail();
    return true;
}

LaneFrame::RailGeometry LaneFrame::railGeometry() const
{
    // The values must stay in the order in which RailGeometry declares its members.
    return RailGeometry{mTopLeft, mTopRight, mBottomLeft, mBottomRight,
                        mTopRailPoints, mBottomRailPoints, mTopRail, mBottomRail};
}

void LaneFrame::restoreRailGeometry(const RailGeometry& saved)
{
    mTopLeft = saved.topLeft;
    mTopRight = saved.topRight;
    mBottomLeft = saved.bottomLeft;
    mBottomRight = saved.bottomRight;
    mTopRailPoints = saved.topRailPoints;
    mBottomRailPoints = saved.bottomRailPoints;
    // The curves are put back along with the corners, because updateRails may have rebuilt them
    // from the refused geometry.
    mTopRail = saved.topRail;
    mBottomRail = saved.bottomRail;
}

bool LaneFrame::moveRailPoint(const RailReference& ref, const FloatPoint& p, bool trial)
{
    const bool top = ref.kind == TopRail;
    FloatPoint& left = top ? mTopLeft : mBottomLeft;
    FloatPoint& right = top ? mTopRight : mBottomRight;
    ControlPointList& bends = top ? mTopRailPoints : mBottomRailPoints;
    // Index of the right corner: the left one is 0 and the bends lie between.
    const int last = bends.count() + 1;
    if (ref.index < 0 || ref.index > last)
        return false;
    const std::optional<RailGeometry> saved = trial ? std::optional<RailGeometry>(railGeometry()) : std::nullopt;
    // A dragged corner moves alone and can skew the frame, unlike in moveCorner; a trial therefore
    // tests the corner angles too.
    if (ref.index == 0)
        left = p;
    else if (ref.index == last)
        right = p;
    else
        bends.moveAt(ref.index - 1, ControlPointList::toRelative(left, right, p));
    // Outside a trial the move is accepted without any geometry test, and the other rail, which
    // shares no corner with this one, needs no rebuild.
    if (!trial) {
        if (top)
            updateTopRail();
        else
            updateBottomRail();
        return true;
    }
    // updateRails comes last because it may overwrite the curves, which is pointless once a corner
    // test has failed.
    if (isOrdered() && cornersSquare() && updateRails())
        return true;
    restoreRailGeometry(*saved);
    return false;
}

bool LaneFrame::moveCorner(const RailReference& ref, float x, float y, bool trial)
{
    const bool top = ref.kind == TopRail;
    const int last = (top ? mTopRailPoints : mBottomRailPoints).count() + 1;
    if (ref.index < 0 || ref.index > last)
        return false;
    // The snapshot is taken before the first corner changes; a direct move has no way back and
    // skips it.
    const std::optional<RailGeometry> saved = trial ? std::optional<RailGeometry>(railGeometry()) : std::nullopt;
    if (ref.index == 0 || ref.index == last) {
        // The other corner of the rail follows vertically, the corner of the
        // same side horizontally.
        const bool left = ref.index == 0;
        FloatPoint& moved = top ? (left ? mTopLeft : mTopRight) : (left ? mBottomLeft : mBottomRight);
        FloatPoint& sameRail = top ? (left ? mTopRight : mTopLeft) : (left ? mBottomRight : mBottomLeft);
        FloatPoint& sameSide = top ? (left ? mBottomLeft : mBottomRight) : (left ? mTopLeft : mTopRight);
        // Both offsets are needed before the corner is overwritten. Moving the top left from (100,
        // 100) to (110, 95) gives dx = 10 and dy = -5: the top right goes up by 5, the bottom left
        // goes right by 10, and the bottom right stays.
        const float dx = x - moved.x;
        const float dy = y - moved.y;
        moved = FloatPoint(x, y);
        sameRail.y += dy;
        sameSide.x += dx;
        if (!trial) {
            // Both rails are rebuilt because the corner of the same side belongs to the other
            // rail.
            updateTopRail();
            updateBottomRail();
        }
    } else {
        // An inner point moves its whole rail up or down.
        const NaturalCubicSpline& curve = rail(ref.kind);
        // The offset is read from the curve as it was before the move, and x is ignored. Curve
        // indices count the left corner, so no 1 is subtracted as for the bend list.
        const float dy = y - curve.point(ref.index).y;
        if (top) {
            mTopLeft.y += dy;
            mTopRight.y += dy;
            if (!trial)
                updateTopRail();
        } else {
            mBottomLeft.y += dy;
            mBottomRight.y += dy;
            if (!trial)
                updateBottomRail();
        }
    }
    if (!trial)
        return true;
    // The move keeps a rectangular frame rectangular, so the corner angles
    // need no test here.
    if (isOrdered() && updateRails())
        return true;
    restoreRailGeometry(*saved);
    return false;
}

Lane* LaneFrame::addLane(int32_t id, double topPosition, double bottomPosition, int32_t width)
{
    // The lane goes to the end of the list whatever its position. The returned pointer survives
    // growth of the list, since the lanes lie on the heap, but not removal of the lane.
    mLanes.push_back(std::make_unique<Lane>(id, topPosition, bottomPosition, width, *this));
    return mLanes.back().get();
}

bool LaneFrame::addLaneAt(int32_t id, const FloatPoint& p)
{
    // A point beyond a corner puts the lane's end on that corner.
    const double top = std::clamp(railFraction(TopRail, p.x), 0.0, 1.0);
    const double bottom = std::clamp(railFraction(BottomRail, p.x), 0.0, 1.0);
    const Lane* first = mLanes.empty() ? nullptr : mLanes.front().get();
    const int32_t width = first ? first->width() : kDefaultNewLaneWidth;
    const int32_t background = first ? first->backgroundSubtraction() : -1;
    Lane* added = addLane(id, top, bottom, width);
    if (first)
        added->setBackgroundSubtraction(background);

    double topSmallest = 0.0, topLargest = 0.0, bottomSmallest = 0.0, bottomLargest = 0.0;
    laneRange(topSmallest, topLargest, TopRail);
    laneRange(bottomSmallest, bottomLargest, BottomRail);
    // The ranges already include the new lane, so equality means that it is outermost or level
    // with the outermost on that rail. The left side is tested first and ends the search.
    if (top == topSmallest || bottom == bottomSmallest)
        return fitToLanes(LeftSide);
    if (top == topLargest || bottom == bottomLargest)
        return fitToLanes(RightSide);
    return false;
}

bool LaneFrame::removeLane(int32_t id)
{
    auto it = std::find_if(mLanes.begin(), mLanes.end(), [id](const std::unique_ptr<Lane>& l) { return l->id() == id; });
    if (it == mLanes.end())
        return false;
    const Lane& removed = **it;
    // The lane counts as outermost until another one lies strictly beyond it, so a tie still
    // counts: of two lanes at 0.1, removing either refits the left side.
    bool topSmallest = true, bottomSmallest = true, topLargest = true, bottomLargest = true;
    for (const auto& l : mLanes) {
        if (l.get() == &removed)
            continue;
        if (l->topPosition() < removed.topPosition())
            topSmallest = false;
        if (l->topPosition() > removed.topPosition())
            topLargest = false;
        if (l->bottomPosition() < removed.bottomPosition())
            bottomSmallest = false;
        if (l->bottomPosition() > removed.bottomPosition())
            bottomLargest = false;
    }
    // The reference to the removed lane dangles from here on, which is why the comparisons come
    // first.
    mLanes.erase(it);
    bool refitted = false;
    if (topSmallest || bottomSmallest)
        refitted = fitToLanes(LeftSide);
    if (topLargest || bottomLargest)
        refitted = fitToLanes(RightSide);
    return refitted;
}

void LaneFrame::removeAllBands()
{
    for (const auto& l : mLanes)
        l->removeAllBands();
    // Lanes do not know their frame and cannot clear this flag themselves.
    setFlag(BandsAdjusted, false);
}

// Moves one side sideways until it keeps its margin from the lanes, and returns whether the lanes'
// ends may have shifted along the rails. False does not mean that nothing moved: on straight,
// level rails the side and the lane fractions change while the ends stay in place.
bool LaneFrame::fitToLanes(int side)
{
    // The side is placed from the outermost lanes, so there must be one.
    if (mLanes.empty())
        return false;
    float shift = 0.0f;
    if (side == LeftSide) {
        double topT = 1.0, bottomT = 1.0;
        for (const auto& l : mLanes) {
            topT = std::min(topT, l->topPosition());
            bottomT = std::min(bottomT, l->bottomPosition());
        }
        const FloatPoint p = railPointAt(TopRail, topT);
        const FloatPoint q = railPointAt(BottomRail, bottomT);
        const float margin = kSideMargin * static_cast<float>(mLanes.front()->width());
        // Negative means room to spare beyond the margin, positive means too little.
        const float dT = mTopLeft.x - (p.x - margin);
        const float dB = mBottomLeft.x - (q.x - margin);
        if (dT < 0.0f && dB < 0.0f) {
            // Both corners move by one amount, so the side keeps its slant. With spare room of 20
            // above and 15 below it moves in by 15, which leaves the margin intact at both ends.
            shift = std::min(-dT, -dB);
            mTopLeft.x += shift;
            mBottomLeft.x += shift;
        } else {
            // At least one end has no spare room, so the larger shortage decides: 20 to spare
            // above and 10 short below moves the side out by 10.
            shift = std::max(dT, dB);
            mTopLeft.x -= shift;
            mBottomLeft.x -= shift;
        }
    } else {
        double topT = 0.0, bottomT = 0.0;
        for (const auto& l : mLanes) {
            topT = std::max(topT, l->topPosition());
            bottomT = std::max(bottomT, l->bottomPosition());
        }
        const FloatPoint p = railPointAt(TopRail, topT);
        const FloatPoint q = railPointAt(BottomRail, bottomT);
        const float margin = kSideMargin * static_cast<float>(mLanes.back()->width());
        // The signs are the reverse of the left side's: positive is spare room here.
        const float sT = mTopRight.x - (p.x + margin);
        const float sB = mBottomRight.x - (q.x + margin);
        if (sT > 0.0f && sB > 0.0f) {
            shift = std::min(sT, sB);
            mTopRight.x -= shift;
            mBottomRight.x -= shift;
        } else {
            shift = std::max(-sT, -sB);
            mTopRight.x += shift;
            mBottomRight.x += shift;
        }
    }
    if (shift == 0.0f)
        return false;

    // Every lane keeps the x of its two ends on the moved rails.
    std::vector<std::pair<FloatPoint, FloatPoint>> ends;
    // The ends are saved before any lane is given a new position, since they hold the x values to
    // be kept.
    ends.reserve(mLanes.size());
    for (const auto& l : mLanes)
        ends.emplace_back(l->topEnd(), l->bottomEnd());
    updateTopRail();
    updateBottomRail();
    for (std::size_t i = 0; i < mLanes.size(); ++i) {
        Lane& l = *mLanes[i];
        // The same x has a new fraction on the resized rail: x = 200 on a rail from 100 to 500 is
        // 0.25, and 0.4 once the left corner is at 0. The rails must be rebuilt by now, because
        // the lane is passed this frame to work with.
        l.setTopPosition(railFraction(TopRail, ends[i].first.x), *this);
        l.setBottomPosition(railFraction(BottomRail, ends[i].second.x), *this);
    }
    // On curved or sloping rails the lanes' ends have moved along them.
    return !mTopRailPoints.isEmpty() || mTopRight.y != mTopLeft.y || mBottomRight.y != mBottomLeft.y;
}

} // namespace OstrelNative
