#include "imagers/ProductionImagerFactory.h"

#include "imagers/NimbraImager.h"
#include "imagers/TolvarImager.h"

#include <QtGlobal>

Imager* ProductionImagerFactory::createSimulatedImager(int type, PendrelTraySettingsIF* traySettings)
{
    Q_UNUSED(traySettings);
    if (type == 1)
        return new NimbraImager();
    if (type == 2 || type == 3)
        return new TolvarImager(nullptr, type == 2);
    return nullptr;
}
