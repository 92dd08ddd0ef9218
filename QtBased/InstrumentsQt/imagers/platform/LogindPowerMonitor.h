// Sleep and wake-up from systemd-logind: its PrepareForSleep signal on the
// system bus (true before the sleep, false after the wake-up) and a "delay"
// inhibitor lock on "sleep". Without logind or the system bus it does nothing.
#pragma once

#include "imagers/platform/PowerMonitor.h"

class LogindPowerMonitor : public PowerMonitor
{
    Q_OBJECT

public:
    LogindPowerMonitor() = default;
    ~LogindPowerMonitor() override;

    void start() override;
    void holdDelay() override;
    void releaseDelay() override;
    bool isDelayHeld() const override { return mDescriptor >= 0; }

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    bool mListening = false;
    int mDescriptor = -1;
};
