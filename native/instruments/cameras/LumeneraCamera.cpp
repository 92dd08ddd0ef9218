/*
 * Runs one camera through the LuCam function table, with a thread of its own for the blocking
 * frame calls. open starts the thread, finds the camera and sizes the frame store; setupExposure
 * or startLiveMode then fixes the exposure time, and startExposure posts a request under mMutex.
 * The thread takes the frame with the mutex released and copies it to the caller's buffer if no
 * abort or stop came in between, and exposureStatus repacks it at the first poll that finds it.
 * Library errors become CameraExceptions, and error 22 also makes the code look for the camera
 * again.
 */
#include "cameras/LumeneraCamera.h"

#include "cameras/CameraLibraries.h"
#include "cameras/LucamErrors.h"
#include "clock/Clock.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace OstrelNative {

namespace {
// The wanted serial number as a number; none for a text that is not one, so
// that it matches no camera.
std::optional<uint32_t> parseSerial(const std::string& text)
{
    // Ten digits are the length of 4294967295, the largest 32-bit value, and can never overflow
    // strtoull. The digit test also refuses signs and blanks, which strtoull would accept.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    // Ten digits can still be too large: "4294967296" passes the length test and is refused here.
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}
} // namespace

LumeneraCamera::LumeneraCamera(std::optional<std::string> serialNumber) : mWantedSerial(std::move(serialNumber)) {}

// The thread uses the members of this object, and destroying a std::thread that is still joinable
// ends the program, so it must be joined first.
LumeneraCamera::~LumeneraCamera() { close(); }

const LucamFunctions& LumeneraCamera::library()
{
    // A failed load leaves the pointer null, so the next call tries again. Once loaded, the table
    // is kept for the life of the camera object.
    if (!mLibrary)
        mLibrary = cameraLibraryFactory().lucam();
    if (!mLibrary)
        throw CameraException(std::string("Could not load Lumenera camera api."));
    return *mLibrary;
}

void LumeneraCamera::open()
{
    if (mHandle)
        return;
    library();
    // A thread may be left from an open that found no camera; it is still waiting and is used
    // again. After a close the flags must be cleared, or the new thread would see the old end
    // request and return at once.
    if (!mThread.joinable()) {
        std::lock_guard<std::mutex> guard(mMutex);
        mEndRequested = false;
        mStartRequested = false;
        try {
            mThread = std::thread(&LumeneraCamera::acquisitionThread, this);
        } catch (const std::system_error&) {
            throw CameraException(std::string("Could not create acquire thread."));
        }
    }

    const std::vector<LucamVersion> versions = enumerate();
    std::optional<uint32_t> wanted;
    if (mWantedSerial)
        wanted = parseSerial(*mWantedSerial);

    // The library counts cameras from 1, the list from 0: index 1 belongs to versions[0].
    for (uint32_t index = 1; index <= versions.size(); ++index) {
        LucamFunctions::Handle camera = mLibrary->cameraOpen(index);
        if (!camera)
            continue;
        const uint32_t serial = versions[index - 1].serialNumber;
        uint32_t id = 0;
        if (!mLibrary->getCameraId(camera, &id)) {
            // The code is read before the close, which could replace it. The handle is not yet in
            // mHandle, so nobody else would release it.
            const uint32_t code = mLibrary->getLastError();
            mLibrary->cameraClose(camera);
            throw CameraException(lucamErrorText(code));
        }
        // A wanted text that is no number leaves wanted empty and matches nothing, so the search
        // ends without a camera instead of taking just any.
        const bool serialMatches = mWantedSerial ? (wanted && *wanted == serial) : true;
        if ((id == kModel154 || id == kModel666) && serialMatches) {
            {
                std::lock_guard<std::mutex> guard(mMutex);
                mHandle = camera;
            }
            // The serial number and mOpened are set before the first call that can fail, because
            // throwLucamError may go through reopen, which searches by mSerialNumber.
            mCameraId = id;
            mSerialNumber = serial;
            mOpened = true;
            if (!mLibrary->cameraReset(mHandle))
                throwLucamError();
            LucamFrameFormat format{};
            float frameRate = 0.0f;
            if (!mLibrary->getFormat(mHandle, &format, &frameRate))
                throwLucamError();
            mWidth = static_cast<uint16_t>(format.width);
            mHeight = static_cast<uint16_t>(format.height);
            {
                std::lock_guard<std::mutex> guard(mMutex);
                // One 16-bit value per pixel of the whole format: 1280 x 1024 would give 1310720
                // values. The thread writes here with the mutex released, so the size must not
                // change while a frame is being taken.
                mFramePixels.assign(std::size_t(mWidth) * mHeight, 0);
            }
            mLibrary->ledSet(mHandle, 0);
            return;
        }
        mLibrary->cameraClose(camera);
    }
    throw CameraException(std::string("Could not find camera."));
}

