/*
 * Turns an imager type number into a new imager that the caller owns. Types 2 and 3 share one
 * class and differ by a flag that is true for type 2. Type 4 needs a tray settings record, and
 * without one the answer is null, as for an unknown type.
 */
#include "imagers/ProductionImagerFactory.h"

#include "imagers/NimbraDeviceController.h"
#include "imagers/NimbraImager.h"
#include "imagers/PendrelImager.h"
#include "imagers/TolvarImager.h"

#include "controllers/NimbraDevice.h"
#include "controllers/OmbrionDevice.h"

#include <memory>

Imager* ProductionImagerFactory::createSimulatedImager(int type, PendrelTraySettingsIF* traySettings)
{
    if (type == 1)
        return new NimbraImager();
    if (type == 2 || type == 3)
        return new TolvarImager(nullptr, type == 2);
    if (type == 4 && traySettings)
        return new PendrelImager(traySettings);
    return nullptr;
}

// Exceptions from the device constructors pass through to the caller, so a missing controller is
// told apart from an unsupported type, which gives null.
Imager* ProductionImagerFactory::createImager(int type, PendrelTraySettingsIF* traySettings)
{
    // Each device constructor throws when no controller of its kind answers.
    if (type == 1)
        return new NimbraImager(std::make_unique<NimbraDeviceController>(std::make_unique<OstrelNative::NimbraDevice>(0)));
    if (type == 2 || type == 3)
        return new TolvarImager(std::make_unique<OstrelNative::OmbrionDevice>(), type == 2);
    if (type == 4 && traySettings)
        return new PendrelImager(
            std::make_unique<NimbraDeviceController>(std::make_unique<OstrelNative::PendrelDevice>(0)), traySettings);
    return nullptr;
}
