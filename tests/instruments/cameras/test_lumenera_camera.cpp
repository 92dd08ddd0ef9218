/*
 * Drives LumeneraCamera against a scripted library that records calls, handles and settings. An
 * exposure runs on a thread of the camera: startExposure hands it over, and exposureStatus is
 * polled until the frame is done or failed. To disturb a frame halfway, the tests call hold(),
 * start the exposure, wait with waitUntilTaking(), do the disturbing step and then release(). Each
 * FakeLucam is declared before its camera, so the camera is destroyed while the library still
 * exists. Error 22 counts as a disconnection, after which the camera is looked for again by its
 * serial number.
 */
#include "cameras/LumeneraCamera.h"

#include "cameras/LucamErrors.h"

#include "FakeLucam.h"
#include "ScopedDeviceClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

using namespace OstrelNative;

namespace {

// Only Exception is caught; anything else escapes and fails the test by itself. The fallback text
// differs from the expected messages, so a call that does not throw fails the comparison and shows
// why.
std::wstring messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.wideMessage();
    }
    return L"(nothing thrown)";
}

// Polls until the frame is no longer being taken; bounded so a broken thread
// fails the test instead of hanging it.
int waitForFrame(Camera& camera, uint32_t& bytes)
{
    // Ten thousand rounds of at least a millisecond give the thread ten seconds or more. On
    // timeout the result is kExposureReadingOut, which none of the callers expects.
    for (int i = 0; i < 10000; ++i) {
        const int status = camera.exposureStatus(bytes);
        if (status != kExposureReadingOut)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return kExposureReadingOut;
}

} // namespace

TEST(LumeneraCamera, LibraryAbsent)
{
    FakeLucam library;
    library.absent = true;
    LumeneraCamera camera;
    EXPECT_EQ(messageOf([&] { camera.open(); }), L"Could not load Lumenera camera api.");
    // The camera is not open here, and checkConnection has to end in the same message as open.
    EXPECT_EQ(messageOf([&] { camera.checkConnection(); }), L"Could not load Lumenera camera api.");
}

TEST(LumeneraCamera, OpensTheCameraWithTheWantedSerialNumber)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> serial;
        uint32_t keptIndex; // 0: none
        std::vector<uint32_t> closed;
    };
    // The search opens the cameras in order and closes those it rejects, which closed lists. The
    // serial number has to match as a whole, so 12345x is not taken for 12345, and a matching
    // serial on a camera with id 155 is still rejected.
    const std::vector<Case> cases = {
        {"any", std::nullopt, 2, {1}},            // the first is of an unknown model
        {"by serial", std::string("12345"), 3, {1, 2}},
        {"666 by serial", std::string("777"), 4, {1, 2, 3}},
        {"unknown model", std::string("500"), 0, {1, 2, 3, 4}},
        {"no such serial", std::string("999"), 0, {1, 2, 3, 4}},
        {"not a number", std::string("12345x"), 0, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLucam library;
        library.add(500, 155);
        library.add(4242, 154, 1392, 1040);
        library.add(12345, 154, 1392, 1040);
        library.add(777, 666, 1392, 1040);
        LumeneraCamera camera(c.serial);
        if (c.keptIndex) {
            camera.open();
            EXPECT_EQ(library.opened.back(), c.keptIndex);
            // Library indexes start at 1 and the vector at 0, hence keptIndex - 1.
            EXPECT_EQ(camera.serialNumber(), std::to_string(library.cameras[c.keptIndex - 1].serial));
            EXPECT_EQ(camera.cameraId(), library.cameras[c.keptIndex - 1].id);
            EXPECT_EQ(camera.width(), 1392);
            EXPECT_EQ(camera.height(), 1040);
            // The reset and the LED setting come once, however many cameras the search opened.
            EXPECT_EQ(library.count("cameraReset"), 1);
            EXPECT_EQ(library.ledStates, std::vector<uint32_t>{0});
        } else {
            EXPECT_EQ(messageOf([&] { camera.open(); }), L"Could not find camera.");
        }
        // Checked before close(), so the list holds the rejected cameras and not the kept one.
        EXPECT_EQ(library.closed, c.closed);
        // Closing (here or in the destructor) ends the thread without a hang.
        camera.close();
        // A second close has to be harmless. Where no camera was found, both calls run on a camera
        // that is not open.
        camera.close();
    }
}

