/*
 * Runs a gel imager made of a controller, which switches the lamps and reports faults, and a
 * camera that takes the frames. initialize opens the camera; open and close claim the controller
 * against the polling thread. runActivation and acquire then load the flat field and dark
 * reference if missing, light the lamps, expose, correct the frames and post messages, previews
 * and the result through the run state. Their waits watch for stop requests, shutdown and faults,
 * and both turn exceptions into a last error and return true on failure. Without a controller,
 * pictures are simulated.
 */
#include "imagers/NimbraImager.h"

#include "imagers/CameraReadout.h"
#include "imagers/NimbraCalibrationFiles.h"
#include "imagers/NimbraController.h"
#include "imagers/NimbraDeviceThread.h"

#include "cameras/Camera.h"
#include "cameras/LumeneraCamera.h"
#include "clock/Clock.h"
#include "corrections/DarkCurrentImage.h"
#include "corrections/DeveloperSwitches.h"
#include "corrections/FlatFieldImage.h"
#include "document/ScanAttribute.h"
#include "document/ScanImage.h"
#include "exposure/NMAutoExposure.h"
#include "image/ImageTools.h"
#include "protocols/Application.h"
#include "protocols/ImagerRunState.h"
#include "protocols/ImagerSettingsAccessor.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/StateProgressUpdate.h"
#include "settings/ProductName.h"
#include "system/Exception.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using OstrelNative::RawImage;

namespace {

constexpr int kNimbraImagerType = 1;
constexpr int kNimbraGelApplicationId = 43;
// Cut from the top and again from the bottom, so a frame of 1000 rows keeps 900.
constexpr int kCropRows = 50;
// The dark reference is exposed once at this length; correctFinalFrame passes each image's own
// exposure time along, so one reference serves them all.
constexpr uint32_t kDarkExposureMs = 10000;
constexpr uint32_t kAutoExposureCeilingMs = 10000;
constexpr int64_t kPreviewIntervalMs = 5000;
constexpr int64_t kCameraOpenTimeoutMs = 20000;
const std::chrono::milliseconds kPollInterval{10};

OstrelNative::Clock& runClock() { return OstrelNative::deviceClock(); }

// Any non-empty text turns a switch on, so a value of 0 counts as set.
bool option(const char* key) { return !OstrelNative::developerSwitch(key).empty(); }

QString secondsText(double seconds) { return QString::number(seconds, 'f', 3); }

// Lamps off on every way out of a lit phase; errors of the switch-off itself
// must not hide the failure that ended the phase.
void stopLampsQuietly(NimbraController* device)
{
    if (!device)
        return;
    try {
        device->stopAcquire();
    } catch (...) {
    }
}

} // namespace

NimbraImager::NimbraImager() : NimbraImager(kNimbraImagerType) {}

// Without a controller the imager is simulated from the start: mDevice stays null, no polling
// thread is made, and acquire and runActivation take their simulated branches.
NimbraImager::NimbraImager(int imagerType) : Imager(imagerType) { setSimulated(true); }

NimbraImager::NimbraImager(std::unique_ptr<NimbraController> controller, CameraFactory cameraFactory)
    : NimbraImager(kNimbraImagerType, std::move(controller), std::move(cameraFactory))
{
}

NimbraImager::NimbraImager(int imagerType, std::unique_ptr<NimbraController> controller, CameraFactory cameraFactory)
    : Imager(imagerType), mDevice(std::move(controller)), mCameraFactory(std::move(cameraFactory))
{
    if (!mCameraFactory) {
        mCameraFactory = [](const std::string& serial) -> std::unique_ptr<OstrelNative::Camera> {
            return std::make_unique<OstrelNative::LumeneraCamera>(serial);
        };
    }
    if (mDevice) {
        mDevice->clearFault();
        mPollingThread = std::make_unique<NimbraDeviceThread>(mDevice.get());
        // Queued, because the thread emits while it holds its mutex: a direct call would run the
        // listener on the polling thread, and one that opened the imager would wait there for the
        // same mutex.
        connect(mPollingThread.get(), &NimbraDeviceThread::buttonTriggered, this, &NimbraImager::onButtontriggered,
                Qt::QueuedConnection);
        connect(mPollingThread.get(), &NimbraDeviceThread::disconnect, this, &NimbraImager::onDisconnect,
                Qt::QueuedConnection);
    }
}

NimbraImager::~NimbraImager()
{
    // Marked before anything is torn down, so that from here on checkNotTerminated throws and
    // resetDevice sends nothing to the controller.
    setDestroying();
    // The thread must be joined before the controller it polls is deleted.
    stopPolling();
    mCamera.reset();
    mDarkImage.reset();
    mDevice.reset();
}

QString NimbraImager::staticTypeName() { return QStringLiteral("Vostrin Nimbra%1 Imager").arg(QChar(0x2122)); }

bool NimbraImager::initialize()
{
    try {
        // A missing controller is thrown into the same handler as a controller or camera that
        // fails, so each case ends with no camera held, one warning and false.
        if (!mDevice)
            throw OstrelNative::Exception();
        mDevice->stopAcquire();
        openCamera();
        return true;
    } catch (...) {
        releaseCamera();
        Dialogs::warning(nullptr, productName(),
                         tr("Could not see a camera associated with this imager. The camera driver may not be "
                            "installed or you may be plugged into a USB 1 Hub."));
        return false;
    }
}

