// How the hood imagers take pictures: the run's image with an exposure search
// or a manual time, the signal accumulation series, the live view of the gel
// positioning, and the dark reference and lens flats of the set-up wizard.
// Lamps, imaging control, lens, camera cycle and corrections go in a fixed
// order, and every way out of a run operation leaves the enclosure dark.
// Every wait reads the device clock, so tests run a series in no time.
#include "imagers/TolvarImager.h"

#include "imagers/CameraReadout.h"

#include "calibration/FeedbackLensController.h"
#include "calibration/OmbrionFlatFieldManager.h"
#include "cameras/Camera.h"
#include "clock/Clock.h"
#include "controllers/OmbrionDevice.h"
#include "corrections/DarkCurrentImage.h"
#include "corrections/DeveloperSwitches.h"
#include "corrections/FlatFieldImage.h"
#include "document/ScanImage.h"
#include "exposure/OBAutoExposure.h"
#include "image/ImageTools.h"
#include "protocols/Application.h"
#include "protocols/ImagerRunState.h"
#include "protocols/StateProgressUpdate.h"
#include "settings/ProductName.h"
#include "system/Exception.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QImage>
#include <QProgressDialog>

#include <algorithm>
#include <cmath>

using OstrelNative::RawImage;

namespace {

// Sleep between two looks at the camera while a frame is being read out. A longer step would also
// delay the door, termination, stop and lamp checks, since they run once per look.
constexpr std::chrono::milliseconds kCameraPoll{10};
constexpr std::chrono::milliseconds kStep{100};
constexpr int64_t kLampOnBeforeExposureMs = 10000;
// The longest exposure handed to each step of the automatic search, in milliseconds. Manual times
// and accumulation series are not held to it here.
constexpr uint32_t kExposureCeilingMs = 30000;
// Used both as the exposure of the dark reference and as the full scale of its progress bar, so
// the two stay in step when it changes.
constexpr uint32_t kDarkExposureMs = 20000;
// The highest value 14 bits can hold. A raw pixel at or above it counts as saturated: bias
// subtraction leaves it alone, and the accumulation marks it for the rest of the series.
constexpr uint16_t kFourteenBitFull = 16383;

OstrelNative::Clock& hoodClock() { return OstrelNative::deviceClock(); }

const OmbrionApplication& hoodSettingsOf(const Application* application)
{
    // A null application, or one of another type, makes the cast yield null and gets
    // default-constructed settings. The callers below can therefore read light source, binning and
    // flat type without a check. The fallback is static because a reference to it is returned.
    static const OmbrionApplication fallback;
    const auto* hood = dynamic_cast<const OmbrionApplication*>(application);
    return hood ? *hood : fallback;
}

int lightSourceOf(const Application* application) { return hoodSettingsOf(application).lightSource(); }

// The result divides the camera's width and height, so a setting of zero or less is raised to 1.
int binningOf(const Application* application) { return std::max(1, hoodSettingsOf(application).binning()); }

bool invertOf(const Application* application) { return application && application->invertData(); }

// With no application, black stands for zero and, in the helper above, nothing is inverted.
bool blackIsZeroOf(const Application* application) { return !application || application->blackIsZero(); }

uint16_t maxOfDepth(int bitDepth)
{
    // The clamp keeps the shift in range and the result within 16 bits: 14 gives 16383, 16 gives
    // 65535, and a depth of 0 is treated as 1.
    const int bits = std::clamp(bitDepth, 1, 16);
    return static_cast<uint16_t>((1u << bits) - 1u);
}

QString secondsText(double seconds) { return QString::number(seconds, 'f', 3); }

// Rotated, inverted when asked and given the application's zero display: how
// every hood picture is shown, preview or result.
void finishForDisplay(RawImage& image, const Application* application)
{
    // Rotation and inversion come after all arithmetic on the pixels. Dark, bias and flat-field
    // corrections work on the frame as the camera delivered it, so a call before them would pair
    // each pixel with the wrong correction value.
    OstrelNative::ImageTools tools(&image);
    tools.rotate180();
    if (invertOf(application))
        tools.invert();
    image.setZeroIsBlack(blackIsZeroOf(application));
}

// The flat-field kind that corrects an image of the light source.
int acquisitionFlatKind(const Application* application, bool useWhiteConversion, const OmbrionFlatFieldManager& store)
{
    // The answer is only a preferred kind. Cases that fall back do so to a kind that is not looked
    // up here, so the caller still asks the store whether it exists. Example: light source 4 with
    // flat type 1 gives 5 if kinds 1 and 5 are stored, 1 if only kind 1 is, and 2 if kind 1 is
    // missing.
    const OmbrionApplication& hood = hoodSettingsOf(application);
    switch (hood.lightSource()) {
    case 0:
        return 2;
    case 1:
        return hood.flatType() == 1 && store.hasFlatField(1) ? 1 : 3;
    case 2:
        return useWhiteConversion && store.hasFlatField(6) ? 6 : 4;
    case 3:
        return 4;
    case 4:
        if (hood.flatType() == 1 && store.hasFlatField(1))
            return store.hasFlatField(5) ? 5 : 1;
        return 2;
    default:
        return 4;
    }
}

// Switch-offs on the way out of a failure must not hide what ended it.
template <typename F>
void quietly(F&& f)
{
    // Swallows any C++ exception from one action. Callers wrap each switch-off in a call of its
    // own, so that a throw from the first does not keep the second from being tried.
    try {
        f();
    } catch (...) {
    }
}

} // namespace

// Corrections -----------------------------------------------------------------------

