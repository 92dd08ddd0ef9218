#include "exposure/OBAutoExposure.h"

#include "image/RawImage.h"

namespace OstrelNative {

namespace {

// Saturated frames above this many ms step down by at least 25 ms.
constexpr double kSaturatedFloorFrom = 25.0;
// Long exposures need a larger change before another frame is worth taking.
constexpr double kChangeScalePerMillisecond = 1.0 / 5000.0;

} // namespace

OBAutoExposure::OBAutoExposure(double targetFraction, double highFraction, uint16_t maximumValue,
                               double toleranceFraction, double minimumChangeFraction)
    : AutoExposure(targetFraction, highFraction, maximumValue, toleranceFraction, minimumChangeFraction)
{
}

OBAutoExposure::~OBAutoExposure() = default;

bool OBAutoExposure::step(const RawImage& frame, uint32_t& exposure, uint32_t ceiling)
{
    const int32_t h = frame.height();
    PixelRect middle;
    middle.left = 0;
    middle.right = frame.width() - 1;
    middle.top = h / 10;
    middle.bottom = 9 * h / 10 - 1;
    return stepInRegion(frame, middle, exposure, ceiling, kSaturatedFloorFrom, kChangeScalePerMillisecond);
}

} // namespace OstrelNative