void NimbraImager::openCamera()
{
    if (!mCamera) {
        const std::string serial = mDevice->cameraSerialNumber();
        const auto start = runClock().now();
        // A failed opening is retried every 100 ms, each time with a fresh camera object. The 20 s
        // limit is tested only after a failed try, so at least one try is made, and the error of
        // the last one is what the caller gets.
        while (!mCamera) {
            try {
                auto camera = mCameraFactory(serial);
                camera->open();
                // Kept only once open() has succeeded; a camera that fails is destroyed with its
                // try, which is why a non-null mCamera means an opened one.
                mCamera = std::move(camera);
            } catch (...) {
                if (runClock().elapsedMilliseconds(start) >= kCameraOpenTimeoutMs)
                    throw;
                QCoreApplication::processEvents();
                runClock().sleepFor(std::chrono::milliseconds(100));
            }
        }
    }
    selectFastestReadout(*mCamera);
}

void NimbraImager::releaseCamera() { mCamera.reset(); }

bool NimbraImager::checkApplication(const Application* application, QWidget* parent)
{
    if (application && application->id() == kNimbraGelApplicationId)
        return true;
    if (parent)
        Dialogs::warning(parent, productName(), tr("%1 only supports Vostrin Nimbra application.").arg(typeName()));
    return false;
}

void NimbraImager::startPolling()
{
    if (!mPollingThread || mPolling)
        return;
    // The imager's own claim passes to the thread.
    if (mClaimed)
        mPollingThread->claimDevice();
    // A claim is handed over before mPolling is set and the thread starts, so a first poll cannot
    // slip in while the imager is in use.
    mPolling = true;
    mPollingThread->start(QThread::LowestPriority);
}

void NimbraImager::stopPolling()
{
    // Read before mPolling changes, because isOpen asks the thread while polling and mClaimed
    // otherwise. Destroying the thread joins it, and its claim then lives on in mClaimed.
    const bool claimed = isOpen();
    mPolling = false;
    mPollingThread.reset();
    mClaimed = claimed;
}

bool NimbraImager::isOpen() const { return mPolling ? mPollingThread->isDeviceClaimed() : mClaimed; }

void NimbraImager::open()
{
    if (isOpen())
        throw OstrelNative::Exception(tr("%1 already in use").arg(typeName()));
    if (mPolling)
        mPollingThread->claimDevice();
    else
        mClaimed = true;
}

void NimbraImager::close()
{
    auto release = [this] {
        if (mPolling)
            mPollingThread->releaseDevice();
        mClaimed = false;
    };
    if (!mDevice) {
        release();
        return;
    }
    try {
        // The status itself is not used; the read shows whether the controller still answers. It
        // runs before the release, while the thread is still kept off, and disconnect is sent
        // after it, so listeners find the imager closed.
        mDevice->getSenseInfo();
        release();
    } catch (...) {
        release();
        emit disconnect(this);
    }
}

void NimbraImager::setDarkImage(std::unique_ptr<OstrelNative::DarkCurrentReferenceImage> dark)
{
    mDarkImage = std::move(dark);
}

void NimbraImager::setOwnedFlatField(std::unique_ptr<OstrelNative::FlatFieldImage> flat)
{
    mOwnFlatField = std::move(flat);
    mFlatField = mOwnFlatField.get();
}

void NimbraImager::setBorrowedFlatField(OstrelNative::FlatFieldImage* flat)
{
    // The imager stops owning a flat field here; the one passed in stays the caller's to delete
    // and has to live as long as it is in use.
    mOwnFlatField.reset();
    mFlatField = flat;
}

void NimbraImager::clearFlatField()
{
    mOwnFlatField.reset();
    mFlatField = nullptr;
}

ImagerSettingsAccessor* NimbraImager::createSettingsAccessor() { return new ImagerSettingsAccessor(this); }

bool NimbraImager::isDoorOpen()
{
    if (!mDevice)
        return false;
    // The door counts as open when bit 0x10 is clear: a status of 0x50 means closed, 0x40 open.
    return (mDevice->getSenseInfo() & 0x10) == 0;
}

QString NimbraImager::applicationPixmap(int) const { return QStringLiteral(":/commonQt/TCE_Image.png"); }

bool NimbraImager::averagingEnabled(const Application*, uint32_t) const { return false; }

std::string NimbraImager::serialNumber() const { return mDevice ? mDevice->serialNumber() : "VL-SIMULATED"; }

std::string NimbraImager::cameraSerialNumber() const
{
    // Empty for a real controller as long as no camera is open; only an imager without a
    // controller reports the simulated serial.
    return mCamera ? mCamera->serialNumber() : std::string(mDevice ? "" : "VL-CAM-SIMULATED");
}

std::string NimbraImager::flatVersion() const { return mDevice ? mDevice->flatVersion() : "SIM-FLAT"; }

