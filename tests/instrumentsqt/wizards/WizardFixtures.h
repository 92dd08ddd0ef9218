// Tray imagers for the wizard and set-up dialog tests: the simulated imager,
// with or without its simulator window, and a real one on a scripted
// controller; plus the poll of a page or dialog, delivered at once.
#pragma once

#include "../imagers/TrayFakes.h"
#include "ScopedDeviceClock.h"
#include "TemporaryHome.h"

#include "imagers/PendrelImager.h"
#include "imagers/PendrelTraySettingsIF.h"

#include <QCoreApplication>
#include <QTimerEvent>

#include <memory>

// The simulated tray imager; with the window, the test sets its tray and door.
// With programsRecord, the trays are kept as the program keeps them for its
// simulated imager when no simulator window is wanted: every tray counts as
// initialised from the start.
struct SimulatedTray
{
    explicit SimulatedTray(bool window = true, std::initializer_list<int> initialised = {},
                           bool programsRecord = false)
        : settings(programsRecord), imager(&settings)
    {
        for (int tray : initialised)
            settings.setTrayAvailable(tray);
        simulator.calibrated = false;
        if (window)
            imager.setSimulator(&simulator);
    }
    TemporaryHome home;
    ScopedDeviceClock clock;
    PendrelTraySettingsIF settings;
    FakeSimulator simulator;
    PendrelImager imager;
};

// A tray imager on a scripted controller and a small fake camera.
struct ScriptedTray
{
    ScriptedTray()
    {
        auto device = std::make_unique<ScriptedSenseController>();
        controller = device.get();
        controller->setEvenFlat(16, 120);
        imager = std::make_unique<PendrelImager>(std::move(device), &settings, [](const std::string&) {
            return std::unique_ptr<OstrelNative::Camera>(std::make_unique<FakeNimbraCamera>(16, 120, "CAM-7"));
        });
        imager->initialize();
    }
    TemporaryHome home;
    ScopedDeviceClock clock;
    PendrelTraySettingsIF settings{false};
    ScriptedSenseController* controller = nullptr;
    std::unique_ptr<PendrelImager> imager;
};

// What the object's timer would do when it fires.
inline void firePoll(QObject* object, int timerId)
{
    QTimerEvent event(timerId);
    QCoreApplication::sendEvent(object, &event);
}
