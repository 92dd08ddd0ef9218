// The imagers the program builds. The Nimbra and hood imagers have joined it;
// the other types answer null, and the manager tells the user the device is
// not implemented.
#pragma once

#include "imagers/ImagerFactory.h"

class ProductionImagerFactory : public ImagerFactory
{
public:
    Imager* createSimulatedImager(int type, PendrelTraySettingsIF* traySettings) override;
};