std::string NimbraImager::firmwareVersion() const
{
    if (!mDevice)
        return "1.0";
    int major = 0;
    int minor = 0;
    mDevice->firmwareVersionNumbers(major, minor);
    return std::to_string(major) + "." + std::to_string(minor);
}

void NimbraImager::resetDevice()
{
    if (mDevice && !isDestroying())
        mDevice->clearFault();
}

void NimbraImager::setLamps(bool on)
{
    if (!mDevice)
        return;
    if (on)
        mDevice->startAcquire(true);
    else
        mDevice->stopAcquire();
}

void NimbraImager::onButtontriggered(unsigned long status) { emit buttonTriggered(this, status); }

void NimbraImager::onDisconnect() { emit disconnect(this); }

int NimbraImager::lastActivationSeconds(const ImagerRunState& state) const
{
    // The value -1 stands for no usable activation. A skipped one that lasted 0 s gives it too, as
    // does any activation when the protocol has the step turned off.
    return mActivatedSeconds > 0 && state.protocolSettings().enableActivation() ? mActivatedSeconds : -1;
}

void NimbraImager::checkNotTerminated() const
{
    if (isDestroying())
        throw OstrelNative::Exception(tr("Operation is terminated, probably because the computer was forced to sleep."));
}

// The caller owns the returned search. Mode 1 has its own set of limits; every other mode shares
// the second set. The camera must be open, as its bit depth fixes the saturation value: 12 bits
// give 4095.
OstrelNative::AutoExposure* NimbraImager::createAutoExposure(int mode) const
{
    const uint16_t max = static_cast<uint16_t>((1u << mCamera->bitDepth()) - 1);
    if (mode == 1)
        return new OstrelNative::NMAutoExposure(0.95, 0.005, max, 0.0005, 0.01);
    return new OstrelNative::NMAutoExposure(0.85, 0.00005, max, 0.0001, 0.005);
}

// Progress ------------------------------------------------------------------

std::unique_ptr<RawImage> NimbraImager::cropImage(const RawImage& image) { return cropImage(image, kCropRows); }

int NimbraImager::cropRowCount() const { return kCropRows; }

std::unique_ptr<RawImage> NimbraImager::cropImage(const RawImage& image, int cropRows)
{
    // With 1000 rows and a crop of 50, 900 rows are copied starting at row 50. At 100 rows or
    // fewer nothing would remain, so the clamp gives 0 and the image is returned uncropped.
    const int32_t rows = std::max<int32_t>(0, image.height() - 2 * cropRows);
    if (rows == 0)
        return std::make_unique<RawImage>(image, true);
    auto result = std::make_unique<RawImage>(image, false, image.width(), rows);
    OstrelNative::RawImageConstClaim from(image);
    OstrelNative::RawImageClaim to(*result);
    std::memcpy(to.data(), from.data() + static_cast<int64_t>(cropRows) * image.width(),
                sizeof(uint16_t) * static_cast<std::size_t>(result->pixelCount()));
    return result;
}

void NimbraImager::postProgress(ImagerRunState& state, const QString& message, bool restartClock,
                                std::unique_ptr<RawImage> frame, float progress)
{
    auto update = std::make_unique<StateProgressUpdate>();
    update->message = message;
    update->restartClock = restartClock;
    update->progress = progress;
    // The preview is a cropped copy, and the frame passed in is freed on return, so callers give
    // up the frames they show.
    if (frame)
        update->preview = cropImage(*frame, cropRowCount());
    state.emitUpdateProgress(update.release());
}

// Frames --------------------------------------------------------------------

std::unique_ptr<RawImage> NimbraImager::newFrame() const
{
    const OstrelNative::ImageSize size{mCamera->width(), mCamera->height()};
    return std::make_unique<RawImage>(size, static_cast<uint16_t>((1u << mCamera->bitDepth()) - 1));
}

// Returns true when the frame is there and false when a stop, or a skip if skipEnds is set, ended
// the wait. Every 10 ms it also looks for shutdown and controller faults, which throw. On both
// early ways out the exposure is aborted, since the camera could otherwise still write into a
// buffer the caller is about to free.
bool NimbraImager::waitForFrame(ImagerRunState& state, bool skipEnds)
{
    try {
        while (!frameArrived(*mCamera)) {
            checkNotTerminated();
            if (state.stopRequested() || (skipEnds && state.skipRequested())) {
                mCamera->abortExposure();
                return false;
            }
            mDevice->checkFaultStatus();
            runClock().sleepFor(kPollInterval);
        }
    } catch (...) {
        // The camera is left idle for the next try.
        abortQuietly(*mCamera);
        throw;
    }
    return true;
}

std::unique_ptr<RawImage> NimbraImager::captureFrame(ImagerRunState& state, uint32_t exposureMs, int64_t* elapsedMs)
{
    const auto start = runClock().now();
    std::unique_ptr<RawImage> frame = newFrame();
    bool done = false;
    {
        // The claim must outlast the wait, because the camera fills the claimed pixels until the
        // frame has arrived or the exposure is aborted.
        OstrelNative::RawImageClaim claim(*frame);
        setupFrameExposure(*mCamera, *frame, exposureMs);
        mCamera->startExposure(claim.data());
        done = waitForFrame(state, false);
    }
    if (!done)
        return nullptr;
    // Covers setup and transfer as well as the exposure, so it is the true cost of one frame;
    // averageFrames bases its time estimate on it.
    if (elapsedMs)
        *elapsedMs = runClock().elapsedMilliseconds(start);
    return frame;
}