void TolvarImager::subtractBias(RawImage& image, int binning) const
{
    // A NO_BIAS switch that parses to a non-zero number turns the correction off; an unparsable
    // value or 0 leaves it on.
    int off = 0;
    if (OstrelNative::parseDecimalInt(OstrelNative::developerSwitch("NO_BIAS"), off) && off != 0)
        return;
    // The offset depends on the binning, with one stored value each for 1, 2 and 3. Any other
    // binning subtracts nothing.
    const uint16_t bias = binning == 1 ? mBias1 : binning == 2 ? mBias2 : binning == 3 ? mBias3 : 0;
    OstrelNative::RawImageClaim claim(image);
    uint16_t* values = claim.data();
    const int64_t count = image.pixelCount();
    for (int64_t i = 0; i < count; ++i) {
        // Saturated pixels keep their value, so that later steps still recognise them. The others
        // stop at zero, because an unsigned subtraction would wrap a pixel darker than the bias
        // round to a very bright one.
        if (values[i] < kFourteenBitFull)
            values[i] = values[i] > bias ? static_cast<uint16_t>(values[i] - bias) : uint16_t(0);
    }
}

// Adds the exposures pixel by pixel into the first image and drops the others, leaving one entry
// in the vector. The sums are kept as doubles, so nothing is cut off until the result is scaled
// back to 16 bits.
void TolvarImager::sumExposures(std::vector<std::unique_ptr<RawImage>>& images, int bitDepth)
{
    if (images.empty() || !images.front())
        return;
    RawImage& first = *images.front();
    const int64_t pixels = first.pixelCount();
    const int n = static_cast<int>(images.size());
    const double maxv = maxOfDepth(bitDepth);
    // A pixel that saturates in any exposure stays above every ceiling.
    const double saturated = 1e12;
    std::vector<double> sums(static_cast<std::size_t>(pixels), 0.0);
    for (const auto& image : images) {
        if (!image || image->pixelCount() != pixels)
            continue;
        OstrelNative::RawImageConstClaim claim(*image);
        const uint16_t* values = claim.data();
        for (int64_t i = 0; i < pixels; ++i)
            sums[static_cast<std::size_t>(i)] += values[i] >= maxv ? saturated : values[i];
    }
    // The ceiling is the largest value the result may hold: n full-scale exposures, or 65535 if
    // that is less. One 14-bit image gives 16383, and four give 65532.
    const double ceiling = std::min(maxv * n, 65535.0);
    const int headroomBits = std::max(0, 16 - bitDepth);
    // The number of full-scale exposures that the unused upper bits can take without scaling: 2 to
    // the power 16 - 14 = 4 for a 14-bit camera, and 1 for a 16-bit one.
    const double fits = std::ldexp(1.0, headroomBits);
    // Beyond that number the sum is shrunk to fit. With eight 14-bit exposures the factor is 65535
    // / (16383 * 4 + 65535), about 0.5, which brings a sum near 131000 down to about 65500.
    const double factor = n <= fits ? 1.0 : 65535.0 / (maxv * (n - fits) + 65535.0);
    {
        OstrelNative::RawImageClaim claim(first);
        uint16_t* values = claim.data();
        // A saturated pixel carries at least 1e12 and still exceeds the ceiling after scaling, so
        // the minimum sets it exactly to the ceiling.
        for (int64_t i = 0; i < pixels; ++i)
            values[i] = static_cast<uint16_t>(std::min(sums[static_cast<std::size_t>(i)] * factor, ceiling));
    }
    images.resize(1);
    // Both limits follow the new range, since the first image was created with the limits of a
    // single exposure.
    first.setMaxValue(static_cast<uint16_t>(ceiling));
    first.setDataCeiling(static_cast<uint16_t>(ceiling));
}

// Adds one raw frame to the running sums, then overwrites the frame with the sum so far, ready for
// display. The sums themselves keep the bias; count is the number of frames added including this
// one, and a wrong count would remove the wrong amount of bias.
void TolvarImager::accumulateExposure(std::vector<uint32_t>& accumulator, RawImage& image, int count, uint16_t bias)
{
    constexpr uint32_t kSaturated = 0xFFFFFFFFu;
    const int64_t pixels = image.pixelCount();
    // Sums of another size belong to other frame dimensions, so they are thrown away and the
    // series starts again from zero. An empty accumulator is set up the same way.
    if (static_cast<int64_t>(accumulator.size()) != pixels)
        accumulator.assign(static_cast<std::size_t>(pixels), 0u);
    // Every frame brought its own bias, so the offset grows with the count. With a bias of 100 and
    // a pixel reading 500 in three frames, the sum is 1500, the offset 300 and the shown value
    // 1200.
    const int64_t offset = static_cast<int64_t>(bias) * count;
    OstrelNative::RawImageClaim claim(image);
    uint16_t* values = claim.data();
    for (int64_t i = 0; i < pixels; ++i) {
        uint32_t& sum = accumulator[static_cast<std::size_t>(i)];
        // The largest 32-bit value is reserved as the saturation mark. Ordinary sums stop one
        // below it, so a long series cannot produce the mark by accident, and once a pixel is
        // marked it stays marked however dark its later frames are.
        if (values[i] < kFourteenBitFull && sum != kSaturated)
            sum = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(sum) + values[i], kSaturated - 1u));
        else
            sum = kSaturated;
        if (sum == kSaturated) {
            values[i] = kFourteenBitFull;
        } else {
            const int64_t v = static_cast<int64_t>(sum) - offset;
            values[i] = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, kFourteenBitFull));
        }
    }
}