std::vector<LucamVersion> LumeneraCamera::enumerate()
{
    const int32_t count = mLibrary->numCameras();
    std::vector<LucamVersion> versions(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0) {
        const int32_t listed = mLibrary->enumCameras(versions.data(), static_cast<uint32_t>(count));
        // A camera may vanish between the two calls: with 3 counted and 2 listed, the unfilled
        // third entry is dropped.
        if (listed >= 0 && listed < count)
            versions.resize(static_cast<std::size_t>(listed));
    }
    return versions;
}

void LumeneraCamera::throwLucamError()
{
    // Read first, since the calls made by reopen could replace the last error.
    const uint32_t code = mLibrary->getLastError();
    // The property access fails after a disconnection or a sleep; a reopened
    // camera lets the next attempt succeed.
    if (code == 22 && mHandle)
        reopen();
    // Thrown even after a successful reopen: the failed call is not repeated here, and only the
    // caller's next one uses the new handle.
    throw CameraException(lucamErrorText(code));
}

void LumeneraCamera::reopen()
{
    {
        // The mutex is held only to give up the old handle. The search below runs without it, so
        // status polls are not held up by the library.
        std::lock_guard<std::mutex> guard(mMutex);
        // The acquisition thread is inside the library with this handle; it
        // is closed once the library gives the frame back.
        if (mTaking) {
            mLost = true;
            return;
        }
        if (mHandle)
            mLibrary->cameraClose(mHandle);
        mHandle = nullptr;
        mLost = false;
    }
    // A replug may list the cameras in another order, and another imager's
    // camera may now sit at the old index: only the serial number tells.
    const std::vector<LucamVersion> versions = enumerate();
    for (uint32_t index = 1; index <= versions.size(); ++index) {
        if (versions[index - 1].serialNumber != mSerialNumber)
            continue;
        LucamFunctions::Handle camera = mLibrary->cameraOpen(index);
        if (!camera)
            continue;
        // The list may have changed again between listing and opening.
        LucamVersion version{};
        // The opened camera is asked for its own serial number; if it differs, the handle is
        // closed and the search goes on. When no entry fits, mHandle stays null and ensureOpen
        // throws.
        if (mLibrary->queryVersion(camera, &version) && version.serialNumber == mSerialNumber) {
            std::lock_guard<std::mutex> guard(mMutex);
            mHandle = camera;
            return;
        }
        mLibrary->cameraClose(camera);
    }
}

void LumeneraCamera::ensureOpen()
{
    library();
    bool lost = false;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        lost = mLost;
    }
    // mOpened limits this to a camera that was opened before: without an open, or after close,
    // nothing is reopened and the call throws.
    if ((!mHandle || lost) && mOpened)
        reopen();
    if (!mHandle)
        throw CameraException(std::string("Could not find camera."));
}

void LumeneraCamera::checkFullFrame(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t binX,
                                    uint16_t binY) const
{
    // The library would write the whole format whatever region was asked for, so a smaller one is
    // refused instead of being silently ignored.
    if (x != 0 || y != 0 || width != mWidth || height != mHeight || binX != 1 || binY != 1)
        throw CameraException(std::string("The camera takes only its full frame, without binning."));
}