// Returns an uncorrected frame: no dark subtraction, flat field, crop or rotation, and the lamps
// stay as setLamps left them. Null means failure, with the reason in the last error; an absent
// camera, controller or simulation picture gives null with that text left empty.
std::unique_ptr<RawImage> NimbraImager::acquireRawFrame(uint32_t exposureMs)
{
    // A frame that fails tells its own reason, never an earlier one.
    setLastError(QString());
    if (isSimulated()) {
        // The simulation exposes on the run clock and shows the gel picture,
        // brighter with a longer exposure.
        const auto start = runClock().now();
        while (runClock().elapsedMilliseconds(start) < exposureMs)
            runClock().sleepFor(std::chrono::milliseconds(100));
        const QImage picture(applicationPixmap(kNimbraGelApplicationId));
        if (picture.isNull())
            return nullptr;
        // Seconds serve as the brightness factor, with at least 1 ms: 4000 ms gives factor 4,
        // which simulatedFrame's square root turns into twice the brightness of a 1 s exposure.
        return simulatedFrame(picture, std::max<uint32_t>(exposureMs, 1) / 1000.0);
    }
    if (!mCamera || !mDevice)
        return nullptr;
    try {
        std::unique_ptr<RawImage> frame = newFrame();
        OstrelNative::RawImageClaim claim(*frame);
        setupFrameExposure(*mCamera, *frame, exposureMs);
        mCamera->startExposure(claim.data());
        try {
            while (!frameArrived(*mCamera)) {
                mDevice->checkFaultStatus();
                runClock().sleepFor(kPollInterval);
            }
        } catch (...) {
            abortQuietly(*mCamera);
            throw;
        }
        return frame;
    } catch (const OstrelNative::Exception& e) {
        setLastError(e.message());
    } catch (...) {
        setLastError(tr("Unknown Error"));
    }
    return nullptr;
}

void NimbraImager::waitWithFaultChecks(ImagerRunState& state, int64_t durationMs, bool skipEnds)
{
    const auto start = runClock().now();
    while (runClock().elapsedMilliseconds(start) < durationMs && !state.stopRequested()
           && !(skipEnds && state.skipRequested())) {
        checkNotTerminated();
        mDevice->checkFaultStatus();
        runClock().sleepFor(kPollInterval);
    }
}

// Acquisition ---------------------------------------------------------------

bool NimbraImager::acquire(bool automatic, ImagerRunState& state, int exposureMode, int exposureMs)
{
    // Returns true on failure, not on success. A stopped run is no failure: it returns false and
    // posts no result.
    std::unique_ptr<ScanImage> result;
    bool failed = false;
    try {
        postProgress(state, QString(), false, nullptr, -1.0f);
        if (isSimulated() || !mDevice) {
            result.reset(simulateAcquisition(state, exposureMs));
        } else {
            // Both references are members, so a later run finds them set and does not have to
            // read, transfer or expose them again.
            if (!mFlatField)
                loadFlatField(state);
            if (!mDarkImage)
                prepareDarkImage(state);
            if (automatic) {
                uint32_t exposure = 0;
                result.reset(acquireAutoExposed(state, exposureMode, exposure));
            } else {
                // A negative time would wrap to a huge unsigned one, -1 to 4294967295 ms, so it
                // becomes 0.
                result.reset(acquireManual(static_cast<uint32_t>(std::max(0, exposureMs)), state));
            }
        }
        if (result) {
            auto update = std::make_unique<StateProgressUpdate>();
            update->result = std::move(result);
            state.emitUpdateProgress(update.release());
        }
    } catch (const OstrelNative::Exception& e) {
        setLastError(e.message());
        failed = true;
    } catch (...) {
        setLastError(tr("Unknown Error"));
        failed = true;
    }
    // Used up by this image: the next acquire gets the full warm-up again unless an activation
    // comes before it.
    mLampsWarm = false;
    return failed;
}

std::unique_ptr<RawImage> NimbraImager::correctFinalFrame(std::unique_ptr<RawImage> frame, uint32_t exposureMs,
                                                          const Application* application, bool cropAllowed,
                                                          bool invertAllowed) const
{
    // The dark reference and flat field are sized for the whole sensor in camera orientation, so
    // both are applied before rows are cut off and the image is turned. The dark signal comes off
    // first, so that the flat field scales only light.
    if (mDarkImage)
        mDarkImage->subtract(*frame, exposureMs);
    if (mFlatField)
        mFlatField->apply(*frame, 0, 0);
    if (cropAllowed)
        frame = cropImage(*frame, cropRowCount());
    OstrelNative::ImageTools tools(frame.get());
    tools.rotate180();
    if (application && application->invertData() && invertAllowed)
        tools.invert();
    frame->setZeroIsBlack(application ? application->blackIsZero() : true);
    return frame;
}