// Camera cycle --------------------------------------------------------------------------

QString TolvarImager::binningRefusal(const Application* application) const
{
    // Returns an empty string when the binning can be used, otherwise the text to show. A missing
    // camera also gives an empty string, because both acquisition paths have reported that case
    // before they ask.
    const int binning = binningOf(application);
    if (binning == 1 || !mCamera || mCamera->supportsBinning())
        return QString();
    return tr("%1 does not support a binning of %2x%2.").arg(typeName()).arg(binning);
}

// Runs one camera cycle into the image and returns true once the frame has arrived, or false if a
// request cut it short. On false the pixels are not a complete picture. With skipAborts set, a
// skip request ends the exposure as a stop does.
bool TolvarImager::exposeInto(RawImage& image, int exposureMs, int binning, ImagerRunState& state, int lightSource,
                              bool lampGuard, bool skipAborts)
{
    bool exposing = false;
    try {
        // The claim lasts for the whole cycle because the camera is given the bare pixel pointer
        // and fills it while this loop waits.
        OstrelNative::RawImageClaim claim(image);
        setupFrameExposure(*mCamera, image, static_cast<uint32_t>(std::max(0, exposureMs)), binning);
        mCamera->startExposure(claim.data());
        exposing = true;
        while (!frameArrived(*mCamera)) {
            // Door and termination are looked at on every poll, so a long exposure ends soon after
            // either changes. What these checks throw passes through the handler below, which
            // aborts the camera first.
            checkDoorClosed();
            checkNotTerminated();
            if (state.stopRequested() || (skipAborts && state.skipRequested())) {
                mCamera->abortExposure();
                return false;
            }
            if (lampGuard)
                checkLampStillOn(lightSource);
            // With the busy-wait setting on, the loop polls without pause and uses a full
            // processor core until the frame is in.
            if (!mBusyWaitDuringReadout)
                hoodClock().sleepFor(kCameraPoll);
        }
        return true;
    } catch (...) {
        // The camera must be stopped before the exception leaves, as the caller then frees the
        // image it writes into. If the set-up failed, no exposure is running and there is nothing
        // to abort.
        if (exposing)
            abortQuietly(*mCamera);
        throw;
    }
}

std::unique_ptr<RawImage> TolvarImager::captureFrame(const Application* application, ImagerRunState& state,
                                                     int exposureMs)
{
    postProgress(state, tr("Exposing...(%1 sec)").arg(secondsText(exposureMs / 1000.0)),
                 static_cast<float>(exposureMs / 1000.0), nullptr);
    const int binning = binningOf(application);
    // Only with mIsKQ set does the image take the camera's own depth as its maximum; otherwise it
    // is declared as 16 bits. The division by the binning must match the size that the exposure
    // set-up asks the camera for.
    const int depth = mIsKQ ? mCamera->bitDepth() : 16;
    auto image = std::make_unique<RawImage>(
        OstrelNative::ImageSize{mCamera->width() / binning, mCamera->height() / binning}, maxOfDepth(depth));
    image->setZeroIsBlack(true);
    if (!exposeInto(*image, exposureMs, binning, state, lightSourceOf(application), true, false))
        return nullptr;
    return image;
}

// Takes pictures at changing exposure times until the search accepts one, and returns that picture
// uncorrected and unrotated. Null means the run was stopped. exposureMs is written only on
// success, so the caller must not rely on it after null.
std::unique_ptr<RawImage> TolvarImager::searchExposure(const Application* application, ImagerRunState& state,
                                                       int automaticMode, int& exposureMs)
{
    const int lightSource = lightSourceOf(application);
    const uint16_t maxv = maxOfDepth(mCamera->bitDepth());
    double target = 0.8;
    double high = 0.001;
    double tolerance = 0.001;
    if (automaticMode == 1) {
        target = 0.9;
        high = 0.005;
        tolerance = 0.005;
    }
    // Light source 2 overrides the upper fraction and the tolerance but keeps the target of the
    // chosen mode. Mode 1 with this source therefore searches with 0.9, 0.1 and 0.01.
    if (lightSource == 2) {
        high = 0.1;
        tolerance = 0.01;
    }
    OstrelNative::OBAutoExposure search(target, high, maxv, tolerance, 0.05);
    // First guess in milliseconds: 20 for light source 2 and 200 for the others. Later values come
    // out of the search step, as nothing else in the loop changes the variable.
    uint32_t exposure = lightSource == 2 ? 20u : 200u;
    const int binning = binningOf(application);
    const int depth = mIsKQ ? mCamera->bitDepth() : 16;
    while (!state.stopRequested()) {
        checkLampStillOn(lightSource);
        checkNotTerminated();
        checkDoorClosed();
        auto image = std::make_unique<RawImage>(
            OstrelNative::ImageSize{mCamera->width() / binning, mCamera->height() / binning}, maxOfDepth(depth));
        image->setZeroIsBlack(true);
        postProgress(state, tr("Auto Exposing...(%1 sec)").arg(secondsText(exposure / 1000.0)),
                     static_cast<float>(exposure / 1000.0), nullptr);
        if (!exposeInto(*image, static_cast<int>(exposure), binning, state, lightSource, true, false))
            return nullptr;
        // The accepted frame skips the display step below, because the dark, bias and flat-field
        // corrections still have to run on it in the camera's orientation.
        if (search.step(*image, exposure, kExposureCeilingMs)) {
            exposureMs = static_cast<int>(exposure);
            return image;
        }
        // A rejected frame serves only as a preview, so it can be rotated and inverted in place
        // before the progress record takes it over.
        finishForDisplay(*image, application);
        postProgress(state, tr("Auto Exposing...(%1 sec)").arg(secondsText(exposure / 1000.0)), 0.0f,
                     std::move(image));
    }
    return nullptr;
}