TEST(LumeneraCamera, ConstantAnswers)
{
    // No camera is added or opened, so these answers must come without a connection.
    FakeLucam library;
    LumeneraCamera camera;
    EXPECT_EQ(camera.speedCount(), 1);
    EXPECT_EQ(camera.speed(), 0);
    EXPECT_EQ(camera.readoutRate(), 10);
    EXPECT_EQ(camera.bitDepth(), 12);
    EXPECT_EQ(camera.maxGain(), 1);
    EXPECT_EQ(camera.sensorName(), "NMW_CFW1310M");
    EXPECT_TRUE(camera.supportsLiveMode());
    // gain() answers 1 whatever was set; the value set shows up instead in what goes to the
    // library, as 1.6 in the exposure test.
    camera.setGain(16);
    EXPECT_EQ(camera.gain(), 1);
    // Both start at 1, so the zeros below prove that the call wrote them.
    int16_t maximum = 1, minimum = 1;
    camera.temperatureSetpointRange(maximum, minimum);
    EXPECT_EQ(maximum, 0);
    EXPECT_EQ(minimum, 0);
}

TEST(LumeneraCamera, ExposureTakesAFastFrameAndRepacksItOnce)
{
    struct Case
    {
        uint32_t id;
        uint16_t repacked;
    };
    // The expected pixel differs between the two ids, so a change to the repacking has to be
    // checked for both. Both values fit in 12 bits.
    for (const Case c : {Case{154, 0x0CDA}, Case{666, 0x0ABC}}) {
        SCOPED_TRACE(c.id);
        FakeLucam library;
        library.add(1, c.id, 1392, 1040);
        LumeneraCamera camera;
        camera.open();
        camera.setGain(16);

        uint32_t bytes = 0;
        camera.setupExposure(500, true, 0, 0, 1392, 1040, 1, 1, bytes);
        // 1392 * 1040 pixels of two bytes each make 2895360 bytes.
        EXPECT_EQ(bytes, 2895360u);
        std::vector<uint16_t> buffer(1392 * 1040, 0);
        camera.startExposure(buffer.data());
        EXPECT_EQ(waitForFrame(camera, bytes), kExposureDone);
        EXPECT_EQ(bytes, 2895360u);
        // First and last pixel are checked, so a repacking that starts late or stops short is
        // noticed.
        EXPECT_EQ(buffer.front(), c.repacked);
        EXPECT_EQ(buffer.back(), c.repacked);
        // Polling again answers done without repacking a second time.
        EXPECT_EQ(camera.exposureStatus(bytes), kExposureDone);
        EXPECT_EQ(buffer[777], c.repacked);

        const LucamSnapshot& s = library.snapshot;
        EXPECT_FLOAT_EQ(s.exposure, 500.0f);
        // The gain is given in tenths: 16 becomes 1.6, for the overall gain and the four colour
        // gains alike.
        for (float gain : {s.gain, s.gainRed, s.gainBlue, s.gainGreen1, s.gainGreen2})
            EXPECT_FLOAT_EQ(gain, 1.6f);
        EXPECT_EQ(s.useStrobe, 0);
        EXPECT_FLOAT_EQ(s.strobeDelay, 0.0f);
        // The time limit has to exceed the exposure, or the library would give up before the frame
        // is there: 500 gets 3500.
        EXPECT_FLOAT_EQ(s.timeout, 3500.0f);
        EXPECT_EQ(s.format.width, 1392u);
        EXPECT_EQ(s.format.pixelFormat, 1u);
        EXPECT_EQ(s.format.flagsX, 1);
        EXPECT_EQ(s.format.flagsY, 1);
        EXPECT_EQ(s.format.subSampleX, 1);
        EXPECT_FLOAT_EQ(library.properties.at(LucamFunctions::kPropertyBeforeExposure), 0.0f);
        // One frame means one take and one leaving of fast-frame mode.
        EXPECT_EQ(library.count("takeFastFrame"), 1);
        EXPECT_EQ(library.count("disableFastFrames"), 1);
    }
}