ScanImage* NimbraImager::acquireManual(uint32_t exposureMs, ImagerRunState& state)
{
    const Application* application = state.protocolSettings().application();
    try {
        if (!mLampsWarm) {
            postProgress(state, tr("Warming Lights..."), false, nullptr, -1.0f);
            mLampsWarm = true;
        }
        mDevice->startAcquire(true);
        postProgress(state, tr("Exposing image..."), false, nullptr, -1.0f);
        const double seconds = exposureMs / 1000.0;
        postProgress(state, tr("Exposing...(%1 sec)").arg(secondsText(seconds)), false, nullptr,
                     static_cast<float>(seconds));
        int64_t elapsed = 0;
        std::unique_ptr<RawImage> frame = captureFrame(state, exposureMs, &elapsed);
        if (frame && !state.stopRequested() && averagingEnabled(application, exposureMs)
            && !averageFrames(*frame, state, exposureMs, elapsed))
            frame.reset();
        ScanImage* result = nullptr;
        if (frame && !state.stopRequested()) {
            const bool crop = !(option("NO_FLAT") && option("NO_CROP"));
            frame = correctFinalFrame(std::move(frame), exposureMs, application, crop, true);
            result = createScanImage(std::move(frame), seconds, state);
        }
        // Holds the image while the lamps go off and the faults are checked; if either throws, the
        // image is deleted and the run fails even though the frame was taken.
        std::unique_ptr<ScanImage> guard(result);
        mDevice->stopAcquire();
        mDevice->checkFaultStatus();
        return guard.release();
    } catch (...) {
        stopLampsQuietly(mDevice.get());
        throw;
    }
}

ScanImage* NimbraImager::acquireAutoExposed(ImagerRunState& state, int mode, uint32_t& exposureMs)
{
    const Application* application = state.protocolSettings().application();
    uint32_t exposure = static_cast<uint32_t>(initialAutoExposureMs);
    std::unique_ptr<RawImage> frame;
    try {
        postProgress(state, tr("Optimizing exposure..."), false, nullptr, -1.0f);
        // The lamps need their warm-up unless an activation of this run
        // already had them on long enough; a skipped activation counts what
        // it lasted, 0 included.
        const int activated = std::max(0, lastActivationSeconds(state));
        // If warmUpSeconds were 60 and the activation had lasted 45 s, 15 s would remain. Cold
        // lamps get the full time, and lamps already on for 60 s or more get none.
        int warmUp = 0;
        if (!mLampsWarm)
            warmUp = warmUpSeconds;
        else if (activated < warmUpSeconds)
            warmUp = warmUpSeconds - activated;
        if (warmUp <= 0) {
            mDevice->startAcquire(true);
        } else {
            mLampsWarm = true;
            postProgress(state, tr("Warming up light source"), false, nullptr, static_cast<float>(warmUp));
            mDevice->startAcquire(true);
            waitWithFaultChecks(state, static_cast<int64_t>(warmUp) * 1000, false);
        }

        std::unique_ptr<OstrelNative::AutoExposure> search(createAutoExposure(mode));
        bool ended = false;
        while (!state.stopRequested() && !ended) {
            postProgress(state, tr("Auto Exposing...(%1 sec)").arg(secondsText(exposure / 1000.0)), false, nullptr,
                         static_cast<float>(exposure / 1000.0));
            int64_t elapsed = 0;
            frame = captureFrame(state, exposure, &elapsed);
            if (!frame)
                break;
            // Nothing else in this loop changes exposure, so step has to set the next try as well
            // as judge the frame. When it reports the end, the frame just judged becomes the image
            // and no extra exposure follows.
            ended = search->step(*frame, exposure, kAutoExposureCeilingMs);
            if (!ended) {
                // Frames on the way are only shown, so they get the flat field and orientation but
                // no dark subtraction. They are changed after step has seen the raw values.
                if (mFlatField)
                    mFlatField->apply(*frame, 0, 0);
                OstrelNative::ImageTools tools(frame.get());
                tools.rotate180();
                if (application && application->invertData())
                    tools.invert();
                frame->setZeroIsBlack(application ? application->blackIsZero() : true);
                postProgress(state, tr("Auto Exposing...(%1 sec)").arg(secondsText(exposure / 1000.0)), false,
                             std::move(frame), 0.0f);
            } else if (!state.stopRequested() && averagingEnabled(application, exposure)
                       && !averageFrames(*frame, state, exposure, elapsed)) {
                frame.reset();
            }
        }
        if (state.stopRequested())
            frame.reset();
        mDevice->stopAcquire();
        if (!frame)
            return nullptr;
        frame = correctFinalFrame(std::move(frame), exposure, application, !option("NO_CROP"), !option("NO_INVERT"));
        exposureMs = exposure;
        return createScanImage(std::move(frame), exposure / 1000.0, state);
    } catch (...) {
        stopLampsQuietly(mDevice.get());
        throw;
    }
}

