/*
 * Drives a simulated imaging hood from its two sides, the controller commands that move lamps and
 * motors and the camera that takes pictures of the scene, and checks that both agree with the
 * hood's settings. Controller calls travel through an installed transport factory, while the
 * camera is attached to the hood object directly. Motion and exposures take time on the scoped
 * device clock, so a test starts an action, sleeps on that clock and then reads the state.
 */
#include "controllers/OmbrionDevice.h"
#include "sim/SimulatedHood.h"
#include "sim/SimulatedHoodCamera.h"
#include "sim/SimulatedHoodTransport.h"
#include "toolkit/ChessBoard.h"

#include "ScopedDeviceClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace OstrelNative;

namespace {

// Installs the simulated hood as the controller transport for a test.
struct InstalledHood
{
    // The factory member is constructed before the body runs, so the registered pointer refers to
    // a finished object.
    explicit InstalledHood(SimulatedHood& hood) : factory(hood) { installUsbHidFactory(&factory); }
    // Uninstalls while the factory still exists, since members are destroyed after the destructor
    // body; no later test can then reach a dangling pointer.
    ~InstalledHood() { installUsbHidFactory(nullptr); }
    SimulatedHoodHidFactory factory;
};

} // namespace

TEST(SimulatedHood, TheHoodControllerDrivesItThroughTheTransport)
{
    ScopedDeviceClock clock;
    SimulatedHood hood;
    // Must come before the device, which gets its transport from the installed factory.
    // Destruction runs in reverse, so the device also goes first.
    InstalledHood installed(hood);
    OmbrionDevice device;
    EXPECT_EQ(device.serialNumber(), "SIM-HOOD");

    // Lamps toggle by key, the door is reported, imaging follows its command.
    device.keyControl(OmbrionDevice::kKeyUvTrans);
    EXPECT_EQ(device.lightState(), OmbrionDevice::kLampUvTrans);
    device.keyControl(OmbrionDevice::kKeyUvTrans);
    EXPECT_EQ(device.lightState(), 0);
    hood.setDoorOpen(true);
    EXPECT_TRUE(device.isDoorOpen());
    device.imagingControl(true);
    EXPECT_TRUE(hood.isImaging());

    // Motors move at their speed, stop at their hard stops and report busy
    // until they arrive.
    device.driveLensToMinimum();
    EXPECT_TRUE(device.isLensMoving());
    while (device.isLensMoving())
        clock.sleepFor(std::chrono::milliseconds(50));
    EXPECT_EQ(device.focusPosition(), hood.settings().focusLow);
    EXPECT_EQ(device.zoomPosition(), hood.settings().zoomLow);
    // Timing starts only once the focus rests at focusLow, which makes the distance travelled
    // exactly 1000 - focusLow.
    const auto before = clock.now();
    device.moveFocus(1000, false);
    while (device.isFocusMoving())
        clock.sleepFor(std::chrono::milliseconds(10));
    EXPECT_EQ(device.focusPosition(), 1000);
    const double seconds = std::chrono::duration<double>(clock.now() - before).count();
    // Passing false to moveFocus selects the slow speed. Polling every 10 ms can notice the
    // arrival up to one interval late, which the 0.02 s margin covers.
    EXPECT_NEAR(seconds, (1000.0 - hood.settings().focusLow) / hood.settings().slowStepsPerSecond, 0.02);
    device.moveIris(2047, true);
    while (device.isLensMoving())
        clock.sleepFor(std::chrono::milliseconds(50));
    EXPECT_EQ(device.irisPosition(), hood.settings().irisHigh);

    // No other controller is there.
    EXPECT_THROW(installed.factory.create(UsbHidVariant::NimbraPendrel, 0)->open(kControllerVendorId, kNimbraProductId),
                 IOException);
}