// The library writes its whole format into the buffer whatever was asked, so
// a set-up that would need a smaller buffer is refused before anything starts.
TEST(LumeneraCamera, OnlyTheFullFrameWithoutBinningIsTaken)
{
    struct Case
    {
        const char* name;
        uint16_t x, y, width, height, bin;
    };
    // The sensor is 8 x 6. The row with full size and binning 3 shows that binning is refused on
    // its own, and the offset row keeps the full size, so the offset has to be enough for a
    // refusal.
    const std::vector<Case> refused = {
        {"binned 2 x 2", 0, 0, 4, 3, 2},
        {"binned at full size", 0, 0, 8, 6, 3},
        {"smaller region", 0, 0, 4, 6, 1},
        {"offset region", 1, 1, 8, 6, 1},
    };
    FakeLucam library;
    library.add(1, 154, 8, 6);
    LumeneraCamera camera;
    camera.open();
    EXPECT_FALSE(camera.supportsBinning());
    const std::wstring text = L"The camera takes only its full frame, without binning.";
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // 7 is a marker: a refused set-up must leave the caller's byte count as it was.
        uint32_t bytes = 7;
        EXPECT_EQ(messageOf([&] { camera.setupExposure(10, true, c.x, c.y, c.width, c.height, c.bin, c.bin, bytes); }),
                  text);
        EXPECT_EQ(messageOf([&] { camera.startLiveMode(10, true, c.x, c.y, c.width, c.height, c.bin, c.bin, bytes); }),
                  text);
        EXPECT_EQ(bytes, 7u);
    }
    // Each refused startLiveMode has to throw before a stream command goes out.
    EXPECT_EQ(library.count("streamVideoControl"), 0);
    uint32_t bytes = 0;
    camera.setupExposure(10, true, 0, 0, 8, 6, 1, 1, bytes);
    // 8 * 6 pixels of two bytes make 96, which fits the 48 words below. The frame also shows that
    // the refusals left the camera usable.
    EXPECT_EQ(bytes, 96u);
    std::vector<uint16_t> buffer(48);
    camera.startExposure(buffer.data());
    EXPECT_EQ(waitForFrame(camera, bytes), kExposureDone);
    EXPECT_EQ(bytes, 96u);
}

TEST(LumeneraCamera, FailedFrameIsReportedAsFailedWithTheLibrarysReason)
{
    FakeLucam library;
    library.add(1, 154);
    LumeneraCamera camera;
    camera.open();
    library.failing = {"takeFastFrame"};
    library.errorCode = 19;
    // Filled with a marker, so the check below shows that a failed frame leaves the caller's
    // pixels alone.
    std::vector<uint16_t> buffer(8, 0x1111);
    uint32_t bytes = 0;
    camera.startExposure(buffer.data());
    EXPECT_EQ(waitForFrame(camera, bytes), kExposureFailed);
    EXPECT_EQ(buffer[0], 0x1111);
    // The frame fails on the other thread, where nothing can be thrown to the caller, so the text
    // for error 19 is kept for frameFailure.
    EXPECT_EQ(camera.frameFailure(), "The camera function timed out.");

    // A start whose set-up fails leaves the camera ready for the next one.
    library.failing = {"enableFastFrames"};
    library.errorCode = 5;
    EXPECT_EQ(messageOf([&] { camera.startExposure(buffer.data()); }),
              L"The function is unavailable because the camera is busy with streaming or capturing fast frames.");
    // The failed start threw on the calling thread and handed over no frame, so the status is idle
    // and not failed.
    EXPECT_EQ(camera.exposureStatus(bytes), kExposureIdle);
    library.failing.clear();
    camera.startExposure(buffer.data());
    EXPECT_EQ(waitForFrame(camera, bytes), kExposureDone);
    // A good frame clears the text left by the earlier failure.
    EXPECT_EQ(camera.frameFailure(), "");

    // Unplugged while the frame is taken.
    library.hold();
    camera.startExposure(buffer.data());
    // Without this wait the camera could be unplugged before the thread is inside the library,
    // which would test another path.
    ASSERT_TRUE(library.waitUntilTaking());
    library.unplug(1);
    library.release();
    EXPECT_EQ(waitForFrame(camera, bytes), kExposureFailed);
    EXPECT_EQ(camera.frameFailure(), lucamErrorText(22));
}

