// The flat-field calibration procedures of the hood's flat store: lamps, door,
// the walk over the zoom steps and the exposure search.
#include "calibration/OmbrionFlatFieldManager.h"

#include "calibration/CalibrationExposure.h"

#include "calibration/FeedbackLensController.h"
#include "cameras/Camera.h"
#include "cameras/PMCamera.h"
#include "clock/Clock.h"
#include "controllers/OmbrionDevice.h"
#include "corrections/DarkCurrentImage.h"
#include "imagers/CameraReadout.h"
#include "saving/SafeAppend.h"
#include "saving/SafeSave.h"
#include "settings/DataFolders.h"
#include "settings/ProductName.h"
#include "system/Exception.h"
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

using OstrelNative::DarkCurrentReferenceImage;
using OstrelNative::FlatFieldImage;
using OstrelNative::deviceClock;

namespace {

// Exposures are in seconds and become milliseconds only at the camera call; the levels are shares
// of full scale after the bias is taken off.
constexpr double kDefaultStartExposure = 0.1;
constexpr double kAcceptedLevel = 0.25;
// Aimed above the accepted level so that a pass may fall short by up to a sixth and still be
// taken: 0.3 times 5/6 is 0.25.
constexpr double kAimedLevel = 0.3;
constexpr double kSaturatedShare = 0.01;
constexpr int kMaxPasses = 22;
// An image at or under the bias shows no light to scale from; the next pass
// tries a much longer exposure instead.
constexpr double kNoLightFactor = 10.0;

const char kDoorText[] = "Please close the instrument door";
const char kDoorOpenedText[] = "Door was opened during calibration";
const char kGaveUpText[] = "Unable to obtain a valid Flat Field image, continuing without";

void sleepMs(int milliseconds)
{
    deviceClock().sleepFor(std::chrono::milliseconds(milliseconds));
}

// Light paths 2, 3 and 4 are the lens flats at iris 100, 50 and 25 percent. Paths 1 and 6 use the
// openings of paths 3 and 4, the ones flatFieldImage falls back to for them.
double irisPercent(int lightPath)
{
    switch (lightPath) {
    case 1: return 50.0;
    case 2: return 100.0;
    case 3: return 50.0;
    case 4: return 25.0;
    case 5: return 100.0;
    case 6: return 25.0;
    default: return 100.0;
    }
}

// Chooses smoothWithOpening instead of the plain smooth in acquirePathFlats; the lens paths 2 to 4
// get the plain one.
bool strongSmoothing(int lightPath)
{
    return lightPath == 1 || lightPath == 5 || lightPath == 6;
}

QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yy.MM.dd_hh.mm.ss"));
}

} // namespace

QWidget* OmbrionFlatFieldManager::messageParent() const
{
    // The calibration's boxes belong to the main window; without one (a bench
    // or test) to the window in front.
    if (theApplicationWindow)
        return theApplicationWindow;
    return QApplication::activeWindow();
}

// Brings a dialog that may have been used before back to zero.
void OmbrionFlatFieldManager::setUpDialog(QProgressDialog* dialog, const QString& label)
{
    dialog->hide();
    dialog->setLabelText(label);
    dialog->setRange(0, 100);
    dialog->setMinimumWidth(200);
    dialog->setMinimumDuration(0);
    dialog->setValue(0);
    dialog->show();
    // The procedures that follow run on this thread, so pending events are handled here to let the
    // dialog appear first.
    QCoreApplication::processEvents();
}

// Anything but 1 or 6 clears the lens group, that is paths 2, 3 and 4 together.
void OmbrionFlatFieldManager::clearProcedurePaths(int lightPath)
{
    if (lightPath == 1)
        ClearUVFlatConfiguration();
    else if (lightPath == 6)
        ClearWhiteConvFlatConfiguration();
    else
        ClearLensFlatConfiguration();
}