TEST(SimulatedHood, TheCameraSeesTheBoardSharpOnlyAtTheBestFocus)
{
    ScopedDeviceClock clock;
    SimulatedHoodSettings settings;
    SimulatedHood hood(settings);
    SimulatedCameraSettings cameraSettings;
    cameraSettings.width = 160;
    cameraSettings.height = 120;
    cameraSettings.seed = 3;
    SimulatedHoodCamera camera(hood, cameraSettings);
    hood.setLamps(0x01);

    // Takes one complete picture at the given focus and returns the number of squares measured
    // with their spread. Iris and zoom stay at their high ends, so focus is the only thing a
    // caller varies.
    auto picture = [&](double focus) {
        hood.placeLens(settings.irisHigh, settings.zoomHigh, focus);
        RawImage image(ImageSize{160, 120}, 4095);
        uint32_t bytes = 0;
        camera.setupExposure(30, true, 0, 0, 160, 120, 1, 1, bytes);
        EXPECT_EQ(bytes, 160u * 120u * 2u);
        {
            // The claim covers the exposure only and is released before ChessBoard reads the
            // image.
            RawImageClaim claim(image);
            camera.startExposure(claim.data());
            // No time has passed since the start, so the exposure must still be running; it is
            // done after exactly the 30 ms it was set up for.
            EXPECT_EQ(camera.exposureStatus(bytes), kExposureExposing);
            clock.sleepFor(std::chrono::milliseconds(30));
            EXPECT_EQ(camera.exposureStatus(bytes), kExposureDone);
        }
        double spread = 0.0;
        const double squares = ChessBoard(&image).measure(spread, true);
        return std::make_pair(squares, spread);
    };
    const double best = hood.bestFocusAtZoom(settings.zoomHigh);
    const auto sharp = picture(best);
    // The field at the highest magnification is 8.3 cm of 0.5 cm squares.
    EXPECT_NEAR(sharp.first, settings.fieldWidthAtFullZoom / 0.5, 0.5);
    EXPECT_LT(sharp.second, 2.5);

    // Faults: a failed readout, then one that throws, then a good frame.
    RawImage image(ImageSize{160, 120}, 4095);
    RawImageClaim claim(image);
    uint32_t bytes = 0;
    // Two failures are armed but only one is used up here. The next call replaces the one left
    // over, which is why the second exposure throws and the third succeeds.
    camera.failNextExposures(2, SimulatedHoodCamera::Fault::FailedStatus);
    // No new setup is made: the 30 ms and the full 160 x 120 region from the last picture still
    // apply.
    camera.startExposure(claim.data());
    clock.sleepFor(std::chrono::milliseconds(30));
    EXPECT_EQ(camera.exposureStatus(bytes), kExposureFailed);
    // Each failed exposure is aborted before the next one is started.
    camera.abortExposure();
    camera.failNextExposures(1, SimulatedHoodCamera::Fault::ReadoutThrows);
    camera.startExposure(claim.data());
    clock.sleepFor(std::chrono::milliseconds(30));
    EXPECT_THROW(camera.exposureStatus(bytes), CameraException);
    camera.abortExposure();
    camera.startExposure(claim.data());
    clock.sleepFor(std::chrono::milliseconds(30));
    EXPECT_EQ(camera.exposureStatus(bytes), kExposureDone);
    // Longer than the camera takes is refused.
    EXPECT_THROW(camera.setupExposure(cameraSettings.maxExposureMs + 1, true, 0, 0, 160, 120, 1, 1, bytes),
                 CameraException);
}

// Regions are given in binned pixels, as the camera libraries take them: a
// binned exposure fills exactly its smaller frame, summing the light of the
// pixels it bins.
TEST(SimulatedHood, BinnedExposuresFillTheirWholeFrame)
{
    ScopedDeviceClock clock;
    SimulatedHood hood;
    SimulatedCameraSettings cameraSettings;
    cameraSettings.width = 160;
    cameraSettings.height = 120;
    // Without noise, the brightness ratios between binnings depend on the light alone.
    cameraSettings.noiseCounts = 0.0;
    SimulatedHoodCamera camera(hood, cameraSettings);
    hood.setLamps(0x04);
    hood.placeLens(hood.settings().irisHigh, hood.settings().zoomHigh, hood.settings().focusLow);
    struct Case
    {
        int bin;
        uint16_t x, y, width, height;
        bool accepted;
    };
    // 160 / 3 leaves 53 whole binned columns, so 54 (162 sensor pixels) is refused, as is 81 at
    // bin 2. The offset region ends at 40 + 40 = 80 and 30 + 30 = 60, exactly the binned frame's
    // far corner.
    const Case cases[] = {{1, 0, 0, 160, 120, true}, {2, 0, 0, 80, 60, true},  {3, 0, 0, 53, 40, true},
                          {2, 40, 30, 40, 30, true}, {2, 0, 0, 81, 60, false}, {3, 0, 0, 54, 40, false}};
    // Indexed by the bin factor itself, so element 0 is unused.
    double centre[4] = {};
    for (const Case& c : cases) {
        // Gives each case its own number: 2081 is bin 2 with width 81.
        SCOPED_TRACE(c.bin * 1000 + c.width);
        uint32_t bytes = 0;
        if (!c.accepted) {
            EXPECT_THROW(camera.setupExposure(10, true, c.x, c.y, c.width, c.height, c.bin, c.bin, bytes),
                         CameraException);
            continue;
        }
        camera.setupExposure(10, true, c.x, c.y, c.width, c.height, c.bin, c.bin, bytes);
        EXPECT_EQ(bytes, 2u * c.width * c.height);
        // One value past the frame shows that nothing is written beyond it.
        std::vector<uint16_t> buffer(static_cast<std::size_t>(c.width) * c.height + 1, 0);
        camera.startExposure(buffer.data());
        clock.sleepFor(std::chrono::milliseconds(10));
        ASSERT_EQ(camera.exposureStatus(bytes), kExposureDone);
        EXPECT_EQ(buffer.back(), 0);
        // Stops before the extra last value, which must stay 0. Every real pixel must exceed the
        // bias, so a part of the frame left unfilled would show.
        for (std::size_t i = 0; i + 1 < buffer.size(); ++i)
            ASSERT_GT(buffer[i], cameraSettings.bias) << i;
        // The offset region is left out because its middle is another point of the scene and would
        // overwrite the full-frame value for bin 2.
        if (c.x == 0)
            centre[c.bin] = buffer[static_cast<std::size_t>(c.height / 2) * c.width + c.width / 2] - cameraSettings.bias;
    }
    // A bin of 2 sums 2 x 2 = 4 pixels and a bin of 3 sums 9. The ratios hold only with the bias
    // subtracted, and the 10 % margin allows for the binned centres covering slightly different
    // pixels.
    EXPECT_NEAR(centre[2] / centre[1], 4.0, 0.4);
    EXPECT_NEAR(centre[3] / centre[1], 9.0, 0.9);
}
