/*
 * Holds one lane: its ends as fractions along the frame's two rails, the bends between them, its
 * bands, and its profile. Edits change fractions or relative points first, then updateGeometry
 * derives the end points, the centre-line spline and the points of the bands from them. The lane
 * owns its bands in a list whose order decides neighbours and the matching of a standard, while
 * searches by position work on a sorted list of pointers. Moving an end may also make the frame
 * fit itself to its lanes.
 */
#include "model/Lane.h"

#include "model/LaneFrame.h"
#include "model/Standard.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OstrelNative {

namespace {

// A bend may leave the straight line between the lane's ends by less than this
// many lane lengths (the single-precision value of 0.15).
constexpr double kMaxBendOffset = static_cast<double>(0.15f);

// Saturating conversion of an already integral double to a row index.
int32_t rowIndex(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// The bands ordered by centre, ties in list order.
template <typename BandPtr>
std::vector<BandPtr> bandsByCentre(const std::vector<std::unique_ptr<Band>>& bands)
{
    // Sorts pointers only. Reordering mBands itself would change what neighbourBands and
    // applyStandard see.
    std::vector<BandPtr> ordered;
    ordered.reserve(bands.size());
    for (const auto& b : bands)
        ordered.push_back(b.get());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](BandPtr l, BandPtr r) { return l->peakPosition() < r->peakPosition(); });
    return ordered;
}

// Expects bands sorted by centre; with none, both results are null. For centres 0.2, 0.5 and 0.8,
// t = 0.1 gives only below (0.2), t = 0.5 gives 0.2 above and 0.5 below, and t = 0.8 gives only
// above (0.8).
template <typename BandPtr>
void findBandsAround(const std::vector<BandPtr>& ordered, double t, BandPtr& above, BandPtr& below)
{
    above = nullptr;
    below = nullptr;
    if (ordered.empty())
        return;
    if (t < ordered.front()->peakPosition()) {
        below = ordered.front();
    } else if (t >= ordered.back()->peakPosition()) {
        above = ordered.back();
    } else {
        // A position exactly at the first centre would fall between the rules
        // above; like one at the last centre it counts that band as above.
        for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
            const double upperCentre = ordered[i]->peakPosition();
            if ((upperCentre < t || (i == 0 && upperCentre == t)) && t <= ordered[i + 1]->peakPosition()) {
                above = ordered[i];
                below = ordered[i + 1];
                return;
            }
        }
    }
}

} // namespace

Lane::Lane(int32_t id, double topPosition, double bottomPosition, int32_t width, const LaneFrame& frame)
    : mId(id), mTop(topPosition), mBottom(bottomPosition), mWidth(width)
{
    updateGeometry(&frame);
}

// Bands are cloned, so pointers into the other lane's bands do not refer to this one's. Their
// image points are copied along with the centre line and need no update. A member added to the
// class must be added here too, or copies will silently hold its default.
Lane::Lane(const Lane& o)
    : mId(o.mId),
      mLabel(o.mLabel),
      mTop(o.mTop),
      mBottom(o.mBottom),
      mCentrePoints(o.mCentrePoints),
      mWidth(o.mWidth),
      mStandardLane(o.mStandardLane),
      mBandDetectionMode(o.mBandDetectionMode),
      mBandSensitivity(o.mBandSensitivity),
      mBackgroundSubtraction(o.mBackgroundSubtraction),
      mTopEnd(o.mTopEnd),
      mBottomEnd(o.mBottomEnd),
      mCentreLine(o.mCentreLine),
      mNumber(o.mNumber),
      mProfile(o.mProfile),
      mBackground(o.mBackground),
      mRegressionText(o.mRegressionText),
      mFitQualityText(o.mFitQualityText)
{
    mBands.reserve(o.mBands.size());
    for (const auto& b : o.mBands)
        mBands.push_back(std::make_unique<Band>(*b));
}

