#include "exposure/AutoExposure.h"

#include "image/PixelDistribution.h"
#include "image/RawImage.h"
#include "system/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace OstrelNative {

namespace {

// A saturated frame above the floor never steps down by less than this (ms).
constexpr double kSaturatedMinimumStep = 25.0;
// More changes of direction than this end the search where it is.
constexpr int kMaximumDirectionChanges = 3;

} // namespace

AutoExposure::AutoExposure(double targetFraction, double highFraction, uint16_t maximumValue,
                           double toleranceFraction, double minimumChangeFraction)
    : mMaximumValue(maximumValue)
    , mTarget(static_cast<uint16_t>(maximumValue * targetFraction))
    , mHighFraction(highFraction)
    , mTolerance(static_cast<uint16_t>(maximumValue * toleranceFraction))
    , mMinimumChangeFraction(minimumChangeFraction)
{
}

AutoExposure::~AutoExposure() = default;

const wchar_t* AutoExposure::tooBrightMessage()
{
    return L"The sample is too bright: it saturates at the shortest exposure.";
}

bool AutoExposure::stepInRegion(const RawImage& frame, const PixelRect& region, uint32_t& exposure,
                                uint32_t ceiling, double saturatedFloorFrom, double minimumChangeScale)
{
    PixelRect inside = region.clippedTo(frame.size());
    if (inside.isEmpty())
        inside = PixelRect{0, frame.height() - 1, frame.width() - 1, 0};
    PixelDistribution distribution(&frame);
    distribution.compute(inside);
    const double regionPixels = inside.isEmpty() ? 0.0 : double(inside.width()) * double(inside.height());
    // A region too small for the high fraction would count no pixel at all and
    // read as saturated for ever; it is measured at its brightest pixel instead.
    double fraction = mHighFraction;
    if (regionPixels > 0.0 && fraction * regionPixels < 1.0)
        fraction = 1.0 / regionPixels;
    const uint16_t high = distribution.highValue(fraction);

    if (std::abs(int(high) - int(mTarget)) < int(mTolerance))
        return true;

    const double e = exposure;
    double x = 0.0;
    if (high >= mMaximumValue) {
        // Halving again below the shortest exposure would reach 0 ms and
        // search there for ever.
        if (e <= 1.0)
            throw Exception(tooBrightMessage());
        uint64_t saturated = 0;
        const uint32_t* bins = distribution.bins();
        for (uint32_t v = mMaximumValue; v < distribution.binCount(); ++v)
            saturated += bins[v];
        const double frameCount = double(frame.pixelCount());
        x = e * (1.0 - 10.0 * double(saturated) / frameCount);
        if (x <= 1.0 || x < e / 2.0)
            x = e / 2.0;
        if (x > saturatedFloorFrom && e - std::trunc(x) < kSaturatedMinimumStep)
            x = e - kSaturatedMinimumStep;
    } else {
        // A dark frame asks for an endless exposure, which the ceiling caps.
        x = high == 0 ? std::numeric_limits<double>::infinity() : e * double(mTarget) / double(high);
        if (std::trunc(x) == e)
            return true;
        const double smallest = std::trunc(e * mMinimumChangeFraction * (1.0 + minimumChangeScale * e));
        if (std::fabs(e - std::trunc(x)) < smallest)
            return true;
        const double last = mLastExposure;
        if (mLastExposure != 0 && ((last < e && std::trunc(x) < e) || (last > e && std::trunc(x) > e))) {
            if (++mDirectionChanges > kMaximumDirectionChanges)
                return true;
        }
    }
    x = std::max(x, 1.0);

    if (x > double(ceiling))
        x = double(ceiling);
    if (x == double(ceiling) && e >= double(ceiling))
        return true;
    // Held at 1 ms, the proposal may be the exposure already taken.
    if (std::trunc(x) == e)
        return true;

    mLastHighValue = high;
    mLastExposure = exposure;
    exposure = static_cast<uint32_t>(std::trunc(x));
    return false;
}

} // namespace OstrelNative
