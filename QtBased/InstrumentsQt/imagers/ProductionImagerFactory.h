// The imagers the program builds. No imager kind has joined it yet: every
// type answers null, and the manager tells the user the device is not
// implemented.
#pragma once

#include "imagers/ImagerFactory.h"

class ProductionImagerFactory : public ImagerFactory
{
public:
    Imager* createSimulatedImager(int type, PendrelTraySettingsIF* traySettings) override;
};
