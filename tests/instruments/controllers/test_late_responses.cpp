// The hood and tray controllers over the program's own transports and a
// device that answers one command 1.2 s late, as a controller held up on the
// bus does: hidraw keeps the late response for whoever reads next.
#include "controllers/NimbraDevice.h"
#include "controllers/OmbrionDevice.h"
#include "sim/SimulatedHood.h"

#include "FakeHidBackend.h"
#include "FakeNimbraHid.h"
#include "ScopedDeviceClock.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <string>

using namespace OstrelNative;
using namespace std::chrono_literals;

namespace {

// Puts a simulated hood behind a fake hidraw device. The backend must be declared before the
// factory and the device reference, which are initialised from it. The answer function captures
// this bench, so the bench must stay where it was built.
struct HoodBench
{
    HoodBench()
    {
        device.answer = [this](const FakeHidDevice::Report& written) {
            return withoutReportId(hood.answer(asCommand(written)));
        };
        // Iris, zoom and focus get three different positions, so an answer that belongs to another
        // query shows up as a wrong number.
        hood.placeLens(600, 900, 1300);
        hood.setLamps(OmbrionDevice::kLampWhiteTrans);
    }

    // Every query answers for its own command.
    void expectOwnAnswers(OmbrionDevice& ombrion)
    {
        // The door is closed here and opened further down, so a door answer left over from before
        // cannot satisfy both checks.
        hood.setDoorOpen(false);
        EXPECT_FALSE(ombrion.isDoorOpen());
        EXPECT_EQ(ombrion.zoomPosition(), 900);
        EXPECT_EQ(ombrion.lightState(), OmbrionDevice::kLampWhiteTrans);
        EXPECT_EQ(ombrion.focusPosition(), 1300);
        uint8_t serial[8] = {};
        ombrion.uploadPixelMap(3, 8, serial);
        EXPECT_EQ(std::string(serial, serial + 8), "SIM-HOOD");
        hood.setDoorOpen(true);
        EXPECT_TRUE(ombrion.isDoorOpen());
        EXPECT_EQ(ombrion.irisPosition(), 600);
        // An empty queue shows that the late response was taken out and not left for a later
        // query.
        EXPECT_EQ(device.queued(), 0u);
    }

    ScopedDeviceClock clock;
    FakeHidBackend backend;
    FakeBackendHidFactory factory{backend};
    FakeHidDevice& device = backend.add("/dev/hidraw3", kOmbrionProductId);
    SimulatedHood hood;
};

// Requires the exchange to fail with exactly this message. A missing exception is recorded without
// ending the test, so the checks on the following exchanges still run.
void expectMessage(const std::function<void()>& exchange, const std::wstring& message)
{
    try {
        exchange();
        ADD_FAILURE() << "the late exchange succeeded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QString::fromStdWString(message));
    }
}

} // namespace

TEST(LateResponses, OnlyTheHoodExchangeWhoseResponseIsLateFails)
{
    const std::vector<std::pair<const char*, std::function<void(OmbrionDevice&)>>> lateOnes = {
        {"lens status", [](OmbrionDevice& d) { d.zoomPosition(); }},
        {"door", [](OmbrionDevice& d) { d.isDoorOpen(); }},
        {"lamp key", [](OmbrionDevice& d) { d.keyControl(OmbrionDevice::kKeyUvTrans); }},
        {"pixel map", [](OmbrionDevice& d) {
             uint8_t bytes[2];
             d.uploadPixelMap(0, 2, bytes);
         }},
    };
    for (const auto& late : lateOnes) {
        SCOPED_TRACE(late.first);
        // A new bench for each case keeps one case's late response away from the next. It comes
        // before the controller, which needs the backend when it opens, and so is destroyed after
        // it.
        HoodBench bench;
        OmbrionDevice ombrion;
        // Set after construction, so that the delay hits the exchange under test and not one made
        // while opening.
        bench.device.replyDelays = {1200ms};
        expectMessage([&] { late.second(ombrion); }, L"Error getting response from Ombrion.");
        // The key went through: the controller lit the lamp though its answer was late.
        if (std::string(late.first) == "lamp key")
            bench.hood.setLamps(OmbrionDevice::kLampWhiteTrans);
        bench.expectOwnAnswers(ombrion);
    }
}

TEST(LateResponses, AHoodOpenedAgainAfterALateResponseReadsItsOwnAnswers)
{
    // The polling thread takes a failed door query for a lost controller, and
    // the controller is opened again at once; the late response arrives after.
    HoodBench bench;
    auto ombrion = std::make_unique<OmbrionDevice>();
    bench.device.replyDelays = {1200ms};
    expectMessage([&] { ombrion->isDoorOpen(); }, L"Error getting response from Ombrion.");
    // Closes the old controller first. Assigning the new one directly would construct it while the
    // old one was still open.
    ombrion.reset();
    ombrion = std::make_unique<OmbrionDevice>();
    EXPECT_EQ(ombrion->serialNumber(), "SIM-HOOD");
    bench.expectOwnAnswers(*ombrion);
}

TEST(LateResponses, OnlyTheTrayExchangeWhoseResponseIsLateFails)
{
    // Runs once on the same controller object and once after closing and reopening it, since the
    // late response can meet either.
    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen);
        ScopedDeviceClock clock;
        FakeHidBackend backend;
        FakeBackendHidFactory factory(backend);
        FakeHidDevice& device = backend.add("/dev/hidraw5", kPendrelProductId);
        FakeNimbra controller;
        // The serial number starts at offset 3 of the block, which is where the nine bytes
        // compared at the end are read.
        controller.writeBlock(2, "TRAY-0042", "CAM-7", {1, 2, 3});
        device.answer = [&](const FakeHidDevice::Report& written) {
            return withoutReportId(controller.answer(asCommand(written)).report);
        };
        controller.sense = NimbraDevice::kSenseSampleTray | NimbraDevice::kSenseDoorClosed;
        controller.fault = 0x0004;

        auto tray = std::make_unique<PendrelDevice>(0);
        device.replyDelays = {1200ms};
        expectMessage([&] { tray->getSenseInfo(); }, NimbraDevice::kCommunicationError);
        if (reopen) {
            tray.reset();
            tray = std::make_unique<PendrelDevice>(0);
        }
        EXPECT_EQ(tray->serialNumber(), "TRAY-0042");
        EXPECT_EQ(tray->cameraSerialNumber(), "CAM-7");
        EXPECT_EQ(tray->getSenseInfo(), NimbraDevice::kSenseSampleTray | NimbraDevice::kSenseDoorClosed);
        EXPECT_EQ(tray->getFaultStatus(), 0x0004);
        // The late answer still carried the door-closed bit, so dropping that bit now tells a
        // fresh answer from an old one.
        controller.sense = NimbraDevice::kSenseSampleTray;
        EXPECT_EQ(tray->getSenseInfo(), NimbraDevice::kSenseSampleTray);
        uint8_t bytes[9] = {};
        tray->uploadPixelMap(3, 9, bytes);
        EXPECT_EQ(std::string(bytes, bytes + 9), "TRAY-0042");
        EXPECT_EQ(device.queued(), 0u);
    }
}
