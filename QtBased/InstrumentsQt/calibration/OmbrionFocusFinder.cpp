/*
 * Calibrates the hood's motorized lens for one camera against a chessboard target: it finds the
 * motor limits, the sharpest focus at eleven zoom steps and the field size at each, and keeps the
 * result in the focus file of that hood and camera. A run sets up the dialog and the log, takes
 * its steps one after another, and writes the file only after the last step succeeded. The steps
 * share one calibration record, so limits must come before focus, focus before sizes, and the lens
 * tables before a blue or extra run. Two mode flags decide which tables a focus search fills.
 */
#include "calibration/OmbrionFocusFinder.h"

#include "calibration/CalibrationExposure.h"
#include "calibration/CalibrationFolders.h"
#include "calibration/FeedbackLensController.h"
#include "cameras/Camera.h"
#include "cameras/PMCamera.h"
#include "clock/Clock.h"
#include "controllers/OmbrionDevice.h"
#include "image/ImageTools.h"
#include "image/PixelDistribution.h"
#include "image/RawImage.h"
#include "imagers/CameraReadout.h"
#include "saving/SafeAppend.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "settings/ProductName.h"
#include "toolkit/ChessBoard.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"
#include "TIFFImageWriter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProgressDialog>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

using OstrelNative::OmbrionDevice;
using OstrelNative::RawImage;
using OstrelNative::deviceClock;

namespace {

const char kDoorText[] = "Please close the instrument door";
const char kDoorOpenedText[] = "Door was opened during calibration";
const char kTargetHint[] = "1. Make sure the Focus Calibration Target is horizontally aligned with the UV "
                           "transilluminator.\n2. Make sure the Focus Calibration Target is clean.";
// The refinement halves its bracket each pass; this many passes cover any
// range of motor steps with room to spare.
constexpr int kMaxRefinementPasses = 32;

void sleepMs(int milliseconds)
{
    deviceClock().sleepFor(std::chrono::milliseconds(milliseconds));
}

// The stamp uses dots where a time normally has colons, because Windows does not allow colons in
// file names, and it starts with the year, so the logs of one camera sort by time.
QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yy.MM.dd_hh.mm.ss"));
}

// The calibration's boxes belong to the main window; without one (a bench
// or test) to the window in front.
QWidget* mainWindow()
{
    if (theApplicationWindow)
        return theApplicationWindow;
    return QApplication::activeWindow();
}

QString lensLimitsText()
{
    return QStringLiteral("Failed to determine lens limits:\n\n1. Make sure lens is connected to the hood.\n2. Make "
                          "sure that the lens is not binding with the hood.");
}

QString focusText()
{
    return QStringLiteral("Failed to determine focus:\n\n") + QLatin1String(kTargetHint);
}

QString sizeText()
{
    return QStringLiteral("Failed to determine size:\n\n") + QLatin1String(kTargetHint);
}

} // namespace

// Stands for a failed measurement that another try may cure: runStep answers it with a Retry
// question, while other exceptions end the step.
CalibrationException::CalibrationException() = default;
CalibrationException::~CalibrationException() = default;

// Maps the extra focus type to the height handed to the lens controller. Type 2, which a blue run
// stores, gives 1.0; type 0, left by clearCalibration, gives 0.0, as does a type not listed.
double accessoryHeight(int type)
{
    switch (type) {
    case 1:
    case 2: return 1.0;
    case 3: return 2.8;
    default: return 0.0;
    }
}

OmbrionFocusFinder::OmbrionFocusFinder(OstrelNative::Camera& camera, OmbrionDevice& device)
    : QObject(nullptr), mCamera(camera), mDevice(device)
{
    // The dates and flags are set before the focus file is read into the same record. When the
    // file cannot be read the three flags become false, and hasLensTables then refuses blue and
    // extra runs until a UV run has succeeded.
    mCal.focusCalibrationDate = QDateTime::currentDateTime();
    mCal.extraFocusDate = mCal.focusCalibrationDate;
    mCal.lensCalibrated = mCal.blueFocusCalibrated = mCal.extraFocusCalibrated = true;
    prepareCamera();
    if (!readFocusFile())
        mCal.lensCalibrated = mCal.blueFocusCalibrated = mCal.extraFocusCalibrated = false;
    mBusyWaitDuringReadout = FKSettings().brannocBusyWaitDuringReadout();
}

OmbrionFocusFinder::~OmbrionFocusFinder() = default;

// Tries each readout speed and keeps the fastest; at equal rates the lowest index wins, since only
// a higher rate replaces the best. The frame size and bit depth read here are the ones later
// exposures and images are made with.
void OmbrionFocusFinder::prepareCamera()
{
    int16_t best = 0;
    int bestRate = -1;
    for (int16_t index = 0; index < mCamera.speedCount(); ++index) {
        mCamera.setSpeed(index);
        const int rate = mCamera.readoutRate();
        if (rate > bestRate) {
            bestRate = rate;
            best = index;
        }
    }
    if (mCamera.speedCount() > 0)
        mCamera.setSpeed(best);
    mImageWidth = mCamera.width();
    mImageHeight = mCamera.height();
    mBitDepth = static_cast<uint16_t>(mCamera.bitDepth());
    // This camera model overrides the speed just chosen with index 1 and gets a shorter exposure
    // range. The two limits are the search exposures at 0 % and 100 % zoom.
    if (dynamic_cast<OstrelNative::CoolSnapHQ2FWCamera*>(&mCamera)) {
        mHq2Camera = true;
        mExposureLow = 10;
        mExposureHigh = 14;
        mCamera.setSpeed(1);
    } else {
        mExposureLow = 20;
        mExposureHigh = 30;
    }
}

