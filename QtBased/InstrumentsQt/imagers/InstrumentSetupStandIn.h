#pragma once

#include "imagers/InstrumentSetupIF.h"

// Until the set-up dialogs and wizards exist: nothing is shown, no wizard is
// accepted, the simulator window is never shown.
class InstrumentSetupStandIn : public InstrumentSetupIF
{
public:
    std::unique_ptr<PendrelTraySettingsIF> createTraySettings(bool simulated) override;
    bool isSimulatorShown() const override { return false; }
    void deleteSimulator() override {}
    void runNimbraSetupDialog(Imager*, QWidget*) override {}
    void runPendrelSetupDialog(Imager*, QWidget*) override {}
    void runTolvarSetupDialog(Imager*, QWidget*) override {}
    void runCalibrationWizard(Imager*, const QList<int>&, QWidget*) override {}
    WizardResult runPendrelSetupWizard(Imager*, QWidget*) override { return {}; }
    void showPendrelSetupWizard(Imager*, QWidget*) override {}
    WizardResult runNewTrayWizard(Imager*, int, QWidget*) override { return {}; }
    void showNewTrayWizard(Imager*, int, QWidget*) override {}
    void runDefaultProtocolSetup(Imager*, QWidget*) override {}
    void showDefaultProtocolSetup(Imager*, QWidget*) override {}
    QList<QWidget*> defaultProtocolWindows(int) override { return {}; }
};
