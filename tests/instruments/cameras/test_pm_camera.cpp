/*
 * Runs the CoolSNAP camera classes against a fake PVCAM library that records calls and parameter
 * writes and can be told to fail a call by its name. A test creates the fake before the camera,
 * because constructing the camera already starts the library and counts the cameras. It then opens
 * the camera and compares both the values returned and what reached the library. The time-out
 * tests also share a process-wide readout setting, which a guard puts back, and the status test
 * moves a simulated clock by hand.
 */
#include "cameras/PMCamera.h"

#include "FakePvcam.h"
#include "ScopedDeviceClock.h"

#include <gtest/gtest.h>

#include <functional>

using namespace OstrelNative;
namespace P = OstrelNative::PvcamParameter;

namespace {

// Turns an expected failure into its text. A call that throws nothing returns a text that matches
// no expected message, so the comparison fails and says why. Exceptions of other types pass
// through to the test.
std::wstring messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.wideMessage();
    }
    return L"(nothing thrown)";
}

// Restores the process-wide readout time-out after a test changed it.
struct ReadoutTimeoutGuard
{
    // The value put back is the one ReadoutTimeOutSetting expects at its start, so the tests pass
    // in any order. A destructor does this even when an assertion leaves the test early.
    ~ReadoutTimeoutGuard() { setCameraReadoutTimeout(250); }
};

} // namespace

TEST(PMCamera, LibraryAbsentOrFailingAtConstruction)
{
    FakePvcam library;
    library.absent = true;
    EXPECT_EQ(messageOf([] { CoolSnapHQ2FWCamera camera; }), L"Could not find PVCAM library.");

    library.absent = false;
    library.failing = {"initialise"};
    EXPECT_EQ(messageOf([] { CoolSnapHQ2FWCamera camera; }), L"Camera communication error - Fake error 42");
    // The library never came up, so there is nothing to shut down.
    EXPECT_EQ(library.count("shutDown"), 0);

    // A failure after the library came up leaves it shut down again.
    library.failing = {"cameraCount"};
    EXPECT_EQ(messageOf([] { CoolSnapHQ2FWCamera camera; }), L"Camera communication error - Fake error 42");
    EXPECT_EQ(library.count("shutDown"), 1);
}

TEST(PMCamera, OpensTheFirstCameraWithItsSensorName)
{
    FakePvcam library;
    library.addCamera("cam0", "CoolSNAP ICX061 mono");
    // This name only contains the sensor name, with more text before and after it, so the match
    // cannot be a plain comparison of whole names.
    FakePvcam::Camera& wanted = library.addCamera("cam1", "Sony HQ2-ICX285 (FW)");
    wanted.width = 1392;
    wanted.height = 1040;
    wanted.serial = "A07C123";
    {
        // The inner block ends the camera's life before the last checks, which look at what its
        // destructor did.
        CoolSnapHQ2FWCamera camera;
        EXPECT_EQ(camera.cameraCount(), 2);
        EXPECT_EQ(camera.libraryVersion(), 0x0210);
        camera.open();
        EXPECT_TRUE(camera.isOpen());
        EXPECT_EQ(camera.chipName(), "Sony HQ2-ICX285 (FW)");
        EXPECT_EQ(camera.sensorName(), "HQ2-ICX285");
        EXPECT_EQ(camera.width(), 1392);
        EXPECT_EQ(camera.height(), 1040);
        EXPECT_EQ(camera.speedCount(), 3);
        EXPECT_EQ(camera.speed(), 0);
        EXPECT_EQ(camera.bitDepth(), 12);
        EXPECT_EQ(camera.maxGain(), 3);
        EXPECT_EQ(camera.gain(), 1);
        // 50 ns per pixel.
        EXPECT_EQ(camera.readoutRate(), 20000);
        EXPECT_EQ(camera.serialNumber(), "A07C123");
        // The first camera was opened, did not match and was closed.
        EXPECT_EQ(library.count("openCamera"), 2);
        EXPECT_EQ(library.count("closeCamera"), 1);
        EXPECT_EQ(library.openModes, (std::vector<int16_t>{0, 0}));
        // The sequencer is prepared for the matching camera only, although two cameras were
        // opened.
        EXPECT_EQ(library.count("prepareSequencer"), 1);
        // Each opened camera gets the clearing parameters.
        EXPECT_EQ(library.writes, (std::vector<std::pair<uint32_t, int32_t>>{
                                      {P::kClearCycles, 3}, {P::kClearMode, 5}, {P::kClearCycles, 3}, {P::kClearMode, 5}}));

        camera.close();
        EXPECT_FALSE(camera.isOpen());
        EXPECT_EQ(camera.width(), 0);
        EXPECT_EQ(camera.chipName(), "");
        EXPECT_EQ(library.count("releaseSequencer"), 1);
        // Closing a closed camera does nothing: the count of 2 below is one for the camera that
        // did not match and one for the first close.
        camera.close();
        EXPECT_EQ(library.count("closeCamera"), 2);
    }
    // The destructor aborts quietly and shuts the library down.
    EXPECT_EQ(library.abortModes, std::vector<int16_t>{0});
    EXPECT_EQ(library.count("shutDown"), 1);
}

