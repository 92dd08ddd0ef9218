/*
 * Drives the two hood imagers, either with a controller and camera or simulated without them.
 * initialize() reads the hardware options, binds a camera, loads the calibration data and then
 * starts the thread that watches the hardware; open() and close() keep that thread off while the
 * imager is in use. The hardware options live in a file that other programs may change, so a write
 * merges with what the file holds. Lamps, lens and application checks go by a light source number:
 * 0 dark, 1 UV, 2 white from below, 3 white from above, 4 blue.
 */
#include "imagers/TolvarImager.h"

#include "imagers/CameraReadout.h"
#include "imagers/ImagerManager.h"
#include "imagers/TolvarDeviceThread.h"
#include "imagers/TolvarImagerSettingsAccessor.h"

#include "calibration/CalibrationFolders.h"
#include "calibration/FeedbackLensController.h"
#include "calibration/OmbrionFlatFieldManager.h"
#include "calibration/OmbrionFocusFinder.h"
#include "cameras/Camera.h"
#include "cameras/LumeneraCamera.h"
#include "cameras/PMCamera.h"
#include "clock/Clock.h"
#include "controllers/OmbrionDevice.h"
#include "corrections/DarkCurrentImage.h"
#include "protocols/Application.h"
#include "protocols/GelTypes.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "settings/HeldSettingsRetry.h"
#include "settings/ProductName.h"
#include "settings/SettingsTurn.h"
#include "settings/XmlFileRead.h"
#include "settings/XmlHelpers.h"
#include "system/Exception.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <chrono>
#include <utility>

using OstrelNative::OmbrionDevice;

namespace {

constexpr int kTolvarType = 2;
constexpr int kBrannocType = 3;
constexpr int64_t kBoundCameraWaitMs = 10000;
constexpr int64_t kCoolSnapWaitMs = 3000;
constexpr std::chrono::milliseconds kCameraRetryPause{100};
constexpr std::chrono::milliseconds kLampPause{100};
constexpr std::chrono::milliseconds kWarmUp{3000};

OstrelNative::Clock& hoodClock() { return OstrelNative::deviceClock(); }

// An application that is null or not made for the hood counts as light source 0.
int lightSourceOf(const Application* application)
{
    const auto* hood = dynamic_cast<const OmbrionApplication*>(application);
    return hood ? hood->lightSource() : 0;
}

// The Brannoc type ignores the serial number. For the other type an empty one means whichever
// Lumenera camera is found, which bindCamera() relies on for its last attempt.
std::unique_ptr<OstrelNative::Camera> makeVendorCamera(int imagerType, const std::string& serial)
{
    if (imagerType == kBrannocType)
        return std::make_unique<OstrelNative::CoolSnapHQ2FWCamera>();
    if (serial.empty())
        return std::make_unique<OstrelNative::LumeneraCamera>();
    return std::make_unique<OstrelNative::LumeneraCamera>(serial);
}

} // namespace

TolvarImager::TolvarImager(std::unique_ptr<OmbrionDevice> device, bool isKQ, CameraFactory cameraFactory)
    : Imager(isKQ ? kTolvarType : kBrannocType)
    , mDevice(std::move(device))
    , mIsKQ(isKQ)
    , mCameraFactory(cameraFactory ? std::move(cameraFactory) : CameraFactory(makeVendorCamera))
{
    // No controller means a simulated imager, whose options can be read at once. A real one waits
    // for initialize(), where a failure can be reported by the return value.
    if (!mDevice) {
        setSimulated(true);
        readHardwareOptions();
    } else {
        mBusyWaitDuringReadout = FKSettings().brannocBusyWaitDuringReadout();
    }
}

TolvarImager::TolvarImager(std::nullptr_t, bool isKQ)
    : TolvarImager(std::unique_ptr<OmbrionDevice>(), isKQ)
{
}

TolvarImager::~TolvarImager()
{
    // Set first, so that an operation still under way is ended by checkNotTerminated().
    setDestroying();
    // The thread must be joined before the controller and camera it polls go.
    stopPolling();
    releaseHardware();
}

// Puts the trademark sign in place of %1. Any type other than 2 gets the second name.
QString TolvarImager::displayNameOf(int imagerType)
{
    const char* name = imagerType == kTolvarType ? "Tolvar%1 KQ+" : "Brannoc%1 KQT+";
    return QString::fromLatin1(name).arg(QChar(0x2122));
}

