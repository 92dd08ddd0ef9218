// Traced lane edges and full lanes. A raster line's curve is a fit of x over
// y through its points (edges are nearly vertical, so y is the abscissa); the
// statistics of its measured values use the sample deviation and the upper
// middle value as median.
#include "detection/RasterLine.h"

#include "curves/Interpolate.h"

#include <algorithm>
#include <cmath>

namespace OstrelNative {

namespace {

struct Statistics
{
    float mean = 0.0f;
    float median = 0.0f;
    float deviation = 0.0f;
};

// One value has no spread to measure and no value has nothing at all; both
// report 0 rather than divide by zero.
Statistics statisticsOf(const std::vector<float>& values)
{
    // The zero defaults are the result for an empty list, which returns before anything is
    // computed.
    Statistics s;
    const std::size_t n = values.size();
    if (n == 0)
        return s;
    double sum = 0.0;
    for (float v : values)
        sum += v;
    s.mean = static_cast<float>(sum / static_cast<double>(n));
    if (n > 1) {
        double squares = 0.0;
        for (float v : values) {
            const double d = static_cast<double>(v) - s.mean;
            squares += d * d;
        }
        s.deviation = static_cast<float>(std::sqrt(squares / static_cast<double>(n - 1)));
    }
    // Sorting works on a copy, so the caller's values keep their order.
    std::vector<float> sorted(values);
    std::sort(sorted.begin(), sorted.end());
    // The index is half the count, rounded down, so an even count takes the upper of the two
    // middle values: 1, 2, 3, 10 gives index 2 and a median of 3. With at least one value the
    // index stays below n.
    s.median = sorted[static_cast<std::size_t>(static_cast<double>(n) * 0.5)];
    return s;
}

} // namespace

VRasterLine::VRasterLine(int32_t id) : mId(id) {}

VRasterLine::~VRasterLine() = default;

// Unlike append, this leaves the curve and the measured values alone, so on a line that already
// has them they describe the former points until refit and the value setters run again.
void VRasterLine::addSegment(const std::vector<IntPoint>& points)
{
    mSegments.clear();
    mSegments.push_back(points);
    recount();
}

// Segments are joined in call order and not sorted by row, so the upper line has to be the one
// appended to. Appending rows 10 to 40 to a line of rows 50 to 90 makes 50 the first row and 40
// the last, and verticalSpan gives 10 instead of 80.
void VRasterLine::append(const VRasterLine& other)
{
    // Copy first: a line may be appended to itself.
    const std::vector<std::vector<IntPoint>> added = other.mSegments;
    mSegments.insert(mSegments.end(), added.begin(), added.end());
    recount();
    clearDerived();
}

void VRasterLine::points(std::vector<IntPoint>& out) const
{
    out.reserve(out.size() + static_cast<std::size_t>(mPointCount));
    for (const std::vector<IntPoint>& segment : mSegments)
        out.insert(out.end(), segment.begin(), segment.end());
}

void VRasterLine::refit(int method)
{
    // Cleared before the empty check, so a line without points also loses an earlier curve.
    mCurve.clear();
    std::vector<IntPoint> all;
    points(all);
    if (all.empty())
        return;
    std::vector<double> ys(all.size());
    std::vector<double> xs(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        ys[i] = all[i].y;
        xs[i] = all[i].x;
    }
    const Interpolate fit(ys, xs, method, 0, 0);
    double rows[kCurvePoints];
    double values[kCurvePoints];
    double lowest = 0.0;
    double highest = 0.0;
    // The sampled range runs from the first to the last point in segment order, not from the
    // smallest to the largest y.
    fit.sampleCurve(rows, values, kCurvePoints, all.front().y, all.back().y, lowest, highest);
    mCurve.reserve(kCurvePoints);
    for (int k = 0; k < kCurvePoints; ++k)
        mCurve.emplace_back(static_cast<float>(values[k]), static_cast<float>(rows[k]));
}

FloatPoint VRasterLine::firstPoint() const
{
    return mCurve.empty() ? FloatPoint() : mCurve.front();
}

FloatPoint VRasterLine::lastPoint() const
{
    return mCurve.empty() ? FloatPoint() : mCurve.back();
}

IntPoint VRasterLine::firstSegmentPoint() const
{
    for (const std::vector<IntPoint>& segment : mSegments)
        if (!segment.empty())
            return segment.front();
    return IntPoint();
}

IntPoint VRasterLine::lastSegmentPoint() const
{
    for (auto it = mSegments.rbegin(); it != mSegments.rend(); ++it)
        if (!it->empty())
            return it->back();
    return IntPoint();
}

int32_t VRasterLine::verticalSpan() const
{
    if (mPointCount == 0)
        return 0;
    // Widened to 64 bits so the subtraction cannot overflow. The sign is dropped below, because
    // appended segments can end above where they began. Rows 10 and 59 give 49, a distance and not
    // a count of rows.
    const int64_t d = static_cast<int64_t>(lastSegmentPoint().y) - firstSegmentPoint().y;
    return static_cast<int32_t>(d < 0 ? -d : d);
}

float VRasterLine::meanPointX() const
{
    if (mPointCount == 0)
        return 0.0f;
    int64_t sum = 0;
    for (const std::vector<IntPoint>& segment : mSegments)
        for (const IntPoint& p : segment)
            sum += p.x;
    return static_cast<float>(sum) / static_cast<float>(mPointCount);
}

float VRasterLine::meanX() const
{
    if (mPointCount == 0 || mCurve.empty())
        return 0.0f;
    double sum = 0.0;
    for (const FloatPoint& p : mCurve)
        sum += p.x;
    return static_cast<float>(sum / static_cast<double>(mCurve.size()));
}

void VRasterLine::setOutsideValues(const std::vector<float>& values)
{
    // The statistics are taken once, here, and the getters only return them, so whatever else
    // changes the values must also refresh these three fields.
    mOutsideValues = values;
    const Statistics s = statisticsOf(values);
    mOutsideMean = s.mean;
    mOutsideMedian = s.median;
    mOutsideDeviation = s.deviation;
}

void VRasterLine::setInsideValues(const std::vector<float>& values)
{
    mInsideValues = values;
    const Statistics s = statisticsOf(values);
    mInsideMean = s.mean;
    mInsideMedian = s.median;
    mInsideDeviation = s.deviation;
}

bool VRasterLine::longerSpan(const VRasterLine& a, const VRasterLine& b)
{
    // The strict comparison makes equal spans count as equivalent, as the standard sort functions
    // require.
    return a.verticalSpan() > b.verticalSpan();
}

// Must follow every change to the segments: verticalSpan and meanPointX test this count for
// emptiness, and meanPointX divides by it.
void VRasterLine::recount()
{
    std::size_t n = 0;
    for (const std::vector<IntPoint>& segment : mSegments)
        n += segment.size();
    mPointCount = static_cast<int32_t>(std::min<std::size_t>(n, INT32_MAX));
}

void VRasterLine::clearDerived()
{
    mCurve.clear();
    mOutsideValues.clear();
    mInsideValues.clear();
    mOutsideMean = mOutsideMedian = mOutsideDeviation = 0.0f;
    mInsideMean = mInsideMedian = mInsideDeviation = 0.0f;
}

FullLane::FullLane() = default;

FullLane::~FullLane() = default;

// Width and corners are not updated here; computeGeometry has to run afterwards.
void FullLane::setSamples(const std::vector<FloatPoint>& left, const std::vector<FloatPoint>& right)
{
    mLeftSamples = left;
    mRightSamples = right;
}

void FullLane::computeGeometry()
{
    if (mLeftSamples.empty() || mRightSamples.empty())
        return;
    const FloatPoint& l0 = mLeftSamples.front();
    const FloatPoint& r0 = mRightSamples.front();
    const FloatPoint& l1 = mLeftSamples.back();
    const FloatPoint& r1 = mRightSamples.back();
    // The smaller y at the top and the larger at the bottom let the outline cover both edges when
    // they start or end on different rows. Edges starting at (100, 20) and (140, 24) give the top
    // centre (120, 20).
    const FloatPoint top((l0.x + r0.x) / 2.0f, std::min(l0.y, r0.y));
    const FloatPoint bottom((l1.x + r1.x) / 2.0f, std::max(l1.y, r1.y));
    // Distances of 40 at the top and 44 at the bottom average 42, and the padding makes that 50.4.
    const double width = 1.2 * ((static_cast<double>(r1.x) - l1.x) + (static_cast<double>(r0.x) - l0.x)) / 2.0;
    setQuad(top, bottom, width);
}

void FullLane::setQuad(const FloatPoint& topCentre, const FloatPoint& bottomCentre, double width)
{
    mWidth = width;
    // The width is measured along the row and not across the lane's slope: both corners of an end
    // share its y, so a slanted lane becomes a parallelogram.
    const double h = width / 2.0;
    mCorners[TopLeft] = FloatPoint(static_cast<float>(topCentre.x - h), topCentre.y);
    mCorners[BottomLeft] = FloatPoint(static_cast<float>(bottomCentre.x - h), bottomCentre.y);
    mCorners[BottomRight] = FloatPoint(static_cast<float>(bottomCentre.x + h), bottomCentre.y);
    mCorners[TopRight] = FloatPoint(static_cast<float>(topCentre.x + h), topCentre.y);
}

LaneCandidate FullLane::toLaneCandidate() const
{
    LaneCandidate c;
    c.width = static_cast<float>(mWidth);
    const FloatPoint& tl = mCorners[TopLeft];
    const FloatPoint& tr = mCorners[TopRight];
    const FloatPoint& bl = mCorners[BottomLeft];
    const FloatPoint& br = mCorners[BottomRight];
    c.points.emplace_back((tl.x + tr.x) / 2.0f, std::min(tl.y, tr.y));
    // Both edges carry the same number of samples wherever lanes are made; the
    // shorter list bounds the reads all the same.
    const std::size_t count = std::min(mLeftSamples.size(), mRightSamples.size());
    // With 200 samples the step is 20 and the loop reads indices 20 to 160. Eight steps never
    // reach count, so the reads stay in range; below 10 samples the step is 0 and all eight points
    // come from the first sample.
    const std::size_t step = count / 10;
    if (count > 0) {
        for (std::size_t k = 1; k <= 8; ++k) {
            const std::size_t i = k * step;
            // The row comes from the left edge alone, so samples with the same index need to lie
            // on the same row for this to be the lane's centre there.
            c.points.emplace_back((mLeftSamples[i].x + mRightSamples[i].x) / 2.0f, mLeftSamples[i].y);
        }
    }
    c.points.emplace_back((bl.x + br.x) / 2.0f, std::max(bl.y, br.y));
    return c;
}

} // namespace OstrelNative