TEST(PMCamera, NoMatchingCameraNamesTheModel)
{
    FakePvcam library;
    // The sensor is a valid one but belongs to the other model, so the Cool Snap FX search ends
    // without a match.
    library.addCamera("cam0", "Sony HQ2-ICX285").failsDiagnostics = false;
    EXPECT_EQ(messageOf([] {
                  CoolSnapFXCamera camera;
                  camera.open();
              }),
              L"Could not find Cool Snap FX camera.");

    // A camera that fails half-way through opening is closed again, and the
    // next one is tried.
    library.cameras.clear();
    library.addCamera("broken", "HQ2-ICX285").failsDiagnostics = true;
    library.addCamera("good", "HQ2-ICX285");
    // Forgets the opens and closes of the search above, so the count below covers this search
    // alone.
    library.calls.clear();
    {
        CoolSnapHQ2FWCamera camera;
        camera.open();
        EXPECT_TRUE(camera.isOpen());
        EXPECT_EQ(library.count("closeCamera"), 1);
    }
    // With no cameras at all the search ends in the same message as with none that match.
    library.cameras.clear();
    EXPECT_EQ(messageOf([] {
                  CoolSnapHQ2FWCamera camera;
                  camera.open();
              }),
              L"Could not find Cool Snap HQ2_FW camera.");
}

TEST(PMCamera, SpeedGainAndTemperature)
{
    FakePvcam library;
    library.addCamera("cam", "HQ2-ICX285").serial = "";
    CoolSnapHQ2FWCamera camera;
    camera.open();
    library.writes.clear();

    // An index out of range is ignored without an exception and without a write to the library.
    camera.setSpeed(3); // three speeds: 0 to 2
    EXPECT_TRUE(library.writes.empty());
    camera.setSpeed(2);
    EXPECT_EQ(camera.speed(), 2);
    // The rate is 1,000,000 divided by the nanoseconds per pixel: 50 ns gave 20000 at speed 0, so
    // 5000 here means 200 ns.
    EXPECT_EQ(camera.readoutRate(), 5000);

    camera.setGain(4); // highest is 3
    EXPECT_EQ(camera.gain(), 1);
    camera.setGain(2);
    EXPECT_EQ(camera.gain(), 2);
    // Only the two accepted values were written, in the order they were set; the refused 3 and 4
    // left no trace.
    EXPECT_EQ(library.writes,
              (std::vector<std::pair<uint32_t, int32_t>>{{P::kSpeedIndex, 2}, {P::kGainIndex, 2}}));

    // PVCAM gives temperatures in hundredths of a degree Celsius, so -2950 is -29.5 degrees.
    EXPECT_EQ(camera.temperature(), -2950);
    camera.setTemperatureSetpoint(-2500);
    EXPECT_EQ(camera.temperatureSetpoint(), -2500);
    int16_t maximum = 0, minimum = 0;
    camera.temperatureSetpointRange(maximum, minimum);
    EXPECT_EQ(maximum, 2500);
    EXPECT_EQ(minimum, -5500);
    EXPECT_NO_THROW(camera.checkConnection());

    // A serial number that cannot be read is empty; other failures are errors.
    library.failing = {"get " + std::to_string(P::kSerialNumber)};
    EXPECT_EQ(camera.serialNumber(), "");
    library.failing = {"get " + std::to_string(P::kTemperatureSetpoint)};
    // The connection check reads the temperature setpoint, which is why failing that one read is
    // enough to make it throw.
    EXPECT_EQ(messageOf([&] { camera.checkConnection(); }), L"Camera communication error - Fake error 42");
    library.failing = {"setParameter"};
    // Gain 0 is within the range, so the call gets as far as the write that fails.
    EXPECT_THROW(camera.setGain(0), CameraException);
}

TEST(PMCamera, ExposureRegionInUnbinnedPixels)
{
    FakePvcam library;
    library.addCamera("cam", "HQ2-ICX285");
    CoolSnapHQ2FWCamera camera;
    camera.open();
    library.writes.clear();

    uint32_t bytes = 0;
    // Offset and size are given in binned pixels, while the library wants unbinned, inclusive
    // bounds. Columns start at 10 * 2 = 20 and end at 20 + 100 * 2 - 1 = 219; rows start at 20 * 2
    // = 40 and end at 40 + 50 * 2 - 1 = 139.
    camera.setupExposure(1000, true, 10, 20, 100, 50, 2, 2, bytes);
    // The CoolSNAP cameras set their readout mode and always keep the shutter closed.
    EXPECT_EQ(library.writes,
              (std::vector<std::pair<uint32_t, int32_t>>{{P::kReadoutMode, 4}, {P::kShutterMode, 0}}));
    EXPECT_EQ(library.region.firstColumn, 20);
    EXPECT_EQ(library.region.lastColumn, 219);
    EXPECT_EQ(library.region.columnBinning, 2);
    EXPECT_EQ(library.region.firstRow, 40);
    EXPECT_EQ(library.region.lastRow, 139);
    EXPECT_EQ(library.region.rowBinning, 2);
    EXPECT_EQ(library.exposureMs, 1000u);
    EXPECT_EQ(library.exposureMode, 0);
    // The byte count follows the binned size, 100 by 50, at two bytes per pixel.
    EXPECT_EQ(bytes, 100u * 50u * 2u);

    // Full sensor without binning.
    camera.setupExposure(20, false, 0, 0, camera.width(), camera.height(), 1, 1, bytes);
    EXPECT_EQ(library.region.lastColumn, 1391);
    EXPECT_EQ(library.region.lastRow, 1039);

    std::vector<uint16_t> buffer(16);
    camera.startExposure(buffer.data());
    EXPECT_EQ(library.startedBuffer, buffer.data());
    camera.abortExposure();
    // An abort asked for by the caller uses mode 4, unlike the mode 0 recorded when a camera
    // object is destroyed.
    EXPECT_EQ(library.abortModes, std::vector<int16_t>{4});
}