// The camera is unplugged while its frame is taken, and another exchange
// (the hood's connection poll) meets the disconnection first: the handle the
// frame is taken with stays open until the library gives it back, and is
// never used once closed.
TEST(LumeneraCamera, ADisconnectionMetDuringAFrameNeverClosesTheHandleUnderIt)
{
    FakeLucam library;
    library.add(1, 154);
    LumeneraCamera camera(std::string("1"));
    camera.open();
    std::vector<uint16_t> buffer(8);
    uint32_t bytes = 0;

    library.hold();
    camera.startExposure(buffer.data());
    ASSERT_TRUE(library.waitUntilTaking());
    library.unplug(1);
    const std::string disconnected = lucamErrorText(22);
    // The other thread is still inside the library with this handle, so checkConnection reports
    // the error but has to put off closing. The text is plain ASCII, so widening it character by
    // character keeps it intact.
    EXPECT_EQ(messageOf([&] { camera.checkConnection(); }), std::wstring(disconnected.begin(), disconnected.end()));
    EXPECT_EQ(library.closedWhileTaking, 0);
    library.release();
    EXPECT_EQ(waitForFrame(camera, bytes), kExposureFailed);
    EXPECT_EQ(camera.frameFailure(), lucamErrorText(22));

    // Plugged in again, the camera is found by its serial number.
    library.replug({1});
    // The first call after replugging reopens the camera by itself, and the next frame runs on the
    // new handle.
    EXPECT_NO_THROW(camera.checkConnection());
    camera.startExposure(buffer.data());
    EXPECT_EQ(waitForFrame(camera, bytes), kExposureDone);
    camera.close();
    EXPECT_EQ(library.closedWhileTaking, 0);
    // closedWhileTaking catches a close under a running frame; this list catches the opposite
    // order, a call made with a handle that is already closed.
    EXPECT_EQ(library.callsOnClosedHandles, std::vector<std::string>{});
}

TEST(LumeneraCamera, StartWhileAFrameIsTakenWaitsTwoSecondsThenRefuses)
{
    // The wait for the running frame is counted on this clock, so its length can be compared
    // exactly.
    ScopedDeviceClock clock;
    FakeLucam library;
    library.add(1, 154);
    LumeneraCamera camera;
    camera.open();
    std::vector<uint16_t> buffer(8);
    uint32_t bytes = 0;

    library.hold();
    camera.startExposure(buffer.data());
    ASSERT_TRUE(library.waitUntilTaking());
    EXPECT_EQ(camera.exposureStatus(bytes), kExposureReadingOut);
    EXPECT_EQ(messageOf([&] { camera.startExposure(buffer.data()); }),
              L"Can start acquire becuase camera is still acquiring.");
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(2000));
    library.release();
    // The refused start must not disturb the frame in progress, which still ends as done.
    EXPECT_EQ(waitForFrame(camera, bytes), kExposureDone);
}

