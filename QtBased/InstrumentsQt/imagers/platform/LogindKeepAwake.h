// The keep-awake request as a systemd-logind inhibitor ("sleep:idle",
// "block") over the system bus: logind refuses sleep and idle actions while
// the inhibitor's file descriptor stays open. Without logind it does nothing.
#pragma once

#include "imagers/platform/KeepAwake.h"

class LogindKeepAwake : public KeepAwake
{
public:
    LogindKeepAwake() = default;
    LogindKeepAwake(const LogindKeepAwake&) = delete;
    LogindKeepAwake& operator=(const LogindKeepAwake&) = delete;
    ~LogindKeepAwake() override;

    void hold() override;
    void release() override;

    bool isHeld() const { return mDescriptor >= 0; }

private:
    int mDescriptor = -1;
};
