/*
 * Implements the geometry that lanes, bands and views calculate with: saturating rounding, line
 * intersection, handle hit tests and the control points that bend a line. Points on a bent line
 * are held relative to its straight chord, so they follow when its ends move. toRelative and
 * absolutePoints convert between that form and image points and must use the same normal (dy,
 * -dx). The control point list stays sorted by t, which its margin checks rely on.
 */
#include "model/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace OstrelNative {

int32_t roundToInt(double x)
{
    // The cast of an out-of-range value is undefined, so saturate first.
    if (std::isnan(x))
        return 0;
    if (x >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (x <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    // The cast truncates toward zero, so the half is added with the sign of x.
    return x >= 0.0 ? static_cast<int32_t>(x + 0.5) : static_cast<int32_t>(x - 0.5);
}

IntPoint pointDelta(const IntPoint& first, const IntPoint& second)
{
    return IntPoint{second.x - first.x, second.y - first.y};
}

// A rectangle wholly outside comes back inverted rather than as zeros: columns 120..130 in an
// image 100 wide give left 120 and right 99, which isEmpty reports. An image of zero size gives
// right and bottom of at most -1.
PixelRect PixelRect::clippedTo(const ImageSize& size) const
{
    PixelRect r;
    r.left = std::max(left, 0);
    r.top = std::max(top, 0);
    r.right = std::min(right, size.width - 1);
    r.bottom = std::min(bottom, size.height - 1);
    return r;
}

bool segmentsCross(double x1, double y1, double x2, double y2,
                   double x3, double y3, double x4, double y4)
{
    // The line equation through points 1 and 2: zero on the line, with opposite signs on its two
    // sides. Two nonzero values of equal sign put segment 3-4 wholly on one side, so it cannot
    // cross. The second test swaps the roles, since one segment may straddle the other's line
    // beyond its ends.
    auto l1 = [&](double px, double py) { return (y1 * x2 - y2 * x1) + (y2 - y1) * px + (x1 - x2) * py; };
    const double a3 = l1(x3, y3);
    const double a4 = l1(x4, y4);
    if (a3 != 0.0 && a4 != 0.0 && a3 * a4 >= 0.0)
        return false;
    auto l2 = [&](double px, double py) { return (y3 * x4 - x3 * y4) + (y4 - y3) * px + (x3 - x4) * py; };
    const double b1 = l2(x1, y1);
    const double b2 = l2(x2, y2);
    if (b1 != 0.0 && b2 != 0.0 && b1 * b2 >= 0.0)
        return false;
    return true;
}

float LineSegment::length() const
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

FloatPoint LineSegment::pointAt(double t) const
{
    return FloatPoint(static_cast<float>(x1 + (x2 - x1) * t), static_cast<float>(y1 + (y2 - y1) * t));
}

void LineSegment::translate(const FloatPoint& offset)
{
    x1 += offset.x;
    x2 += offset.x;
    y1 += offset.y;
    y2 += offset.y;
}

// Reads only one coordinate, x unless both ends share it, so p has to lie on the line for the
// result to be its true parameter. A segment of no length gives 0.
double LineSegment::parameterOf(const FloatPoint& p) const
{
    if (x2 != x1)
        return (static_cast<double>(p.x) - x1) / (static_cast<double>(x2) - x1);
    if (y2 != y1)
        return (static_cast<double>(p.y) - y1) / (static_cast<double>(y2) - y1);
    return 0.0;
}

// A segment running straight down from (0, 0) to (0, 10) yields one to (10, 0), so the normal of a
// downward line points right in the image.
LineSegment LineSegment::perpendicularAtStart() const
{
    return LineSegment(x1, y1, x1 + (y2 - y1), y1 - (x2 - x1));
}

LineSegment LineSegment::perpendicularAt(double t) const
{
    const FloatPoint p = pointAt(t);
    return LineSegment(p.x, p.y, p.x + (y2 - y1), p.y - (x2 - x1));
}

double LineSegment::angleTo(const LineSegment& other) const
{
    const double dxa = x2 - x1, dya = y2 - y1;
    const double dxb = other.x2 - other.x1, dyb = other.y2 - other.y1;
    const double c = (dya * dyb + dxa * dxb) / (static_cast<double>(other.length()) * length());
    // A segment of no length makes c NaN, which fails both comparisons and ends in the 0 below.
    if (c >= -1.0 && c <= 1.0)
        return std::acos(c) * 360.0 / 6.283185307179586;
    return 0.0;
}

int LineSegment::intersect(const LineSegment& b, FloatPoint* point) const
{
    int code = segmentsCross(x1, y1, x2, y2, b.x1, b.y1, b.x2, b.y2) ? 1 : 2;
    const double dxa = static_cast<double>(x2) - x1;
    const double dxb = static_cast<double>(b.x2) - b.x1;
    double px = 0.0, py = 0.0;
    // A vertical line has no slope, so its x is taken directly and only the other line's equation
    // is solved for y.
    if (dxa == 0.0 && dxb == 0.0) {
        code = 0;
    } else if (dxa == 0.0) {
        const double mb = (static_cast<double>(b.y2) - b.y1) / dxb;
        px = x1;
        py = x1 * mb + b.y1 - mb * b.x1;
    } else if (dxb == 0.0) {
        const double ma = (static_cast<double>(y2) - y1) / dxa;
        px = b.x1;
        py = b.x1 * ma + y1 - ma * x1;
    } else {
        const double ma = (static_cast<double>(y2) - y1) / dxa;
        const double mb = (static_cast<double>(b.y2) - b.y1) / dxb;
        if (ma == mb)
            return 0;
        // Equates both lines in slope form. For (0,0)-(10,10) and (0,10)-(10,0) the slopes are 1
        // and -1, so px = -10 / -2 = 5 and py = 5.
        px = (b.x1 * mb - b.y1 + y1 - x1 * ma) / (mb - ma);
        py = ma * (px - x1) + y1;
    }
    if (point)
        *point = FloatPoint(static_cast<float>(px), static_cast<float>(py));
    return code;
}

void RectF::normalize()
{
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
}

bool RectF::contains(const FloatPoint& p) const
{
    return x1 <= p.x && p.x <= x2 && y1 <= p.y && p.y <= y2;
}

// Expects a normalised rectangle. The order of the tests decides where zones overlap: inside
// first, then corners, then edges, because the edge strips run into the corner boxes.
int RectF::hitTestHandle(const FloatPoint& p, float e) const
{
    if (!RectF(x1 - e, y1 - e, x2 + e, y2 + e).contains(p))
        return HandleNone;
    // A rectangle no larger than twice the tolerance either way has no inside, so its edges stay
    // grabbable. With tolerance 4, the middle of a rectangle 6 wide and 100 high hits the left
    // handle.
    if (x2 - x1 > 2 * e && y2 - y1 > 2 * e && RectF(x1 + e, y1 + e, x2 - e, y2 - e).contains(p))
        return HandleInside;
    auto box = [e](float cx, float cy) { return RectF(cx - e, cy - e, cx + e, cy + e); };
    if (box(x1, y2).contains(p))
        return HandleBottomLeft;
    if (box(x1, y1).contains(p))
        return HandleTopLeft;
    if (box(x2, y2).contains(p))
        return HandleBottomRight;
    if (box(x2, y1).contains(p))
        return HandleTopRight;
    if (RectF(x1, y2 - e, x2, y2 + e).contains(p))
        return HandleBottom;
    if (RectF(x1 - e, y1, x1 + e, y2).contains(p))
        return HandleLeft;
    if (RectF(x1, y1 - e, x2, y1 + e).contains(p))
        return HandleTop;
    if (RectF(x2 - e, y1, x2 + e, y2).contains(p))
        return HandleRight;
    return HandleNone;
}

// Swaps left and right within the upper and lower pairs first, then top and bottom within each
// side. This undoes mirrored corners; it is not a sort of four arbitrary points.
void Quad::normalize()
{
    if (corners[1].x < corners[0].x)
        std::swap(corners[0], corners[1]);
    if (corners[2].x < corners[3].x)
        std::swap(corners[3], corners[2]);
    if (corners[0].y > corners[3].y)
        std::swap(corners[0], corners[3]);
    if (corners[1].y > corners[2].y)
        std::swap(corners[1], corners[2]);
}

RectF Quad::boundingRect() const
{
    RectF r(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (const FloatPoint& c : corners) {
        r.x1 = std::min(r.x1, c.x);
        r.x2 = std::max(r.x2, c.x);
        r.y1 = std::min(r.y1, c.y);
        r.y2 = std::max(r.y2, c.y);
    }
    return r;
}

// Drops a perpendicular from p onto the line A-B: its foot gives t, and the distance along the
// normal, in units of |AB|, gives s. For A (0,0), B (0,100) and p (10,40) the foot is (0,40), so t
// = 0.4 and s = 0.1; absolutePoints turns that back into (10,40).
RelativePoint ControlPointList::toRelative(const FloatPoint& a, const FloatPoint& b, const FloatPoint& p)
{
    // Without a direction there is neither a foot nor a normal to measure along.
    if (a == b)
        return RelativePoint{0.0, 0.0};
    const LineSegment s(a, b);
    LineSegment q = s.perpendicularAtStart();
    q.translate(FloatPoint(p.x - a.x, p.y - a.y));
    FloatPoint f;
    s.intersect(q, &f);
    const double t = s.parameterOf(f);
    const double offset = s.perpendicularAt(t).parameterOf(p);
    return RelativePoint{t, offset};
}

void ControlPointList::insert(const RelativePoint& point)
{
    insert(std::vector<RelativePoint>{point});
}

void ControlPointList::insert(const std::vector<RelativePoint>& points)
{
    // A stable sort keeps points of equal t in the order they came, those
    // already in the list first, as one insertion after another would.
    mPoints.insert(mPoints.end(), points.begin(), points.end());
    std::stable_sort(mPoints.begin(), mPoints.end(),
                     [](const RelativePoint& l, const RelativePoint& r) { return l.t < r.t; });
}

bool ControlPointList::moveAt(int index, const RelativePoint& point)
{
    if (index < 0 || index >= count())
        return false;
    const std::size_t i = static_cast<std::size_t>(index);
    const double lower = i == 0 ? 0.0 : mPoints[i - 1].t;
    const double upper = i + 1 == mPoints.size() ? 1.0 : mPoints[i + 1].t;
    // Strict limits keep the list sorted without another sort: between neighbours at 0.2 and 0.6,
    // t must lie within about 0.25 and 0.55. The negated form also refuses NaN. A refused move
    // leaves the old point in place.
    if (!(lower + kMargin < point.t && point.t < upper - kMargin))
        return false;
    mPoints[i] = point;
    return true;
}

bool ControlPointList::hasRoomFor(double t) const
{
    double lower = 0.0;
    double upper = 1.0;
    // Relies on ascending t: the last point at or before t is the lower neighbour, and the first
    // one beyond it ends the search.
    for (const RelativePoint& p : mPoints) {
        if (p.t <= t) {
            lower = p.t;
        } else {
            upper = p.t;
            break;
        }
    }
    return lower + kMargin < t && t < upper - kMargin;
}

void ControlPointList::removeAt(int index)
{
    if (index >= 0 && index < count())
        mPoints.erase(mPoints.begin() + index);
}

// The ends are included, so control point i of the list appears at index i + 1 of the result.
std::vector<FloatPoint> ControlPointList::absolutePoints(const FloatPoint& a, const FloatPoint& b) const
{
    std::vector<FloatPoint> out;
    out.reserve(mPoints.size() + 2);
    out.push_back(a);
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    for (const RelativePoint& rp : mPoints) {
        // n = (dy, -dx)
        out.emplace_back(static_cast<float>(a.x + rp.t * dx + rp.s * dy),
                         static_cast<float>(a.y + rp.t * dy - rp.s * dx));
    }
    out.push_back(b);
    return out;
}

} // namespace OstrelNative
