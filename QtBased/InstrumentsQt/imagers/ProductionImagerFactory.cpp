#include "imagers/ProductionImagerFactory.h"

#include "imagers/NimbraImager.h"

#include <QtGlobal>

Imager* ProductionImagerFactory::createSimulatedImager(int type, PendrelTraySettingsIF* traySettings)
{
    Q_UNUSED(traySettings);
    if (type == 1)
        return new NimbraImager();
    return nullptr;
}
