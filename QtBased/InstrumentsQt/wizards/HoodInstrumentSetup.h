// The hood imagers' side of what the imager manager asks of the set-up
// layer: the setup dialog and the calibration wizard. InstrumentSetup adds
// the other imagers' windows.
#pragma once

#include "imagers/InstrumentSetupStandIn.h"

class HoodInstrumentSetup : public InstrumentSetupStandIn
{
public:
    // A failure while the dialog is built skips the dialog; the manager
    // closes the imager either way.
    void runTolvarSetupDialog(Imager* imager, QWidget* parent) override;
    void runCalibrationWizard(Imager* imager, const QList<int>& pages, QWidget* parent) override;
};