bool NimbraImager::averageFrames(RawImage& frame, ImagerRunState& state, uint32_t exposureMs, int64_t elapsedMs)
{
    int count = 10;
    int configured = 0;
    // The count includes the frame passed in, and a switch value that is no number or is below 1
    // keeps the default of 10. At 2000 ms a frame, the nine still to come are announced as 18 s.
    if (OstrelNative::parseDecimalInt(OstrelNative::developerSwitch("IMG_AVG_CNT"), configured) && configured >= 1)
        count = configured;
    postProgress(state, tr("Optimizing Image"), false, nullptr,
                 static_cast<float>((count - 1) * elapsedMs / 1000.0));
    const uint16_t max = frame.maxValue();
    const int64_t pixels = frame.pixelCount();
    std::vector<double> sums(static_cast<std::size_t>(pixels));
    // A pixel that clipped in any one frame has no known true value, so it stays at max instead of
    // being averaged down: 4095 once and 4000 nine times would give 4009 and look unsaturated.
    std::vector<bool> saturated(static_cast<std::size_t>(pixels));
    auto add = [&](const RawImage& image) {
        OstrelNative::RawImageConstClaim claim(image);
        const uint16_t* values = claim.data();
        for (int64_t i = 0; i < pixels; ++i) {
            sums[i] += values[i];
            if (values[i] >= max)
                saturated[i] = true;
        }
    };
    add(frame);
    for (int i = 1; i < count && !state.stopRequested(); ++i) {
        // Null comes only from a stop, which the test after the loop catches, so the division
        // below has exactly count frames behind it.
        std::unique_ptr<RawImage> next = captureFrame(state, exposureMs);
        if (!next)
            break;
        add(*next);
    }
    if (state.stopRequested())
        return false;
    OstrelNative::RawImageClaim claim(frame);
    uint16_t* values = claim.data();
    for (int64_t i = 0; i < pixels; ++i)
        values[i] = saturated[i] ? max : static_cast<uint16_t>(sums[i] / count);
    return true;
}

ScanImage* NimbraImager::createScanImage(std::unique_ptr<RawImage> frame, double exposureSeconds,
                                         const ImagerRunState& state)
{
    const int32_t width = frame->width();
    const int32_t height = frame->height();
    std::unique_ptr<ScanImage> image(ScanImage::newScanImage(width, height, 65535, false));
    image->setRawImage(frame.release());
    image->setUnits(QStringLiteral("Int"));
    // A tenth of a millimetre per pixel: 1200 pixels make 120 mm.
    image->setSizeMm(width / 10.0f, height / 10.0f);

    const ProtocolSettings& protocol = state.protocolSettings();
    image->setAttribute(knownScanAttribute(AttributeImager, typeName()));
    image->setAttribute(knownScanAttribute(AttributeImageDate, QDateTime::currentDateTime()));
    const int activated = lastActivationSeconds(state);
    // No activation belongs to this image when the value is -1; the attribute is then left out
    // instead of showing a number.
    if (activated != -1)
        image->setAttribute(knownScanAttribute(AttributeActivationTime, activated));
    image->setAttribute(knownScanAttribute(AttributeExposureTime, exposureSeconds));
    image->setAttribute(
        knownScanAttribute(AttributeApplication, protocol.application() ? protocol.application()->name() : QString()));
    if (mDarkImage) {
        image->setAttribute(knownScanAttribute(AttributeDarkType, QStringLiteral("Referenced")));
        image->setAttribute(knownScanAttribute(AttributeRefBkgdTime, mDarkImage->exposureTime() / 1000.0));
    }
    if (mFlatField)
        image->setAttribute(knownScanAttribute(AttributeFlatField, QStringLiteral("Applied")));
    else if (option("NO_FLAT"))
        image->setAttribute(knownScanAttribute(AttributeFlatField, QStringLiteral("Disabled")));
    if (mDevice)
        image->setAttribute(knownScanAttribute(AttributeSerialNumber, QString::fromStdString(mDevice->serialNumber())));
    else
        image->setAttribute(knownScanAttribute(AttributeSerialNumber, QStringLiteral("Simulated ") + typeName()));
    image->setAttribute(knownScanAttribute(AttributeSoftwareVersion, QStringLiteral("3.0")));
    image->setAcquisitionType(1);
    return image.release();
}

// Calibration ---------------------------------------------------------------

