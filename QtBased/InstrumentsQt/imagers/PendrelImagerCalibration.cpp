// The compact tray imager's calibration: its data folder and files, the dark
// image, the instrument and White tray flats, tray initialisation and the
// calibration state. All of it runs in the user-interface thread; every wait
// goes through the device clock.
#include "imagers/PendrelImager.h"

#include "saving/FileReadLock.h"
#include "imagers/CameraReadout.h"
#include "imagers/ImagerManager.h"
#include "imagers/NimbraCalibrationFiles.h"
#include "imagers/NimbraController.h"
#include "imagers/PendrelSimulatorIF.h"
#include "imagers/PendrelTraySettingsIF.h"

#include "ScanImageFiles.h"
#include "TIFFImageWriter.h"
#include "cameras/Camera.h"
#include "clock/Clock.h"
#include "corrections/DarkCurrentImage.h"
#include "corrections/DeveloperSwitches.h"
#include "corrections/FlatFieldImage.h"
#include "document/ScanImage.h"
#include "image/ImageFilters.h"
#include "settings/DataFolders.h"
#include "settings/ProductName.h"
#include "saving/GuardedSaveFile.h"
#include "saving/SaveTexts.h"
#include "system/Exception.h"
#include "system/ProgressIndicator.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <chrono>

using OstrelNative::RawImage;

namespace {

// Also the length of the simulated dark run and the value stored in the dark file's exposure
// field, so a change here reaches all three.
constexpr uint32_t kDarkExposureMs = 10000;
constexpr int64_t kTrayPhaseMs = 5000;
constexpr int64_t kWhiteWarmUpMs = 10000;
constexpr uint32_t kWhiteExposureMs = 30;
constexpr int kMaxSerialLength = 64;
const std::chrono::milliseconds kPollInterval{10};
const char* const kFolder = "PNV";

// Elapsed time and sleeps must come from this same clock. A loop that measured on one clock and
// slept on another could end early or never.
OstrelNative::Clock& deviceTime() { return OstrelNative::deviceClock(); }

// A switch counts as on as soon as it has a non-empty value; the text itself is not looked at.
bool option(const char* key) { return !OstrelNative::developerSwitch(key).empty(); }

bool cancelRequested(const OstrelNative::ProgressIndicator* progress) { return progress && progress->isCancelled(); }

// Takes a null indicator, so callers need no test of their own. The fraction is clamped because a
// wait can outlast its nominal length: 10100 ms of a 10000 ms phase gives 1.01 and is shown as
// 1.0.
void report(OstrelNative::ProgressIndicator* progress, double fraction)
{
    if (progress)
        progress->setProgress(std::min(1.0, std::max(0.0, fraction)));
}

// A fault the controller reports is cleared on it before it is passed on.
void checkFault(NimbraController* device)
{
    try {
        device->checkFaultStatus();
    } catch (...) {
        // Cleared first so that the next status check does not meet the same fault again. The bare
        // throw keeps the exception's own type, which callers sort by.
        device->clearFault();
        throw;
    }
}

// Waits the phase out on the device clock, reporting how far it is; false
// when the user cancelled. With a device, its faults end the wait; events are
// handled on each turn where the caller's window must stay alive.
bool waitOutPhase(int64_t phaseMs, OstrelNative::ProgressIndicator* progress, NimbraController* device = nullptr,
                  bool handleEvents = false)
{
    const auto start = deviceTime().now();
    // At 2500 ms of a 5000 ms phase the indicator stands at 0.5. Cancel is looked at before the
    // device, so a cancelled wait returns false without another fault check.
    while (deviceTime().elapsedMilliseconds(start) < phaseMs) {
        if (cancelRequested(progress))
            return false;
        report(progress, deviceTime().elapsedMilliseconds(start) / double(phaseMs));
        if (device)
            checkFault(device);
        if (handleEvents)
            QCoreApplication::processEvents();
        deviceTime().sleepFor(kPollInterval);
    }
    return true;
}

// Meant for catch blocks: an exception from stopAcquire() there would replace the failure being
// handled, which is the one the user should read.
void stopQuietly(NimbraController* device)
{
    try {
        device->stopAcquire();
    } catch (...) {
    }
}

// Leaves a controller that is gone to the failure already on its way.
void clearFaultQuietly(NimbraController* device)
{
    try {
        device->clearFault();
    } catch (...) {
    }
}

QString pnvFolder() { return QDir(commonAppDataDir()).filePath(QLatin1String(kFolder)); }

// A flat read back from its TIFF file; the files hold 12-bit camera data. A
// colleague's calibration may be writing it in place: it is read under its
// shared lock, one whole version, or not at all.
std::unique_ptr<OstrelNative::FlatFieldImage> readFlat(const QString& path)
{
    // Held until the function returns, because the lock has to cover the whole read below and not
    // just the opening.
    const FileReadLock lock(path);
    if (!lock.readable())
        return nullptr;
    // Reads by the name the lock hands out, not by path, so keep the two together when changing
    // either.
    std::unique_ptr<ScanImage> scan(readTiffScanImage(lock.readName()));
    if (!scan || !scan->rawImage())
        return nullptr;
    const RawImage& pixels = *scan->rawImage();
    // The size comes from the file's own pixels and is not compared with the camera here. 4095 is
    // the highest 12-bit value, 2^12 - 1. The pixels are copied because scan owns them and goes at
    // the return.
    auto flat = std::make_unique<OstrelNative::FlatFieldImage>(
        OstrelNative::ImageSize{pixels.width(), pixels.height()}, 4095);
    flat->copyPixels(pixels);
    return flat;
}

} // namespace

