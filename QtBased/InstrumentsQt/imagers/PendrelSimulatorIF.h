// What the compact tray imager reads of its simulator window (the tray picked,
// the door switch, the calibrated switch). The window itself lives with the
// set-up dialogs; an imager without one behaves as if no window were shown.
#pragma once

class PendrelSimulatorIF
{
public:
    virtual ~PendrelSimulatorIF();

    virtual bool isShown() const = 0;
    // False for no tray; otherwise the tray type (0 to 3).
    virtual bool simulatedTray(int& trayType) const = 0;
    virtual bool isDoorOpen() const = 0;
    virtual bool isCalibrated() const = 0;
};