bool LumeneraCamera::isAcquiring()
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mAcquiring;
}

void LumeneraCamera::acquisitionThread()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        // The condition is tested before sleeping, so a request posted while the thread was busy
        // is not missed, and a stray wake-up does nothing.
        mCondition.wait(lock, [this] { return mStartRequested || mEndRequested; });
        // The end is tested first, so a start still waiting when the camera closes is dropped.
        if (mEndRequested)
            return;
        mStartRequested = false;
        // Remembers which start this frame belongs to, for the comparison after the call.
        const uint64_t generation = mGeneration;
        const bool live = mLive;
        // The library owns the pixels until its call returns, even after an
        // abort or a stopped stream, when the caller has already given its
        // buffer up: it writes into the camera's own.
        uint8_t* pixels = reinterpret_cast<uint8_t*>(mFramePixels.data());
        LucamFunctions::Handle camera = mHandle;
        mTaking = true;
        lock.unlock();

        // This call blocks for the exposure and the readout. With the mutex released,
        // exposureStatus and abortExposure can answer meanwhile; mTaking keeps reopen from closing
        // the handle.
        const bool taken = live ? mLibrary->takeVideo(camera, 1, pixels) != 0
                                : mLibrary->takeFastFrame(camera, pixels) != 0;
        const uint32_t code = taken ? 0 : mLibrary->getLastError();

        lock.lock();
        mTaking = false;
        // If the start made the generation 5 and an abort made it 6, this frame still carries 5
        // and changes nothing, even when a new start has already made it 7.
        if (generation == mGeneration) {
            // Ends the fast frame mode that startExposure enabled for a single frame. A live
            // stream stays on for the next one.
            if (mAcquiring && !mLive)
                mLibrary->disableFastFrames(camera);
            mAcquiring = false;
            if (mFrame == Frame::Pending) {
                // Copied under the mutex that an abort also takes, so once abortExposure has
                // returned the thread no longer writes to the caller's buffer.
                if (taken)
                    std::copy(mFramePixels.begin(), mFramePixels.end(), mBuffer);
                mFrame = taken ? Frame::Taken : Frame::Failed;
                mFailure = taken ? std::string() : lucamErrorText(code);
            }
        }
        mCondition.notify_all();
    }
}

void LumeneraCamera::stopThread()
{
    if (!mThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mEndRequested = true;
    }
    mCondition.notify_all();
    // A frame being taken ends within its own time-out (exposure + 3 s).
    mThread.join();
}

void LumeneraCamera::close()
{
    if (mHandle) {
        bool live = false;
        bool acquiring = false;
        {
            // The flags are copied and the mutex released, because stopLiveMode and abortExposure
            // lock it themselves and a std::mutex cannot be locked twice by one thread.
            std::lock_guard<std::mutex> guard(mMutex);
            live = mLive;
            acquiring = mAcquiring;
        }
        try {
            if (live)
                stopLiveMode();
            else if (acquiring)
                abortExposure();
        } catch (const Exception&) {
            // Closing goes on: the thread must end and the camera be released.
        }
    }
    // Must come before cameraClose, as the thread may still be inside the library with this
    // handle. It runs without a handle too, since a failed open leaves the thread waiting.
    stopThread();
    if (mHandle) {
        mLibrary->cameraClose(mHandle);
        std::lock_guard<std::mutex> guard(mMutex);
        mHandle = nullptr;
        mFrame = Frame::None;
        mLost = false;
    }
    mOpened = false;
}

// Only stored: the value reaches the camera with the next single exposure or start of live mode,
// not during a running stream.
void LumeneraCamera::setGain(int16_t gain) { mGain = static_cast<float>(gain) / 10.0f; }

std::string LumeneraCamera::serialNumber()
{
    ensureOpen();
    LucamVersion version{};
    // Asks the camera itself instead of answering mSerialNumber, so a lost connection shows here.
    if (!mLibrary->queryVersion(mHandle, &version))
        throwLucamError();
    return std::to_string(version.serialNumber);
}

