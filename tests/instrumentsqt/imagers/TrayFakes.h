// Scripted stand-ins for the compact tray imager's tests: a controller whose
// sense status follows a script over the device clock, and a simulator window
// whose tray, door and calibrated switches a test sets.
#pragma once

#include "NimbraFakes.h"

#include "imagers/PendrelSimulatorIF.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class ScriptedSenseController : public FakeNimbraController
{
public:
    // From each time (ms on the device clock since construction) on, the status.
    using Script = std::vector<std::pair<int64_t, uint16_t>>;

    ScriptedSenseController() : mStart(OstrelNative::deviceClock().now()) {}

    uint16_t getSenseInfo() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++reads;
        if (gone)
            throw OstrelNative::NimbraException(L"Communication time-out.");
        if (!sequence.empty()) {
            const uint16_t next = sequence.front();
            sequence.erase(sequence.begin());
            return next;
        }
        const int64_t now = OstrelNative::deviceClock().elapsedMilliseconds(mStart);
        uint16_t status = steady;
        for (const auto& step : script)
            if (now >= step.first)
                status = step.second;
        return status;
    }

    void setScript(Script s)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        script = std::move(s);
    }

    // A controller that is gone fails every exchange, the fault checks and
    // the fault clearing of a frame's wait too.
    void checkFaultStatus() override
    {
        if (goneWhen && goneWhen())
            gone = true;
        if (gone)
            throw OstrelNative::NimbraException(L"Communication time-out.");
        FakeNimbraController::checkFaultStatus();
    }
    void clearFault() override
    {
        if (gone)
            throw OstrelNative::NimbraException(L"Communication time-out.");
    }

    std::string serialNumber() const override { return serial; }

    std::string serial = "PNV-0042";
    // Asked at every fault check; the controller is gone from its first yes.
    std::function<bool()> goneWhen;
    std::atomic<int> reads{0};
    std::atomic<bool> gone{false};
    // Read one by one before the script counts.
    std::vector<uint16_t> sequence;
    uint16_t steady = 0x1C;

private:
    std::mutex mMutex;
    Script script;
    OstrelNative::Clock::TimePoint mStart;
};

class FakeSimulator : public PendrelSimulatorIF
{
public:
    bool isShown() const override { return shown; }
    bool simulatedTray(int& trayType) const override
    {
        if (tray == 4)
            return false;
        trayType = tray;
        return true;
    }
    bool isDoorOpen() const override { return doorOpen; }
    bool isCalibrated() const override { return calibrated; }

    bool shown = true;
    int tray = 4;
    bool doorOpen = false;
    bool calibrated = true;
};
