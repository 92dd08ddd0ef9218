// What the imager manager asks of the set-up dialogs, the calibration and
// tray wizards, the tray settings and the tray imager's simulator window,
// which live beside it in the instrument layer. The manager checks the imager
// type before it calls; the imager passed is the one it opened for the call.
#pragma once

#include "imagers/PendrelTraySettingsIF.h"

#include <QList>

#include <memory>

class Imager;
class QWidget;

class InstrumentSetupIF
{
public:
    // How a tray wizard ended.
    struct WizardResult
    {
        bool accepted = false;
        // The user's choice to set up the default protocols on completion.
        bool setUpDefaultProtocols = false;
    };

    virtual ~InstrumentSetupIF();

    virtual std::unique_ptr<PendrelTraySettingsIF> createTraySettings(bool simulated) = 0;

    // The compact tray imager's simulator window.
    virtual bool isSimulatorShown() const = 0;
    virtual void deleteSimulator() = 0;

    // The modal set-up dialogs of the Nimbra, compact tray and hood imagers.
    virtual void runNimbraSetupDialog(Imager* imager, QWidget* parent) = 0;
    virtual void runPendrelSetupDialog(Imager* imager, QWidget* parent) = 0;
    virtual void runTolvarSetupDialog(Imager* imager, QWidget* parent) = 0;
    // The hood calibration wizard, modal, with the listed pages in order.
    virtual void runCalibrationWizard(Imager* imager, const QList<int>& pages, QWidget* parent) = 0;

    // The tray imager's first-run and new-tray wizards and its default
    // protocol set-up: run modally, or shown without blocking, deleted when
    // closed and closing the imager through the manager when destroyed.
    virtual WizardResult runPendrelSetupWizard(Imager* imager, QWidget* parent) = 0;
    virtual void showPendrelSetupWizard(Imager* imager, QWidget* parent) = 0;
    virtual WizardResult runNewTrayWizard(Imager* imager, int trayType, QWidget* parent) = 0;
    virtual void showNewTrayWizard(Imager* imager, int trayType, QWidget* parent) = 0;
    virtual void runDefaultProtocolSetup(Imager* imager, QWidget* parent) = 0;
    virtual void showDefaultProtocolSetup(Imager* imager, QWidget* parent) = 0;

    // The open protocol windows that edit a default protocol of the imager type.
    virtual QList<QWidget*> defaultProtocolWindows(int imagerType) = 0;
};