void NimbraImager::prepareDarkImage(ImagerRunState& state)
{
    if (option("NO_DARK"))
        return;
    const OstrelNative::ImageSize size{mCamera->width(), mCamera->height()};
    const uint16_t max = static_cast<uint16_t>((1u << mCamera->bitDepth()) - 1);
    const std::string serial = mCamera->serialNumber();
    // A file that is missing, belongs to another camera or cannot be read is no error here:
    // mDarkImage stays null and a new reference is exposed below.
    try {
        mDarkImage = NimbraCalibrationFiles::readDark(NimbraCalibrationFiles::darkFilePath(), serial, size, max);
        if (mDarkImage)
            postProgress(state, tr("Reading dark image from disk..."), false, nullptr, -1.0f);
    } catch (...) {
        mDarkImage.reset();
    }
    if (!mDarkImage) {
        try {
            // Starts the controller without illumination, so that the frame holds the sensor's own
            // signal and not the gel.
            mDevice->startAcquire(false);
            auto dark = std::make_unique<OstrelNative::DarkCurrentReferenceImage>(kDarkExposureMs, size, max);
            postProgress(state, tr("Dark Imaging..."), false, nullptr, -1.0f);
            postProgress(state, tr("Dark Imaging..."), false, nullptr, 10.0f);
            bool done = false;
            {
                OstrelNative::RawImageClaim claim(*dark);
                setupFrameExposure(*mCamera, *dark, kDarkExposureMs);
                mCamera->startExposure(claim.data());
                done = waitForFrame(state, false);
            }
            mDevice->stopAcquire();
            if (done && !state.stopRequested()) {
                // Kept in memory before it is saved: if the save throws, this run fails, but the
                // next one finds mDarkImage set and needs no new 10 s exposure.
                mDarkImage = std::move(dark);
                NimbraCalibrationFiles::writeDark(NimbraCalibrationFiles::darkFilePath(), serial, *mDarkImage);
            }
        } catch (...) {
            stopLampsQuietly(mDevice.get());
            throw;
        }
    }
    // After a stop even a reference read from disk is dropped; the next run reads or takes it
    // again.
    if (state.stopRequested())
        mDarkImage.reset();
}

void NimbraImager::loadFlatField(ImagerRunState& state)
{
    if (option("NO_FLAT"))
        return;
    const OstrelNative::ImageSize size{mCamera->width(), mCamera->height()};
    const uint16_t max = static_cast<uint16_t>((1u << mCamera->bitDepth()) - 1);
    const std::string serial = mCamera->serialNumber();
    std::vector<uint8_t> data;
    try {
        // The file spares the transfer from the controller. If it does not fit this camera, or
        // building the flat field from its bytes throws, the controller's copy is fetched instead.
        if (NimbraCalibrationFiles::readSubFlat(NimbraCalibrationFiles::subFlatFilePath(), serial, data)) {
            mOwnFlatField = std::make_unique<OstrelNative::SubsampledFlatFieldImage>(
                size, max, data.data(), static_cast<int64_t>(data.size()), 8);
            mFlatField = mOwnFlatField.get();
            return;
        }
    } catch (...) {
        mOwnFlatField.reset();
        mFlatField = nullptr;
    }
    postProgress(state, tr("Transferring flat field information..."), false, nullptr, -1.0f);
    std::string storedSerial;
    mDevice->subFlatData(data, storedSerial, nullptr);
    // The serial stored with the data names the camera it belongs to. Another camera's flat field
    // would put wrong corrections into the image, so the run fails instead of going on with it.
    if (storedSerial != serial)
        throw OstrelNative::Exception(tr("%1 does not have correct flat field information.").arg(typeName()));
    mOwnFlatField = std::make_unique<OstrelNative::SubsampledFlatFieldImage>(
        size, max, data.data(), static_cast<int64_t>(data.size()), 8);
    mFlatField = mOwnFlatField.get();
    NimbraCalibrationFiles::writeSubFlat(NimbraCalibrationFiles::subFlatFilePath(), storedSerial, data);
}

// Activation ----------------------------------------------------------------

bool NimbraImager::runActivation(int seconds, ImagerRunState& state)
{
    // Cleared first, so an activation that fails cannot pass on the time of an earlier one. As
    // with acquire, true means failure; a stopped activation of the real imager returns false with
    // -1 stored.
    mActivatedSeconds = -1;
    try {
        postProgress(state, QString(), false, nullptr, -1.0f);
        int result = 0;
        if (isSimulated() || !mDevice) {
            result = simulateActivation(state);
        } else {
            if (!mFlatField)
                loadFlatField(state);
            if (!mDarkImage)
                prepareDarkImage(state);
            result = activate(seconds * 1000, state);
        }
        mActivatedSeconds = result;
        return false;
    } catch (const OstrelNative::Exception& e) {
        setLastError(e.message());
    } catch (...) {
        setLastError(tr("Unknown Error"));
    }
    mActivatedSeconds = -1;
    return true;
}

int NimbraImager::activate(int durationMs, ImagerRunState& state)
{
    try {
        if (!mLampsWarm) {
            postProgress(state, tr("Warming Lights..."), false, nullptr, -1.0f);
            mLampsWarm = true;
        }
        mDevice->startAcquire(true);
        postProgress(state, tr("Activating Gel..."), true, nullptr, -1.0f);
        const auto start = runClock().now();
        auto ended = [&state] { return state.stopRequested() || state.skipRequested(); };
        // Each round takes one preview and then waits until 5 s have passed since the round began.
        // The duration is tested between rounds only: with 12000 ms and short exposures, rounds
        // begin near 0, 5 and 10 s and the loop ends near 15 s.
        while (!ended() && runClock().elapsedMilliseconds(start) < durationMs) {
            std::unique_ptr<RawImage> frame = newFrame();
            frame->setZeroIsBlack(false);
            const int64_t t0 = runClock().elapsedMilliseconds(start);
            bool done = false;
            {
                OstrelNative::RawImageClaim claim(*frame);
                setupFrameExposure(*mCamera, *frame, static_cast<uint32_t>(activationPreviewExposureMs));
                mCamera->startExposure(claim.data());
                // Here a skip ends the exposure too, unlike in captureFrame, so skipping does not
                // have to wait for a preview.
                done = waitForFrame(state, true);
            }
            if (done && !ended()) {
                if (mFlatField && !isSimulated())
                    mFlatField->apply(*frame, 0, 0);
                OstrelNative::ImageTools(frame.get()).rotate180();
                postProgress(state, tr("Activating Gel..."), false, std::move(frame), -1.0f);
            }
            while (!ended() && runClock().elapsedMilliseconds(start) - t0 < kPreviewIntervalMs) {
                checkNotTerminated();
                mDevice->checkFaultStatus();
                runClock().sleepFor(kPollInterval);
            }
        }
        mDevice->stopAcquire();
        if (state.stopRequested())
            return -1;
        // The measured time, not the requested one, cut to whole seconds. After a skip it is what
        // the lamps really had, and acquireAutoExposed takes it off the warm-up.
        return static_cast<int>(runClock().elapsedMilliseconds(start) / 1000);
    } catch (...) {
        stopLampsQuietly(mDevice.get());
        throw;
    }
}