// The plain form of the name, without the trademark sign.
std::string TolvarImager::keyOf(int imagerType)
{
    return imagerType == kTolvarType ? "Tolvar KQ+" : "Brannoc KQT+";
}

// Empty once the hardware has been released, since the controller is gone by then.
std::string TolvarImager::serialNumber() const
{
    if (isSimulated())
        return "VL-SIMULATED";
    return mDevice ? mDevice->serialNumber() : std::string();
}

std::string TolvarImager::cameraSerialNumber() const
{
    if (isSimulated())
        return "VL-CAM-SIMULATED";
    return mCamera ? mCamera->serialNumber() : std::string();
}

// Start-up --------------------------------------------------------------------

bool TolvarImager::initialize()
{
    try {
        if (!mDevice)
            throw OstrelNative::Exception();
        // Must come first: it supplies the serial number bindCamera() looks for and the accessory
        // flags loadLensAndFlats() tests.
        readHardwareOptions();
        bindCamera();
        // Takes over the serial number of the camera that was opened and keeps the former one for
        // comparison, so the file is written only when the camera has changed.
        const QString bound = std::exchange(mBoundCamera, QString::fromStdString(mCamera->serialNumber()));
        // The hood remembers its camera for the next start; a failure only
        // means looking for it again then.
        if (mBoundCamera != bound) {
            QString ignored;
            storeHardwareOptions(BoundCameraOption, &ignored);
        }
        configureCamera();
        readDark();
        readBias();
        loadLensAndFlats();
    } catch (...) {
        // Also drops the controller, so a second initialize() on the same object fails at its
        // first check; a new imager is needed to try again.
        releaseHardware();
        return false;
    }
    // Started last, so no poll can reach the camera or controller during the set-up above.
    startPolling();
    return true;
}

void TolvarImager::startPolling()
{
    try {
        mDeviceThread = std::make_unique<TolvarDeviceThread>(this);
        qRegisterMetaType<ImagerManager::EImagerType>("ImagerManager::EImagerType");
        qRegisterMetaType<ImagerManager::EImagerStatus>("ImagerManager::EImagerStatus");
        // The signal comes from the polling thread while it holds its mutex. Queued, it is handled
        // later in the imager's own thread, where the handler may lock that mutex or end the
        // polling.
        connect(mDeviceThread.get(), &TolvarDeviceThread::disconnect, this, &TolvarImager::onDisconnect,
                Qt::QueuedConnection);
        mDeviceThread->start(QThread::LowestPriority);
    } catch (...) {
        // The imager works without being watched.
        mDeviceThread.reset();
    }
}

void TolvarImager::stopPolling()
{
    // Its destructor stops and joins it; no poll runs afterwards.
    mDeviceThread.reset();
}

// Tries to open the camera until it succeeds or the patience runs out: 10000 ms for the KQ, 3000
// ms for the other type, with a pause of 100 ms after each failure. The time is checked only after
// a failed attempt, so there is at least one. Throws when no camera opens.
void TolvarImager::bindCamera()
{
    if (mCamera)
        return;
    const auto start = hoodClock().now();
    const std::string bound = mBoundCamera.toStdString();
    const int64_t patience = mIsKQ ? kBoundCameraWaitMs : kCoolSnapWaitMs;
    while (!mCamera) {
        try {
            auto camera = mCameraFactory(imagerType(), bound);
            camera->open();
            mCamera = std::move(camera);
        } catch (...) {
            if (hoodClock().elapsedMilliseconds(start) >= patience) {
                if (!mIsKQ)
                    throw;
                // The bound camera did not come; any Lumenera camera will do,
                // and becomes the bound one.
                auto camera = mCameraFactory(imagerType(), std::string());
                camera->open();
                mCamera = std::move(camera);
                return;
            }
            // Keeps the windows responsive during a wait that can last ten seconds.
            QCoreApplication::processEvents();
            hoodClock().sleepFor(kCameraRetryPause);
        }
    }
}

