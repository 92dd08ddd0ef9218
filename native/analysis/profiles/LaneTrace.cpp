/*
 * Turns the pixels under a lane into a one-dimensional intensity profile or a straightened
 * picture. Each row is first reduced by rowLine to a sampling line, and visitInsideSamples then
 * walks that line and hands the interpolated pixels that hit the image to a small callback, which
 * stores or sums them. The callers start from zeros, so whatever the walk leaves out counts as 0.
 * Whole-lane work first passes the isTraceable limits, which bound the number of rows before
 * memory is reserved for them.
 */
#include "profiles/LaneTrace.h"

#include "model/Geometry.h"
#include "model/Lane.h"
#include "system/Exception.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OstrelNative {

namespace {

// Where the samples of one row lie: x = start + i, and y follows the band
// tilt through the centre point (cx, y).
struct RowLine
{
    double cx = 0.0;
    double start = 0.0;
    double slope = 0.0;
    bool level = true;
    int32_t width = 0;
};

// Width samples one pixel apart are laid out from cx - width / 2: with cx = 100 and width 5 they
// lie at x = 97.5, 98.5 up to 101.5. The tangent turns the band angle into a y offset per pixel of
// x, and an angle of exactly 0 keeps y on the whole row.
RowLine rowLine(const Lane& lane, int32_t y)
{
    RowLine line;
    line.cx = lane.centreLine().evaluate(static_cast<double>(y));
    const double angle = lane.bandAngleAt(
        lane.relativePosition(FloatPoint(static_cast<float>(line.cx), static_cast<float>(y))));
    line.level = angle == 0.0;
    line.slope = line.level ? 0.0 : std::tan(angle);
    line.width = lane.width();
    line.start = line.cx - 0.5 * line.width;
    return line;
}

// Calls visit(i, value) for every sample i of the row that lies inside the
// image; the samples left out are 0. Only the stretch of i whose x can lie
// inside the image is walked, so a very wide lane costs no more than the
// image is wide.
template <typename Visit>
void visitInsideSamples(const RawImageConstClaim& claim, const RowLine& line, int32_t y, Visit visit)
{
    if (line.width <= 0 || !std::isfinite(line.start))
        return;
    const int32_t w = claim.width();
    const int32_t h = claim.height();
    if (w <= 0 || h <= 0)
        return;
    // The last x inside, in single precision, for the bilinear read: a double
    // just below the edge may round up onto it.
    const float xLimit = std::nextafter(static_cast<float>(w), 0.0f);
    const float yLimit = std::nextafter(static_cast<float>(h), 0.0f);
    // Starts one sample early so that rounding cannot skip the first inside one; the x >= 0 test
    // below drops the surplus. With start = -10.3 the walk begins at i = 9 (x = -1.3), and i = 11
    // (x = 0.7) is the first visited.
    const double firstInside = std::floor(-line.start) - 1.0;
    // The cap at the width is applied while the value is still a double, so a lane far to the left
    // of the image cannot overflow the conversion; the loop then simply does not run.
    int64_t i = firstInside > 0.0 ? static_cast<int64_t>(std::min(firstInside, static_cast<double>(line.width))) : 0;
    for (; i < line.width; ++i) {
        const double x = line.start + static_cast<double>(i);
        // x only grows with i, so nothing after this point can be inside.
        if (x >= w)
            break;
        if (!(x >= 0.0))
            continue;
        const double yi = line.level ? static_cast<double>(y) : y + line.slope * (x - line.cx);
        // Skips the sample instead of ending the walk, because a tilted line may enter the image
        // only further along. The negated form also rejects a y that is not a number.
        if (!(yi >= 0.0 && yi < h))
            continue;
        const float fx = std::min(static_cast<float>(x), xLimit);
        const float fy = std::min(static_cast<float>(yi), yLimit);
        const int32_t v = roundToInt(claim.interpolatedPixel(fx, fy));
        visit(static_cast<int32_t>(i), static_cast<uint16_t>(std::clamp(v, 0, 65535)));
    }
}

const wchar_t* const kTooFar = L"A lane reaches too far beyond the image to be measured; the lane frame may be damaged.";

// The margin a lane may reach beyond an image dimension.
double overhang(int32_t size)
{
    return std::max(static_cast<double>(size), static_cast<double>(LaneTrace::kOverhang));
}

} // namespace

// Only a reference to the image is kept, so the image must outlive the trace.
LaneTrace::LaneTrace(const RawImage& image) : mImage(image) {}

// Works on doubles so that extreme coordinates are judged before anything is cut to 32 bits. The
// first and last points of the centre line are taken as its top and bottom, so the points must be
// in order of y. For an image 500 rows high the overhang is 1024, and the rows may run from -1024
// to 1523.
bool LaneTrace::isTraceable(const Lane& lane, const RawImage& image)
{
    // The rows laneRowRange gives, before they are cut to 32 bits.
    const NaturalCubicSpline& centre = lane.centreLine();
    const int n = centre.pointCount();
    if (n == 0)
        return true;
    const double first = std::ceil(static_cast<double>(centre.point(0).y));
    const double last = std::floor(static_cast<double>(centre.point(n - 1).y));
    if (!std::isfinite(first) || !std::isfinite(last))
        return false;
    // A centre line between two whole rows covers none: from y = 10.2 to 10.8 gives first = 11 and
    // last = 10.
    if (last < first)
        return true; // no rows at all
    const double height = image.height();
    return first >= -overhang(image.height()) && last < height + overhang(image.height());
}

void LaneTrace::requireTraceable(const Lane& lane, const RawImage& image)
{
    if (!isTraceable(lane, image))
        throw Exception(kTooFar);
}

LaneTrace::~LaneTrace() = default;

