/*
 * Forwards simulator queries to the program's simulator functions and returns imagers through the
 * manager.
 */
#include "imagers/InstrumentSetupStandIn.h"

#include "imagers/PendrelSimulatorState.h"
#include "protocols/ImagerManagerIF.h"

std::unique_ptr<PendrelTraySettingsIF> InstrumentSetupStandIn::createTraySettings(bool simulated)
{
    return std::make_unique<PendrelTraySettingsIF>(simulated);
}

bool InstrumentSetupStandIn::isSimulatorShown() const
{
    return isPendrelSimulatorShown();
}

void InstrumentSetupStandIn::deleteSimulator()
{
    deletePendrelSimulator();
}

void InstrumentSetupStandIn::giveBack(Imager* imager)
{
    // Without a living manager there is nothing to close through, so the imager is left untouched.
    if (ImagerManagerIF* manager = ImagerManagerIF::instance())
        manager->closeImager(imager);
}