// Leaves mLens null unless the lens is calibrated and, with a white or blue accessory fitted, the
// extra focus too. With mUseWhiteTrans on and only the basic calibration done there is no lens
// controller, and checkCalibration() asks the user to calibrate. The flat field manager is made in
// either case.
void TolvarImager::loadLensAndFlats()
{
    {
        OmbrionFocusFinder finder(*mCamera, *mDevice);
        const bool accessories = mUseWhiteConversion || mUseWhiteTrans || mUseBlueConversion;
        if (finder.lensCalibrated() && (!accessories || finder.extraFocusCalibrated())) {
            mLens = finder.createLensController();
            mFocusCalibrationDate = finder.calibration().focusCalibrationDate;
            mExtraFocusCalibrationDate = finder.calibration().extraFocusDate;
            mExtraFocusCalibrated = finder.extraFocusCalibrated();
            mBlueFocusCalibrated = finder.blueFocusCalibrated();
        }
    }
    // The finder chose its own readout and gain for the focus pictures.
    configureCamera();
    mFlatFields = std::make_unique<OmbrionFlatFieldManager>(*mCamera, *mDevice, mLens.get());
}

// Returns true when imaging may go on. It can ask twice: first for the lens calibration, then, on
// the type that is not KQ, for the bias. A simulated imager needs neither.
bool TolvarImager::checkCalibration(QWidget* parent)
{
    if (isSimulated())
        return true;
    if (!mLens) {
        const QMessageBox::StandardButton answer = Dialogs::question(
            parent, tr("%1 is not Calibrated").arg(typeName()),
            tr("This %1 has not been calibrated.\nYou must calibrate before continuing.\nDo you wish to continue?")
                .arg(typeName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return false;
        if (ImagerManager* manager = ImagerManager::instance())
            manager->runImagerSetup(imagerType(), parent);
        // The user may have left the set-up without finishing it, so the lens is tested again
        // instead of trusting the answer Yes.
        if (!mLens)
            return false;
    }
    // A background of 0 stands for a bias that has not been measured; the KQ does without one.
    if (mIsKQ || mBackground != 0)
        return true;
    const QMessageBox::StandardButton answer = Dialogs::question(
        parent, tr("%1 requires a new bias calibration").arg(typeName()),
        tr("This %1 requires a new bias calibration.\nYou must calibrate before continuing.\nDo you wish to continue?")
            .arg(typeName()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        if (ImagerManager* manager = ImagerManager::instance())
            manager->runBiasCalibration(imagerType(), parent);
    }
    return mBackground != 0;
}

// Reservation -------------------------------------------------------------------

bool TolvarImager::isOpen() const
{
    QMutexLocker lock(&mInUseMutex);
    return mInUse;
}

// Throws when the imager is already reserved; otherwise the caller must call close() when done.
// The locks are taken in the order mInUseMutex, then the thread's mutex. A poll holds the second
// one while it calls isDoorOpen() and checkCameraConnection(), so neither of these may lock
// mInUseMutex, or the two threads could block each other.
void TolvarImager::open()
{
    QMutexLocker lock(&mInUseMutex);
    if (mInUse)
        throw OstrelNative::Exception(tr("%1 is already in use").arg(typeName()));
    mInUse = true;
    // Waits for a poll in progress; the thread then stays off the hardware.
    if (mDeviceThread)
        mDeviceThread->claimDevice();
}

void TolvarImager::close()
{
    QMutexLocker lock(&mInUseMutex);
    mInUse = false;
    if (mDeviceThread)
        mDeviceThread->releaseDevice();
}

ImagerSettingsAccessor* TolvarImager::createSettingsAccessor() { return new TolvarImagerSettingsAccessor(this); }

void TolvarImager::onDisconnect() { emit disconnect(this); }

// Hardware options ------------------------------------------------------------------

QString TolvarImager::hardwareOptionsPath() const
{
    if (isSimulated()) {
        const QString folder = hoodFolder();
        return folder.isEmpty() ? QString()
                                : confinedFilePath(folder, mIsKQ ? QStringLiteral("kqsettings.xml")
                                                                 : QStringLiteral("kqtsettings.xml"));
    }
    if (!mDevice)
        return QString();
    const QString folder = hoodInstrumentFolder(QString::fromStdString(mDevice->serialNumber()));
    return folder.isEmpty() ? QString() : confinedFilePath(folder, QStringLiteral("settings.xml"));
}

namespace {

// The five options shared by the instrument's own file and the older shared one.
void readOptionElements(const QDomElement& element, bool& whiteConversion, bool& whiteTrans, bool& blueConversion,
                        int& filter1, int& filter2)
{
    xmlReadBool(element, "Use_White_Conversion", &whiteConversion);
    xmlReadBool(element, "Use_White_Trans", &whiteTrans);
    xmlReadBool(element, "Use_BlueConversion", &blueConversion);
    xmlReadInt(element, "Filter_1", &filter1);
    xmlReadInt(element, "Filter_2", &filter2);
}

// One whole version of the file, or nothing.
bool parseFile(const QString& path, QDomDocument& document)
{
    return !path.isEmpty() && readXmlFile(path, &document).outcome == XmlFileRead::Outcome::Whole;
}

} // namespace

void TolvarImager::readHardwareOptions()
{
    // A simulated imager offers white transillumination unless its file says otherwise.
    if (isSimulated())
        mUseWhiteTrans = true;
    if (readOptionsFile(true))
        return;
    // The imager's own file starts from what the older shared one held: no
    // one's set-up lies there yet that it could replace. Without an older
    // set-up nothing is written; the defaults need no file.
    const QString path = hardwareOptionsPath();
    // The file may exist and still not have been read whole. The test for its existence keeps the
    // older options from being written over it.
    if (isSimulated() && readOlderSharedOptions() && !path.isEmpty() && !QFileInfo::exists(path)) {
        QString ignored;
        storeHardwareOptions(AllHardwareOptions, &ignored);
    }
}

// Picks up what another program has stored since. Changes not yet saved here survive, the bound
// camera is left alone, and the signal goes out only if one of the five options really differs.
void TolvarImager::rereadHardwareOptions()
{
    const HardwareOptions before = hardwareOptions();
    if (readOptionsFile(false) && hardwareOptions() != before && !isSimulated())
        emit imagerSettingsChanged();
}

// Returns false and changes nothing when the file cannot be read whole. The bound camera is taken
// only on request, for a real imager, and not while a change to it waits to be saved.
bool TolvarImager::readOptionsFile(bool withBoundCamera)
{
    QDomDocument document;
    if (!parseFile(hardwareOptionsPath(), document))
        return false;
    const QDomElement root = document.documentElement();
    // Starts from the present values, so an option the reader does not set stays as it is.
    HardwareOptions onFile = hardwareOptions();
    readOptionElements(root, onFile.whiteConversion, onFile.whiteTrans, onFile.blueConversion, onFile.filter1,
                       onFile.filter2);
    takeHardwareOptions(onFile, mUnsavedOptions);
    if (withBoundCamera && !isSimulated() && !(mUnsavedOptions & BoundCameraOption))
        xmlReadString(root, "Bound_Camera", &mBoundCamera);
    return true;
}

// The bits in except name the options to keep, so 0 takes over all five.
void TolvarImager::takeHardwareOptions(const HardwareOptions& options, unsigned except)
{
    if (!(except & WhiteConversionOption))
        mUseWhiteConversion = options.whiteConversion;
    if (!(except & WhiteTransOption))
        mUseWhiteTrans = options.whiteTrans;
    if (!(except & BlueConversionOption))
        mUseBlueConversion = options.blueConversion;
    if (!(except & Filter1Option))
        mFilter1 = options.filter1;
    if (!(except & Filter2Option))
        mFilter2 = options.filter2;
}

// The older file holds both hood types, each in its own element; a missing element counts as no
// older set-up.
bool TolvarImager::readOlderSharedOptions()
{
    const QString folder = hoodFolder();
    QDomDocument document;
    if (folder.isEmpty() || !parseFile(confinedFilePath(folder, QStringLiteral("settings.xml")), document))
        return false;
    const QDomElement element =
        document.documentElement().firstChildElement(mIsKQ ? QStringLiteral("Tolvar_KQ") : QStringLiteral("Brannoc_KQT"));
    if (element.isNull())
        return false;
    readOptionElements(element, mUseWhiteConversion, mUseWhiteTrans, mUseBlueConversion, mFilter1, mFilter2);
    return true;
}

// Returns true also when the file is busy, because the change is then held and tried again later.
// For any other failure it returns false with the cause, yet the change stays marked as unsaved
// and in effect.
bool TolvarImager::writeHardwareOptions(unsigned options, QString* cause)
{
    QString why;
    bool busy = false;
    if (storeHardwareOptions(options, &why, &busy))
        return true;
    // The user's change holds for the session: a reread keeps it, and the
    // next write that gets through carries it along.
    mUnsavedOptions |= options;
    if (busy) {
        HeldSettingsRetry::retryLater(this, QDir::toNativeSeparators(hardwareOptionsPath()), [this] {
            QString ignored;
            // Passing 0 is enough, as the store adds the unsaved options itself. If another write
            // has saved them meanwhile, nothing is left to do and the retry ends.
            return mUnsavedOptions == 0 || storeHardwareOptions(0, &ignored);
        });
        return true;
    }
    if (cause)
        *cause = why;
    return false;
}

// Writes this imager's value for the options named or still unsaved, and the file's value for the
// rest. Say the file holds filters 1 and 2 and this imager has 3 and 5, with only Filter2Option
// named: 1 and 5 are written, and mFilter1 then becomes 1 as well.
bool TolvarImager::storeHardwareOptions(unsigned options, QString* cause, bool* busy)
{
    if (busy)
        *busy = false;
    const QString path = hardwareOptionsPath();
    if (path.isEmpty()) {
        *cause = tr("The instrument's folder in the data folder cannot be used.");
        return false;
    }
    try {
        // Another program on the machine may set the hood up at the same
        // time: the file is read, changed and replaced within its turn, so
        // neither write undoes the other's options.
        // The window waits for no other program: a change held back is
        // carried by the next write.
        SettingsTurn turn;
        // The turn lasts until the function returns, so reading, merging and saving happen within
        // it. The wait of 0 gives up at once if another program has the turn.
        const SettingsTurn::Outcome outcome = turn.takeFor(path, SettingsTurn::Scope::Shared, 0);
        if (outcome != SettingsTurn::Outcome::Taken) {
            if (busy)
                *busy = outcome == SettingsTurn::Outcome::Busy;
            *cause = turn.cause();
            return false;
        }
        const unsigned carried = options | mUnsavedOptions;
        // Where the file holds nothing readable, this imager's options stand
        // for it.
        HardwareOptions written = hardwareOptions();
        QString boundCamera = mBoundCamera;
        QDomDocument onFile;
        const XmlFileRead read = readXmlFile(path, &onFile);
        // A file that could not be read whole is not one without options:
        // nothing is written over it, and the change waits for the next
        // write.
        if (!read.known()) {
            if (busy)
                *busy = read.outcome == XmlFileRead::Outcome::Busy;
            *cause = read.cause;
            return false;
        }
        if (read.outcome == XmlFileRead::Outcome::Whole) {
            const QDomElement root = onFile.documentElement();
            HardwareOptions theirs = written;
            readOptionElements(root, theirs.whiteConversion, theirs.whiteTrans, theirs.blueConversion,
                               theirs.filter1, theirs.filter2);
            const HardwareOptions mine = written;
            written = theirs;
            if (carried & WhiteConversionOption)
                written.whiteConversion = mine.whiteConversion;
            if (carried & WhiteTransOption)
                written.whiteTrans = mine.whiteTrans;
            if (carried & BlueConversionOption)
                written.blueConversion = mine.blueConversion;
            if (carried & Filter1Option)
                written.filter1 = mine.filter1;
            if (carried & Filter2Option)
                written.filter2 = mine.filter2;
            // Unless the camera binding itself is being stored, the serial number in the file is
            // written back unchanged.
            if (!(carried & BoundCameraOption)) {
                boundCamera.clear();
                xmlReadString(root, "Bound_Camera", &boundCamera);
            }
        }
        QDomDocument document(QStringLiteral("XML"));
        QDomElement root = document.createElement(QStringLiteral("root"));
        document.appendChild(root);
        xmlWriteBool(document, root, "Use_White_Conversion", written.whiteConversion);
        xmlWriteBool(document, root, "Use_White_Trans", written.whiteTrans);
        xmlWriteBool(document, root, "Use_BlueConversion", written.blueConversion);
        xmlWriteUInt(document, root, "Filter_1", static_cast<quint32>(written.filter1));
        xmlWriteUInt(document, root, "Filter_2", static_cast<quint32>(written.filter2));
        xmlWriteString(document, root, "Bound_Camera", boundCamera);
        if (!saveCalibrationFile(path, document.toString(1).toUtf8(), cause))
            return false;
        // Cleared only after the save has succeeded; a failure before this point leaves the
        // changes marked for the next write.
        mUnsavedOptions = 0;
        // The hood is now set up as the file says, a colleague's options
        // among them; the camera bound stays this imager's own.
        const HardwareOptions before = hardwareOptions();
        takeHardwareOptions(written, 0);
        if (hardwareOptions() != before && !isSimulated())
            emit imagerSettingsChanged();
        return true;
    } catch (...) {
        return false;
    }
}

// Changes the value in memory only, as the setters below do. Until writeHardwareOptions() is
// called for the option, a reread puts the file's value back.
void TolvarImager::setUseWhiteConversion(bool on)
{
    mUseWhiteConversion = on;
    if (!isSimulated())
        emit imagerSettingsChanged();
}

void TolvarImager::setUseWhiteTrans(bool on)
{
    mUseWhiteTrans = on;
    if (!isSimulated())
        emit imagerSettingsChanged();
}

void TolvarImager::setUseBlueConversion(bool on)
{
    mUseBlueConversion = on;
    if (!isSimulated())
        emit imagerSettingsChanged();
}

void TolvarImager::setFilter2(int filter)
{
    mFilter2 = filter;
    if (!isSimulated())
        emit imagerSettingsChanged();
}

// Lamps -----------------------------------------------------------------------------

void TolvarImager::switchLightsOff(bool pause)
{
    if (isSimulated() || !mDevice)
        return;
    mDevice->imagingControl(false);
    // A key toggles its lamp, so only the keys of lit lamps are pressed; pressing the key of a
    // dark one would switch it on.
    const uint8_t lit = mDevice->lightState();
    if (lit & OmbrionDevice::kLampUvTrans)
        mDevice->keyControl(OmbrionDevice::kKeyUvTrans);
    if (lit & OmbrionDevice::kLampEpiWhite)
        mDevice->keyControl(OmbrionDevice::kKeyEpiWhite);
    if (lit & OmbrionDevice::kLampWhiteTrans)
        mDevice->keyControl(OmbrionDevice::kKeyWhiteTrans);
    if (pause)
        hoodClock().sleepFor(kLampPause);
}

void TolvarImager::setLightSource(int lightSource, bool warmUp)
{
    if (isSimulated() || !mDevice)
        return;
    mDevice->imagingControl(false);
    // With every lamp off first, the one key press below switches a lamp on for certain; on a lamp
    // still lit it would switch it off.
    switchLightsOff(true);
    switch (lightSource) {
    case 0:
        // Darkness needs no warm-up, so this returns before the wait.
        return;
    case 1:
    case 4:
        // Blue light comes from the blue conversion screen on the UV transilluminator.
        mDevice->keyControl(OmbrionDevice::kKeyUvTrans);
        break;
    case 2:
        // Without a white transilluminator, a conversion screen on the UV one gives white light.
        mDevice->keyControl(mUseWhiteTrans ? OmbrionDevice::kKeyWhiteTrans : OmbrionDevice::kKeyUvTrans);
        break;
    case 3:
        mDevice->keyControl(OmbrionDevice::kKeyEpiWhite);
        break;
    default:
        break;
    }
    if (warmUp)
        hoodClock().sleepFor(kWarmUp);
}

// Without a controller the door counts as closed. An exception from the controller must pass
// through, because the polling thread takes it as the sign that the hardware is lost.
bool TolvarImager::isDoorOpen()
{
    if (!mDevice)
        return false;
    return (mDevice->getState() & OmbrionDevice::kStateDoorOpen) != 0;
}

void TolvarImager::checkCameraConnection()
{
    if (mCamera)
        mCamera->checkConnection();
}

// Lens --------------------------------------------------------------------------------

int TolvarImager::irisForLightSource(const Application* application)
{
    switch (lightSourceOf(application)) {
    case 0: return 100;
    case 1: return 50;
    case 2: return 25;
    case 3: return 25;
    case 4: return 100;
    default: return 50;
    }
}

// Only white light from below has an offset, because it comes through an accessory with a height
// of its own.
double TolvarImager::heightOffset(const Application* application) const
{
    if (lightSourceOf(application) != 2)
        return 0.0;
    // The conversion screen wins when both are fitted.
    if (mUseWhiteConversion)
        return accessoryHeight(1);
    if (mUseWhiteTrans)
        return accessoryHeight(3);
    return 0.0;
}

float TolvarImager::fieldWidthForGelType(int gelType)
{
    return GelTypes::fieldWidth(gelType);
}

// A simulated imager just remembers the size. A real one throws without a lens controller, so
// checkCalibration() has to succeed first.
void TolvarImager::setFieldSize(float size, const Application* application)
{
    if (isSimulated()) {
        mSimulatedFieldSize = size;
        return;
    }
    if (!mLens)
        throw OstrelNative::Exception(tr("%1 is not Calibrated").arg(typeName()));
    mLens->moveToSize(size, -1.0, lightSourceOf(application) == 4, heightOffset(application), false);
}

float TolvarImager::currentFieldSize(const Application* application)
{
    // The value -1 means there is no lens to ask, not a width.
    if (isSimulated() || !mLens)
        return -1.0f;
    return static_cast<float>(mLens->currentSize(lightSourceOf(application) == 4, heightOffset(application)));
}

// The polling ends first because the thread calls the camera and the controller. Resetting an
// empty pointer does nothing, so this may run after a failed initialize() and again in the
// destructor.
void TolvarImager::releaseHardware()
{
    stopPolling();
    // Those that hold the camera or the controller go before them.
    mFlatFields.reset();
    mLens.reset();
    mDark.reset();
    mCamera.reset();
    mDevice.reset();
}

void TolvarImager::configureCamera()
{
    if (!mCamera)
        return;
    // The search for the fastest readout is done once per imager, while gain and speed are set at
    // each call because the focus finder changes them.
    if (!mCameraSpeedChosen) {
        selectFastestReadout(*mCamera);
        mCameraSpeedChosen = true;
    }
    if (mIsKQ) {
        mCamera->setGain(25);
    } else {
        mCamera->setGain(2);
        mCamera->setSpeed(1);
    }
}

// Application check and guards ----------------------------------------------------------

bool TolvarImager::checkApplication(const Application* application, QWidget* parent)
{
    const auto* hood = dynamic_cast<const OmbrionApplication*>(application);
    if (!hood)
        return false;
    QString refusal;
    if (hood->lightSource() == 2 && !mUseWhiteTrans && !mUseWhiteConversion) {
        refusal = tr("%1 does not support a white trans light source.").arg(typeName());
    } else if (hood->lightSource() == 4 && !mUseBlueConversion) {
        refusal = tr("%1 does not support a blue trans light source.").arg(typeName());
    } else if (const QString binning = binningRefusal(application); !binning.isEmpty()) {
        refusal = binning;
    } else {
        const int filter = hood->filter();
        // Filter 0 needs nothing fitted. With filters 1 and 2 fitted, an application asking for 0,
        // 1 or 2 passes and one asking for 3 is refused.
        if (filter == 0 || filter == mFilter1 || filter == mFilter2)
            return true;
        refusal = tr("%1 does not have a %2 filter")
                      .arg(typeName(), QString::fromStdString(OmbrionApplication::filterName(filter)));
    }
    if (parent)
        Dialogs::warning(parent, productName(), refusal);
    return false;
}

// Lets a long operation stop by exception once the destructor has begun.
void TolvarImager::checkNotTerminated() const
{
    if (isDestroying())
        throw OstrelNative::Exception(tr("Operation is terminated, probably because the computer was forced to sleep."));
}

// Either throws or returns false, which means carry on; it does not return true.
bool TolvarImager::checkDoorClosed()
{
    if (mDevice && mDevice->isDoorOpen())
        throw OstrelNative::Exception(tr("Door has been opened during imaging!\nCanceling operation."));
    return false;
}

bool TolvarImager::checkLampStillOn(int lightSource)
{
    if (!mDevice)
        return false;
    // White light uses the UV transilluminator when no white one is fitted, the same choice
    // setLightSource() makes. The other sources are not checked here.
    const bool uvLit = lightSource == 1 || (lightSource == 2 && !mUseWhiteTrans);
    // The controller switches the transilluminator off when the door opens.
    if (uvLit && !(mDevice->lightState() & OmbrionDevice::kLampUvTrans))
        throw OstrelNative::Exception(tr("Door has been opened during imaging!\nCanceling operation."));
    return false;
}
