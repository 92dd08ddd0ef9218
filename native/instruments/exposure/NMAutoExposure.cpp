#include "exposure/NMAutoExposure.h"

#include "detection/GelAreaFinder.h"
#include "image/RawImage.h"

namespace OstrelNative {

namespace {

// Preset of the gel finder tuned for the exposure search.
constexpr int32_t kExposureGelPreset = 1;
// Saturated frames above this many ms step down by at least 25 ms.
constexpr double kSaturatedFloorFrom = 30.0;

} // namespace

NMAutoExposure::NMAutoExposure(double targetFraction, double highFraction, uint16_t maximumValue,
                               double toleranceFraction, double minimumChangeFraction)
    : AutoExposure(targetFraction, highFraction, maximumValue, toleranceFraction, minimumChangeFraction)
{
}

NMAutoExposure::~NMAutoExposure() = default;

bool NMAutoExposure::step(const RawImage& frame, uint32_t& exposure, uint32_t ceiling)
{
    const PixelRect gel = GelAreaFinder(frame).findGelArea(kExposureGelPreset);
    return stepInRegion(frame, gel, exposure, ceiling, kSaturatedFloorFrom, 0.0);
}

} // namespace OstrelNative