void LumeneraCamera::setupExposure(uint32_t exposureMs, bool, uint16_t x, uint16_t y, uint16_t width,
                                   uint16_t height, uint16_t binX, uint16_t binY, uint32_t& byteCount)
{
    checkFullFrame(x, y, width, height, binX, binY);
    mExposure = static_cast<float>(exposureMs);
    // Two bytes per pixel: a 1280 x 1024 format needs 2621440 bytes.
    byteCount = uint32_t(mWidth) * mHeight * 2;
}

void LumeneraCamera::startExposure(uint16_t* buffer)
{
    Clock& clock = deviceClock();
    // Waits at most 20 times 100 ms, 2 seconds in all, for the previous frame; if it is still
    // running then, the test below throws.
    for (int i = 0; i < kBusyWaits && isAcquiring(); ++i)
        clock.sleepFor(kBusyWait);
    ensureOpen();
    bool live = false;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (mAcquiring)
            throw CameraException(std::string("Can start acquire becuase camera is still acquiring."));
        // Set in the same lock as the test, so of two starts only one gets through. From here on
        // exposureStatus answers reading out, even before the thread has the request.
        mAcquiring = true;
        mFrame = Frame::None;
        ++mGeneration;
        live = mLive;
    }
    // In live mode the stream was set up by startLiveMode, and the thread only takes the next
    // frame from it.
    if (!live) {
        try {
            mLibrary->setProperty(mHandle, LucamFunctions::kPropertyBeforeExposure, 0.0f, 0);
            mLibrary->ledSet(mHandle, 0);
            LucamFrameFormat format{};
            float frameRate = 0.0f;
            if (!mLibrary->getFormat(mHandle, &format, &frameRate))
                throwLucamError();
            LucamSnapshot snapshot{};
            snapshot.exposure = mExposure;
            snapshot.gain = snapshot.gainRed = snapshot.gainBlue = snapshot.gainGreen1 = snapshot.gainGreen2 = mGain;
            snapshot.useStrobe = 0;
            snapshot.strobeDelay = 0.0f;
            // The time-out is in milliseconds like the exposure: 500 ms of exposure give 3500.
            snapshot.timeout = mExposure + 3000.0f;
            snapshot.format = format;
            snapshot.format.pixelFormat = 1;
            snapshot.format.flagsX = 1;
            snapshot.format.flagsY = 1;
            if (!mLibrary->enableFastFrames(mHandle, &snapshot))
                throwLucamError();
        } catch (...) {
            // Without this the camera would count as acquiring for good and later starts would be
            // refused.
            std::lock_guard<std::mutex> guard(mMutex);
            mAcquiring = false;
            throw;
        }
    }
    {
        std::lock_guard<std::mutex> guard(mMutex);
        // Buffer, state and request change in one lock, so the thread cannot wake to a request
        // with the previous buffer.
        mBuffer = buffer;
        mFrame = Frame::Pending;
        mStartRequested = true;
    }
    mCondition.notify_all();
}

// Works in place on the caller's buffer, so a second pass over the same frame would spoil it. The
// caller must hold mMutex.
void LumeneraCamera::repack()
{
    const std::size_t count = std::size_t(mWidth) * mHeight;
    uint16_t* p = mBuffer;
    // For this model 0x30AB becomes 0xAB3: the shift and mask give 0xAB0, and the top four bits
    // add 3.
    if (mCameraId == kModel154) {
        // The low byte holds the upper eight of twelve bits, the top four bits the lower four.
        for (std::size_t i = 0; i < count; ++i)
            p[i] = static_cast<uint16_t>(((p[i] << 4) & 0x0FFF) | (p[i] >> 12));
    } else {
        // Here the twelve bits lie at the top of the word: 0xAB30 becomes 0xAB3.
        for (std::size_t i = 0; i < count; ++i)
            p[i] = static_cast<uint16_t>(p[i] >> 4);
    }
}