std::unique_ptr<OstrelNative::FeedbackLensController> OmbrionFocusFinder::createLensController()
{
    // The tables are paired by index: a UV run fills them from 100 % zoom down to 0 %, so entry 0
    // of zoom, focus and size belongs to the fully zoomed-in lens.
    return std::make_unique<OstrelNative::FeedbackLensController>(
        mDevice, mCal.focusMin, mCal.irisMin, mCal.zoomMin, mCal.focusMax, mCal.irisMax, mCal.zoomMax, mCal.zoomTable,
        mCal.focusTable, mCal.blueFocusTable, mCal.sizeTable, mCal.blueSizeTable, accessoryHeight(mCal.extraFocusType),
        mCal.extraFocus, mCal.extraSize);
}

// --- files and log ---------------------------------------------------------

QString OmbrionFocusFinder::focusFolder()
{
    return hoodFocusFolder(QString::fromStdString(mDevice.serialNumber()));
}

// The leading :: below selects the free function that writes the record; without it the call would
// look up this method again. A false result makes the calling run count as failed, although the
// new values stay in memory.
bool OmbrionFocusFinder::writeFocusFile(QWidget* parent)
{
    const QString path = focusFilePath(QString::fromStdString(mDevice.serialNumber()),
                                       QString::fromStdString(mCamera.serialNumber()));
    QString cause;
    const bool written = ::writeFocusFile(path, mCal, &cause);
    if (!written) {
        log() << "ERROR: Could not write the focus file";
        // The calibration would be gone at the next start: the user is told,
        // never left with a run that seems to have been kept.
        QString text = QStringLiteral("Unable to save '%1'.").arg(QDir::toNativeSeparators(path));
        if (!cause.isEmpty())
            text += QLatin1Char('\n') + cause;
        Dialogs::warning(parent, productName(), text);
    }
    return written;
}

// Exceptions are turned into false because the constructor calls this, and a missing or damaged
// file must not keep the finder from being created.
bool OmbrionFocusFinder::readFocusFile()
{
    try {
        const QString path = focusFilePath(QString::fromStdString(mDevice.serialNumber()),
                                           QString::fromStdString(mCamera.serialNumber()));
        return ::readFocusFile(path, mCal);
    } catch (...) {
        return false;
    }
}

// Without an open log file the pointer is null and the entry goes to the debug output, so callers
// need no check of their own.
FlatLogEntry OmbrionFocusFinder::log()
{
    return FlatLogEntry(mLogFile.get());
}

void OmbrionFocusFinder::logElapsed(int64_t milliseconds)
{
    log() << "Elapsed time = " << milliseconds / 1000.0 << " seconds";
}

// --- waiting ---------------------------------------------------------------

bool OmbrionFocusFinder::cancelled() const
{
    // Without a dialog nothing can be cancelled, and a wait then ends only when its condition
    // does.
    return mDialog && mDialog->wasCanceled();
}

// Values stay at 99 or below during a run: by default Qt's progress dialog resets and hides itself
// on reaching its maximum, which runWithLog sets to 100.
void OmbrionFocusFinder::setProgress(int value)
{
    if (mDialog)
        mDialog->setValue(value);
}

void OmbrionFocusFinder::setLabel(const QString& text)
{
    if (mDialog)
        mDialog->setLabelText(text);
}

// Polls until the motion ends and answers false only for a cancel. If nothing moves at the first
// check it returns true at once, without looking at the dialog.
bool OmbrionFocusFinder::waitWhile(const std::function<bool()>& moving)
{
    while (moving()) {
        // Must come before the cancel check: the click on Cancel is only delivered while events
        // are processed.
        QCoreApplication::processEvents();
        if (cancelled())
            return false;
        sleepMs(50);
    }
    return true;
}

uint16_t OmbrionFocusFinder::percentToPosition(double percent, uint16_t minimum, uint16_t maximum) const
{
    return OstrelNative::FeedbackLensController::percentToPosition(percent, minimum, maximum);
}

// Tells the user before it returns true. expose uses it as a stop condition, so an opened door
// ends a picture the same way as a cancel, and the callers log it as one.
bool OmbrionFocusFinder::doorOpenedDuringCalibration()
{
    if (!mDevice.isDoorOpen())
        return false;
    Dialogs::critical(mainWindow(), productName(), QLatin1String(kDoorOpenedText));
    QCoreApplication::processEvents();
    return true;
}

