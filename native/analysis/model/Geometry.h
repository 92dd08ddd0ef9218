// Geometric records shared by the lane model, the detectors and the views:
// integer pixel rectangles, float points, segments, rectangles, quadrilaterals
// and the relative control points that bend rails and lane centre lines.
// Image coordinates: x to the right, y downwards.
#pragma once

#include <cstdint>
#include <vector>

namespace OstrelNative {

// Halves round away from zero (2.5 -> 3, -2.5 -> -3). Values beyond the
// 32-bit range saturate; NaN gives 0.
int32_t roundToInt(double x);

struct IntPoint
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const IntPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const IntPoint& o) const { return !(*this == o); }
};

// Second point minus first point.
IntPoint pointDelta(const IntPoint& first, const IntPoint& second);

struct ImageSize
{
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const ImageSize& o) const { return width == o.width && height == o.height; }
    bool operator!=(const ImageSize& o) const { return !(*this == o); }
};

// Inclusive rectangle of pixel indices; top is the smallest row.
struct PixelRect
{
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    int32_t top = 0;

    int32_t width() const { return right - left + 1; }
    int32_t height() const { return bottom - top + 1; }
    bool isEmpty() const { return right < left || bottom < top; }
    bool contains(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    // The part of this rectangle inside an image of the given size (may be empty).
    PixelRect clippedTo(const ImageSize& size) const;
    bool operator==(const PixelRect& o) const
    {
        return left == o.left && bottom == o.bottom && right == o.right && top == o.top;
    }
    bool operator!=(const PixelRect& o) const { return !(*this == o); }
};

struct FloatPoint
{
    float x = 0.0f;
    float y = 0.0f;

    FloatPoint() = default;
    FloatPoint(float px, float py) : x(px), y(py) {}
    explicit FloatPoint(const IntPoint& p) : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)) {}
    bool operator==(const FloatPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const FloatPoint& o) const { return !(*this == o); }
};

// True when segment 1-2 and segment 3-4 cross or touch; collinear segments count.
bool segmentsCross(double x1, double y1, double x2, double y2,
                   double x3, double y3, double x4, double y4);

// A directed segment; n = (dy, -dx) is its normal, as long as the segment.
struct LineSegment
{
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;

    LineSegment() = default;
    LineSegment(float ax, float ay, float bx, float by) : x1(ax), y1(ay), x2(bx), y2(by) {}
    LineSegment(const FloatPoint& a, const FloatPoint& b) : x1(a.x), y1(a.y), x2(b.x), y2(b.y) {}

    FloatPoint start() const { return FloatPoint(x1, y1); }
    FloatPoint end() const { return FloatPoint(x2, y2); }
    float length() const;
    float height() const { return y2 - y1; }
    FloatPoint pointAt(double t) const;
    void translate(const FloatPoint& offset);
    double parameterOf(const FloatPoint& p) const;
    LineSegment perpendicularAtStart() const;
    LineSegment perpendicularAt(double t) const;
    // Angle between the two directions in degrees; 0 when undefined.
    double angleTo(const LineSegment& other) const;
    // Where the lines through both segments meet: 1 when the segments cross,
    // 2 when only the lines do, 0 for parallel lines (point not written then).
    int intersect(const LineSegment& other, FloatPoint* point = nullptr) const;
};

// Handle codes of RectF::hitTestHandle.
enum ERectHandle {
    HandleLeft = 0,
    HandleTop = 1,
    HandleRight = 2,
    HandleBottom = 3,
    HandleTopRight = 4,
    HandleTopLeft = 5,
    HandleBottomLeft = 6,
    HandleBottomRight = 7,
    HandleInside = 9,
    HandleNone = 10
};

struct RectF
{
    float x1 = 0.0f; // left
    float y1 = 0.0f; // top
    float x2 = 0.0f; // right
    float y2 = 0.0f; // bottom

    RectF() = default;
    RectF(float left, float top, float right, float bottom) : x1(left), y1(top), x2(right), y2(bottom) {}

    float width() const { return x2 - x1; }
    float height() const { return y2 - y1; }
    void normalize();
    bool contains(const FloatPoint& p) const;
    int hitTestHandle(const FloatPoint& p, float tolerance) const;
};

// Corners in the order top-left, top-right, bottom-right, bottom-left once normalised.
struct Quad
{
    FloatPoint corners[4];

    Quad() = default;
    Quad(const FloatPoint& c0, const FloatPoint& c1, const FloatPoint& c2, const FloatPoint& c3)
        : corners{c0, c1, c2, c3} {}
    FloatPoint& operator[](int i) { return corners[i]; }
    const FloatPoint& operator[](int i) const { return corners[i]; }
    void normalize();
    RectF boundingRect() const;
};

// A control point relative to the straight line A-B: the image point is
// A + t*d + s*n with d = B - A and n = (d.y, -d.x).
struct RelativePoint
{
    double t = 0.0;
    double s = 0.0;
    bool operator==(const RelativePoint& o) const { return t == o.t && s == o.s; }
};

class ControlPointList
{
public:
    // The smallest distance (in units of |AB|) kept between control points and
    // from the end points, as the single-precision value of 0.05.
    static constexpr double kMargin = static_cast<double>(0.05f);

    static RelativePoint toRelative(const FloatPoint& a, const FloatPoint& b, const FloatPoint& p);

    void insert(const RelativePoint& point);
    // The same as inserting the points one by one, with a single sort.
    void insert(const std::vector<RelativePoint>& points);
    bool moveAt(int index, const RelativePoint& point);
    // Whether a point inserted at t would keep the margin from its neighbours
    // and from both ends.
    bool hasRoomFor(double t) const;
    void removeAt(int index);
    void clear() { mPoints.clear(); }
    std::vector<FloatPoint> absolutePoints(const FloatPoint& a, const FloatPoint& b) const;

    int count() const { return static_cast<int>(mPoints.size()); }
    bool isEmpty() const { return mPoints.empty(); }
    const RelativePoint& at(int index) const { return mPoints.at(static_cast<std::size_t>(index)); }
    std::vector<RelativePoint>::const_iterator begin() const { return mPoints.begin(); }
    std::vector<RelativePoint>::const_iterator end() const { return mPoints.end(); }
    bool operator==(const ControlPointList& o) const { return mPoints == o.mPoints; }

private:
    std::vector<RelativePoint> mPoints;
};

} // namespace OstrelNative