// Folder and files ------------------------------------------------------------------

bool PendrelImager::isSafeSerial(const std::string& serial)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
    const QString text = QString::fromStdString(serial);
    // The pattern admits dots, so names made of dots need tests of their own: "PN-1.2" passes,
    // while "." and "A..1" are refused. The length is counted in the bytes of the raw serial,
    // before its conversion to QString.
    return !serial.empty() && serial.size() <= kMaxSerialLength && serial.find('\0') == std::string::npos
        && text != QLatin1String(".") && text != QLatin1String("..") && !text.contains(QLatin1String(".."))
        && allowed.match(text).hasMatch();
}

QString PendrelImager::dataFolder() const
{
    // An empty result is the signal the rest of the calibration code relies on: the file paths
    // become empty too, loading returns at once and requireDataFolder() throws.
    if (isSimulated() || !controller())
        return QString();
    const std::string serial = controller()->serialNumber();
    if (!isSafeSerial(serial))
        return QString();
    return confinedFilePath(pnvFolder(), QString::fromStdString(serial));
}

bool PendrelImager::createDataFolder() const
{
    const QString folder = dataFolder();
    if (folder.isEmpty())
        return false;
    // The parent is made first, and the second step runs only if that worked. For serial "A12" the
    // calls are for "PNV" and then "PNV/A12".
    return createCommonAppDataSubdir(QLatin1String(kFolder))
        && createCommonAppDataSubdir(QLatin1String(kFolder) + QLatin1Char('/') + QFileInfo(folder).fileName());
}

// Called before calibration files are written, so that an unusable serial and a folder that cannot
// be made give different messages instead of one vague write error.
QString PendrelImager::requireDataFolder() const
{
    if (dataFolder().isEmpty()) {
        // The serial is read again because dataFolder() gives back only an empty string. The
        // message cuts it to 64 characters, since excessive length may be the very reason it was
        // refused.
        const std::string serial = controller() ? controller()->serialNumber() : std::string();
        throw OstrelNative::Exception(
            tr("The serial number \"%1\" of the %2 cannot name a folder for its calibration data.")
                .arg(QString::fromStdString(serial).left(kMaxSerialLength), typeName()));
    }
    if (!createDataFolder())
        throw OstrelNative::Exception(tr("Could not create the folder %1 for the calibration data.").arg(dataFolder()));
    return dataFolder();
}

