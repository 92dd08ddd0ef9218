// Scripted stand-ins for the Nimbra imager's tests: a controller that logs the
// lamp commands and raises a fault on cue, a camera whose frames are a known
// function of row and exposure and which finishes an exposure when the device
// clock has moved on by its length, and a run state whose stop and skip
// requests follow the clock or the messages posted. Like the Lumenera camera
// it stands in for, the camera takes only its full frame without binning, and
// a frame it is told to fail reports failure when the library's time-out
// (exposure + 3 s) has passed.
#pragma once

#include "imagers/NimbraController.h"

#include "cameras/Camera.h"
#include "clock/Clock.h"
#include "controllers/NimbraProtocol.h"
#include "protocols/Application.h"
#include "protocols/ImagerRunState.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/StateProgressUpdate.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Runs an acquisition on the device clock with no instrument attached. The controller logs lamp
// commands and can throw from its fault check; the camera notes the time in startExposure and
// compares it with the clock at each status poll. Nothing happens between polls: the pixels are
// written by the call to exposureStatus that reports the frame done. The run state keeps every
// posted update with its time and asks the test's callbacks whether to stop or skip. setupExposure
// has to come before startExposure, since it sets the length the polls use.
class FakeNimbraController : public NimbraController
{
public:
    uint16_t getSenseInfo() override { return 0x1C; }
    void startAcquire(bool illumination) override { log << (illumination ? "lamps on" : "dark on"); }
    void stopAcquire() override { log << "lamps off"; }
    void clearFault() override {}
    void checkFaultStatus() override
    {
        // A negative faultAfterChecks turns the fault off and leaves checks uncounted. With 2, the
        // first two calls pass, and the third and every later one throw.
        if (faultAfterChecks >= 0 && checks++ >= faultAfterChecks)
            throw OstrelNative::NimbraException(L"Instrument door was opened during imaging.");
    }
    std::string serialNumber() const override { return "NM-0042"; }
    std::string cameraSerialNumber() const override { return cameraSerial; }
    void firmwareVersionNumbers(int& major, int& minor) const override
    {
        major = 2;
        minor = 11;
    }
    std::string flatVersion() const override { return "2"; }
    void subFlatData(std::vector<uint8_t>& data, std::string& cameraSerial, OstrelNative::ProgressIndicator*) override
    {
        ++subFlatReads;
        data = subFlat;
        // The parameter hides the member of the same name, so this fills the caller's string and
        // leaves the serial number that cameraSerialNumber returns alone.
        cameraSerial = subFlatSerial;
    }

    // A flat of one level: every correction leaves the pixels as they are.
    void setEvenFlat(int width, int height)
    {
        // One byte for each grid point, 8 pixels apart with one extra per direction, plus 4 bytes
        // for the two levels in front. For 16 x 120 that is 16 * 3 + 4 = 52 bytes.
        subFlat.assign(static_cast<std::size_t>((height / 8 + 1) * (width / 8 + 1) + 4), 255);
        subFlat[0] = 0xE8; // 1000 as the largest and the smallest level
        subFlat[1] = 0x03;
        subFlat[2] = 0xE8;
        subFlat[3] = 0x03;
    }

    QStringList log;
    int faultAfterChecks = -1;
    int checks = 0;
    int subFlatReads = 0;
    std::vector<uint8_t> subFlat;
    // Kept apart from cameraSerial so that a test can make the flat belong to a different camera
    // than the one the controller names.
    std::string subFlatSerial = "CAM-7";
    std::string cameraSerial = "CAM-7";
};

// A non-null mBuffer is what marks an exposure as under way. startExposure sets it; a finished
// frame or an abort clears it, after which the caller's memory is no longer touched.
class FakeNimbraCamera : public OstrelNative::Camera
{
public:
    FakeNimbraCamera(uint16_t width, uint16_t height, std::string serial) : mWidth(width), mHeight(height), mSerial(serial) {}