TEST(LumeneraCamera, AbortStopsTheFrameAndALateFrameChangesNothing)
{
    FakeLucam library;
    library.add(1, 154);
    LumeneraCamera camera;
    camera.open();
    // Kept on the heap so that it can be freed while the library still holds the frame.
    auto buffer = std::make_unique<std::vector<uint16_t>>(8, 7);
    uint32_t bytes = 0;

    camera.abortExposure(); // nothing running: nothing sent
    EXPECT_EQ(library.count("disableFastFrames"), 0);

    library.hold();
    camera.startExposure(buffer->data());
    ASSERT_TRUE(library.waitUntilTaking());
    camera.abortExposure();
    EXPECT_EQ(library.count("disableFastFrames"), 1);
    // One reset comes from open, the second from the abort.
    EXPECT_EQ(library.count("cameraReset"), 2);
    // Idle at once, although the library is still held: the abort does not wait for the frame to
    // come back.
    EXPECT_EQ(camera.exposureStatus(bytes), kExposureIdle);
    // The caller gives up its buffer with the exposure, as every imager does,
    // while the library may still deliver the frame it was taking.
    buffer.reset();
    // From here on a write through the old pointer would hit freed memory, so the late frame must
    // not go to the caller's buffer.
    library.release();
    // The thread finishes the aborted frame; its result is not taken.
    for (int i = 0; i < 5000 && library.count("takeFastFrame") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Still idle and not done, or the caller would take the aborted frame for the result of an
    // exposure.
    EXPECT_EQ(camera.exposureStatus(bytes), kExposureIdle);

    // The next frame is taken whole into the next buffer.
    std::vector<uint16_t> next(8, 7);
    camera.startExposure(next.data());
    EXPECT_EQ(waitForFrame(camera, bytes), kExposureDone);
    // All eight pixels are compared; a 7 left over would show where the frame did not reach.
    EXPECT_EQ(next, std::vector<uint16_t>(8, 0x0CDA));
}

TEST(LumeneraCamera, LiveModeStreamsAndHandsFramesToTheThread)
{
    FakeLucam library;
    library.add(1, 666, 4, 2);
    LumeneraCamera camera;
    camera.open();
    camera.setGain(25);
    uint32_t bytes = 0;
    camera.startLiveMode(40, false, 0, 0, 4, 2, 1, 1, bytes);
    // 4 * 2 pixels of two bytes make 16. startLiveMode does its own set-up, so setupExposure is
    // not called before the frame below.
    EXPECT_EQ(bytes, 16u);
    EXPECT_EQ(library.setFormat.pixelFormat, 1u);
    EXPECT_EQ(library.setFormat.flagsX, 1);
    // The exposure of 40 reaches the library twice, as the rate passed with the format and as the
    // exposure property.
    EXPECT_FLOAT_EQ(library.setFormatRate, 40.0f);
    EXPECT_FLOAT_EQ(library.properties.at(LucamFunctions::kPropertyExposure), 40.0f);
    EXPECT_FLOAT_EQ(library.properties.at(LucamFunctions::kPropertyGain), 2.5f);
    EXPECT_EQ(library.streamControls, std::vector<uint32_t>{LucamFunctions::kStartStreaming});

    std::vector<uint16_t> buffer(8);
    camera.startExposure(buffer.data());
    EXPECT_EQ(waitForFrame(camera, bytes), kExposureDone);
    EXPECT_EQ(buffer[0], 0x0ABC);
    // While the stream runs, startExposure gets its frame from takeVideo and leaves the fast-frame
    // calls alone.
    EXPECT_EQ(library.count("takeVideo"), 1);
    EXPECT_EQ(library.count("enableFastFrames"), 0);
    EXPECT_EQ(library.count("disableFastFrames"), 0);

    // A stream stopped while its frame is taken gives that frame up, and the
    // caller its buffer, while the library may still deliver into it.
    auto pending = std::make_unique<std::vector<uint16_t>>(8, 7);
    library.hold();
    camera.startExposure(pending->data());
    // The 2 asks for the second take, since the first frame has already been through the library.
    ASSERT_TRUE(library.waitUntilTaking(2));
    camera.stopLiveMode();
    pending.reset();
    library.release();
    // Ends after 5000 rounds at the latest, so a stuck thread cannot hang the test here.
    for (int i = 0; i < 5000 && library.count("takeVideo") < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(camera.exposureStatus(bytes), kExposureIdle);
    // Live mode has to start again after a stop in the middle of a frame.
    camera.startLiveMode(40, false, 0, 0, 4, 2, 1, 1, bytes);

    // Closing a live camera stops the stream first.
    camera.close();
    // Starts and stops come in pairs; the last stop is sent by close(), which then closes the
    // handle just once.
    EXPECT_EQ(library.streamControls,
              (std::vector<uint32_t>{LucamFunctions::kStartStreaming, LucamFunctions::kStopStreaming,
                                     LucamFunctions::kStartStreaming, LucamFunctions::kStopStreaming}));
    EXPECT_EQ(library.closed, std::vector<uint32_t>{1});
}

TEST(LumeneraCamera, LibraryErrorTexts)
{
    struct Case
    {
        uint32_t code;
        const char* text;
    };
    // The ends of the table: 1 and 91 have texts of their own, while 0 and 92 lie just outside and
    // get the general one. 71 and 72 share a text.
    const std::vector<Case> cases = {
        {0, "A camera error has occured."},
        {92, "A camera error has occured."},
        {1, "The index passed to LucamCameraOpen was 0. It must be >= 1."},
        {20, "he API does not know the property passed to LucamGetProperty, LucamSetProperty or LucamGetPropertyRange."},
        {71, "The API failed because the object was already initialised."},
        {72, "The API failed because the object was already initialised."},
        {91, "The seeking operation failed."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lucamErrorText(c.code), c.text) << c.code;

    // Code 22 also reopens the camera so that the next call can succeed.
    FakeLucam library;
    library.add(1, 154);
    LumeneraCamera camera;
    camera.open();
    library.failing = {"getFormat"};
    library.errorCode = 22;
    // The call that meets the error still throws, although the camera is reopened within it: by
    // then handle 1 has been closed and index 1 opened a second time.
    EXPECT_EQ(messageOf([&] { camera.checkConnection(); }),
              L"The API failed to access the property. Most likely, the camera was disconnected or the system was "
              L"in sleep mode.\nPlease try again.");
    EXPECT_EQ(library.closed, std::vector<uint32_t>{1});
    EXPECT_EQ(library.opened, (std::vector<uint32_t>{1, 1}));
    library.failing.clear();
    EXPECT_NO_THROW(camera.checkConnection());

    // serialNumber asks the library with queryVersion, so it can fail even on an open camera.
    library.failing = {"queryVersion"};
    library.errorCode = 19;
    EXPECT_EQ(messageOf([&] { camera.serialNumber(); }), L"The camera function timed out.");
}

// Two cameras on one computer, ours listed second. After error 22 the camera
// is found again by its serial number wherever the library lists it; when it
// is not there, the retry fails and no other camera is ever opened.
TEST(LumeneraCamera, AfterADisconnectionOnlyTheSameCameraIsTakenAgain)
{
    struct Case
    {
        const char* name;
        bool unplugged;                // else asleep: the handle fails, the camera stays listed
        std::vector<uint32_t> replug;  // the new order, or empty to leave it gone
        uint32_t reopenedAt;           // 0: not found
    };
    const std::vector<Case> cases = {
        {"asleep, same place", false, {}, 2},
        {"replugged, now listed first", true, {200, 100}, 1},
        {"replugged in the old order", true, {100, 200}, 2},
        {"not plugged in again", true, {}, 0},
    };
    const std::wstring disconnected =
        L"The API failed to access the property. Most likely, the camera was disconnected or the system was "
        L"in sleep mode.\nPlease try again.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLucam library;
        library.add(100, 154);
        library.add(200, 154);
        LumeneraCamera camera(std::string("200"));
        camera.open();
        // The first search opens 100 at index 1, finds the wrong serial number and goes on to 200
        // at index 2.
        ASSERT_EQ(library.opened, (std::vector<uint32_t>{1, 2}));

        // Two ways to the same message: unplugging takes the camera from the library, while the
        // scripted failure leaves it listed.
        if (c.unplugged) {
            library.unplug(200);
        } else {
            library.failing = {"getFormat"};
            library.errorCode = 22;
        }
        EXPECT_EQ(messageOf([&] { camera.checkConnection(); }), disconnected);
        // Needed for the sleep case, where the next checkConnection would otherwise meet error 22
        // again.
        library.failing.clear();
        if (c.unplugged && !c.replug.empty())
            library.replug(c.replug);

        if (c.reopenedAt) {
            EXPECT_NO_THROW(camera.checkConnection());
            EXPECT_EQ(camera.serialNumber(), "200");
            // Found by number and not by place: relisted as 200, 100, the camera comes back at
            // index 1 although it was at 2 before.
            EXPECT_EQ(library.opened.back(), c.reopenedAt);
        } else {
            // Three different calls have to fail the same way, and opened stays at {1, 2}, so
            // nothing was opened in place of the missing camera.
            EXPECT_EQ(messageOf([&] { camera.checkConnection(); }), L"Could not find camera.");
            EXPECT_EQ(messageOf([&] { camera.serialNumber(); }), L"Could not find camera.");
            std::vector<uint16_t> buffer(8);
            EXPECT_EQ(messageOf([&] { camera.startExposure(buffer.data()); }), L"Could not find camera.");
            EXPECT_EQ(library.opened, (std::vector<uint32_t>{1, 2}));
        }
        // Camera 100 was opened once, by the first search, and never again.
        EXPECT_EQ(std::count(library.openedSerials.begin(), library.openedSerials.end(), 100u), 1);
    }
}