// Asks again as long as the door is open; only Cancel leaves the loop early, and the calling step
// then ends without a retry question.
bool OmbrionFocusFinder::waitForDoorClosed()
{
    while (mDevice.isDoorOpen()) {
        if (Dialogs::warning(mainWindow(), productName(), QLatin1String(kDoorText),
                             QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Cancel)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

// --- lamps -----------------------------------------------------------------

void OmbrionFocusFinder::switchLampsOff()
{
    // A lamp key toggles its lamp, so the state is read first and only the keys of lit lamps are
    // pressed. Pressing the key of a dark lamp would switch it on.
    mDevice.imagingControl(false);
    const uint8_t lit = mDevice.lightState();
    if (lit & OmbrionDevice::kLampUvTrans)
        mDevice.keyControl(OmbrionDevice::kKeyUvTrans);
    if (lit & OmbrionDevice::kLampEpiWhite)
        mDevice.keyControl(OmbrionDevice::kKeyEpiWhite);
    if (lit & OmbrionDevice::kLampWhiteTrans)
        mDevice.keyControl(OmbrionDevice::kKeyWhiteTrans);
    sleepMs(200);
}

// Everything is switched off first because the white key toggles: pressed while the lamp is
// already lit, it would turn it off.
void OmbrionFocusFinder::switchOnEpiWhite()
{
    switchLampsOff();
    mDevice.keyControl(OmbrionDevice::kKeyEpiWhite);
    // The lamps need their warm-up to give steady light.
    sleepMs(3000);
}

// For error and cancel paths: a second failure while switching the lamps must not replace the
// exception that the caller is about to rethrow.
void OmbrionFocusFinder::lampsOffQuietly()
{
    try {
        switchLampsOff();
    } catch (...) {
    }
}

// --- lens limits -------------------------------------------------------------

bool OmbrionFocusFinder::checkLensLimits()
{
    // Each of the three motors must cover more than 100 steps; a range of exactly 100 is refused.
    // The differences are signed, so a maximum below its minimum gives a negative range and is
    // refused too.
    log() << "focus = " << int(mCal.focusMin) << "->" << int(mCal.focusMax);
    log() << "iris = " << int(mCal.irisMin) << "->" << int(mCal.irisMax);
    log() << "zoom = " << int(mCal.zoomMin) << "->" << int(mCal.zoomMax);
    const bool accepted = mCal.focusMax - mCal.focusMin > 100 && mCal.irisMax - mCal.irisMin > 100 &&
                          mCal.zoomMax - mCal.zoomMin > 100;
    if (!accepted)
        log() << "Limits NOT OK";
    return accepted;
}

bool OmbrionFocusFinder::findLensLimits()
{
    setLabel(QStringLiteral("Finding Lens Limits"));
    setProgress(0);
    auto lensMoving = [this] { return mDevice.isLensMoving(); };
    auto zoomMoving = [this] { return mDevice.isZoomMoving(); };
    // This first trip to both ends records nothing. The positions are read only in the attempts
    // below, after the lens has run its full way once.
    mDevice.driveLensToMinimum();
    if (!waitWhile(lensMoving))
        return false;
    int value = 25;
    setProgress(value);
    mDevice.driveLensToMaximum();
    if (!waitWhile(lensMoving))
        return false;
    value = 50;
    setProgress(value);

    // Each attempt drives to both ends again and overwrites all six limits, so the values kept
    // come from a single attempt, the first that passes the check.
    for (int attempt = 0; attempt < 4; ++attempt) {
        mDevice.driveLensToMinimum();
        if (!waitWhile(zoomMoving))
            return false;
        mCal.focusMin = mDevice.focusPosition();
        mCal.irisMin = mDevice.irisPosition();
        mCal.zoomMin = mDevice.zoomPosition();
        // Starting from 50 the bar shows 60 and 70 in the first attempt, 80 and 90 in the second,
        // and stays at 99 from then on.
        value = std::min(value + 10, 99);
        setProgress(value);
        mDevice.driveLensToMaximum();
        if (!waitWhile(zoomMoving))
            return false;
        mCal.focusMax = mDevice.focusPosition();
        mCal.irisMax = mDevice.irisPosition();
        mCal.zoomMax = mDevice.zoomPosition();
        value = std::min(value + 10, 99);
        setProgress(value);
        QCoreApplication::processEvents();
        if (checkLensLimits())
            return true;
    }
    // Four attempts without a plausible range; runStep turns this into the question whether to
    // retry.
    throw CalibrationException();
}

// --- pictures ----------------------------------------------------------------

bool OmbrionFocusFinder::expose(RawImage& image, int pollMs)
{
    // Returns false when stopped by a cancel or an opened door, and throws once all attempts have
    // failed. Only a failed picture is repeated; a stop is passed on at once.
    for (int attempt = 1; attempt <= kPictureAttempts; ++attempt) {
        bool failed = false;
        {
            // The claim lives for one attempt only: the inner block ends it before the picture is
            // repeated or the caller reads the pixels.
            OstrelNative::RawImageClaim claim(image);
            mCamera.startExposure(claim.data());
            // A failed picture is taken again.
            const ExposureWait wait = waitForExposure(
                mCamera, [&] { return cancelled() || doorOpenedDuringCalibration(); },
                [&] {
                    // The pause between two polls is left out when the setting asks for a busy
                    // wait during readout.
                    if (!mBusyWaitDuringReadout)
                        sleepMs(pollMs);
                });
            if (wait == ExposureWait::Stopped)
                return false;
            failed = wait == ExposureWait::Failed;
        }
        if (!failed)
            return true;
        log() << "Picture failed, retry count= " << attempt;
    }
    log() << "ERROR: The camera failed to take a picture";
    throw CalibrationException();
}

// The sharpness measure, where lower is better: it counts the pixels whose value lies near the
// mean. A sharp chessboard is nearly all dark or bright, while blur fills the edges with values in
// between.
int32_t OmbrionFocusFinder::focusMeasure(const RawImage& image)
{
    const int32_t w = image.width();
    const int32_t h = image.height();
    OstrelNative::PixelRect region;
    // Only the middle half in each direction counts. For a width of 1000 the columns are 250 to
    // 749, both included.
    region.left = w / 4;
    region.right = w - 1 - w / 4;
    region.top = h / 4;
    region.bottom = h - 1 - h / 4;
    OstrelNative::PixelDistribution distribution(&image);
    distribution.compute(region);
    const auto mean = static_cast<uint16_t>(std::min<uint32_t>(distribution.mean(), 65535));
    return static_cast<int32_t>(distribution.countAround(mean, 0.1));
}

bool OmbrionFocusFinder::takePicture(Sample& sample)
{
    // The image's maximum follows the bit depth, capped at 16 bits: 12 bits give 4095, 16 or more
    // give 65535.
    if (!mWorkImage)
        mWorkImage = OstrelNative::createRawImage(OstrelNative::ImageSize{mImageWidth, mImageHeight},
                                                  static_cast<uint16_t>((1u << std::min<int>(mBitDepth, 16)) - 1u));
    const int start = mDevice.focusPosition();
    if (!expose(*mWorkImage, 50))
        return false;
    // The lens may be moving during the exposure, as in the first pass, so the picture is assigned
    // to the point halfway between the focus positions before and after it: 900 and 880 give 890.
    sample.position = (mDevice.focusPosition() + start) / 2;
    sample.fcv = focusMeasure(*mWorkImage);
    log() << "Picture Focus/FCV" << int(sample.position) << int(sample.fcv);
    return true;
}

// Measures with the lens at rest: it moves there first unless it already stands within 2 steps of
// the target. The same tolerance decides whether a move has arrived. False means cancelled or door
// opened, and the measure is then not set.
bool OmbrionFocusFinder::measureFocusAt(int32_t target, int32_t& fcv)
{
    if (std::abs(static_cast<int>(mDevice.focusPosition()) - target) > 2) {
        const auto position = static_cast<uint16_t>(std::min(2047, std::max(0, target)));
        auto focusMoving = [this] { return mDevice.isFocusMoving(); };
        int retries = 0;
        for (;;) {
            mDevice.moveFocus(position, true);
            if (!waitWhile(focusMoving))
                return false;
            if (std::abs(static_cast<int>(mDevice.focusPosition()) - target) <= 2)
                break;
            ++retries;
            log() << "Lens got stuck, retry count= " << retries;
            // After every third miss the lens is driven to one end before the target is tried
            // again: to the maximum at retries 3, 9 and 15, to the minimum at 6, 12 and 18.
            // Retrying goes on until the lens arrives or the user cancels.
            if (retries % 3 == 0) {
                if (retries % 6 == 0) {
                    log() << "Unsticking lens by moving to min";
                    mDevice.moveFocus(mCal.focusMin, true);
                } else {
                    log() << "Unsticking lens by moving to max";
                    mDevice.moveFocus(mCal.focusMax, true);
                }
                if (!waitWhile(focusMoving))
                    return false;
            }
        }
    }
    Sample sample;
    if (!takePicture(sample))
        return false;
    fcv = sample.fcv;
    return true;
}

// --- focus search --------------------------------------------------------------

bool OmbrionFocusFinder::firstFocusPass(float zoomPercent, std::vector<Sample>& samples)
{
    // This value is only logged; the move itself uses percentToPosition.
    const double zoomTarget =
        (static_cast<double>(mCal.zoomMax) - mCal.zoomMin + 1.0) * zoomPercent / 100.0 + mCal.zoomMin;
    mDevice.moveZoom(percentToPosition(zoomPercent, mCal.zoomMin, mCal.zoomMax), true);
    mDevice.moveFocus(mCal.focusMax, true);
    // The exposure falls linearly with the zoom: with limits 20 and 30, 100 % gives 30, 50 % gives
    // 25 and 0 % gives 20.
    const auto exposure =
        static_cast<uint32_t>(mExposureHigh - (mExposureHigh - mExposureLow) * (100.0 - zoomPercent) / 100.0);
    log() << "========== Zoom =" << double(zoomPercent) << "% (" << zoomTarget << ") exposure time = "
          << int(exposure);
    uint32_t bytes = 0;
    mCamera.setupExposure(exposure, true, 0, 0, mImageWidth, mImageHeight, 1, 1, bytes);
    checkFrameBytes(bytes, mImageWidth, mImageHeight);
    if (!waitWhile([this] { return mDevice.isLensMoving(); })) {
        log() << "========== Cancelled by user while moving to FirstFocusPass start position";
        return false;
    }

    samples.clear();
    Sample sample;
    if (!takePicture(sample)) {
        log() << "========== Cancelled by user while acquiring first image in FirstFocusPass";
        return false;
    }
    samples.push_back(sample);
    // The sweep runs from the maximum down to the minimum while pictures are taken, so the samples
    // are ordered by falling position. The window selection and the refinement rely on that order.
    mDevice.moveFocus(mCal.focusMin, false);
    // A lens that does not start moving leaves a single sample, which focusAtZoom rejects as a
    // failed calibration.
    if (!mDevice.isFocusMoving())
        return true;
    const int J = mExtraFocusMode ? 50 : 5;
    // At least 1, because the progress below divides by it.
    const double span = std::max(1, mCal.focusMax - mCal.focusMin);
    for (;;) {
        if (!takePicture(sample)) {
            log() << "========== Cancelled by user while acquiring a moving image in FirstFocusPass";
            return false;
        }
        setProgress(static_cast<int>(J * (mCal.focusMax - sample.position) / span + (100.0 - zoomPercent) * 99.0 / 110.0));
        // Pictures 3 steps or less apart count as the same position and the newer one replaces the
        // older, so neighbouring samples stay at least 4 steps apart.
        if (std::abs(sample.position - samples.back().position) <= 3)
            samples.back() = sample;
        else
            samples.push_back(sample);
        // Checked after the picture, so the last sample is taken into account even when the lens
        // reached its end during the exposure.
        if (!mDevice.isFocusMoving())
            return true;
    }
}

int OmbrionFocusFinder::selectWindow(const std::vector<Sample>& samples)
{
    // Returns the first index of three neighbours with the lowest measure in the middle where
    // possible; it needs at least three samples. Of five samples, a minimum at index 3 gives
    // window 2 to 4. At index 0 or 4 it is moved inward, giving 0 or 2. On a tie the earlier
    // sample, at the higher position, wins.
    const int n = static_cast<int>(samples.size());
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (samples[static_cast<std::size_t>(i)].fcv < samples[static_cast<std::size_t>(best)].fcv)
            best = i;
    if (best == 0)
        return 0;
    if (best == n - 1)
        return std::max(0, n - 3);
    return best - 1;
}

// Measures the three window samples again with the lens at rest, since the first values came from
// a moving lens. If the minimum now lies at an edge, the window shifts by one sample towards it,
// once. Returns the new start, or -1 when cancelled. At least three samples from start on must
// exist.
int OmbrionFocusFinder::remeasureWindow(std::vector<Sample>& samples, int start)
{
    const int n = static_cast<int>(samples.size());
    auto remeasure = [&](int i) {
        Sample& s = samples[static_cast<std::size_t>(i)];
        return measureFocusAt(s.position, s.fcv);
    };
    for (int i = start; i < start + 3; ++i)
        if (!remeasure(i))
            return -1;
    int best = start;
    for (int i = start + 1; i < start + 3; ++i)
        if (samples[static_cast<std::size_t>(i)].fcv < samples[static_cast<std::size_t>(best)].fcv)
            best = i;
    // The neighbour beyond the edge is measured at rest too, so that all three values of the
    // shifted window are comparable.
    if (best == start && start > 0) {
        if (!remeasure(start - 1))
            return -1;
        return start - 1;
    }
    // The bound keeps start + 3 inside the vector; at the end of the sweep the window stays where
    // it is.
    if (best == start + 2 && start + 2 < n - 1) {
        if (!remeasure(start + 3))
            return -1;
        return start + 1;
    }
    return start;
}

// Narrows the bracket around the sharpest position by halving. right is the highest position and
// left the lowest, following the direction of the sweep. The result is the middle of the last
// bracket.
bool OmbrionFocusFinder::refineFocus(Sample right, Sample middle, Sample left, float zoomPercent, int32_t& position)
{
    const double A = mExtraFocusMode ? 50.0 : 5.0;
    const double B = mExtraFocusMode ? 40.0 : 4.0;
    // Stops at a bracket 4 steps wide or less: measureFocusAt accepts a lens up to 2 steps off, so
    // closer positions could not be told apart.
    for (int pass = 0; right.position - left.position >= 5 && pass < kMaxRefinementPasses; ++pass) {
        // Two new points halve both sides. From 500, 400 and 300 come 450 and 350; if 450 has the
        // lowest measure, the next bracket is 500, 450, 400, so the width drops from 200 to 100.
        // The three old measures are reused, not taken again.
        Sample b{middle.position + (right.position - middle.position) / 2, 0};
        Sample c{left.position + (middle.position - left.position) / 2, 0};
        if (!measureFocusAt(b.position, b.fcv)) {
            log() << "========== Cancelled by user while calculating newFCV1";
            return false;
        }
        if (!measureFocusAt(c.position, c.fcv)) {
            log() << "========== Cancelled by user while calculating newFCV2";
            return false;
        }
        // Listed from the highest position to the lowest, the order selectWindow's result is
        // turned back into right, middle and left.
        const std::vector<Sample> candidates{right, b, middle, c, left};
        {
            FlatLogEntry entry = log();
            entry << "Five Candidates";
            for (const Sample& s : candidates)
                entry << int(s.position) << int(s.fcv);
        }
        const int e = selectWindow(candidates);
        // In a normal search each pass adds 1 to the share of the zoom step. At 50 % zoom the
        // second pass shows 5 + 2 + 45 = 52.
        setProgress(static_cast<int>(
            std::min(99.0, A + 0.25 * B * mRefinementPass + (100.0 - zoomPercent) * 99.0 / 110.0)));
        ++mRefinementPass;
        right = candidates[static_cast<std::size_t>(e)];
        middle = candidates[static_cast<std::size_t>(e + 1)];
        left = candidates[static_cast<std::size_t>(e + 2)];
        log() << "New Search Range" << int(right.position) << "->" << int(middle.position) << "->"
              << int(left.position);
    }
    position = middle.position;
    return true;
}

bool OmbrionFocusFinder::focusAtZoom(float zoomPercent)
{
    std::vector<Sample> samples;
    if (!firstFocusPass(zoomPercent, samples))
        return false;
    auto logSamples = [&](const char* title) {
        FlatLogEntry entry = log();
        entry << title;
        for (const Sample& s : samples)
            entry << int(s.position) << int(s.fcv);
    };
    logSamples("Focus FCV Vector");
    // A focus that did not sweep gives nothing to choose from.
    if (samples.size() < 3) {
        log() << "ERROR: The focus did not move during the first pass";
        throw CalibrationException();
    }
    // The sweep only finds the rough region; the window is then measured again at rest and
    // refined. Each stage needs the one before it, because the refinement compares measures taken
    // with a still lens.
    int e = selectWindow(samples);
    log() << "First Pass Range" << int(samples[static_cast<std::size_t>(e)].position) << "->"
          << int(samples[static_cast<std::size_t>(e + 1)].position) << "->"
          << int(samples[static_cast<std::size_t>(e + 2)].position);
    e = remeasureWindow(samples, e);
    if (e < 0)
        return false;
    logSamples("New Focus FCV Vector");
    mRefinementPass = 1;
    int32_t best = 0;
    if (!refineFocus(samples[static_cast<std::size_t>(e)], samples[static_cast<std::size_t>(e + 1)],
                     samples[static_cast<std::size_t>(e + 2)], zoomPercent, best))
        return false;
    // The extra mode is asked first and wins over the blue mode. Only a plain lens search adds to
    // the zoom table, so the blue table has no zooms of its own and shares those entries by index.
    if (mExtraFocusMode) {
        log() << "========== Extra Focus Position = " << int(best);
        mCal.extraFocus = best;
    } else if (mBlueFocusMode) {
        log() << "========== Blue Focus Position = " << int(best);
        mCal.blueFocusTable.push_back(best);
    } else {
        log() << "========== Focus Position = " << int(best);
        // Stores the position the zoom motor reports, not the one requested, so later moves return
        // to where the focus was really measured.
        mCal.zoomTable.push_back(mDevice.zoomPosition());
        mCal.focusTable.push_back(best);
    }
    return true;
}

// --- lens focus procedures -----------------------------------------------------

void OmbrionFocusFinder::clearCalibration()
{
    // Blue and extra results depend on the lens tables and are dropped with them. The motor limits
    // stay, so a retried focus step can go on using the limits found before it.
    mCal.zoomTable.clear();
    mCal.focusTable.clear();
    mCal.blueFocusTable.clear();
    mCal.sizeTable.clear();
    mCal.blueSizeTable.clear();
    mCal.lensCalibrated = mCal.blueFocusCalibrated = mCal.extraFocusCalibrated = false;
    mCal.extraFocusType = 0;
}

// Searches the focus at 100, 90, ..., 0 % zoom with the iris open. It returns false when stopped
// and throws when a measurement fails, in both cases with the lamps switched off.
bool OmbrionFocusFinder::calibrateLensFocus()
{
    setLabel(QStringLiteral("Calibrating Lens Focus"));
    setProgress(0);
    if (!waitForDoorClosed())
        return false;
    if (mBlueFocusMode) {
        // A retried blue step starts its table again.
        mCal.blueFocusTable.clear();
    } else {
        clearCalibration();
    }
    bool result = true;
    try {
        mDevice.moveIris(percentToPosition(100.0, mCal.irisMin, mCal.irisMax), true);
        switchOnEpiWhite();
        mDevice.imagingControl(true);
        if (!waitWhile([this] { return mDevice.isZoomMoving(); })) {
            lampsOffQuietly();
            return false;
        }
        mWorkImage = OstrelNative::createRawImage(OstrelNative::ImageSize{mImageWidth, mImageHeight},
                                                  static_cast<uint16_t>((1u << std::min<int>(mBitDepth, 16)) - 1u));
        mExtraFocusMode = false;
        for (int zoom = 100; zoom >= 0; zoom -= 10) {
            if (!focusAtZoom(static_cast<float>(zoom))) {
                result = false;
                break;
            }
            if (zoom == 100) {
                // An early check of the target at full zoom, using the last picture the search
                // took. The value is a count, not centimetres: by the scale in measureSizeAt the
                // limit of 20 means 10 cm. A wrong target fails here rather than after ten more
                // zoom steps.
                const double size = measureImageSize(*mWorkImage);
                if (size == -1.0 || size > 20.0)
                    throw CalibrationException();
            }
            // Each of the eleven zooms takes 9 points: 9 after 100 %, 18 after 90 %, and 99 after
            // 0 %.
            setProgress(static_cast<int>((100 - (zoom - 10)) * 99 / 110));
        }
    } catch (...) {
        lampsOffQuietly();
        mWorkImage.reset();
        throw;
    }
    switchLampsOff();
    mWorkImage.reset();
    return result;
}

// The flag stays set after the call; uvCalibrationSteps and calibrateExtraLensFocus reset it for
// their own searches.
bool OmbrionFocusFinder::calibrateBlueLensFocus()
{
    mBlueFocusMode = true;
    return calibrateLensFocus();
}

// Searches at 100 % zoom only. Unlike the other focus steps it turns every exception into false,
// so a failure here ends the run without a retry question.
bool OmbrionFocusFinder::calibrateExtraLensFocus()
{
    setLabel(QStringLiteral("Calibrating Lens Focus"));
    setProgress(0);
    if (!waitForDoorClosed())
        return false;
    bool result = false;
    try {
        mDevice.moveIris(percentToPosition(100.0, mCal.irisMin, mCal.irisMax), true);
        switchOnEpiWhite();
        mDevice.imagingControl(true);
        if (waitWhile([this] { return mDevice.isZoomMoving(); })) {
            mWorkImage = OstrelNative::createRawImage(
                OstrelNative::ImageSize{mImageWidth, mImageHeight},
                static_cast<uint16_t>((1u << std::min<int>(mBitDepth, 16)) - 1u));
            mExtraFocusMode = true;
            mBlueFocusMode = false;
            result = focusAtZoom(100.0f);
        }
    } catch (...) {
        result = false;
    }
    lampsOffQuietly();
    mWorkImage.reset();
    return result;
}

// --- field size ------------------------------------------------------------------

double OmbrionFocusFinder::measureImageSize(const RawImage& image)
{
    // Returns the chessboard count, or -1 when its spread exceeds 2.5. Such a picture is saved in
    // the focus folder so the cause can be examined; failing to save it is only logged and does
    // not change the result.
    OstrelNative::ChessBoard board(&image);
    double spread = -1.0;
    double count = board.measure(spread, true);
    log() << "SD" << spread << "Count" << count;
    if (spread > 2.5) {
        count = -1.0;
        const QString folder = focusFolder();
        if (!folder.isEmpty()) {
            const QString path = QDir(folder).absoluteFilePath(
                QStringLiteral("%1_%2_Bad_Size.tif").arg(QString::fromStdString(mCamera.serialNumber()), timeStamp()));
            try {
                writeTiffScanImage(image, path, TiffFileMode::narrowedTo(dataFilePermissions()));
                log() << "ERROR: Bad size. Saved file:" << path;
            } catch (...) {
                log() << "ERROR: Bad size. Could not save file:" << path;
            }
        }
    }
    return count;
}

// Exposes the full frame and cuts the wanted part out afterwards. It uses an image of its own and
// leaves the focus search's work image alone. A failed crop gives a count of -1, which
// measureSizeAt treats as a failure.
bool OmbrionFocusFinder::acquireRegionSize(uint32_t exposureMs, int x, int y, int width, int height, double& count)
{
    uint32_t bytes = 0;
    mCamera.setupExposure(exposureMs, true, 0, 0, mImageWidth, mImageHeight, 1, 1, bytes);
    checkFrameBytes(bytes, mImageWidth, mImageHeight);
    auto image = OstrelNative::createRawImage(OstrelNative::ImageSize{mImageWidth, mImageHeight},
                                              static_cast<uint16_t>((1u << std::min<int>(mBitDepth, 16)) - 1u));
    if (!expose(*image, 10))
        return false;
    if (x == 0 && y == 0 && width == mImageWidth && height == mImageHeight) {
        count = measureImageSize(*image);
    } else {
        // The corners are inclusive: for a frame of 1000 by 800 the middle half is columns 250 to
        // 749 and rows 200 to 599.
        auto region = OstrelNative::ImageTools(image.get()).crop(x, y + height - 1, x + width - 1, y);
        count = region ? measureImageSize(*region) : -1.0;
    }
    return true;
}

bool OmbrionFocusFinder::measureSizeAt(uint16_t zoom, uint16_t focus, double& size)
{
    mDevice.moveFocus(focus, true);
    mDevice.moveZoom(zoom, true);
    if (!waitWhile([this] { return mDevice.isLensMoving(); }))
        return false;
    // The share of the zoom motor's maximum position, not the percentage used in the focus search;
    // 0 when the maximum is 0, to avoid the division.
    const double r = mCal.zoomMax > 0 ? static_cast<double>(zoom) / mCal.zoomMax : 0.0;
    // Twice the search exposure, while the callers hold the iris half open. With limits 20 and 30,
    // a share of 1 gives 60 and a share of 0.5 gives 50.
    const auto exposure = static_cast<uint32_t>(
        std::max(0.0, 2.0 * (mExposureHigh - (100.0 - 100.0 * r) * (mExposureHigh - mExposureLow) / 100.0)));
    double count = -1.0;
    // One count is half a centimetre. Zoomed in, the full frame is measured: 20 counts are 10 cm.
    // Zoomed out, only the middle half is measured, so the count is doubled for the frame and
    // halved for the unit: 20 counts are 20 cm.
    if (r >= 0.5) {
        if (!acquireRegionSize(exposure, 0, 0, mImageWidth, mImageHeight, count))
            return false;
        size = count * 0.5;
    } else {
        if (!acquireRegionSize(exposure, mImageWidth / 4, mImageHeight / 4, mImageWidth / 2, mImageHeight / 2, count))
            return false;
        size = count;
    }
    log() << "Size = " << size << " CM";
    // Catches both a count of 0 and the -1 of a refused measurement, since halving keeps the sign.
    if (size <= 0.0)
        throw CalibrationException();
    return true;
}

bool OmbrionFocusFinder::determineImageSizes()
{
    setLabel(QStringLiteral("Determining Image Sizes"));
    setProgress(0);
    // The blue flag decides only which table is filled. It is cleared first, so a retried step
    // starts from an empty table.
    std::vector<double>& sizes = mBlueFocusMode ? mCal.blueSizeTable : mCal.sizeTable;
    sizes.clear();
    if (!waitForDoorClosed())
        return false;
    const std::size_t steps = std::min(mCal.zoomTable.size(), mCal.focusTable.size());
    if (steps == 0)
        throw CalibrationException();
    try {
        mDevice.moveIris(static_cast<uint16_t>(mCal.irisMin + (mCal.irisMax - mCal.irisMin + 1) / 2), true);
        mDevice.moveFocus(static_cast<uint16_t>(mCal.focusTable[0]), true);
        mDevice.moveZoom(static_cast<uint16_t>(mCal.zoomTable[0]), true);
        switchOnEpiWhite();
        mDevice.imagingControl(true);
        if (!waitWhile([this] { return mDevice.isLensMoving(); })) {
            lampsOffQuietly();
            return false;
        }
        for (std::size_t k = 0; k < steps; ++k) {
            setProgress(static_cast<int>(k * 99 / 10));
            double size = 0.0;
            if (!measureSizeAt(static_cast<uint16_t>(mCal.zoomTable[k]), static_cast<uint16_t>(mCal.focusTable[k]),
                               size)) {
                lampsOffQuietly();
                return false;
            }
            sizes.push_back(size);
        }
        // The tables run from the highest zoom to the lowest, so the field must not shrink from
        // one entry to the next. 10, 12, 12 passes; 12, 11 fails the step.
        for (std::size_t k = 0; k + 1 < sizes.size(); ++k) {
            if (sizes[k + 1] < sizes[k]) {
                log() << "ERROR: Sizes are not monotonically increasing";
                throw CalibrationException();
            }
        }
    } catch (...) {
        lampsOffQuietly();
        throw;
    }
    switchLampsOff();
    return true;
}

// Measures at entry 0 of the zoom table, the 100 % zoom, because the extra focus was searched only
// there. It needs the lens tables and the extra focus of this run.
bool OmbrionFocusFinder::determineExtraImageSize()
{
    setLabel(QStringLiteral("Determining Extra Image Size"));
    setProgress(0);
    if (!waitForDoorClosed())
        return false;
    if (mCal.zoomTable.empty())
        throw CalibrationException();
    try {
        mDevice.moveIris(static_cast<uint16_t>(mCal.irisMin + (mCal.irisMax - mCal.irisMin + 1) / 2), true);
        // The stored focus is a floating-point number; limiting it to 0 to 2047 keeps the
        // conversion to the motor's unsigned position within range.
        const auto focus = static_cast<uint16_t>(std::min(2047.0, std::max(0.0, mCal.extraFocus)));
        mDevice.moveFocus(focus, true);
        mDevice.moveZoom(static_cast<uint16_t>(mCal.zoomTable[0]), true);
        switchOnEpiWhite();
        mDevice.imagingControl(true);
        if (!waitWhile([this] { return mDevice.isLensMoving(); })) {
            lampsOffQuietly();
            return false;
        }
        double size = 0.0;
        if (!measureSizeAt(static_cast<uint16_t>(mCal.zoomTable[0]), focus, size)) {
            lampsOffQuietly();
            return false;
        }
        mCal.extraSize = size;
    } catch (...) {
        lampsOffQuietly();
        throw;
    }
    switchLampsOff();
    return true;
}

// --- runs ------------------------------------------------------------------------

bool OmbrionFocusFinder::runStep(QWidget* parent, const QString& text, const std::function<bool()>& step)
{
    // Repeats the step as long as it throws CalibrationException and the user picks Retry, so a
    // step must be able to start over by itself. A false result, such as a cancel, is returned
    // without a question. The progress dialog is hidden while a message is open and shown again on
    // the next round.
    for (;;) {
        if (mDialog)
            mDialog->show();
        try {
            return step();
        } catch (const CalibrationException&) {
            if (mDialog)
                mDialog->hide();
            if (Dialogs::question(parent, productName(), text, QMessageBox::Abort | QMessageBox::Retry) !=
                QMessageBox::Retry)
                return false;
            QCoreApplication::processEvents();
        } catch (const OstrelNative::Exception& e) {
            if (mDialog)
                mDialog->hide();
            Dialogs::warning(parent, productName(), e.message());
            return false;
        } catch (...) {
            if (mDialog)
                mDialog->hide();
            Dialogs::warning(parent, productName(), QStringLiteral("Unknown error."));
            return false;
        }
    }
}

// The flag alone is not enough: blue and extra runs read the tables by index, so both must hold
// the full number of steps.
bool OmbrionFocusFinder::hasLensTables() const
{
    return mCal.lensCalibrated && mCal.zoomTable.size() == kFocusCalibrationSteps &&
           mCal.focusTable.size() == kFocusCalibrationSteps;
}

bool OmbrionFocusFinder::uvCalibrationSteps(QWidget* parent)
{
    const auto started = deviceClock().now();
    // From here until the end the lens counts as uncalibrated. A run that is cancelled or fails
    // leaves the record in memory so, while the focus file keeps the previous calibration, because
    // it is written only after the last step.
    clearCalibration();
    if (!runStep(parent, lensLimitsText(), [this] { return findLensLimits(); }))
        return false;
    if (!mHq2Camera)
        mCamera.setGain(16);
    mBlueFocusMode = false;
    if (!runStep(parent, focusText(), [this] { return calibrateLensFocus(); }))
        return false;
    if (!runStep(parent, sizeText(), [this] { return determineImageSizes(); }))
        return false;
    mCal.lensCalibrated = true;
    mCal.focusCalibrationDate = QDateTime::currentDateTime();
    if (!writeFocusFile(parent))
        return false;
    logElapsed(deviceClock().elapsedMilliseconds(started));
    return true;
}

// Needs a complete lens calibration, whose zoom entries it reuses. Only the blue tables are
// cleared, so the lens tables survive a failed run.
bool OmbrionFocusFinder::blueCalibrationSteps(QWidget* parent)
{
    const auto started = deviceClock().now();
    if (!hasLensTables()) {
        Dialogs::warning(parent, productName(),
                         QStringLiteral("The lens focus must be calibrated on the UV transilluminator first."));
        return false;
    }
    if (!mHq2Camera)
        mCamera.setGain(16);
    mCal.blueFocusTable.clear();
    mCal.blueSizeTable.clear();
    if (!runStep(parent, focusText(), [this] { return calibrateBlueLensFocus(); }))
        return false;
    if (!runStep(parent, sizeText(), [this] {
            mBlueFocusMode = true;
            return determineImageSizes();
        }))
        return false;
    // A calibrated extra focus of type 3 is kept. Otherwise, also when type 1 was calibrated, the
    // blue values at 100 % zoom, entry 0 of both tables, become the extra focus as type 2.
    if (!(mCal.extraFocusCalibrated && mCal.extraFocusType == 3)) {
        mCal.extraFocusType = 2;
        mCal.extraFocus = mCal.blueFocusTable[0];
        mCal.extraSize = mCal.blueSizeTable[0];
        mCal.extraFocusCalibrated = true;
        mCal.extraFocusDate = QDateTime::currentDateTime();
    }
    mCal.blueFocusCalibrated = true;
    mCal.focusCalibrationDate = QDateTime::currentDateTime();
    if (!writeFocusFile(parent))
        return false;
    logElapsed(deviceClock().elapsedMilliseconds(started));
    return true;
}

// The flag, type and date are set only after both focus and size were measured. The type also
// selects the height that createLensController passes on.
bool OmbrionFocusFinder::extraCalibrationSteps(QWidget* parent, int type)
{
    if (!hasLensTables()) {
        Dialogs::warning(parent, productName(),
                         QStringLiteral("The lens focus must be calibrated on the UV transilluminator first."));
        return false;
    }
    if (!mHq2Camera)
        mCamera.setGain(16);
    if (!calibrateExtraLensFocus())
        return false;
    if (!runStep(parent, sizeText(), [this] { return determineExtraImageSize(); }))
        return false;
    mCal.extraFocusCalibrated = true;
    mCal.extraFocusType = type;
    mCal.extraFocusDate = QDateTime::currentDateTime();
    return writeFocusFile(parent);
}

bool OmbrionFocusFinder::runWithLog(QProgressDialog* dialog, const QString& pattern,
                                    const std::function<bool()>& steps)
{
    // Dialog and log file belong to one run: they are set here and released at the end on every
    // path, so no later call reaches a dialog that its owner may have deleted.
    mDialog = dialog;
    if (dialog) {
        dialog->setMinimum(0);
        dialog->setMaximum(100);
        dialog->setMinimumWidth(200);
        dialog->setMinimumDuration(0);
        dialog->show();
    }
    const QString folder = focusFolder();
    if (!folder.isEmpty()) {
        // Both placeholders are replaced in one call, so a percent sign in the serial number is
        // not taken for a placeholder. If the log cannot be opened the run goes on and logs to the
        // debug output.
        auto file = std::make_unique<QFile>(QDir(folder).absoluteFilePath(
            pattern.arg(QString::fromStdString(mCamera.serialNumber()), timeStamp())));
        // The log's name is predictable and its folder shared: it is
        // reached only as a save would reach it.
        if (openForAppend(*file, file->fileName(), QIODevice::WriteOnly)) {
            restrictDataPermissions(*file);
            mLogFile = std::move(file);
        }
    }
    bool result = false;
    try {
        result = steps();
    } catch (...) {
        // The steps report their own failures; anything left is a failed run.
        result = false;
    }
    mLogFile.reset();
    mDialog = nullptr;
    return result;
}

// The complete lens calibration, to be run before the other two; it discards earlier blue and
// extra results.
bool OmbrionFocusFinder::calibrateFocusWithUV(QWidget* parent, QProgressDialog* dialog)
{
    return runWithLog(dialog, QStringLiteral("%1_%2_Focus.log"), [&] { return uvCalibrationSteps(parent); });
}

// Calibrates the blue focus on top of an existing lens calibration; without one the user is told
// and the result is false.
bool OmbrionFocusFinder::calibrateFocus(QWidget* parent, QProgressDialog* dialog)
{
    return runWithLog(dialog, QStringLiteral("%1_%2_Focus.log"), [&] { return blueCalibrationSteps(parent); });
}

// Measures one focus and one size at full zoom for the given type, under a log name of its own.
bool OmbrionFocusFinder::calibrateExtraFocus(QWidget* parent, QProgressDialog* dialog, int type)
{
    return runWithLog(dialog, QStringLiteral("%1_%2_ExtraFocus.log"),
                      [&] { return extraCalibrationSteps(parent, type); });
}
