#include "imagers/ProductionImagerFactory.h"

#include <QtGlobal>

Imager* ProductionImagerFactory::createSimulatedImager(int type, PendrelTraySettingsIF* traySettings)
{
    Q_UNUSED(type);
    Q_UNUSED(traySettings);
    return nullptr;
}