std::vector<uint16_t> LaneTrace::rowSamples(const Lane& lane, int32_t row, const RawImageConstClaim& claim) const
{
    const RowLine line = rowLine(lane, row);
    std::vector<uint16_t> samples(static_cast<std::size_t>(std::max(line.width, 0)), 0);
    visitInsideSamples(claim, line, row, [&samples](int32_t i, uint16_t v) { samples[static_cast<std::size_t>(i)] = v; });
    return samples;
}

std::vector<uint16_t> LaneTrace::rowSamples(const Lane& lane, int32_t row, const RawImageConstClaim& claim,
                                            int32_t first, int32_t count) const
{
    std::vector<uint16_t> samples(static_cast<std::size_t>(std::max(count, 0)), 0);
    // Kept in 64 bits because first + count may exceed the 32-bit range.
    const int64_t end = static_cast<int64_t>(first) + std::max(count, 0);
    visitInsideSamples(claim, rowLine(lane, row), row, [&samples, first, end](int32_t i, uint16_t v) {
        if (i >= first && i < end)
            samples[static_cast<std::size_t>(i - first)] = v;
    });
    return samples;
}

int64_t LaneTrace::rowSum(const Lane& lane, int32_t row, const RawImageConstClaim& claim) const
{
    // 64 bits are needed: about 65,000 samples of full intensity already fill 32.
    int64_t sum = 0;
    visitInsideSamples(claim, rowLine(lane, row), row, [&sum](int32_t, uint16_t v) { sum += v; });
    return sum;
}

void LaneTrace::insideSamples(const Lane& lane, int32_t row, int32_t& first, int32_t& last) const
{
    first = 0;
    last = -1;
    const RowLine line = rowLine(lane, row);
    if (line.width <= 0 || !std::isfinite(line.start) || mImage.width() <= 0 || mImage.height() <= 0)
        return;
    // The stretch visitInsideSamples walks: from just left of x = 0 to the
    // first x at or past the right edge.
    const double from = std::max(0.0, std::floor(-line.start) - 1.0);
    const double to = std::min(static_cast<double>(line.width) - 1.0, std::ceil(mImage.width() - line.start));
    if (!(from <= to))
        return;
    // Both conversions fit, since 0 <= from <= to <= width - 1 holds here.
    first = static_cast<int32_t>(from);
    last = static_cast<int32_t>(to);
}

// The old profile is released before the lane is checked, so that a lane that is refused leaves an
// empty trace and not the values of the previous lane.
void LaneTrace::trace(const Lane& lane)
{
    std::vector<uint16_t>().swap(mValues);
    std::vector<int32_t>().swap(mRows);

    requireTraceable(lane, mImage);
    int32_t first = 0;
    int32_t last = -1;
    laneRowRange(lane, first, last);
    if (last < first)
        return;
    const std::size_t n = static_cast<std::size_t>(static_cast<int64_t>(last) - first + 1);
    // Both vectors get their size together; if the second allocation fails the first is emptied
    // too, so values and rows never differ in length.
    try {
        mValues.resize(n);
        mRows.resize(n);
    } catch (...) {
        std::vector<uint16_t>().swap(mValues);
        std::vector<int32_t>().swap(mRows);
        throw;
    }

    RawImageConstClaim claim(mImage);
    for (std::size_t k = 0; k < n; ++k) {
        const int32_t y = static_cast<int32_t>(first + static_cast<int64_t>(k));
        const RowLine line = rowLine(lane, y);
        int64_t sum = 0;
        visitInsideSamples(claim, line, y, [&sum](int32_t, uint16_t v) { sum += v; });
        // Divides by the full lane width and not by the number of samples inside the image: 4
        // inside samples of 1000 in a lane 10 wide give 400.
        mValues[k] = line.width > 0
                         ? static_cast<uint16_t>(roundToInt(static_cast<double>(sum) / line.width))
                         : 0;
        mRows[k] = y;
    }
}

// Builds the picture column by column: lane row first + i becomes column i, and sample j across
// the lane becomes picture row j. The width is checked here as well as the rows, because it sets
// the picture's height and so its memory.
std::unique_ptr<RawImage> LaneTrace::straightenedImage(const Lane& lane) const
{
    if (!isTraceable(lane, mImage)
        || static_cast<double>(lane.width()) > mImage.width() + 2.0 * overhang(mImage.width()))
        throw Exception(kTooFar);
    int32_t first = 0;
    int32_t last = -1;
    laneRowRange(lane, first, last);
    const int64_t columns = static_cast<int64_t>(last) - first + 1;
    const int32_t rows = lane.width();
    if (columns <= 0 || columns > std::numeric_limits<int32_t>::max() || rows <= 0)
        return nullptr;

    auto straight = std::make_unique<RawImage>(mImage, false, static_cast<int32_t>(columns), rows);
    std::vector<uint16_t> column(static_cast<std::size_t>(rows));
    RawImageConstClaim from(mImage);
    RawImageClaim to(*straight);
    uint16_t* out = to.data();
    for (int32_t i = 0; i < columns; ++i) {
        const int32_t y = first + i;
        // The visitor writes only samples inside the image, so without this reset a column would
        // keep values of the one before.
        std::fill(column.begin(), column.end(), uint16_t(0));
        visitInsideSamples(from, rowLine(lane, y), y,
                           [&column](int32_t j, uint16_t v) { column[static_cast<std::size_t>(j)] = v; });
        // Steps down one picture column; the stride of exactly columns pixels relies on the rows
        // of the picture lying in memory without padding.
        uint16_t* p = out + i;
        for (int32_t j = 0; j < rows; ++j, p += columns)
            *p = column[static_cast<std::size_t>(j)];
    }
    return straight;
}

} // namespace OstrelNative
