// The exposure search of the Nimbra imager: it measures inside the gel area,
// so the bright surround of the tray never sets the exposure.
#pragma once

#include "exposure/AutoExposure.h"

namespace OstrelNative {

class NMAutoExposure : public AutoExposure
{
public:
    NMAutoExposure(double targetFraction, double highFraction, uint16_t maximumValue, double toleranceFraction,
                   double minimumChangeFraction);
    ~NMAutoExposure() override;

    bool step(const RawImage& frame, uint32_t& exposure, uint32_t ceiling) override;
};

} // namespace OstrelNative
