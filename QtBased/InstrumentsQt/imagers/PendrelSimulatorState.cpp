/*
 * Keeps the program's single simulated panel and offers it through free functions, so callers need
 * no object of their own.
 */
#include "imagers/PendrelSimulatorState.h"

#include "imagers/PNVSimulatorDialog.h"

bool PendrelSimulatorState::simulatedTray(int& trayType) const
{
    // The default 4 means no tray; trayType is then left untouched.
    if (mTray < 0 || mTray > 3)
        return false;
    trayType = mTray;
    return true;
}

PendrelSimulatorState& pendrelSimulatorState()
{
    static PendrelSimulatorState state;
    return state;
}

bool isPendrelSimulatorShown()
{
    return pendrelSimulatorState().isShown();
}

bool simulatedTray(int& trayType)
{
    return pendrelSimulatorState().simulatedTray(trayType);
}

bool isSimulatedDoorOpen()
{
    return pendrelSimulatorState().isDoorOpen();
}

bool isSimulatorCalibrated()
{
    return pendrelSimulatorState().isCalibrated();
}

void deletePendrelSimulator()
{
    // Deleting null does nothing, and the QPointer clears itself, so isShown() turns false.
    delete pendrelSimulatorState().window();
}