// Runs a calibration that consists of a single light path, 1 or 6. The date and the calibrated
// flag are set only after all the zoom steps are stored, and the configuration is saved last, so a
// saved new date has its flats behind it.
bool OmbrionFlatFieldManager::runPathProcedure(QProgressDialog* dialog, const QString& label, int lightPath)
{
    setUpDialog(dialog, label);
    // The old flats go before the new ones are measured: a run that ends
    // early leaves the light path uncalibrated, never half old and half new.
    clearProcedurePaths(lightPath);
    // The list is what the configuration records; acquirePathFlats walks the same eleven steps by
    // itself.
    if (mZoomList.empty())
        setZoomList({100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0});
    bool stored = false;
    try {
        // Bias 0 and no dark reference: the level is judged on the raw pixel mean, and nothing is
        // subtracted from the accepted picture.
        stored = acquirePathFlats(dialog, lightPath, 0, nullptr, 0.0f, 99.0f);
    } catch (...) {
        clearProcedurePaths(lightPath);
        throw;
    }
    // A stop at zoom 50 has already stored the flats for 100 to 60, so these are removed again.
    if (!stored) {
        clearProcedurePaths(lightPath);
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    if (lightPath == 1) {
        mUvDate = now;
        // The bit marks the date as this manager's own; without it saveFlatConfiguration would put
        // the date from the file back over it.
        mChangedDates |= UvDate;
        mUvCalibrated = true;
    } else {
        mWhiteDate = now;
        mChangedDates |= WhiteDate;
        mWhiteCalibrated = true;
    }
    return storeConfiguration();
}

bool OmbrionFlatFieldManager::storeConfiguration()
{
    if (saveFlatConfiguration())
        return true;
    // Without its configuration the next start may not find the calibration,
    // or dates it wrongly: the run fails, and the user is told.
    const QString folder = flatFolder();
    // Without a folder there is no full path to show, so the message names the bare file.
    const QString path = folder.isEmpty() ? QStringLiteral("FlatConfig.xml")
                                          : QDir(folder).absoluteFilePath(QStringLiteral("FlatConfig.xml"));
    Dialogs::critical(messageParent(), productName(),
                      QStringLiteral("Unable to save '%1'.").arg(QDir::toNativeSeparators(path)));
    return false;
}

bool OmbrionFlatFieldManager::acquireUVFlats(QProgressDialog* dialog)
{
    return runPathProcedure(dialog, QStringLiteral("Acquiring UV flat field images"), 1);
}

bool OmbrionFlatFieldManager::acquireWhiteConversionFlats(QProgressDialog* dialog)
{
    return runPathProcedure(dialog, QStringLiteral("Acquiring White Trans Conversion flat field images"), 6);
}

// Measures the three lens paths as one calibration with one warm-up: path 2 lights the lamp, path
// 3 uses it and path 4 puts it out. The lens counts as calibrated only when all three succeed;
// otherwise the flats of all three are cleared.
bool OmbrionFlatFieldManager::acquireLensFlats(QProgressDialog* dialog, uint16_t biasLevel,
                                               const DarkCurrentReferenceImage* darkReference)
{
    const QString folder = flatFolder();
    // The log is optional. When the folder or the file cannot be had, the calibration goes on and
    // entries go to whatever log was set before, or to the debug output.
    if (!folder.isEmpty()) {
        auto file = std::make_unique<QFile>(
            QDir(folder).absoluteFilePath(QStringLiteral("%1_%2_Lens_Flat.log")
                                              .arg(QString::fromStdString(mCamera.serialNumber()), timeStamp())));
        // The log's name is predictable and its folder shared: it is
        // reached only as a save would reach it.
        if (openForAppend(*file, file->fileName(), QIODevice::WriteOnly)) {
            restrictDataPermissions(*file);
            setLogFile(std::move(file));
        }
    }
    setUpDialog(dialog, QStringLiteral("Acquiring Lens flat field images"));
    clearProcedurePaths(2);
    if (mZoomList.empty())
        setZoomList({100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0});

    // The lamp stays on from the fully open iris to the 25 % one; a run that
    // ends in between (the door left open, the controller failing) must not
    // leave it burning.
    bool lampLeftOn = false;
    auto lampsOff = [this, &lampLeftOn] {
        if (!lampLeftOn)
            return;
        // Errors while switching off are swallowed so that the failure which led here is the one
        // the caller sees.
        try {
            mController.imagingControl(false);
            switchLampsOff(true);
        } catch (...) {
        }
    };
    bool stored = false;
    try {
        // True from path 2 means its lamp is still burning. On false there is nothing left to do
        // here, because that call has already tried to put it out.
        lampLeftOn = acquirePathFlats(dialog, 2, biasLevel, darkReference, 0.0f, 24.0f);
        // The order matters: paths 3 and 4 do not light the lamp themselves. The three calls share
        // the dialog's range as 0 to 24, 25 to 49 and 50 to 99.
        stored = lampLeftOn && acquirePathFlats(dialog, 3, biasLevel, darkReference, 25.0f, 49.0f) &&
                 acquirePathFlats(dialog, 4, biasLevel, darkReference, 50.0f, 99.0f);
    } catch (...) {
        lampsOff();
        clearProcedurePaths(2);
        throw;
    }
    if (!stored) {
        // Needed above all when the user cancels at the door prompt of path 3 or 4, which returns
        // before any lamp is touched. A second call does no harm, since only lit lamps get a key
        // press.
        lampsOff();
        clearProcedurePaths(2);
        return false;
    }
    mLensDate = QDateTime::currentDateTime();
    mChangedDates |= LensDate;
    mLensCalibrated = true;
    return storeConfiguration();
}

// Measures and stores the eleven flats of one light path. Failures inside the try block,
// exceptions included, end with the lamps off and the result false; after success, paths 2 and 3
// leave the lamp on for the next path.
bool OmbrionFlatFieldManager::acquirePathFlats(QProgressDialog* dialog, int lightPath, uint16_t biasLevel,
                                               const DarkCurrentReferenceImage* darkReference, float progressStart,
                                               float progressEnd)
{
    if (!waitForDoorClosed())
        return false;
    const auto started = deviceClock().now();
    // Paths 3 and 4 continue with the lamp that path 2 left burning, which spares them the six
    // seconds of warm-up.
    if (lightPath != 3 && lightPath != 4) {
        switchOnUVOnly();
        mController.imagingControl(true);
        dialog->setValue(dialog->value() + 1);
    }

    auto lampsOff = [this] {
        try {
            mController.imagingControl(false);
            switchLampsOff(true);
        } catch (...) {
        }
    };

    try {
        // Zero makes acquireFlat use its default start; path 4, with its iris at 25 percent,
        // starts at a full second unless the camera is of the class tested here.
        double startExposure = 0.0;
        if (lightPath == 4 && !dynamic_cast<OstrelNative::CoolSnapHQ2FWCamera*>(&mCamera))
            startExposure = 1.0;
        const QString folder = flatFolder();
        if (folder.isEmpty())
            throw OstrelNative::Exception(L"The flat folder cannot be made.");
        // The throw is caught at the end of this function, so a missing lens controller ends as an
        // ordinary failure with the lamps off.
        if (!mLensController)
            throw OstrelNative::Exception(L"The lens is not calibrated.");
        // One image serves all the steps; each exposure overwrites it after the previous result
        // has been written to its file.
        FlatFieldImage flat(OstrelNative::ImageSize{mWidth, mHeight}, flatMaxValue());

        for (int zoom = 100; zoom >= 0; zoom -= 10) {
            mLensController->moveTo(zoom, irisPercent(lightPath), 0.0);
            if (!acquireFlat(dialog, flat, startExposure, biasLevel, darkReference)) {
                lampsOff();
                return false;
            }
            if (strongSmoothing(lightPath))
                flat.smoothWithOpening();
            else
                flat.smooth();
            writeFlat(flatFilePath(lightPath, zoom), flat);
            // The factor runs from 0.1 at zoom 100 to 1.1 at zoom 0. With a range of 0 to 99, zoom
            // 10 gives 99 and zoom 0 gives 108, which lies past the dialog's maximum and is
            // therefore not set.
            const int value = static_cast<int>(progressStart + (progressEnd - progressStart) * (110 - zoom) / 100.0f);
            if (value <= dialog->maximum())
                dialog->setValue(value);
        }
        if (lightPath != 2 && lightPath != 3) {
            mController.imagingControl(false);
            switchLampsOff(true);
        }
    } catch (...) {
        lampsOff();
        return false;
    }
    log() << "Elapsed time = " << deviceClock().elapsedMilliseconds(started) / 1000.0 << " seconds";
    return true;
}

// Searches for an exposure that gives a bright but unsaturated picture and leaves that picture in
// flat. Each pass takes one picture, measures its level and scales the exposure for the next.
// False means a stop, a camera failure or no usable picture within the allowed passes; flat then
// holds nothing to store.
bool OmbrionFlatFieldManager::acquireFlat(QProgressDialog* dialog, FlatFieldImage& flat, double startExposure,
                                          uint16_t biasLevel, const DarkCurrentReferenceImage* darkReference)
{
    double exposure = startExposure > 0.0 ? startExposure : kDefaultStartExposure;
    const double longest = mCamera.maxExposureMs() / 1000.0;
    if (exposure > longest)
        exposure = longest;
    const int bits = mCamera.bitDepth();
    // 12 bits give 4095; from 16 bits on the limit is that of the 16-bit pixels.
    const double fullScale = bits >= 16 ? 65535.0 : static_cast<double>((1u << bits) - 1u);
    const int64_t n = flat.pixelCount();

    for (int pass = 1;; ++pass) {
        const auto exposureMs = static_cast<uint32_t>(exposure * 1000.0);
        bool aborted = false;
        {
            OstrelNative::RawImageClaim claim(flat);
            uint32_t bytes = 0;
            mCamera.setupExposure(exposureMs, true, 0, 0, mWidth, mHeight, 1, 1, bytes);
            // Checked before the exposure starts, because from then on the camera fills the
            // claimed pixel buffer.
            checkFrameBytes(bytes, mWidth, mHeight);
            mCamera.startExposure(claim.data());
            // Polls every 10 ms. The stop tests run in order and end at the first hit, so a
            // cancelled run shows no door message and an opened door shows just one.
            const ExposureWait wait = waitForExposure(
                mCamera,
                [&] { return dialog->wasCanceled() || doorOpenedDuringCalibration() || uvLampOffDuringCalibration(); },
                [&] { sleepMs(10); });
            // A picture the camera failed or could not read out ends the
            // search as a stopped one does.
            aborted = wait != ExposureWait::Done;
        }
        // Asks again for a cancel that arrived after the wait had ended.
        if (aborted || dialog->wasCanceled())
            return false;

        int64_t saturated = 0;
        // 64 bits are needed: about 65,000 pixels at 65535 already exceed 32 bits.
        int64_t sum = 0;
        {
            OstrelNative::RawImageConstClaim claim(flat);
            const uint16_t* p = claim.data();
            for (int64_t i = 0; i < n; ++i) {
                sum += p[i];
                saturated += p[i] >= fullScale;
            }
        }
        // With 12 bits, a bias of 100 and a mean of 919 the level is 819 / 4095 = 0.2. That is
        // under 0.25, so a pass of 0.1 s is followed by one of 0.3 / 0.2 * 0.1 = 0.15 s.
        const double level = (static_cast<double>(sum) / static_cast<double>(n) - biasLevel) / fullScale;
        log() << "Exposure Time = " << exposure << "avg = " << level;
        // A good mean is not enough: a picture with one percent or more of its pixels at full
        // scale is refused, since clipped pixels no longer show how the light is spread.
        if (level >= kAcceptedLevel && static_cast<double>(saturated) / static_cast<double>(n) < kSaturatedShare) {
            // Subtracted only once the picture is accepted, and for the exposure it was really
            // taken with, in whole milliseconds.
            if (darkReference)
                darkReference->subtract(flat, exposureMs);
            return true;
        }
        // Scaling assumes that the level grows in proportion to the exposure. The same formula
        // shortens an overexposed pass: level 0.9 leads to a third of the time.
        const double next = level > 0.0 ? kAimedLevel / level * exposure : exposure * kNoLightFactor;
        // A dim light path would otherwise ask the camera for exposures
        // past its range (and past what the millisecond count holds).
        exposure = std::min(next, longest);
        // The 22nd refused picture ends the search, which also stops a path that stays too dark at
        // the longest exposure.
        if (pass >= kMaxPasses) {
            log() << "Flat acquire failed after more than 20 attempts";
            Dialogs::critical(messageParent(), productName(), QLatin1String(kGaveUpText));
            return false;
        }
    }
}

// Asks again after each Ok until the controller reports the door closed; Cancel is the only way
// out with false.
bool OmbrionFlatFieldManager::waitForDoorClosed()
{
    while (mController.isDoorOpen()) {
        if (Dialogs::warning(messageParent(), productName(), QLatin1String(kDoorText),
                             QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Cancel)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

// Polled during each exposure. It opens a message box when it finds the door open, so it suits a
// caller that stops at the first true.
bool OmbrionFlatFieldManager::doorOpenedDuringCalibration()
{
    if (!mController.isDoorOpen())
        return false;
    Dialogs::critical(messageParent(), productName(), QLatin1String(kDoorOpenedText));
    return true;
}

bool OmbrionFlatFieldManager::uvLampOffDuringCalibration()
{
    // A lamp that has gone out ends the exposure just as an opened door does, with the same
    // message.
    if (mController.lightState() & OstrelNative::OmbrionDevice::kLampUvTrans)
        return false;
    Dialogs::critical(messageParent(), productName(), QLatin1String(kDoorOpenedText));
    return true;
}

// The same key lights a lamp and puts it out, so only lamps reported as lit are pressed; a press
// for a dark one would switch it on. The state is read once, before the first press changes it.
void OmbrionFlatFieldManager::pressKeysOfLitLamps()
{
    using OstrelNative::OmbrionDevice;
    const uint8_t lit = mController.lightState();
    if (lit & OmbrionDevice::kLampUvTrans)
        mController.keyControl(OmbrionDevice::kKeyUvTrans);
    if (lit & OmbrionDevice::kLampEpiWhite)
        mController.keyControl(OmbrionDevice::kKeyEpiWhite);
    if (lit & OmbrionDevice::kLampWhiteTrans)
        mController.keyControl(OmbrionDevice::kKeyWhiteTrans);
}

// Everything goes dark first, the UV lamp included, so that the one press that follows is sure to
// light it rather than put it out.
void OmbrionFlatFieldManager::switchOnUVOnly()
{
    pressKeysOfLitLamps();
    sleepMs(200);
    mController.keyControl(OstrelNative::OmbrionDevice::kKeyUvTrans);
    // The transilluminator needs its warm-up to give steady light.
    sleepMs(6000);
}

void OmbrionFlatFieldManager::switchLampsOff(bool wait)
{
    // The optional pause gives the controller time after the key presses.
    pressKeysOfLitLamps();
    if (wait)
        sleepMs(100);
}

void OmbrionFlatFieldManager::writeFlat(const QString& path, const FlatFieldImage& flat)
{
    // Replaced by whichever member calibrates next.
    writeTiffScanImage(flat, path, TiffFileMode::exactly(dataFilePermissions()));
}
