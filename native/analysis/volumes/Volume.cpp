/*
 * Turns a region's stored shape, position, size and angle into corner points, a pixel bounding
 * rectangle and a display label. Each query switches on the shape: a freehand region defers to its
 * outline, the others use the stored numbers. For a turned rectangle the bounding rectangle is
 * taken from the corners, whose side lengths are rounded first and narrowed to 32 bits last.
 * VolumeMask takes its bounds and polygon from these results. Statistics are set from outside;
 * moving a region only clears their valid flag.
 */
#include "volumes/Volume.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace OstrelNative {

namespace {

constexpr double HalfPi = 1.5707963267948966;
constexpr double Pi = 3.141592653589793;
constexpr double ThreeHalvesPi = 4.71238898038469;

int32_t saturate(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// Halves away from zero, as roundToInt, but wide enough for any product of a
// 32-bit size and a sine; a value that is not a number counts as 0.
int64_t roundWide(double v)
{
    // The test is negated so that NaN, which fails every comparison, also lands here instead of
    // reaching llround, whose result would be unspecified. A 32-bit size times a sine stays below
    // about 2.2e9, so the 1e10 limit never alters a finite product.
    if (!(std::fabs(v) <= 1e10))
        return std::isnan(v) ? 0 : (v > 0 ? int64_t(1e10) : -int64_t(1e10));
    return std::llround(v);
}

} // namespace

Volume::Volume(int32_t id, int32_t shape, int32_t kind)
    : mShape(shape), mKind(kind), mId(id)
{
}

Volume::Volume(const Volume& other) = default;

Volume& Volume::operator=(const Volume& other) = default;

Volume::~Volume() = default;

bool Volume::operator==(const Volume& other) const
{
    // The stored position counts even for a freehand region, although position() ignores it there.
    // Doubles are compared exactly, so a NaN angle makes a volume unequal to itself.
    return mShape == other.mShape && mKind == other.mKind && mLabel == other.mLabel
        && mPosition == other.mPosition && mWidth == other.mWidth && mHeight == other.mHeight
        && mAngle == other.mAngle && mRadius == other.mRadius && mOutline == other.mOutline
        && mQuantity == other.mQuantity && mReference == other.mReference;
}

std::wstring Volume::displayLabel() const
{
    if (!mLabel.empty())
        return mLabel;
    std::wstring prefix;
    switch (mKind) {
    case KindUnknown:
        prefix = L"U";
        break;
    case KindBackground:
        prefix = L"B";
        break;
    case KindStandard:
        prefix = L"Std";
        break;
    default:
        break;
    }
    // Background number 3 gives "B3"; a kind outside the three leaves the number alone. Before
    // setNumberInKind is called the number is -1, giving "B-1".
    return prefix + boost::lexical_cast<std::wstring>(mNumberInKind);
}

IntPoint Volume::position() const
{
    return mShape == ShapeFreehand ? mOutline.origin() : mPosition;
}

bool Volume::moveTo(const IntPoint& point)
{
    bool moved = true;
    if (mShape == ShapeFreehand)
        moved = mOutline.moveTo(point);
    else
        mPosition = point;
    // Cleared even when the outline refuses the move; the old statistics values stay readable.
    mStatisticsValid = false;
    return moved;
}

void Volume::corners(std::array<IntPoint, 4>& points) const
{
    if (mShape != ShapeRectangle)
        return;

    const int64_t x = mPosition.x;
    const int64_t y = mPosition.y;
    const double w = mWidth;
    const double h = mHeight;
    const double c = std::cos(mAngle);
    const double s = std::sin(mAngle);

    // The rectangle is turned by the angle within its quadrant about the first
    // corner; the sine and cosine of the full angle carry the quadrant's signs.
    int64_t x2, y2, dx3, dy3, x4, y4;
    // Exactly zero needs no rounding; boundingRect and VolumeMask use the same test to treat the
    // rectangle as a plain pixel block.
    if (mAngle == 0.0) {
        x2 = x + mWidth;
        y2 = y;
        dx3 = 0;
        dy3 = -int64_t(mHeight);
        x4 = x;
        y4 = y - mHeight;
    } else if (mAngle < HalfPi) {
        x2 = x + roundWide(w * c);
        y2 = y - roundWide(w * s);
        dx3 = -roundWide(h * s);
        dy3 = -roundWide(h * c);
        x4 = x - roundWide(h * s);
        y4 = y - roundWide(h * c);
    } else if (mAngle < Pi) {
        // Sine and cosine swap roles in every second quadrant. At exactly HalfPi the sine is 1 and
        // the cosine about 0, so width 10 gives x2 = x + 10 and y2 = y, the same corners as angle
        // 0: the turn starts afresh in each quadrant.
        x2 = x + roundWide(w * s);
        y2 = y + roundWide(w * c);
        dx3 = roundWide(h * c);
        dy3 = -roundWide(h * s);
        x4 = x + roundWide(h * c);
        y4 = y - roundWide(h * s);
    } else if (mAngle < ThreeHalvesPi) {
        x2 = x - roundWide(w * c);
        y2 = y + roundWide(w * s);
        dx3 = roundWide(h * s);
        dy3 = roundWide(h * c);
        x4 = x + roundWide(h * s);
        y4 = y + roundWide(h * c);
    } else {
        x2 = x - roundWide(w * s);
        y2 = y - roundWide(w * c);
        dx3 = -roundWide(h * c);
        dy3 = roundWide(h * s);
        x4 = x - roundWide(h * c);
        y4 = y + roundWide(h * s);
    }

    points[0] = mPosition;
    points[1] = IntPoint{saturate(x2), saturate(y2)};
    // Reuses the rounded offset of the fourth corner, so opposite sides match exactly unless
    // saturation steps in.
    points[2] = IntPoint{saturate(x2 + dx3), saturate(y2 + dy3)};
    points[3] = IntPoint{saturate(x4), saturate(y4)};
}

PixelRect Volume::boundingRect() const
{
    PixelRect r;
    switch (mShape) {
    case ShapeRectangle:
        if (mAngle == 0.0) {
            // The pixels between the corner columns x and x + width and the
            // corner rows y - height and y, whichever way round they lie.
            const int64_t x1 = mPosition.x;
            const int64_t x2 = x1 + mWidth;
            const int64_t y1 = mPosition.y;
            const int64_t y2 = y1 - mHeight;
            r.left = saturate(std::min(x1, x2));
            // The far corner column lies one past the last pixel: x 10 and width 5 give columns 10
            // to 14. Width 0 gives right = left - 1, an empty range.
            r.right = saturate(std::max(x1, x2) - 1);
            r.top = saturate(std::min(y1, y2));
            r.bottom = saturate(std::max(y1, y2) - 1);
        } else {
            std::array<IntPoint, 4> p;
            corners(p);
            r.left = r.right = p[0].x;
            r.top = r.bottom = p[0].y;
            for (const IntPoint& q : p) {
                r.left = std::min(r.left, q.x);
                r.right = std::max(r.right, q.x);
                r.top = std::min(r.top, q.y);
                r.bottom = std::max(r.bottom, q.y);
            }
        }
        break;
    case ShapeRound:
        // The round mask reaches radius pixels to every side of the centre.
        r.left = saturate(int64_t(mPosition.x) - mRadius);
        r.right = saturate(int64_t(mPosition.x) + mRadius);
        r.top = saturate(int64_t(mPosition.y) - mRadius);
        r.bottom = saturate(int64_t(mPosition.y) + mRadius);
        break;
    case ShapeFreehand:
        r = mOutline.bounds();
        break;
    default:
        break;
    }
    return r;
}

double Volume::meanValue() const
{
    // The valid flag is not consulted, so after a move this still gives the old mean.
    return mPixelCount == 0 ? -1.0 : mVolume / double(mPixelCount);
}

} // namespace OstrelNative
