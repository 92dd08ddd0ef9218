#include "imagers/InstrumentSetupStandIn.h"

std::unique_ptr<PendrelTraySettingsIF> InstrumentSetupStandIn::createTraySettings(bool simulated)
{
    return std::make_unique<PendrelTraySettingsIF>(simulated);
}
