#pragma once

#include "imagers/InstrumentSetupIF.h"

// Until the set-up dialogs and wizards exist: nothing is shown and no wizard
// is accepted; what would be shown without blocking gives its imager back at
// once. The simulator window is the program's own.
class InstrumentSetupStandIn : public InstrumentSetupIF
{
public:
    std::unique_ptr<PendrelTraySettingsIF> createTraySettings(bool simulated) override;
    bool isSimulatorShown() const override;
    void deleteSimulator() override;
    void runNimbraSetupDialog(Imager*, QWidget*) override {}
    void runPendrelSetupDialog(Imager*, QWidget*) override {}
    void runTolvarSetupDialog(Imager*, QWidget*) override {}
    void runCalibrationWizard(Imager*, const QList<int>&, QWidget*) override {}
    WizardResult runPendrelSetupWizard(Imager*, QWidget*) override { return {}; }
    void showPendrelSetupWizard(Imager* imager, QWidget*) override { giveBack(imager); }
    WizardResult runNewTrayWizard(Imager*, int, QWidget*) override { return {}; }
    void showNewTrayWizard(Imager* imager, int, QWidget*) override { giveBack(imager); }
    void runDefaultProtocolSetup(Imager*, QWidget*) override {}
    void showDefaultProtocolSetup(Imager* imager, QWidget*) override { giveBack(imager); }
    QList<QWidget*> defaultProtocolWindows(int) override { return {}; }

protected:
    // What a window shown without blocking does when it goes.
    static void giveBack(Imager* imager);
};
