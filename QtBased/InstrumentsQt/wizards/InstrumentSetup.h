// The instrument set-up windows the imager manager opens: the hood imagers'
// setup dialog and calibration wizard (from HoodInstrumentSetup), the set-up
// dialogs of the Nimbra and compact tray imagers, the tray imager's first-run
// and new-tray wizards, its default protocol set-up, and its tray records kept
// in files.
#pragma once

#include "wizards/HoodInstrumentSetup.h"

class InstrumentSetup : public HoodInstrumentSetup
{
public:
    std::unique_ptr<PendrelTraySettingsIF> createTraySettings(bool simulated) override;

    void runNimbraSetupDialog(Imager* imager, QWidget* parent) override;
    void runPendrelSetupDialog(Imager* imager, QWidget* parent) override;

    WizardResult runPendrelSetupWizard(Imager* imager, QWidget* parent) override;
    void showPendrelSetupWizard(Imager* imager, QWidget* parent) override;
    WizardResult runNewTrayWizard(Imager* imager, int trayType, QWidget* parent) override;
    void showNewTrayWizard(Imager* imager, int trayType, QWidget* parent) override;
    void runDefaultProtocolSetup(Imager* imager, QWidget* parent) override;
    void showDefaultProtocolSetup(Imager* imager, QWidget* parent) override;

    QList<QWidget*> defaultProtocolWindows(int imagerType) override;
};