    void open() override {}
    void close() override {}
    uint16_t width() const override { return mWidth; }
    uint16_t height() const override { return mHeight; }
    int16_t speedCount() const override { return static_cast<int16_t>(rates.size()); }
    void setSpeed(int16_t index) override { mSpeed = index; }
    int16_t speed() const override { return mSpeed; }
    // setSpeed takes any index unchecked; one outside rates throws std::out_of_range here.
    int readoutRate() const override { return rates.at(static_cast<std::size_t>(mSpeed)); }
    int16_t bitDepth() const override { return 12; }
    int16_t maxGain() const override { return 10; }
    int16_t gain() const override { return 10; }
    void setGain(int16_t) override {}
    std::string sensorName() const override { return "fake"; }
    std::string serialNumber() override { return mSerial; }
    void setTemperatureSetpoint(int16_t) override {}
    int16_t temperature() override { return 2000; }
    int16_t temperatureSetpoint() override { return 2000; }
    void temperatureSetpointRange(int16_t& maximum, int16_t& minimum) override { maximum = minimum = 0; }
    bool supportsBinning() const override { return false; }
    void setupExposure(uint32_t exposureMs, bool, uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t binX,
                       uint16_t binY, uint32_t& byteCount) override
    {
        // Checked before anything is stored, so a refused set-up leaves the previous exposure
        // length and the exposures list unchanged.
        if (x != 0 || y != 0 || w != mWidth || h != mHeight || binX != 1 || binY != 1)
            throw OstrelNative::CameraException(std::string("The camera takes only its full frame, without binning."));
        mExposure = exposureMs;
        byteCount = 2u * mWidth * mHeight;
        // Logs accepted set-ups, whether or not the exposure is then started or finishes.
        exposures.push_back(exposureMs);
    }
    void startExposure(uint16_t* buffer) override
    {
        mBuffer = buffer;
        mStart = OstrelNative::deviceClock().now();
        // Whether a frame fails is settled at its start: with failNextFrames at 2, the next two
        // started frames fail, and aborting one of them still uses it up.
        mFailing = failNextFrames > 0;
        if (mFailing)
            --failNextFrames;
    }
    // Counts every call, including one with no exposure under way.
    void abortExposure() override { ++aborts; mBuffer = nullptr; }
    int exposureStatus(uint32_t&) override
    {
        // A failing 500 ms frame reports failure from 3500 ms on. The buffer is kept, so later
        // polls report it again and frameFailure still has its text, until an abort or a new
        // start.
        if (mBuffer && mFailing && OstrelNative::deviceClock().elapsedMilliseconds(mStart) >= mExposure + 3000)
            return OstrelNative::kExposureFailed;
        // Without a buffer the answer is also "exposing", so a poll after a finished or aborted
        // frame does not report it done again.
        if (!mBuffer || mFailing || OstrelNative::deviceClock().elapsedMilliseconds(mStart) < mExposure)
            return OstrelNative::kExposureExposing;
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x)
                mBuffer[y * mWidth + x] = value(y, mExposure);
        // Compares the count before raising it, so 0 means the first frame. Just finished frames
        // count; failed and aborted ones do not, and the default of -1 matches none.
        if (framesDone++ == saturatedFrame)
            mBuffer[saturatedPixel] = 4095;
        mBuffer = nullptr;
        return OstrelNative::kExposureDone;
    }
    std::string frameFailure() override { return mBuffer && mFailing ? "The camera function timed out." : ""; }
    // Holds a buffer it will write into.
    bool exposing() const { return mBuffer != nullptr; }
    bool supportsLiveMode() const override { return true; }
    void startLiveMode(uint32_t, bool, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint32_t&) override {}
    void stopLiveMode() override {}
    void checkConnection() override {}

    // The dark exposure reads 20 everywhere; a lit frame 100 + its row.
    static uint16_t value(int row, uint32_t exposureMs)
    {
        // The length alone decides: exactly 10000 ms gives a dark frame, whatever shutter flag was
        // passed. At any other length row 7 reads 107.
        return exposureMs == 10000 ? 20 : static_cast<uint16_t>(100 + row);
    }

    std::vector<int> rates{100};
    // The frame (counted from 0) in which one pixel saturates, and that pixel.
    int saturatedFrame = -1;
    // An index into the whole frame, row * width + column: at a width of 16, row 2 and column 5
    // are pixel 37.
    int saturatedPixel = 0;
    int framesDone = 0;
    std::vector<uint32_t> exposures;
    int aborts = 0;
    // The next frames that fail.
    int failNextFrames = 0;