// Run image -------------------------------------------------------------------------------

ScanImage* TolvarImager::simulateAcquisition(ImagerRunState& state, const Application* application, int exposureMs)
{
    if (exposureMs > 0) {
        const double seconds = exposureMs / 1000.0;
        postProgress(state, tr("Exposing...(%1 sec)").arg(secondsText(seconds)), static_cast<float>(seconds), nullptr);
        const auto start = hoodClock().now();
        // A stop request ends the simulated exposure early. A picture is still built then; the
        // caller discards it once it sees the request.
        while (hoodClock().elapsedMilliseconds(start) < exposureMs && !state.stopRequested())
            hoodClock().sleepFor(kStep);
    } else {
        postProgress(state, tr("Imaging..."), StateProgressUpdate::kHideProgress, nullptr);
        hoodClock().sleepFor(kCameraPoll);
    }
    const QImage picture(applicationPixmap(application ? application->id() : 0));
    return createScanImage(simulatedFrame(picture, 1.0, 0.0f), 1.0, 10.0f, application);
}

// Returns true on failure, with the text left in the last error, and false otherwise. A stopped
// run is no failure: it returns false and posts no result. acquire and runLiveView follow the same
// convention.
bool TolvarImager::acquireWithExposureSearch(bool automatic, int automaticMode, float fieldWidth,
                                             const Application* application, ImagerRunState& state, bool moveLens,
                                             int manualExposureMs)
{
    postProgress(state, automatic ? tr("Optimizing exposure...") : tr("Exposing image..."),
                 StateProgressUpdate::kHideProgress, nullptr);
    try {
        ScanImage* made = nullptr;
        if (isSimulated()) {
            made = simulateAcquisition(state, application, automatic ? 0 : manualExposureMs);
            if (made && made->rawImage())
                made->rawImage()->setZeroIsBlack(blackIsZeroOf(application));
        } else {
            acquireReal(automatic, automaticMode, fieldWidth, application, state, moveLens, manualExposureMs, made);
        }
        // Takes ownership at once, so a picture finished after a stop request is freed instead of
        // posted.
        std::unique_ptr<ScanImage> result(made);
        if (result && !state.stopRequested()) {
            auto update = std::make_unique<StateProgressUpdate>();
            update->result = std::move(result);
            state.emitUpdateProgress(update.release());
        }
        return false;
    } catch (const OstrelNative::Exception& e) {
        setLastError(e.message());
    } catch (...) {
        setLastError(tr("Unknown Error"));
    }
    if (!isSimulated()) {
        quietly([this] { mDevice->imagingControl(false); });
        quietly([this] { switchLightsOff(true); });
    }
    return true;
}

