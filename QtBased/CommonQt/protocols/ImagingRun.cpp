/*
 * Turns the exposure mode into one acquire call. Mode 0 passes -1 as the time, mode 1 the
 * protocol's time scaled by 1000, so 0.5 becomes 500; any other mode returns true, which means
 * failure.
 */
#include "protocols/ImagingRun.h"

#include "protocols/Imager.h"
#include "protocols/ImagerRunState.h"
#include "protocols/ProtocolSettings.h"

bool runImagerAcquisition(Imager& imager, ImagerRunState& state)
{
    const ProtocolSettings& settings = state.protocolSettings();
    switch (settings.exposureMode()) {
    case 0:
        return imager.acquire(true, state, settings.autoExposureMode(), -1);
    case 1:
        return imager.acquire(false, state, settings.autoExposureMode(),
                              static_cast<int>(settings.exposureTime() * 1000.0));
    default:
        return true;
    }
}