static QString fileIn(const QString& folder, const char* name)
{
    // An empty folder must stay an empty path. QDir takes an empty string as the working
    // directory, so the bare file name would otherwise point to a file there.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QLatin1String(name));
}

QString PendrelImager::darkFilePath() const { return fileIn(dataFolder(), "DARK.DAT"); }
// One flat serves all trays except White, which has its own file below.
QString PendrelImager::flatFilePath() const { return fileIn(dataFolder(), "FLAT.TIF"); }
QString PendrelImager::whiteFlatFilePath() const { return fileIn(dataFolder(), "WTFLAT.TIF"); }

static QDateTime modified(const QString& path)
{
    // A missing file gives a null QDateTime, which callers can tell from a real date with
    // isValid().
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QDateTime();
    return QFileInfo(path).lastModified();
}

QDateTime PendrelImager::darkFileDate() const { return modified(darkFilePath()); }
QDateTime PendrelImager::whiteFlatFileDate() const { return modified(whiteFlatFilePath()); }

// Loading ------------------------------------------------------------------------------

void PendrelImager::loadDarkFile()
{
    // These early returns leave a dark image already in memory as it is; a read that throws, in
    // contrast, clears it.
    if (option("NO_DARK") || !camera() || darkFilePath().isEmpty())
        return;
    try {
        // Only a file of this camera holding exactly one frame of its sensor.
        setDarkImage(NimbraCalibrationFiles::readDark(darkFilePath(), camera()->serialNumber(),
                                                      {camera()->width(), camera()->height()}, cameraMaxValue()));
    } catch (...) {
        // Without a dark image isCalibrated() is false for a connected imager unless NO_DARK is
        // set, so a bad file leads to a new calibration and not to correction with stale data.
        setDarkImage(nullptr);
    }
}

void PendrelImager::loadFlatFiles()
{
    if (flatFilePath().isEmpty())
        return;
    try {
        // readFlat() also returns null without throwing, for instance when the lock cannot be had,
        // and that drops the earlier flat just as the catch below does.
        mBaseFlat = readFlat(flatFilePath());
    } catch (...) {
        mBaseFlat.reset();
    }
    try {
        std::unique_ptr<OstrelNative::FlatFieldImage> white = readFlat(whiteFlatFilePath());
        // flatField() may point at the object mWhiteFlat owns. It has to be cleared before the
        // assignment below frees that object, or it would be left dangling.
        if (flatField() == mWhiteFlat.get())
            clearFlatField();
        mWhiteFlat = std::move(white);
    } catch (...) {
    }
}

// Dark image ----------------------------------------------------------------------------