// The picture comes back through result, which stays null when the run is stopped; the caller
// decides by that and ignores the return value. Errors leave as exceptions, without going through
// darken.
bool TolvarImager::acquireReal(bool automatic, int automaticMode, float fieldWidth, const Application* application,
                               ImagerRunState& state, bool moveLens, int manualExposureMs, ScanImage*& result)
{
    if (!mDevice || !mCamera)
        throw OstrelNative::Exception(tr("Could not find device.\nPlease make sure it is turned on and plugged in."));
    // Refused before any lamp is lit.
    if (const QString refusal = binningRefusal(application); !refusal.isEmpty())
        throw OstrelNative::Exception(refusal);
    const int lightSource = lightSourceOf(application);
    // A missing lens matters only when a move is asked for, so a run that keeps the lens where it
    // is works without a calibrated one.
    auto moveLensTo = [&](bool blue, bool wait) {
        if (!mLens)
            throw OstrelNative::Exception(tr("%1 is not Calibrated").arg(typeName()));
        mLens->moveToSize(fieldWidth, irisForLightSource(application), blue, heightOffset(application), wait);
    };
    // Every way out: imaging control off, then the lamps.
    auto darken = [this] {
        mDevice->imagingControl(false);
        switchLightsOff(true);
    };

    configureCamera();
    // Light source 0 uses no lamp: whatever is lit is switched off, and there is no warm-up to
    // wait for.
    if (lightSource == 0) {
        switchLightsOff(true);
        if (moveLens) {
            postProgress(state, tr("Moving lens to position"), 3.0f, nullptr);
            moveLensTo(false, true);
            checkDoorClosed();
            checkNotTerminated();
            if (state.stopRequested()) {
                darken();
                return false;
            }
        }
    } else {
        postProgress(state, tr("Warming up light source"), 10.0f, nullptr);
        checkDoorClosed();
        checkNotTerminated();
        if (state.stopRequested()) {
            darken();
            return false;
        }
        // The time is taken before the lamp is switched on and the lens moves, so the move counts
        // towards the warm-up. If lamp and lens take four seconds together, the loop below waits
        // only the remaining six.
        const auto lampStart = hoodClock().now();
        setLightSource(lightSource, true);
        checkDoorClosed();
        checkNotTerminated();
        if (state.stopRequested()) {
            darken();
            return false;
        }
        // Looks at the lamp before the lens starts to move, so that a lamp that failed to light
        // ends the run here and not after the full warm-up.
        checkLampStillOn(lightSource);
        mDevice->imagingControl(true);
        if (moveLens)
            moveLensTo(lightSource == 4, true);
        // The lamp shines steadily only after ten seconds.
        while (hoodClock().elapsedMilliseconds(lampStart) < kLampOnBeforeExposureMs) {
            checkDoorClosed();
            checkNotTerminated();
            if (state.stopRequested()) {
                darken();
                return false;
            }
            checkLampStillOn(lightSource);
            hoodClock().sleepFor(kStep);
        }
    }

    int configured = 0;
    const bool averaging = OstrelNative::parseDecimalInt(OstrelNative::developerSwitch("IMG_AVG_CNT"), configured);
    // A count below one still takes the one image a run needs.
    const int n = averaging ? std::max(1, configured) : 1;
    int exposure = manualExposureMs;
    std::vector<std::unique_ptr<RawImage>> images;
    bool missing = false;
    if (automatic) {
        // The search also settles the exposure time for the remaining images, and its accepted
        // frame counts as the first of the n.
        auto first = searchExposure(application, state, automaticMode, exposure);
        missing = !first;
        if (first)
            images.push_back(std::move(first));
    }
    // Fills up to n images at one fixed exposure. A single missing frame gives up the whole set,
    // so a sum over fewer images than asked for is never shown.
    while (!missing && static_cast<int>(images.size()) < n) {
        auto frame = captureFrame(application, state, exposure);
        missing = !frame;
        if (frame)
            images.push_back(std::move(frame));
    }
    if (!missing) {
        for (auto& image : images) {
            // Correction comes before summing because the dark is subtracted for the time of one
            // exposure and the bias is contained once in each frame. A dark reference takes
            // precedence; the bias is used only when there is none.
            if (mDark)
                mDark->subtract(*image, static_cast<uint32_t>(std::max(0, exposure)));
            else if (mBias1 != 0)
                subtractBias(*image, binningOf(application));
        }
        sumExposures(images, mCamera->bitDepth());
    }
    // The light goes off before the flat-field work, which needs no more exposures, and before the
    // test for missing frames, so a stopped run passes through here too.
    darken();
    if (missing || images.empty())
        return false;

    std::unique_ptr<RawImage> image = std::move(images.front());
    if (mFlatFields) {
        const int kind = acquisitionFlatKind(application, mUseWhiteConversion, *mFlatFields);
        if (mFlatFields->hasFlatField(kind)) {
            const double zoom = mLens ? mLens->zoomPercent() : 0.0;
            std::unique_ptr<OstrelNative::FlatFieldImage> flat =
                mFlatFields->flatFieldImage(zoom, kind, binningOf(application));
            if (flat) {
                // The flat takes over the range of the image, which depends on how many exposures
                // were summed.
                flat->setMaxValue(image->maxValue());
                flat->apply(*image, mIsKQ ? 0 : mBackground, 0);
            }
        }
    }
    // The test is whether the averaging switch is set, not how many images it asked for. A summed
    // result keeps the range that sumExposures gave it.
    if (!mIsKQ && !averaging)
        scaleTo16Bits(*image);
    finishForDisplay(*image, application);
    result = createScanImage(std::move(image), exposure / 1000.0, fieldWidth, application);
    return true;
}

// Signal accumulation -------------------------------------------------------------------------

void TolvarImager::waitForUserChoice(ImagerRunState& state)
{
    // Announces the wait, then holds the run open until the user stops or skips. There is no time
    // limit.
    state.notifyWaiting();
    while (!state.stopRequested() && !state.skipRequested())
        hoodClock().sleepFor(kStep);
}

bool TolvarImager::acquire(double firstSeconds, double lastSeconds, int count, float fieldWidth,
                           const Application* application, ImagerRunState& state, bool moveLens)
{
    // The exposure grows by (last - first) / (count - 1) per image.
    if (count < 2) {
        setLastError(tr("A signal accumulation series needs at least 2 images."));
        return true;
    }
    try {
        if (isSimulated())
            return acquireSeriesSimulated(firstSeconds, lastSeconds, count, application, state);
        return acquireSeriesReal(firstSeconds, lastSeconds, count, fieldWidth, application, state, moveLens);
    } catch (const OstrelNative::Exception& e) {
        setLastError(e.message());
    } catch (...) {
        setLastError(tr("Unknown Error"));
    }
    if (!isSimulated())
        quietly([this] { mDevice->imagingControl(false); });
    return true;
}

bool TolvarImager::acquireSeriesSimulated(double firstSeconds, double lastSeconds, int count,
                                          const Application* application, ImagerRunState& state)
{
    auto update = std::make_unique<StateProgressUpdate>();
    update->restartClock = true;
    state.emitUpdateProgress(update.release());
    auto start = hoodClock().now();
    // Sleeps in short steps until the first exposure time is over. In this first wait a skip
    // request alone does not end the run, whereas in the loop further down it does.
    while (hoodClock().elapsedMilliseconds(start) < static_cast<int64_t>(firstSeconds * 1000.0)) {
        if (state.stopRequested() && !state.skipRequested())
            return false;
        hoodClock().sleepFor(kStep);
    }
    if (state.stopRequested() && !state.skipRequested())
        return false;

    const QImage picture(applicationPixmap(application ? application->id() : 0));
    auto post = [&](std::unique_ptr<RawImage> raw, double seconds, bool last) {
        ScanImage* image = createScanImage(std::move(raw), seconds, 10.0f, application);
        image->setZeroIs(false);
        auto record = std::make_unique<StateProgressUpdate>();
        record->result.reset(image);
        record->lastInSeries = last;
        state.emitUpdateProgress(record.release());
    };
    post(simulatedFrame(picture, 0.1, 0.0f), firstSeconds, false);

    // The divisor is the number of intervals, one less than the images. From 10 to 40 seconds with
    // four images the increment is 10, and the pictures are labelled 10, 20, 30 and 40.
    const double increment = (lastSeconds - firstSeconds) / (count - 1);
    start = hoodClock().now();
    for (int i = 1; i < count; ++i) {
        // Each due time is measured from one common start and not from the previous picture, so
        // the oversleep of the 100 ms steps does not add up over the series.
        while (hoodClock().elapsedMilliseconds(start) < static_cast<int64_t>(1000.0 * increment * i)) {
            if (state.stopRequested() || state.skipRequested())
                return false;
            hoodClock().sleepFor(kStep);
        }
        if (state.stopRequested() || state.skipRequested())
            return false;
        // The brightness rises with the index to imitate growing signal: with four images the
        // later ones use 0.25, 0.5 and 0.75, after 0.1 for the first.
        post(simulatedFrame(picture, static_cast<double>(i) / count, 0.0f), firstSeconds + increment * i,
             i == count - 1);
    }
    waitForUserChoice(state);
    return false;
}

