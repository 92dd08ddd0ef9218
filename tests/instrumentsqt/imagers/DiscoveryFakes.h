// Stand-ins for the imager manager's discovery tests: a device monitor and a
// sleep monitor the test drives, and a factory whose "connected" instruments
// are a compact tray imager on the scripted controller and hood imagers on
// the simulated hood, with cameras only for the types the test lists.
#pragma once

#include "ImagerFakes.h"
#include "NimbraFakes.h"
#include "TolvarFixtures.h"
#include "TrayFakes.h"

#include "imagers/PendrelImager.h"
#include "imagers/TolvarImager.h"
#include "imagers/platform/DeviceMonitor.h"
#include "imagers/platform/PowerMonitor.h"

#include <QList>

#include <map>
#include <set>

class FakeDeviceMonitor : public DeviceMonitor
{
public:
    void start() override { started = true; }
    void event(const QString& action, const QString& vendorId) { handleDeviceEvent(action, vendorId); }
    bool started = false;
};

struct PowerCounts
{
    int holds = 0;
    int releases = 0;
    bool held = false;
};

class FakePowerMonitor : public PowerMonitor
{
public:
    explicit FakePowerMonitor(PowerCounts& c) : counts(c) {}
    void start() override {}
    void holdDelay() override
    {
        if (counts.held)
            return;
        counts.held = true;
        ++counts.holds;
    }
    void releaseDelay() override
    {
        if (!counts.held)
            return;
        counts.held = false;
        ++counts.releases;
    }
    bool isDelayHeld() const override { return counts.held; }
    void prepareForSleep(bool sleeping)
    {
        if (sleeping)
            emit suspending();
        else
            emit resumed();
    }
    PowerCounts& counts;
};

class ConnectedInstruments : public FakeImagerFactory
{
public:
    // Every imager type asked for, in order.
    QList<int> asked;
    bool trayConnected = false;
    uint16_t traySense = 0x18; // door closed, light tray, no sample tray
    bool hoodConnected = false;
    std::set<int> hoodCameras;
    OstrelNative::SimulatedHood* hood = nullptr;

    Imager* createImager(int type, PendrelTraySettingsIF* traySettings) override
    {
        asked << type;
        if (type == 4 && trayConnected) {
            auto controller = std::make_unique<ScriptedSenseController>();
            controller->steady = traySense;
            controller->setEvenFlat(16, 120);
            return new PendrelImager(std::move(controller), traySettings, [](const std::string&) {
                return std::unique_ptr<OstrelNative::Camera>(std::make_unique<FakeNimbraCamera>(16, 120, "CAM-7"));
            });
        }
        if ((type == 2 || type == 3) && hoodConnected && hood) {
            OstrelNative::SimulatedHood* simulated = hood;
            const std::set<int> cameras = hoodCameras;
            return new TolvarImager(std::make_unique<OstrelNative::OmbrionDevice>(), type == 2,
                                    [simulated, cameras](int imagerType, const std::string&) {
                                        if (!cameras.count(imagerType))
                                            throw OstrelNative::Exception(L"No camera answers");
                                        return std::unique_ptr<OstrelNative::Camera>(
                                            std::make_unique<OstrelNative::SimulatedHoodCamera>(
                                                *simulated, testCameraSettings(48, 36)));
                                    });
        }
        throw OstrelNative::Exception(L"No controller of this kind is connected");
    }
};