bool PendrelImager::acquireDarkImage(OstrelNative::ProgressIndicator* progress, bool rethrow)
{
    // The new frame is kept apart from the current dark image until it is complete, so a cancelled
    // or failed run leaves the old one in use.
    std::unique_ptr<OstrelNative::DarkCurrentReferenceImage> fresh;
    bool cancelled = false;
    if (isSimulated() || !controller()) {
        // The simulation waits the same 10 seconds and then sets a 1 by 1 image, enough for the
        // tests that only ask whether a dark image exists.
        cancelled = !waitOutPhase(kDarkExposureMs, progress);
        if (!cancelled)
            setDarkImage(std::make_unique<OstrelNative::DarkCurrentReferenceImage>(
                kDarkExposureMs, OstrelNative::ImageSize{1, 1}, 4095));
    } else {
        NimbraController* device = controller();
        try {
            // A serial that cannot name a folder fails before the user is asked anything.
            requireDataFolder();
            // A fault left from earlier work would otherwise be taken for one of this run by the
            // status checks below.
            device->clearFault();
            int tray = PendrelApplication::NoTray;
            // The status is read again after each OK, so the answer alone is not believed: the
            // loop ends when the tray is really out or the user cancels.
            while (detectTray(tray)) {
                // Cancel gives up: the user may not be able to take the tray
                // out now, and asking forever would leave no way out.
                const QMessageBox::StandardButton answer = Dialogs::question(
                    nullptr, productName(),
                    tr("<p>The tray must be removed from the %1 before a dark image can be acquired").arg(typeName()),
                    QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
                if (answer != QMessageBox::Ok) {
                    cancelled = true;
                    break;
                }
            }
            if (!cancelled) {
                // The camera is opened and the acquisition started only once the tray is out, so a
                // cancel at the question leaves nothing to stop.
                if (!camera())
                    openCamera();
                OstrelNative::Camera* cam = camera();
                device->startAcquire(false);
                const OstrelNative::ImageSize size{cam->width(), cam->height()};
                fresh = std::make_unique<OstrelNative::DarkCurrentReferenceImage>(kDarkExposureMs, size,
                                                                                  cameraMaxValue());
                try {
                    // The claim must outlive the exposure: the camera fills claim.data() while the
                    // loop below waits. Each way out of this block therefore needs the frame
                    // arrived or the exposure aborted.
                    OstrelNative::RawImageClaim claim(*fresh);
                    setupFrameExposure(*cam, *fresh, kDarkExposureMs);
                    cam->startExposure(claim.data());
                    const auto start = deviceTime().now();
                    while (!frameArrived(*cam)) {
                        // The divisor lies just above the 10000 ms exposure, so the bar reads
                        // about 0.9998 at its nominal end and is full only if the frame takes
                        // longer.
                        report(progress, deviceTime().elapsedMilliseconds(start) / 10002.0);
                        if (cancelRequested(progress)) {
                            cam->abortExposure();
                            cancelled = true;
                            break;
                        }
                        // The plain check is enough here, since the catch below clears the fault
                        // itself before it stops the camera.
                        device->checkFaultStatus();
                        deviceTime().sleepFor(kPollInterval);
                    }
                } catch (...) {
                    // The buffer goes with the failure, so the camera is stopped
                    // even when the controller no longer answers.
                    clearFaultQuietly(device);
                    abortQuietly(*cam);
                    throw;
                }
                // Reached after a cancelled exposure as well, since the loop is left by break and
                // the acquisition still has to be ended.
                device->stopAcquire();
            }
            // A fault that shows only after the frame arrived still counts: it goes to the
            // handlers below, which throw the frame away.
            device->checkFaultStatus();
        } catch (const OstrelNative::Exception& e) {
            stopQuietly(device);
            report(progress, 0.0);
            if (progress)
                progress->setText(e.wideMessage());
            // When rethrow is false the code runs on past the handlers, and a frame left here
            // would be installed and saved as a good one.
            fresh.reset();
            if (rethrow)
                throw;
        } catch (...) {
            stopQuietly(device);
            fresh.reset();
            if (rethrow)
                throw;
        }
        // An aborted exposure may have filled the buffer in part or not at all, so it must not
        // become the dark image.
        if (cancelled)
            fresh.reset();
        if (fresh) {
            // Must come before writeDarkFile(), which saves whatever darkImage() returns. If the
            // save then fails, the new image still serves until the program ends or it is
            // replaced.
            setDarkImage(std::move(fresh));
            try {
                writeDarkFile(kDarkExposureMs);
            } catch (const OstrelNative::Exception& e) {
                if (rethrow)
                    throw;
                if (progress)
                    progress->setText(e.wideMessage());
            }
        }
    }
    // While the simulator window is shown its own setting decides, whatever the wait above
    // produced.
    if (isSimulated() && isSimulatorShown())
        return mSimulator->isCalibrated();
    // Tells whether a dark image is held, not whether this run took one: after a cancel it is true
    // if an earlier image is still there.
    return darkImage() != nullptr;
}

void PendrelImager::writeDarkFile(uint32_t exposureMs)
{
    requireDataFolder();
    const QString path = darkFilePath();
    const OstrelNative::DarkCurrentReferenceImage* dark = darkImage();
    // With no dark image there is nothing to save. This is not an error, and an existing file
    // stays as it is.
    if (!dark)
        return;
    const int64_t count = dark->pixelCount();
    // Two bytes for each pixel: a sensor of 1000 by 800 would need 1,600,000 bytes.
    QByteArray pixels(static_cast<int>(2 * count), Qt::Uninitialized);
    {
        OstrelNative::RawImageConstClaim claim(*dark);
        const uint16_t* values = claim.data();
        // The byte order is fixed in the file, so it reads the same whatever the machine's own
        // order is.
        for (int64_t i = 0; i < count; ++i)
            qToLittleEndian(values[i], pixels.data() + 2 * i);
    }
    char exposure[4];
    // 10000 is 0x2710 and is stored as the bytes 10 27 00 00. With 32 bytes of serial before it,
    // the pixels start at byte 36. loadDarkFile() reads this file back, so field sizes and order
    // must change on both sides together.
    qToLittleEndian(exposureMs, exposure);
    // The serial field is always 32 bytes, zero after the text, so no byte of
    // memory beyond the serial reaches the file.
    const QByteArray parts[] = {NimbraCalibrationFiles::serialField(camera() ? camera()->serialNumber() : std::string()),
                                QByteArray(exposure, 4), pixels};
    GuardedSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw OstrelNative::Exception(
            withCause(tr("Could not create %1 to save dark information.").arg(path), saveFileFailure(file)));
    file.setPermissions(dataFilePermissions());
    for (const QByteArray& part : parts) {
        // The first part that fails ends the save by exception, so commitSaveFile() is reached
        // only when all three parts were written.
        if (!writeToSaveFile(file, part))
            throw OstrelNative::Exception(
                withCause(tr("Could not write to %1 to save dark information.").arg(path), saveFileFailure(file)));
    }
    if (!commitSaveFile(file))
        throw OstrelNative::Exception(
            withCause(tr("Could not write to %1 to save dark information.").arg(path), saveFileFailure(file)));
}

void PendrelImager::removeDarkFile()
{
    // The simulated imager keeps its dark image, as it has no file to remove.
    if (isSimulated() || !controller())
        return;
    setDarkImage(nullptr);
    if (!darkFilePath().isEmpty())
        QFile::remove(darkFilePath());
}

void PendrelImager::resetDarkImage()
{
    // Trays count as calibrated on top of a dark image, so dropping it makes each of them go
    // through initializeTray() again. The flats stay loaded, and the trays that share the base
    // flat then need just the timed wait, not a new transfer.
    removeDarkFile();
    mTraySettings->clearAllTrays();
}

// Trays and flats ------------------------------------------------------------------------

bool PendrelImager::initializeTray(int tray, OstrelNative::ProgressIndicator* progress, bool rethrow)
{
    if (isSimulated() || !controller()) {
        // A cancelled wait changes nothing, so a tray that was available before still gives true
        // below.
        if (waitOutPhase(kTrayPhaseMs, progress))
            mTraySettings->setTrayAvailable(tray);
        return isTrayCalibrated(tray);
    }
    NimbraController* device = controller();
    device->clearFault();
    if (tray == PendrelApplication::WhiteTray) {
        try {
            // acquireWhiteFlat() stops the controller itself before it throws, so there is nothing
            // to stop here.
            acquireWhiteFlat(progress);
        } catch (...) {
            if (rethrow)
                throw;
        }
    } else {
        try {
            runTrayPhase(tray, progress);
        } catch (const OstrelNative::Exception& e) {
            // runTrayPhase() has no handler of its own, so the acquisition it may have started is
            // ended here.
            stopQuietly(device);
            if (progress)
                progress->setText(e.wideMessage());
        } catch (...) {
            stopQuietly(device);
        }
    }
    // Outside the try blocks, so a fault still standing reaches the caller even when rethrow is
    // false. Callers must be ready for an exception either way.
    device->checkFaultStatus();
    return isTrayCalibrated(tray);
}

void PendrelImager::runTrayPhase(int tray, OstrelNative::ProgressIndicator* progress)
{
    NimbraController* device = controller();
    if (!camera())
        openCamera();
    device->startAcquire(false);
    bool cancelled = false;
    // The first tray other than White fetches the flat from the controller, and later ones only
    // wait. With no flat loaded, Blue brings the transfer; UV after it takes the 5000 ms phase.
    if (!mBaseFlat) {
        createFlatFromController(progress);
        // A stopped transfer leaves mBaseFlat null without throwing. A cancel that comes once the
        // flat is made keeps the flat but does not mark the tray.
        cancelled = !mBaseFlat || cancelRequested(progress);
    } else {
        cancelled = !waitOutPhase(kTrayPhaseMs, progress, device);
    }
    device->stopAcquire();
    // The mark comes last, after the flat exists and the controller has stopped, because an
    // available tray is one the user may work with.
    if (!cancelled)
        mTraySettings->setTrayAvailable(tray);
}

void PendrelImager::createFlatFromController(OstrelNative::ProgressIndicator* progress)
{
    std::vector<uint8_t> data;
    std::string storedSerial;
    // The transfer takes up to about a thousand controller reads: the
    // indicator shows them and may stop them, and a stopped transfer brings
    // no data.
    controller()->subFlatData(data, storedSerial, progress);
    // Returns without an exception; the caller recognises the stopped transfer by mBaseFlat still
    // being null.
    if (data.empty())
        return;
    if (!camera())
        openCamera();
    // A flat describes one particular camera. If the controller holds data stored for another one,
    // it is refused before anything is built or written.
    if (storedSerial != camera()->serialNumber())
        throw OstrelNative::Exception(tr("%1 does not have correct flat field information.").arg(typeName()));
    auto flat = std::make_unique<OstrelNative::SubsampledFlatFieldImage>(
        OstrelNative::ImageSize{camera()->width(), camera()->height()}, cameraMaxValue(), data.data(),
        static_cast<int64_t>(data.size()), 8);
    requireDataFolder();
    const QString path = flatFilePath();
    writeTiffScanImage(*flat, path, TiffFileMode::exactly(dataFilePermissions()));
    // Taken over only after the file is written. If the save throws, mBaseFlat stays null and the
    // next tray starts the transfer again.
    mBaseFlat = std::move(flat);
}

void PendrelImager::acquireWhiteFlat(OstrelNative::ProgressIndicator* progress)
{
    NimbraController* device = controller();
    if (!camera())
        openCamera();
    OstrelNative::Camera* cam = camera();
    report(progress, 0.0);
    device->startAcquire(true);
    const OstrelNative::ImageSize size{cam->width(), cam->height()};
    auto flat = std::make_unique<OstrelNative::FlatFieldImage>(size, cameraMaxValue());
    bool cancelled = false;
    try {
        {
            // The inner block ends the claim before the filter and the TIFF writer read the image;
            // the camera needs it until the frame has arrived or was aborted.
            OstrelNative::RawImageClaim claim(*flat);
            setupFrameExposure(*cam, *flat, kWhiteExposureMs);
            // The acquisition is already running, so this gives it 10 seconds before the 30 ms
            // exposure. Events are handled meanwhile, which lets the user's cancel get through,
            // but also lets other slots run in the middle of this method.
            cancelled = !waitOutPhase(kWhiteWarmUpMs, progress, device, true);
            if (!cancelled) {
                cam->startExposure(claim.data());
                try {
                    while (!frameArrived(*cam)) {
                        QCoreApplication::processEvents();
                        if (cancelRequested(progress)) {
                            cam->abortExposure();
                            cancelled = true;
                            break;
                        }
                        // Faults are watched during the short exposure too, as a frame that never
                        // arrives would otherwise keep the loop going until the user cancels.
                        device->checkFaultStatus();
                        deviceTime().sleepFor(kPollInterval);
                    }
                } catch (...) {
                    // The buffer goes with the failure, so the camera is stopped
                    // even when the controller no longer answers.
                    clearFaultQuietly(device);
                    abortQuietly(*cam);
                    throw;
                }
            }
        }
        device->stopAcquire();
        if (!cancelled) {
            OstrelNative::ImageFilters filters(flat.get());
            // The filter returns a separate image that is copied back into the flat. If it returns
            // null, the pixels stay as the camera delivered them.
            if (std::unique_ptr<RawImage> smoothed = filters.medianCircular(9))
                flat->copyPixels(*smoothed);
            requireDataFolder();
            // Saved before it is installed, so a failed write leaves the former White flat in use
            // and does not mark the tray.
            writeTiffScanImage(*flat, whiteFlatFilePath(), TiffFileMode::exactly(dataFilePermissions()));
            // As in loadFlatFiles(), the current flat field must let go of the old White flat
            // before the assignment frees it.
            if (flatField() == mWhiteFlat.get())
                clearFlatField();
            mWhiteFlat = std::move(flat);
            mTraySettings->setTrayAvailable(PendrelApplication::WhiteTray);
        }
        device->checkFaultStatus();
    } catch (...) {
        stopQuietly(device);
        throw;
    }
}

// Calibration state ---------------------------------------------------------------------------

bool PendrelImager::isTrayCalibrated(int tray) const
{
    // Two things must hold for a connected imager: the tray is marked in the settings and its flat
    // is in memory. If Blue is marked but FLAT.TIF could not be read, Blue is not calibrated;
    // White depends on its own flat alone.
    if (!mTraySettings->isTrayAvailable(tray))
        return false;
    if (isSimulated() || !controller())
        return true;
    return tray == PendrelApplication::WhiteTray ? mWhiteFlat != nullptr : mBaseFlat != nullptr;
}

QList<int> PendrelImager::calibratedTrays() const
{
    QList<int> trays;
    // The result keeps the order of trayTypes(), so with trays 3 and 1 calibrated the list is 1,
    // 3.
    for (int tray : trayTypes()) {
        if (isTrayCalibrated(tray))
            trays << tray;
    }
    return trays;
}

bool PendrelImager::isCalibrated() const
{
    const bool real = !isSimulated() && controller();
    bool dark = true;
    // With NO_DARK set, a connected imager goes on to the next test: if PNV_SIM_WINDOW is set as
    // well, the simulator decides, and without one the answer is false.
    if (real && !option("NO_DARK"))
        dark = darkImage() != nullptr;
    else if (option("PNV_SIM_WINDOW"))
        dark = mSimulator && mSimulator->isCalibrated();
    // A simulated imager without its window needs no tray. Otherwise one marked tray is enough;
    // whether its flat is loaded is asked by isTrayCalibrated(), not here.
    const bool trays = (!real && !isSimulatorShown()) || mTraySettings->anyTrayAvailable();
    return dark && trays;
}

bool PendrelImager::checkCalibration(QWidget* parent)
{
    if (isCalibrated())
        return true;
    const QString title = tr("%1 is not Calibrated").arg(typeName());
    // With a dark image present what is lacking is a tray, so the user is just told to insert one.
    // The setup is offered only when the dark image is missing too.
    if (hasDarkImage()) {
        Dialogs::question(parent, title,
                          tr("This %1 has not been calibrated.\nYou must insert at least one tray before creating a "
                             "protocol.")
                              .arg(typeName()),
                          QMessageBox::Ok, QMessageBox::Ok);
    } else if (Dialogs::question(parent, title,
                                 tr("This %1 has not been calibrated.\nYou must calibrate before continuing.\nDo you "
                                    "wish to calibrate?")
                                     .arg(typeName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
               == QMessageBox::Yes) {
        if (ImagerManager* manager = ImagerManager::instance())
            manager->runImagerSetup(kImagerType, parent);
    }
    // Asked anew, because the setup may have been declined, broken off or completed; only the
    // state now reached counts.
    return isCalibrated();
}