bool TolvarImager::acquireSeriesReal(double firstSeconds, double lastSeconds, int count, float fieldWidth,
                                     const Application* application, ImagerRunState& state, bool moveLens)
{
    if (!mDevice || !mCamera)
        throw OstrelNative::Exception(tr("Could not find device.\nPlease make sure it is turned on and plugged in."));
    if (const QString refusal = binningRefusal(application); !refusal.isEmpty())
        throw OstrelNative::Exception(refusal);
    mDevice->imagingControl(false);
    const uint8_t lit = mDevice->lightState();
    // A lamp key is sent only for a lamp that the device reports as lit. The state is read after
    // imaging control is off and before the first key, and a short pause follows before control is
    // taken again.
    if (lit & OstrelNative::OmbrionDevice::kLampUvTrans)
        mDevice->keyControl(OstrelNative::OmbrionDevice::kKeyUvTrans);
    if (lit & OstrelNative::OmbrionDevice::kLampEpiWhite)
        mDevice->keyControl(OstrelNative::OmbrionDevice::kKeyEpiWhite);
    if (lit & OstrelNative::OmbrionDevice::kLampWhiteTrans)
        mDevice->keyControl(OstrelNative::OmbrionDevice::kKeyWhiteTrans);
    hoodClock().sleepFor(kStep);
    mDevice->imagingControl(true);
    configureCamera();
    const int lightSource = lightSourceOf(application);
    if (mLens) {
        // Without a move of its own the series still waits for the lens, because the live view
        // starts its lens and iris moves without waiting and one may be under way.
        if (moveLens)
            mLens->moveToSize(fieldWidth, irisForLightSource(application), lightSource == 4,
                              heightOffset(application), true);
        else
            mLens->waitWhileMoving();
    } else if (moveLens) {
        throw OstrelNative::Exception(tr("%1 is not Calibrated").arg(typeName()));
    }

    const int binning = binningOf(application);
    const uint16_t bias = binning == 1 ? mBias1 : binning == 2 ? mBias2 : binning == 3 ? mBias3 : 0;
    // Sized with the same integer divisions as the images below, so accumulateExposure finds
    // matching sizes and does not reset the sums.
    std::vector<uint32_t> accumulator(
        static_cast<std::size_t>(mCamera->width() / binning) * static_cast<std::size_t>(mCamera->height() / binning),
        0u);
    int exposure = static_cast<int>(firstSeconds * 1000.0);
    // Whole milliseconds, rounded down. From 10 to 20 seconds with four images this gives 3333, so
    // the last picture stands for 19999 ms in total.
    const int increment = static_cast<int>((lastSeconds - firstSeconds) * 1000.0) / (count - 1);
    int64_t totalMs = 0;
    int taken = 0;
    auto restart = std::make_unique<StateProgressUpdate>();
    restart->restartClock = true;
    state.emitUpdateProgress(restart.release());

    bool complete = false;
    while (!state.stopRequested() && !state.skipRequested() && !complete) {
        checkNotTerminated();
        checkDoorClosed();
        auto image = std::make_unique<RawImage>(
            OstrelNative::ImageSize{mCamera->width() / binning, mCamera->height() / binning}, 65535);
        image->setZeroIsBlack(true);
        // The lamp guard is off for the series, and a skip request may cut the exposure short as
        // well as a stop.
        exposeInto(*image, exposure, binning, state, lightSource, false, true);
        if (state.stopRequested() && state.skipRequested())
            break;
        totalMs += exposure;
        ++taken;
        // From here the image holds the sum of all frames so far and no longer the single
        // exposure.
        accumulateExposure(accumulator, *image, taken, bias);
        // The flat is applied to the displayed copy only. The accumulator keeps uncorrected sums,
        // so the correction is not applied again with every further frame.
        if (mFlatFields && mFlatFields->hasFlatField(2)) {
            std::unique_ptr<OstrelNative::FlatFieldImage> flat =
                mFlatFields->flatFieldImage(mLens ? mLens->zoomPercent() : 0.0, 2, binning);
            if (flat) {
                flat->setMaxValue(65535);
                flat->apply(*image, mBackground, kFourteenBitFull);
            }
        }
        scaleTo16Bits(*image);
        finishForDisplay(*image, application);
        std::unique_ptr<ScanImage> result(
            createScanImage(std::move(image), static_cast<double>(totalMs) / 1000.0, fieldWidth, application));
        if (!(state.skipRequested() && !state.stopRequested())) {
            complete = taken == count;
            auto record = std::make_unique<StateProgressUpdate>();
            record->result = std::move(result);
            record->lastInSeries = complete;
            state.emitUpdateProgress(record.release());
        }
        // Only the first frame is exposed for the full first time. Later ones add just the
        // increment, and the accumulator supplies the rest of the signal.
        exposure = increment;
    }
    mDevice->imagingControl(false);
    accumulator.clear();
    waitForUserChoice(state);
    return false;
}