// Simulation ----------------------------------------------------------------

QImage NimbraImager::simulationPicture(const ImagerRunState& state) const
{
    const Application* application = state.protocolSettings().application();
    QImage picture(applicationPixmap(application ? application->id() : kNimbraGelApplicationId));
    if (picture.isNull())
        throw OstrelNative::Exception(tr("The simulation picture could not be read."));
    return picture.convertToFormat(QImage::Format_Grayscale8);
}

std::unique_ptr<RawImage> NimbraImager::simulatedFrame(const QImage& picture, double factor)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    auto frame = std::make_unique<RawImage>(OstrelNative::ImageSize{grey.width(), grey.height()}, 65535);
    // A new seed for each frame keeps the noise from standing still in a row of previews.
    std::mt19937 generator(mSimulationSeed++);
    std::uniform_int_distribution<int> noise(0, 32767);
    // At factor 1 the gain is 16, so grey 200 becomes 3200 to 3216 with its noise of up to one
    // grey step, and grey 255 reaches at most 4096, the maximum set below. Factor 0.25 halves the
    // gain to 8.
    const double gain = 16.0 * std::sqrt(std::max(0.0, factor));
    {
        OstrelNative::RawImageClaim claim(*frame);
        uint16_t* values = claim.data();
        for (int y = 0; y < grey.height(); ++y) {
            const uchar* line = grey.constScanLine(y);
            for (int x = 0; x < grey.width(); ++x) {
                const double value = (line[x] + noise(generator) / 32767.0) * gain;
                *values++ = static_cast<uint16_t>(std::min(65535.0, value));
            }
        }
    }
    frame->setZeroIsBlack(false);
    frame->setMaxValue(4096);
    return frame;
}

ScanImage* NimbraImager::simulateAcquisition(ImagerRunState& state, int exposureMs)
{
    double seconds = exposureMs / 1000.0;
    // Without an exposure time a fixed second stands in, and that second is also what the image
    // records.
    if (exposureMs < 1) {
        postProgress(state, tr("Imaging..."), false, nullptr, -1.0f);
        runClock().sleepFor(std::chrono::milliseconds(1000));
        seconds = 1.0;
    } else {
        postProgress(state, tr("Exposing...(%1 sec)").arg(secondsText(seconds)), false, nullptr,
                     static_cast<float>(seconds));
        const auto start = runClock().now();
        while (runClock().elapsedMilliseconds(start) < exposureMs && !state.stopRequested())
            runClock().sleepFor(std::chrono::milliseconds(100));
    }
    // A stopped run posts no image.
    if (state.stopRequested())
        return nullptr;
    const Application* application = state.protocolSettings().application();
    std::unique_ptr<RawImage> frame = simulatedFrame(simulationPicture(state), 1.0);
    frame->setZeroIsBlack(application ? application->blackIsZero() : true);
    return createScanImage(std::move(frame), seconds, state);
}

int NimbraImager::simulateActivation(ImagerRunState& state)
{
    const QImage picture = simulationPicture(state);
    postProgress(state, tr("Activating Gel..."), true, nullptr, -1.0f);
    const auto start = runClock().now();
    for (int i = 0; i < kSimulatedActivationSeconds; ++i) {
        if (state.stopRequested())
            return 0;
        if (state.skipRequested())
            break;
        // Brightness follows the seconds passed: the first picture is black, and the one for i = 5
        // has factor 0.25, half the full gain.
        postProgress(state, tr("Activating Gel..."), false, simulatedFrame(picture, 0.05 * i), -1.0f);
        // Each wait aims at a fixed point on the run clock, so the time spent on drawing does not
        // add up: if the picture for i = 2 is ready at 2300 ms, the wait is 700 ms.
        const int64_t wait = 1000 * (i + 1) - runClock().elapsedMilliseconds(start);
        if (wait > 0)
            runClock().sleepFor(std::chrono::milliseconds(wait));
    }
    if (state.stopRequested())
        return -1;
    return static_cast<int>(runClock().elapsedMilliseconds(start) / 1000);
}