TEST(PMCamera, ReadoutTimeOutSetting)
{
    ReadoutTimeoutGuard restore;
    EXPECT_EQ(cameraReadoutTimeout(), 250);
    // The accepted range is 250 to 2000, both ends included. A value outside it is dropped, not
    // clamped: 2001 after 1000 leaves 1000.
    for (const auto& [set, kept] : std::vector<std::pair<int, int>>{
             {1000, 1000}, {249, 1000}, {2001, 1000}, {2000, 2000}, {250, 250}, {-5, 250}}) {
        setCameraReadoutTimeout(set);
        EXPECT_EQ(cameraReadoutTimeout(), kept) << set;
    }
}

TEST(PMCamera, ExposureStatusTakesALongReadoutAsDone)
{
    ReadoutTimeoutGuard restore;
    ScopedDeviceClock clock;
    FakePvcam library;
    library.addCamera("cam", "HQ2-ICX285");
    CoolSnapHQ2FWCamera camera;
    camera.open();
    std::vector<uint16_t> buffer(16);
    uint32_t bytes = 0;

    // Each poll is 100 ms after the one before.
    auto poll = [&](std::deque<int16_t> statuses) {
        // The loop ends only because a status call takes one entry off this queue. The clock moves
        // after the answer, so poll n happens (n - 1) * 100 ms after the first.
        library.statuses = std::move(statuses);
        std::vector<int> answers;
        while (!library.statuses.empty()) {
            answers.push_back(camera.exposureStatus(bytes));
            clock.advance(std::chrono::milliseconds(100));
        }
        return answers;
    };

    camera.startExposure(buffer.data());
    // Readout is first seen at 300 ms and last at 500 ms; 200 ms is under the limit of 250, so the
    // statuses come through unchanged.
    EXPECT_EQ(poll({0, 1, 1, 2, 2, 2, 3}), (std::vector<int>{0, 1, 1, 2, 2, 2, 3}));

    // Still reading out at 300 ms after it was first seen: done.
    camera.startExposure(buffer.data());
    // The fourth poll is 300 ms after the first and answers done. That also forgets when the
    // readout was first seen, so the fifth poll starts timing again and answers 2.
    EXPECT_EQ(poll({2, 2, 2, 2, 2}), (std::vector<int>{2, 2, 2, 3, 2}));
    // A new exposure starts with the readout unseen.
    camera.startExposure(buffer.data());
    // Had the start time from the fifth poll above been kept, the third poll here would be 300 ms
    // after it and would answer 3.
    EXPECT_EQ(poll({2, 2, 2}), (std::vector<int>{2, 2, 2}));

    setCameraReadoutTimeout(2000);
    camera.startExposure(buffer.data());
    // Poll 21 comes exactly 2000 ms after the first, so reaching the limit counts as done; poll 20
    // below, at 1900 ms, is still reading out.
    EXPECT_EQ(poll(std::deque<int16_t>(21, 2)).back(), 3);
    camera.startExposure(buffer.data());
    EXPECT_EQ(poll(std::deque<int16_t>(20, 2)).back(), 2);
    camera.abortExposure();

    EXPECT_EQ(camera.frameFailure(), "");
    camera.startExposure(buffer.data());
    library.readoutErrorCode = 77;
    // Statuses 5 and -1 are reported as 4 too, so a caller has a single failure value to test.
    EXPECT_EQ(poll({4, 5, -1}), (std::vector<int>{4, 4, 4}));
    // The library tells why the readout failed.
    EXPECT_EQ(camera.frameFailure(), "Fake error 77");
    camera.startExposure(buffer.data());
    // Starting an exposure clears the failure text of the frame before.
    EXPECT_EQ(camera.frameFailure(), "");
    library.statusBytes = 1234;
    library.statuses = {3};
    EXPECT_EQ(camera.exposureStatus(bytes), kExposureDone);
    EXPECT_EQ(bytes, 1234u);
    EXPECT_EQ(camera.frameFailure(), "");
    // A status call that itself fails throws, whereas a failed readout is only a returned status.
    library.failing = {"exposureStatus"};
    EXPECT_EQ(messageOf([&] { camera.exposureStatus(bytes); }), L"Camera communication error - Fake error 42");
}