private:
    uint16_t mWidth;
    uint16_t mHeight;
    std::string mSerial;
    int16_t mSpeed = 0;
    uint32_t mExposure = 0;
    uint16_t* mBuffer = nullptr;
    bool mFailing = false;
    OstrelNative::Clock::TimePoint mStart{};
};

struct PostedUpdate
{
    QString message;
    bool restartClock = false;
    bool lastInSeries = false;
    float progress = 0.0f;
    bool hasPreview = false;
    int64_t atMs = 0;
    std::unique_ptr<OstrelNative::RawImage> preview;
    std::unique_ptr<ScanImage> result;
};

class FakeRunState : public ImagerRunState
{
public:
    explicit FakeRunState(int applicationId = 43) : mStart(OstrelNative::deviceClock().now())
    {
        protocol.setApplication(new Application(applicationId));
    }

    // Without a callback the answer is false. The callback receives this state, so it can decide
    // by elapsedMs() or posted(), for example to stop once a certain message has appeared.
    bool stopRequested() const override { return stopWhen && stopWhen(*this); }
    bool skipRequested() const override { return skipWhen && skipWhen(*this); }
    const ProtocolSettings& protocolSettings() const override { return protocol; }
    void notifyWaiting() override { ++waitingNotices; }
    void emitUpdateProgress(StateProgressUpdate* update) override
    {
        // Takes ownership of the update, which is deleted on return; what the test needs later is
        // copied or moved into posts.
        std::unique_ptr<StateProgressUpdate> owned(update);
        PostedUpdate posted;
        posted.message = update->message;
        posted.restartClock = update->restartClock;
        posted.lastInSeries = update->lastInSeries;
        posted.progress = update->progress;
        // Read before the preview is moved out below, since the move leaves the update's pointer
        // null.
        posted.hasPreview = update->preview != nullptr;
        posted.atMs = elapsedMs();
        posted.preview = std::move(update->preview);
        posted.result = std::move(update->result);
        posts.push_back(std::move(posted));
    }

    // Milliseconds on the device clock since this object was made, so tests should create it right
    // before the run they time.
    int64_t elapsedMs() const { return OstrelNative::deviceClock().elapsedMilliseconds(mStart); }
    bool posted(const QString& message) const
    {
        for (const PostedUpdate& p : posts)
            if (p.message == message)
                return true;
        return false;
    }
    // Counts exact matches of the text that also agree on having a preview or not; posts of the
    // same message of the other kind are left out.
    int count(const QString& message, bool withPreview) const
    {
        int n = 0;
        for (const PostedUpdate& p : posts)
            n += p.message == message && p.hasPreview == withPreview;
        return n;
    }
    // The images still belong to posts: the pointers stay valid while more updates arrive, but not
    // once their entries are removed.
    std::vector<ScanImage*> results() const
    {
        std::vector<ScanImage*> found;
        for (const PostedUpdate& p : posts)
            if (p.result)
                found.push_back(p.result.get());
        return found;
    }

    ProtocolSettings protocol;
    std::function<bool(const FakeRunState&)> stopWhen;
    std::function<bool(const FakeRunState&)> skipWhen;
    std::vector<PostedUpdate> posts;
    int waitingNotices = 0;

private:
    OstrelNative::Clock::TimePoint mStart;
};
