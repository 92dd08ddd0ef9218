// The exposure search of the compact tray imager and the hood imagers: it
// measures the middle eight tenths of the frame's rows, all columns.
#pragma once

#include "exposure/AutoExposure.h"

namespace OstrelNative {

class OBAutoExposure : public AutoExposure
{
public:
    OBAutoExposure(double targetFraction, double highFraction, uint16_t maximumValue, double toleranceFraction,
                   double minimumChangeFraction);
    ~OBAutoExposure() override;

    bool step(const RawImage& frame, uint32_t& exposure, uint32_t ceiling) override;
};

} // namespace OstrelNative