// Live view ------------------------------------------------------------------------------------

bool TolvarImager::runLiveView(float fieldWidth, const Application* application, ImagerRunState& state)
{
    // Clears a request left from an earlier live view, which would otherwise end this one before
    // its first picture.
    mContinueRequested.store(false);
    try {
        if (isSimulated()) {
            mSimulatedFieldSize = fieldWidth;
            const QImage picture(applicationPixmap(application ? application->id() : 0));
            while (!state.stopRequested() && !mContinueRequested.load()) {
                // The field size is read afresh for every picture, so a change made to the member
                // during the live view shows in the next one.
                postProgress(state, tr("Live Mode"), StateProgressUpdate::kHideProgress,
                             simulatedFrame(picture, 1.0, mSimulatedFieldSize));
                hoodClock().sleepFor(std::chrono::milliseconds(300));
            }
            return false;
        }
        return liveViewReal(fieldWidth, application, state);
    } catch (const OstrelNative::Exception& e) {
        setLastError(e.message());
    } catch (...) {
        setLastError(tr("Unknown Error"));
    }
    if (!isSimulated()) {
        quietly([this] { switchLightsOff(true); });
        if (mCamera) {
            quietly([this] {
                if (mCamera->supportsLiveMode())
                    mCamera->stopLiveMode();
                else
                    mCamera->abortExposure();
            });
        }
    }
    return true;
}

bool TolvarImager::liveViewReal(float fieldWidth, const Application* application, ImagerRunState& state)
{
    if (!mDevice || !mCamera)
        throw OstrelNative::Exception(tr("Could not find device.\nPlease make sure it is turned on and plugged in."));
    configureCamera();
    const int lightSource = lightSourceOf(application);
    if (!mLens)
        throw OstrelNative::Exception(tr("%1 is not Calibrated").arg(typeName()));
    // The lens is started without waiting, so the view opens at once and shows the move. For light
    // source 0 the iris is set to 50 here and put right when the view ends.
    mLens->moveToSize(fieldWidth, lightSource == 0 ? 50 : irisForLightSource(application), lightSource == 4,
                      heightOffset(application), false);
    // The gel is placed under the white epi lamp whatever the application.
    setLightSource(3, false);

    // Exposure of the preview in milliseconds: 33 allows at most about 30 pictures a second, and
    // 100 at most ten.
    const uint32_t exposure = (lightSource == 0 || lightSource == 2 || lightSource == 3) ? 33u : 100u;
    const uint16_t width = mCamera->width();
    const uint16_t height = mCamera->height();
    const int depth = mIsKQ ? mCamera->bitDepth() : 16;
    const bool live = mCamera->supportsLiveMode();
    uint32_t bytes = 0;
    if (live)
        mCamera->startLiveMode(exposure, true, 0, 0, width, height, 1, 1, bytes);
    else
        mCamera->setupExposure(exposure, true, 0, 0, width, height, 1, 1, bytes);
    // Tracks whether live mode still has to be stopped, so that neither the normal exit nor the
    // failure path stops it a second time.
    bool liveRunning = live;
    // Done before the first frame buffer is handed to the camera, using the size the camera itself
    // reported.
    checkFrameBytes(bytes, width, height);

    while (!state.stopRequested() && !mContinueRequested.load()) {
        checkNotTerminated();
        auto frame = std::make_unique<RawImage>(OstrelNative::ImageSize{width, height}, maxOfDepth(depth));
        frame->setZeroIsBlack(true);
        // Cleared when leaving cuts a frame off, so that a partial picture is never sent to the
        // view.
        bool whole = true;
        {
            OstrelNative::RawImageClaim claim(*frame);
            mCamera->startExposure(claim.data());
            bool leaving = false;
            try {
                while (!frameArrived(*mCamera)) {
                    checkNotTerminated();
                    // In live mode the camera can be stopped at once and the wait ends. Without
                    // live mode the loop goes on until the running exposure has arrived, because
                    // the camera still owns the buffer.
                    if (!leaving && (state.stopRequested() || mContinueRequested.load())) {
                        leaving = true;
                        if (liveRunning) {
                            mCamera->stopLiveMode();
                            liveRunning = false;
                            whole = false;
                            break;
                        }
                    }
                    if (!mBusyWaitDuringReadout)
                        hoodClock().sleepFor(kCameraPoll);
                }
            } catch (...) {
                // The frame's buffer goes with the failure; the camera is
                // stopped before it, not after the lamps on the way out.
                if (liveRunning)
                    quietly([this] { mCamera->stopLiveMode(); });
                else
                    abortQuietly(*mCamera);
                throw;
            }
            if (leaving && whole) {
                // The exposure ran to its end; the camera is left idle.
                mCamera->abortExposure();
                whole = false;
            }
        }
        if (whole) {
            finishForDisplay(*frame, application);
            // The view receives the frame inside the record and owns it from then on.
            auto update = std::make_unique<StateProgressUpdate>();
            update->preview = std::move(frame);
            state.emitUpdateProgress(update.release());
        }
    }
    if (liveRunning)
        mCamera->stopLiveMode();
    // Only when the user continues to the exposure; after a stop the iris stays as it is.
    if (!state.stopRequested() && lightSource == 0) {
        // The chemiluminescence exposure needs the iris fully open again.
        checkNotTerminated();
        mLens->setIris(irisForLightSource(application), false);
    }
    switchLightsOff(true);
    return false;
}