int LumeneraCamera::exposureStatus(uint32_t& byteCount)
{
    std::lock_guard<std::mutex> guard(mMutex);
    byteCount = 0;
    if (mAcquiring)
        return kExposureReadingOut;
    switch (mFrame) {
    case Frame::Taken:
        repack();
        // Later polls find Repacked and answer done again without touching the pixels.
        mFrame = Frame::Repacked;
        byteCount = uint32_t(mWidth) * mHeight * 2;
        return kExposureDone;
    case Frame::Repacked:
        byteCount = uint32_t(mWidth) * mHeight * 2;
        return kExposureDone;
    case Frame::Failed:
        return kExposureFailed;
    default:
        return kExposureIdle;
    }
}

std::string LumeneraCamera::frameFailure()
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mFrame == Frame::Failed ? mFailure : std::string();
}

void LumeneraCamera::abortExposure()
{
    bool wasAcquiring = false;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        wasAcquiring = mAcquiring;
        // The state changes at once, without waiting for the thread; the new generation makes its
        // late frame count for nothing.
        mAcquiring = false;
        mFrame = Frame::None;
        ++mGeneration;
    }
    // A camera lost with its frame has nothing left to stop.
    if (!wasAcquiring || !mHandle)
        return;
    // The thread skips this step for a frame of an older generation, so it is done here. The mutex
    // is free because throwLucamError may call reopen, which locks it.
    if (!mLibrary->disableFastFrames(mHandle))
        throwLucamError();
    mLibrary->cameraReset(mHandle);
    std::lock_guard<std::mutex> guard(mMutex);
    mLive = false;
}

void LumeneraCamera::startLiveMode(uint32_t exposureMs, bool, uint16_t x, uint16_t y, uint16_t width,
                                   uint16_t height, uint16_t binX, uint16_t binY, uint32_t& byteCount)
{
    checkFullFrame(x, y, width, height, binX, binY);
    mExposure = static_cast<float>(exposureMs);
    byteCount = uint32_t(mWidth) * mHeight * 2;
    ensureOpen();
    if (!mLibrary->cameraReset(mHandle))
        throwLucamError();
    mLibrary->setProperty(mHandle, LucamFunctions::kPropertyBeforeExposure, 0.0f, 0);
    mLibrary->ledSet(mHandle, 0);
    LucamFrameFormat format{};
    float frameRate = 0.0f;
    if (!mLibrary->getFormat(mHandle, &format, &frameRate))
        throwLucamError();
    format.pixelFormat = 1;
    format.flagsX = 1;
    format.flagsY = 1;
    mLibrary->setFormat(mHandle, &format, mExposure);
    mLibrary->setProperty(mHandle, LucamFunctions::kPropertyExposure, mExposure, 0);
    mLibrary->setProperty(mHandle, LucamFunctions::kPropertyGain, mGain, 0);
    if (!mLibrary->streamVideoControl(mHandle, LucamFunctions::kStartStreaming, nullptr))
        throwLucamError();
    // Set only once the stream runs, so a failure above leaves startExposure in single-frame mode.
    std::lock_guard<std::mutex> guard(mMutex);
    mLive = true;
}

void LumeneraCamera::stopLiveMode()
{
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (!mLive)
            return;
        // Lets a new start through while the thread may still be inside the library with the last
        // stream frame; that start's request waits until the thread comes back.
        mAcquiring = false;
        mLive = false;
        // A frame of the stream still being taken is not delivered.
        if (mFrame == Frame::Pending)
            mFrame = Frame::None;
        ++mGeneration;
    }
    if (!mLibrary->streamVideoControl(mHandle, LucamFunctions::kStopStreaming, nullptr))
        throwLucamError();
}

void LumeneraCamera::checkConnection()
{
    LucamFrameFormat format{};
    float frameRate = 0.0f;
    ensureOpen();
    // The format is read only to get an answer from the camera and is then dropped. After error 22
    // this check still throws, but the next one can succeed on the reopened handle.
    if (!mLibrary->getFormat(mHandle, &format, &frameRate))
        throwLucamError();
}

} // namespace OstrelNative
