#include "imagers/ProductionImagerFactory.h"

#include "imagers/NimbraImager.h"
#include "imagers/PendrelImager.h"
#include "imagers/TolvarImager.h"

#include <QtGlobal>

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