// Calibration acquisitions -----------------------------------------------------------------

bool TolvarImager::createDark(QProgressDialog* dialog)
{
    // Unlike the run operations above, this returns true on success. False covers simulation, a
    // missing device, camera or dialog, a cancelled dialog and a failure, and only simulation and
    // failure show a message.
    QWidget* mainWindow = dynamic_cast<QWidget*>(theApplicationWindow);
    if (isSimulated() || !mDevice || !mCamera || !dialog) {
        if (isSimulated())
            Dialogs::warning(mainWindow, productName(), tr("Cannot create dark in simulation."), QMessageBox::Ok);
        return false;
    }
    std::unique_ptr<OstrelNative::DarkCurrentReferenceImage> dark;
    QString failure;
    try {
        configureCamera();
        // The old reference is dropped before the new one is taken, so after a cancel or a failure
        // there is no dark at all.
        mDark.reset();
        dialog->setRange(0, 100);
        dialog->setMinimumWidth(200);
        dialog->setMinimumDuration(0);
        dialog->show();
        dialog->setLabelText(tr("Acquiring Dark Image"));
        QCoreApplication::processEvents();

        switchLightsOff(true);
        mDevice->imagingControl(true);
        // The closed iris keeps stray light out of the dark frame.
        if (mLens)
            mLens->moveToSize(10.0, 0.0, false, 0.0, true);
        const uint16_t width = mCamera->width();
        const uint16_t height = mCamera->height();
        dark = std::make_unique<OstrelNative::DarkCurrentReferenceImage>(
            kDarkExposureMs, OstrelNative::ImageSize{width, height}, maxOfDepth(mCamera->bitDepth()));
        bool cancelled = false;
        {
            OstrelNative::RawImageClaim claim(*dark);
            setupFrameExposure(*mCamera, *dark, kDarkExposureMs);
            const auto start = hoodClock().now();
            mCamera->startExposure(claim.data());
            try {
                while (!frameArrived(*mCamera)) {
                    const int64_t percent = hoodClock().elapsedMilliseconds(start) * 100 / kDarkExposureMs;
                    // Held at 99 until the frame has really arrived, as readout takes longer than
                    // the exposure. Five seconds into the 20-second exposure the bar shows 25.
                    dialog->setValue(static_cast<int>(std::min<int64_t>(percent, 99)));
                    // The loop blocks the calling thread, so events have to be handled here for
                    // the bar to repaint and the cancel button to work.
                    QCoreApplication::processEvents();
                    checkDoorClosed();
                    checkNotTerminated();
                    if (dialog->wasCanceled()) {
                        mCamera->abortExposure();
                        cancelled = true;
                        break;
                    }
                    if (!mBusyWaitDuringReadout)
                        hoodClock().sleepFor(kCameraPoll);
                }
            } catch (...) {
                // The buffer goes with the dark; the camera must not write into it afterwards.
                abortQuietly(*mCamera);
                throw;
            }
        }
        checkDoorClosed();
        mDevice->imagingControl(false);
        if (cancelled)
            return false;
        // The member is set only after a complete frame and a last door check. If writing it
        // fails, the handler below drops it again.
        mDark = std::move(dark);
        mDarkDate = QDateTime::currentDateTime();
        writeDark();
        return true;
    } catch (const OstrelNative::Exception& e) {
        failure = e.message();
    } catch (...) {
        failure = tr("Unknown error creating dark image.");
    }
    quietly([this] { mDevice->imagingControl(false); });
    mDark.reset();
    Dialogs::critical(mainWindow, productName(), failure, QMessageBox::Ok);
    return false;
}

bool TolvarImager::runLensFlatCalibration(QProgressDialog* dialog)
{
    QWidget* mainWindow = dynamic_cast<QWidget*>(theApplicationWindow);
    if (isSimulated() || !mDevice || !mCamera) {
        if (isSimulated())
            Dialogs::warning(mainWindow, productName(), tr("Cannot calibrate flat field in simulation."),
                             QMessageBox::Ok);
        return false;
    }
    QString failure;
    try {
        // Flats from an earlier calibration are given up first, so they cannot correct images if
        // this one ends early.
        mFlatFields.reset();
        configureCamera();
        // With mIsKQ set a dark reference is needed, otherwise a bias; whichever is missing is
        // acquired first. If that does not succeed, the calibration ends without a further message
        // from here.
        if (mIsKQ && !mDark && !createDark(dialog))
            return false;
        if (!mIsKQ && !hasBias() && !createBias(dialog))
            return false;
        mFlatFields = std::make_unique<OmbrionFlatFieldManager>(*mCamera, *mDevice, mLens.get());
        // Both corrections are passed on, the bias being the one for unbinned frames. The dark
        // stays owned by this object, and the pointer is null if there is none.
        return mFlatFields->acquireLensFlats(dialog, mBias1, mDark.get());
    } catch (const OstrelNative::Exception& e) {
        failure = e.message();
    } catch (...) {
        failure = tr("Some Unknown Error stopped focus calibration");
    }
    Dialogs::warning(mainWindow, productName(), failure, QMessageBox::Ok);
    return false;
}