Lane& Lane::operator=(const Lane& other)
{
    if (this != &other) {
        // The copy is completed before this lane changes, so a failed allocation leaves it as it
        // was. The move needs a move assignment in the class; with this operator alone it would
        // call itself without end.
        Lane copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Lane::~Lane() = default;

// With a null frame the end points stay as they are and only the curve between them is rebuilt,
// which is enough after a change of control points. Bands come last because they read the new
// centre line through pointAt.
void Lane::updateGeometry(const LaneFrame* frame)
{
    if (frame) {
        mTopEnd = frame->railPointAt(LaneFrame::TopRail, mTop);
        mBottomEnd = frame->railPointAt(LaneFrame::BottomRail, mBottom);
    }
    mCentreLine.setPoints(mCentrePoints.absolutePoints(mTopEnd, mBottomEnd));
    mCentreLine.computeCoefficients();
    mCentreLine.computeRange();
    for (const auto& b : mBands)
        b->updatePoints(*this);
}

void Lane::setTopPosition(double t, const LaneFrame& frame)
{
    mTop = t;
    updateGeometry(&frame);
}

void Lane::setBottomPosition(double t, const LaneFrame& frame)
{
    mBottom = t;
    updateGeometry(&frame);
}

// Stores only the fraction and leaves the geometry stale, so callers run updateGeometry
// afterwards. Of p only x counts, as the rail supplies y. The flags tell whether the new fraction
// is at or beyond either end of the frame's lane range; if that range is a single value equal to
// t, first wins.
void Lane::setRailPosition(bool bottomEnd, const FloatPoint& p, const LaneFrame& frame, bool& first, bool& last)
{
    first = false;
    last = false;
    const int kind = bottomEnd ? LaneFrame::BottomRail : LaneFrame::TopRail;
    const double t = std::clamp(frame.railFraction(kind, p.x), 0.0, 1.0);
    if (bottomEnd)
        mBottom = t;
    else
        mTop = t;
    double smallest = 0.0;
    double largest = 0.0;
    frame.laneRange(smallest, largest, kind);
    if (t <= smallest)
        first = true;
    else if (t >= largest)
        last = true;
}

// The edges are shifted horizontally, not at right angles to the curve, so a lane has the same
// width in every image row.
FloatPoint Lane::pointAt(double t, int which) const
{
    FloatPoint c = mCentreLine.pointAtFraction(t);
    if (which == LeftEdge)
        c.x -= static_cast<float>(halfWidth());
    else if (which == RightEdge)
        c.x += static_cast<float>(halfWidth());
    return c;
}

// Measures by y alone and does not clamp: with ends at y 50 and 450, y 150 gives 0.25 and y 10
// gives -0.1. Band::dragEdge clamps the result itself.
double Lane::relativePosition(const FloatPoint& p) const
{
    const double height = static_cast<double>(mBottomEnd.y) - mTopEnd.y;
    if (height == 0.0)
        return 0.0;
    return (static_cast<double>(p.y) - mTopEnd.y) / height;
}

void Lane::edgePoints(int which, std::vector<FloatPoint>& list, int pointsPerInterval, bool backwards) const
{
    // Points already in the list must not be shifted. This lets a caller append one edge forwards
    // and the other backwards to form a closed outline.
    const std::size_t start = list.size();
    mCentreLine.samplePoints(list, pointsPerInterval, backwards);
    float offset = 0.0f;
    if (which == LeftEdge)
        offset = -static_cast<float>(halfWidth());
    else if (which == RightEdge)
        offset = static_cast<float>(halfWidth());
    for (std::size_t i = start; i < list.size(); ++i)
        list[i].x += offset;
}

RectF Lane::boundingRect() const
{
    double smallest = 0.0;
    double largest = 0.0;
    // The range of x over the curve, which may bulge past both ends; the end points alone would
    // cut a bent lane off.
    mCentreLine.valueRange(smallest, largest);
    const double hw = halfWidth();
    RectF r(static_cast<float>(smallest - hw), mTopEnd.y, static_cast<float>(largest + hw), mBottomEnd.y);
    r.normalize();
    return r;
}

// The handles sit on both edges at the middle of the lane: -1 is the left one, 1 the right one, 0
// neither. The left wins where the boxes overlap, as on a very narrow lane.
int Lane::hitWidthHandle(const FloatPoint& p, float tolerance) const
{
    const FloatPoint c = pointAt(0.5, CentreLine);
    const float hw = static_cast<float>(halfWidth());
    auto box = [tolerance](float x, float y) {
        return RectF(x - tolerance, y - tolerance, x + tolerance, y + tolerance);
    };
    if (box(c.x - hw, c.y).contains(p))
        return -1;
    if (box(c.x + hw, c.y).contains(p))
        return 1;
    return 0;
}

int Lane::findControlPoint(const FloatPoint& p, float tolerance) const
{
    return mCentreLine.findPoint(p, tolerance);
}

void Lane::controlPoints(std::vector<FloatPoint>& list) const
{
    for (int i = 0; i < mCentreLine.pointCount(); ++i)
        list.push_back(mCentreLine.point(i));
}

// Indices count the spline's points: 0 is the top end, n - 1 the bottom end, and those between are
// entry index - 1 of mCentrePoints. Ends slide along their rails, inner points bend the lane. The
// result is that of the frame's fitToLanes, and false when no fit was asked for.
bool Lane::moveControlPoint(int index, const FloatPoint& p, LaneFrame& frame)
{
    const int n = controlPointCount();
    if (index < 0 || index >= n)
        return false;
    if (index > 0 && index < n - 1) {
        const RelativePoint r = ControlPointList::toRelative(mTopEnd, mBottomEnd, p);
        // The offset s is in units of the straight distance between the ends, so a lane 400 pixels
        // long may bend by less than 60. A point too far out, or one moveAt refuses, keeps its
        // former place.
        if (std::fabs(r.s) < kMaxBendOffset)
            mCentrePoints.moveAt(index - 1, r);
        updateGeometry(&frame);
        return false;
    }
    bool first = false;
    bool last = false;
    setRailPosition(index == n - 1, p, frame, first, last);
    updateGeometry(&frame);
    if (first)
        return frame.fitToLanes(LaneFrame::LeftSide);
    if (last)
        return frame.fitToLanes(LaneFrame::RightSide);
    return false;
}

bool Lane::removeControlPoint(int index, const LaneFrame& frame)
{
    // The two ends belong to the rails and cannot be removed.
    if (index <= 0 || index >= controlPointCount() - 1)
        return false;
    mCentrePoints.removeAt(index - 1);
    updateGeometry(&frame);
    return true;
}

// Returns the index of the new point as the spline counts it, so that a drag can go on with
// moveControlPoint, or -1 when nothing was added. The click must lie strictly between the ends in
// y and closer to the curve than the tolerance in x.
int Lane::addControlPoint(const FloatPoint& p, float tolerance)
{
    const int n = controlPointCount();
    if (n < 2)
        return -1;
    const FloatPoint first = mCentreLine.point(0);
    const FloatPoint last = mCentreLine.point(n - 1);
    if (!(first.y < p.y && p.y < last.y) || !(std::fabs(p.x - mCentreLine.evaluate(p.y)) < tolerance))
        return -1;
    const RelativePoint r = ControlPointList::toRelative(first, last, p);
    // Control points keep their distance from each other and from the ends.
    if (!mCentrePoints.hasRoomFor(r.t))
        return -1;
    mCentrePoints.insert(r);
    updateGeometry(nullptr);
    // The list is sorted by t, so the new point's index is known only by looking it up on the
    // rebuilt curve.
    return mCentreLine.findPoint(p, tolerance);
}

// The point is sorted in by t, not put at the end, and neither the margin nor the bend limit is
// checked as in addControlPoint.
void Lane::appendControlPoint(const RelativePoint& point)
{
    mCentrePoints.insert(point);
    updateGeometry(nullptr);
}

bool Lane::moveBy(float dx, LaneFrame& frame)
{
    FloatPoint top = frame.railPointAt(LaneFrame::TopRail, mTop);
    FloatPoint bottom = frame.railPointAt(LaneFrame::BottomRail, mBottom);
    top.x += dx;
    bottom.x += dx;
    bool topFirst = false, topLast = false, bottomFirst = false, bottomLast = false;
    // Each end is clamped to its own rail, so one can stop at the rail's end while the other moves
    // on. Both fractions are set before the single geometry update.
    setRailPosition(false, top, frame, topFirst, topLast);
    setRailPosition(true, bottom, frame, bottomFirst, bottomLast);
    updateGeometry(&frame);
    // The left side takes precedence when the ends report different sides.
    if (topFirst || bottomFirst)
        return frame.fitToLanes(LaneFrame::LeftSide);
    if (topLast || bottomLast)
        return frame.fitToLanes(LaneFrame::RightSide);
    return false;
}

void Lane::setProfile(const uint16_t* samples, int32_t count)
{
    mProfile.clear();
    if (samples && count > 0)
        mProfile.assign(samples, samples + count);
    // A background must always match the profile it lies under.
    if (mBackground.size() != mProfile.size())
        mBackground.clear();
}

// Needs the profile to be set first: with 400 profile samples, a background of 399 is refused and
// leaves none at all, the former one being cleared already.
void Lane::setBackgroundProfile(const uint16_t* samples, int32_t count)
{
    mBackground.clear();
    if (samples && count > 0 && count == profileLength())
        mBackground.assign(samples, samples + count);
}

// Stores a copy at the end of the list, whatever its position, and returns the lane's own band. As
// each band is allocated separately, the pointer outlasts further additions, until the band is
// removed. Ids are not checked: with duplicates, band(id) finds the first.
Band* Lane::addBand(const Band& band)
{
    mBands.push_back(std::make_unique<Band>(band));
    return mBands.back().get();
}

const Band* Lane::band(int32_t id) const
{
    for (const auto& b : mBands)
        if (b->id() == id)
            return b.get();
    return nullptr;
}

Band* Lane::band(int32_t id)
{
    // Casting const away is legal here because this overload runs only on a lane that is not
    // const.
    return const_cast<Band*>(static_cast<const Lane*>(this)->band(id));
}

// Both edges count as inside; where bands touch or overlap, the first in list order is returned.
const Band* Lane::bandAt(double t) const
{
    for (const auto& b : mBands)
        if (b->topPosition() <= t && t <= b->bottomPosition())
            return b.get();
    return nullptr;
}

Band* Lane::bandAt(double t)
{
    return const_cast<Band*>(static_cast<const Lane*>(this)->bandAt(t));
}

void Lane::bandsAround(double t, const Band*& above, const Band*& below) const
{
    findBandsAround(bandsByCentre<const Band*>(mBands), t, above, below);
}

void Lane::bandsAround(double t, Band*& above, Band*& below)
{
    findBandsAround(bandsByCentre<Band*>(mBands), t, above, below);
}

// Neighbours are those in list order, not by centre as in bandsAround. The band is recognised by
// address, so a copy with the same id finds none.
void Lane::neighbourBands(const Band& band, const Band*& previous, const Band*& next) const
{
    previous = nullptr;
    next = nullptr;
    for (std::size_t i = 0; i < mBands.size(); ++i) {
        if (mBands[i].get() == &band) {
            if (i > 0)
                previous = mBands[i - 1].get();
            if (i + 1 < mBands.size())
                next = mBands[i + 1].get();
            return;
        }
    }
}

void Lane::neighbourBands(const Band& band, Band*& previous, Band*& next)
{
    const Band* p = nullptr;
    const Band* n = nullptr;
    static_cast<const Lane*>(this)->neighbourBands(band, p, n);
    previous = const_cast<Band*>(p);
    next = const_cast<Band*>(n);
}

bool Lane::removeBand(int32_t id)
{
    for (auto it = mBands.begin(); it != mBands.end(); ++it) {
        if ((*it)->id() == id) {
            // Destroys the band, so pointers to it dangle from here on. Returning at once matters
            // too, as erase has invalidated the iterator.
            mBands.erase(it);
            return true;
        }
    }
    return false;
}

void Lane::removeAllBands()
{
    while (!mBands.empty())
        mBands.pop_back();
    // Detection mode and sensitivity are reset along with the bands; removeBand leaves them alone,
    // even for the last band.
    mBandDetectionMode = -1;
    mBandSensitivity = 0.0f;
}

// Interpolates the tilt linearly between band centres. With centres 0.2 and 0.6 tilted by 0.1 and
// 0.3, t = 0.1 gives 0.05, t = 0.4 gives 0.2 and t = 0.8 gives 0.15. Fewer than two bands give
// level.
double Lane::bandAngleAt(double t) const
{
    if (t == 0.0 || t == 1.0 || mBands.size() < 2)
        return 0.0;
    const std::vector<const Band*> ordered = bandsByCentre<const Band*>(mBands);
    const Band& first = *ordered.front();
    const Band& last = *ordered.back();
    if (t <= first.peakPosition()) {
        // Rises from level at the lane's top to the first band's tilt.
        return first.peakPosition() > 0.0 ? first.angle() * t / first.peakPosition() : first.angle();
    }
    if (t >= last.peakPosition()) {
        // Falls back to level at the lane's bottom.
        const double rest = 1.0 - last.peakPosition();
        return rest > 0.0 ? last.angle() + (t - last.peakPosition()) / rest * (0.0 - last.angle()) : last.angle();
    }
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        const double c0 = ordered[i]->peakPosition();
        const double c1 = ordered[i + 1]->peakPosition();
        // The strict upper bound passes over bands with equal centres, so c1 - c0 cannot be zero
        // in the division.
        if (c0 <= t && t < c1) {
            const double a0 = ordered[i]->angle();
            return a0 + (t - c0) / (c1 - c0) * (ordered[i + 1]->angle() - a0);
        }
    }
    return 0.0;
}

// Wipes all labels, typed ones included. Here outside-range becomes false, whereas applyStandard
// sets it for bands that found no value.
void Lane::clearStandard()
{
    for (const auto& b : mBands) {
        b->setStandardBand(false);
        b->setMwValue(-1.0);
        b->setLabel(std::wstring());
        b->setOutsideRange(false);
    }
    mStandardLane = false;
}

// Pairs bands and values by list order, not by measured position, so the bands should be in order
// from the top. Bands left without a value lose their label and are marked outside the range.
void Lane::applyStandard(const Standard& standard)
{
    const std::vector<StandardValue> values = standard.values();
    const std::ptrdiff_t bandCount = static_cast<std::ptrdiff_t>(mBands.size());
    const std::ptrdiff_t valueCount = static_cast<std::ptrdiff_t>(values.size());
    // Protein ladders are matched from the top, any other from the bottom.
    const std::ptrdiff_t shift = standard.type == Standard::ProteinStandard ? 0 : bandCount - valueCount;
    for (std::ptrdiff_t i = 0; i < bandCount; ++i) {
        Band& b = *mBands[static_cast<std::size_t>(i)];
        const std::ptrdiff_t entry = i - shift;
        if (entry >= 0 && entry < valueCount) {
            const StandardValue& v = values[static_cast<std::size_t>(entry)];
            b.setStandardBand(true);
            b.setMwValue(v.value);
            b.setLabel(v.label);
            b.setOutsideRange(false);
        } else {
            b.setStandardBand(false);
            b.setMwValue(-1.0);
            b.setLabel(std::wstring());
            b.setOutsideRange(true);
        }
    }
    mStandardLane = true;
}

// Applies a standard while keeping labels the user typed. The held standard is the one the bands
// carry now: a label equal to the one it gave counts as not typed and is replaced. Labels are
// gathered first because applyStandard overwrites them all.
void Lane::reapplyStandard(const Standard& standard, const Standard& held)
{
    const std::vector<StandardValue> heldValues = held.values();
    std::vector<std::wstring> typed;
    typed.reserve(mBands.size());
    for (const auto& b : mBands) {
        std::wstring given;
        if (b->isStandardBand()) {
            for (const StandardValue& v : heldValues) {
                // Exact comparison works because the band's value was set from the same entry by
                // the same conversion to double.
                if (static_cast<double>(v.value) == b->mwValue()) {
                    given = v.label;
                    break;
                }
            }
        }
        // An empty string means nothing to restore, so a label that was cleared by hand takes the
        // new standard's text.
        typed.push_back(b->label() == given ? std::wstring() : b->label());
    }
    applyStandard(standard);
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (!typed[i].empty())
            mBands[i]->setLabel(typed[i]);
    }
}

// The whole rows between the ends of the centre line, both inclusive and not clipped to an image:
// ends at y 10.2 and 50.8 give rows 11 to 50. Without points the range is 0 to -1, so a loop over
// it does nothing.
void laneRowRange(const Lane& lane, int32_t& firstRow, int32_t& lastRow)
{
    const NaturalCubicSpline& centre = lane.centreLine();
    const int n = centre.pointCount();
    if (n == 0) {
        firstRow = 0;
        lastRow = -1;
        return;
    }
    firstRow = rowIndex(std::ceil(static_cast<double>(centre.point(0).y)));
    lastRow = rowIndex(std::floor(static_cast<double>(centre.point(n - 1).y)));
}

} // namespace OstrelNative
