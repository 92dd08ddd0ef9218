// The one simulated front panel of the compact tray imager in the program:
// the simulator window while it is shown, the tray in the simulated
// instrument, its door and whether it counts as calibrated. The last values
// stay after the window closes, but the imager reads them only while a
// window exists.
#pragma once

#include "imagers/PNVSimulatorDialog.h"
#include "imagers/PendrelSimulatorIF.h"

#include <QPointer>

class PendrelSimulatorState : public PendrelSimulatorIF
{
public:
    bool isShown() const override { return !mWindow.isNull(); }
    bool simulatedTray(int& trayType) const override;
    bool isDoorOpen() const override { return mDoorOpen; }
    bool isCalibrated() const override { return mCalibrated; }

    PNVSimulatorDialog* window() const { return mWindow; }
    void setWindow(PNVSimulatorDialog* window) { mWindow = window; }
    int tray() const { return mTray; }
    void setTray(int tray) { mTray = tray; }
    void setDoorOpen(bool open) { mDoorOpen = open; }
    void setCalibrated(bool calibrated) { mCalibrated = calibrated; }

private:
    QPointer<PNVSimulatorDialog> mWindow;
    // PendrelApplication::ETrayType; 4 for no tray.
    int mTray = 4;
    bool mDoorOpen = false;
    bool mCalibrated = false;
};

PendrelSimulatorState& pendrelSimulatorState();

bool isPendrelSimulatorShown();
// False for no tray; otherwise the tray type in trayType.
bool simulatedTray(int& trayType);
bool isSimulatedDoorOpen();
bool isSimulatorCalibrated();
// Deletes the simulator window when one exists.
void deletePendrelSimulator();
