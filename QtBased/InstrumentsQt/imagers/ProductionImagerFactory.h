// The imagers the program builds: the Nimbra imager, the two hood imagers and
// the compact tray imager; the other types answer null, and the manager tells
// the user the device is not implemented.
#pragma once

#include "imagers/ImagerFactory.h"

class ProductionImagerFactory : public ImagerFactory
{
public:
    Imager* createSimulatedImager(int type, PendrelTraySettingsIF* traySettings) override;
    Imager* createImager(int type, PendrelTraySettingsIF* traySettings) override;
};
