/*
 * Drives an imager whose exchangeable trays decide which applications can run. Status words from
 * the polling thread or the simulator are decoded into a tray, compared with the current one and
 * announced by signals, while checkTray() reads the tray directly when asked. The built-in
 * applications are generated for the calibrated trays, and a run starts only if the tray its
 * application needs is in place. The flat field is kept together with the application it was made
 * for, so that acquire() and activate() can drop it when another application comes.
 */
#include "imagers/PendrelImager.h"

#include "imagers/ImagerManager.h"
#include "imagers/NimbraController.h"
#include "imagers/NimbraDeviceThread.h"
#include "imagers/PendrelImagerSettingsAccessor.h"
#include "imagers/PendrelSimulatorIF.h"
#include "imagers/PendrelTraySettingsIF.h"

#include "calibration/PendrelFlatCreator.h"
#include "cameras/Camera.h"
#include "clock/Clock.h"
#include "corrections/DeveloperSwitches.h"
#include "corrections/FlatFieldImage.h"
#include "document/ScanAttribute.h"
#include "document/ScanImage.h"
#include "exposure/OBAutoExposure.h"
#include "image/ImageFilters.h"
#include "protocols/ApplicationGroup.h"
#include "protocols/ImagerRunState.h"
#include "protocols/ProtocolSettings.h"
#include "settings/ProductName.h"
#include "system/Exception.h"
#include "widgets/Dialogs.h"

#include <algorithm>
#include <chrono>
#include <utility>

using OstrelNative::RawImage;

namespace {

// A Nimbra tray has no bit of its own: it sets the UV and blue bits together and reads 0x0404.
constexpr uint16_t kUVBit = 0x0004;
constexpr uint16_t kWhiteBit = 0x0100;
constexpr uint16_t kBlueBit = 0x0400;
constexpr int kNimbraGelId = 43;
const std::chrono::milliseconds kSettleWait{200};

// The switch counts as on with any text at all, even "0".
bool option(const char* key) { return !OstrelNative::developerSwitch(key).empty(); }

const PendrelApplication* trayApplication(const Application* application)
{
    return dynamic_cast<const PendrelApplication*>(application);
}

bool isWhiteTrayApplication(const Application* application)
{
    const PendrelApplication* tray = trayApplication(application);
    return tray && tray->trayType() == PendrelApplication::WhiteTray;
}

} // namespace

PendrelImager::PendrelImager(PendrelTraySettingsIF* traySettings)
    : NimbraImager(kImagerType), mTraySettings(traySettings)
{
    initializeFields();
}

PendrelImager::PendrelImager(std::unique_ptr<NimbraController> controller, PendrelTraySettingsIF* traySettings,
                             CameraFactory cameraFactory)
    : NimbraImager(kImagerType, std::move(controller), std::move(cameraFactory)), mTraySettings(traySettings)
{
    initializeFields();
    int tray = PendrelApplication::NoTray;
    // The tray found here is recorded without a signal, so the first polled status that shows the
    // same tray is not taken for a change.
    if (detectTray(tray)) {
        mTrayPresent = true;
        mCurrentTray = tray;
    }
    // Queued, so that the slot runs in the imager's own thread and not in the polling thread.
    if (pollingThread())
        connect(pollingThread(), &NimbraDeviceThread::statusChanged, this, &PendrelImager::onStatusChanged,
                Qt::QueuedConnection);
}

PendrelImager::~PendrelImager()
{
    // Polling ends before the flats are released, so that the thread is not at work while the
    // object is taken apart.
    setDestroying();
    stopPolling();
    // The current flat may be the white flat, which goes first.
    clearFlatField();
    mBaseFlat.reset();
    mWhiteFlat.reset();
}

void PendrelImager::initializeFields()
{
    activationPreviewExposureMs = 700;
    warmUpSeconds = 10;
}

QString PendrelImager::staticTypeName() { return QStringLiteral("Tolvar%1 VM").arg(QChar(0x2122)); }

bool PendrelImager::isSimulatorShown() const { return mSimulator && mSimulator->isShown(); }

bool PendrelImager::initialize()
{
    const bool result = NimbraImager::initialize();
    if (result) {
        // A dark or flat file that cannot be loaded does not make the initialization fail. The two
        // have separate try blocks, so that trouble with the dark file does not keep the flats
        // from loading.
        try {
            loadDarkFile();
        } catch (...) {
        }
        try {
            loadFlatFiles();
        } catch (...) {
        }
    }
    return result;
}

ImagerSettingsAccessor* PendrelImager::createSettingsAccessor() { return new PendrelImagerSettingsAccessor(this); }

bool PendrelImager::isDoorOpen()
{
    // Without the simulator window a simulated imager counts as closed.
    if (isSimulated())
        return isSimulatorShown() && mSimulator->isDoorOpen();
    return NimbraImager::isDoorOpen();
}

bool PendrelImager::hasDarkImage() const
{
    // The simulator's calibrated state stands in for the dark image, so handleInsertedTray() can
    // meet a simulated imager as one that still needs its first set-up.
    if (isSimulated() && isSimulatorShown())
        return mSimulator->isCalibrated();
    return NimbraImager::hasDarkImage();
}

QString PendrelImager::applicationPixmap(int applicationId) const
{
    if (Application::sampleCategory(applicationId) == 2)
        return QStringLiteral(":/commonQt/KQ_DNA_Image.png");
    return QStringLiteral(":/commonQt/KQ_Protein_Image.png");
}

bool PendrelImager::averagingEnabled(const Application* application, uint32_t exposureMs) const
{
    // When the switch is set it alone decides: a number from 1 up turns averaging on for all
    // applications, while 0 or unreadable text turns it off. Otherwise a white tray exposure of
    // 1000 ms is averaged and one of 1001 ms is not.
    const std::string count = OstrelNative::developerSwitch("IMG_AVG_CNT");
    if (!count.empty()) {
        int value = 0;
        return OstrelNative::parseDecimalInt(count, value) && value >= 1;
    }
    return isWhiteTrayApplication(application) && exposureMs <= 1000;
}

void PendrelImager::openCamera()
{
    NimbraImager::openCamera();
    if (!camera())
        return;
    // The gain is 25 unless the switch is set, and then it is held between 16 and 100: "250" gives
    // 100 and "5" gives 16. Unreadable text counts as 0 and so gives 16 too, not the default.
    int gain = 25;
    const std::string text = OstrelNative::developerSwitch("PNV_GAIN");
    if (!text.empty()) {
        uint16_t value = 0;
        if (!OstrelNative::parseDecimalUInt16(text, value))
            value = 0;
        gain = std::min<int>(100, std::max<int>(16, value));
    }
    camera()->setGain(static_cast<int16_t>(gain));
}

OstrelNative::AutoExposure* PendrelImager::createAutoExposure(int mode) const
{
    const uint16_t max = cameraMaxValue();
    const double high = mode == 1 ? 0.005 : 0.001;
    return new OstrelNative::OBAutoExposure(mode == 1 ? 0.9 : 0.8, high, max, high, 0.05);
}

uint16_t PendrelImager::cameraMaxValue() const
{
    // The highest value a pixel can have: a depth of 12 bits gives 4095. Needs an open camera, and
    // a depth of at most 16 to fit the return type.
    return static_cast<uint16_t>((1u << camera()->bitDepth()) - 1);
}

// Trays ----------------------------------------------------------------------

bool PendrelImager::decodeTrayStatus(unsigned long status, int& tray)
{
    // Other status bits are masked off, so they cannot hide a tray. Combinations without a case,
    // such as 0x0104 or 0, mean no tray and leave the argument as the caller set it.
    const unsigned long bits = status & (kUVBit | kWhiteBit | kBlueBit);
    switch (bits) {
    case kUVBit:
        tray = PendrelApplication::UVTray;
        return true;
    case kWhiteBit:
        tray = PendrelApplication::WhiteTray;
        return true;
    case kBlueBit:
        tray = PendrelApplication::BlueTray;
        return true;
    case kUVBit | kBlueBit:
        tray = PendrelApplication::NimbraTray;
        return true;
    default:
        return false;
    }
}

bool PendrelImager::detectTray(int& tray)
{
    // With no hardware to ask, only a simulator window that is shown can have a tray.
    if (isSimulated() || !controller())
        return isSimulatorShown() && mSimulator->simulatedTray(tray);
    // A tray being pushed in closes its switches one after the other; only a
    // status that reads the same twice is taken.
    OstrelNative::Clock& clock = OstrelNative::deviceClock();
    // Readings of 0x0004, 0x0404 and 0x0404 give the Nimbra tray; the first alone would have
    // passed for the UV tray. The waits block the caller for at least 200 ms.
    uint16_t previous = controller()->getSenseInfo();
    clock.sleepFor(kSettleWait);
    uint16_t current = controller()->getSenseInfo();
    while (current != previous) {
        previous = current;
        current = controller()->getSenseInfo();
        clock.sleepFor(kSettleWait);
    }
    return decodeTrayStatus(current, tray);
}

void PendrelImager::onStatusChanged(unsigned long newStatus, unsigned long previousStatus)
{
    Q_UNUSED(previousStatus);
    int tray = PendrelApplication::NoTray;
    const bool present = decodeTrayStatus(newStatus, tray);
    if (!present)
        tray = PendrelApplication::NoTray;
    // A status that decodes to the same tray again is ignored, so repeated reports cause no
    // signals.
    if (present != mTrayPresent || tray != mCurrentTray) {
        // A tray taken out is no new tray for the next check, whatever
        // comes in after it.
        mUncheckedNewTray = PendrelApplication::NoTray;
        if (present)
            handleInsertedTray(tray);
        emit trayStatusChanged(present, ETrayType(tray), present ? defaultProtocolApplicationName(tray) : QString());
    }
    // The members change only after the signals, so a directly connected slot that calls
    // checkTray() still has its tray compared with the former one.
    mTrayPresent = present;
    mCurrentTray = present ? tray : PendrelApplication::NoTray;
}

void PendrelImager::handleInsertedTray(int tray)
{
    if (!hasDarkImage()) {
        // Never calibrated: the imager is met as one just found, and its
        // first set-up comes before any tray.
        if (ImagerManager* manager = ImagerManager::instance())
            manager->onImagerFound(kImagerType, this);
        return;
    }
    if (!isTrayCalibrated(tray)) {
        // The tray is current from here on, so a window that checks for a
        // new tray (the default protocol set-up, which has the imager open
        // while nobody else answers the signal) is told of it at its next
        // check all the same.
        mUncheckedNewTray = tray;
        emit newTrayFound(ETrayType(tray));
    } else {
        // A calibrated tray that is marked as seen stays quiet. The mark is not asked for an
        // uncalibrated tray, which is therefore announced at each insertion.
        if (mTraySettings->isTraySeen(tray))
            return;
        emit newTrayFoundByUser(ETrayType(tray));
    }
    mTraySettings->setTraySeen(tray);
}

// True only for a tray that is new since the last check and not calibrated. Whatever the result,
// the current tray is updated and trayStatusChanged sent, except for a simulated imager without
// its window, which is left as it is.
bool PendrelImager::checkTray()
{
    if (isSimulated() && !isSimulatorShown())
        return false;
    int tray = PendrelApplication::NoTray;
    if (detectTray(tray)) {
        // Reading the mark also clears it, so a tray is reported once. An uncalibrated tray put in
        // while the imager is open is already current here; the mark alone makes the first check
        // return true, and the next returns false.
        const int unchecked = std::exchange(mUncheckedNewTray, int(PendrelApplication::NoTray));
        bool result = false;
        if ((tray != mCurrentTray || tray == unchecked) && !isTrayCalibrated(tray)) {
            mTraySettings->setTraySeen(tray);
            result = true;
        }
        mTrayPresent = true;
        mCurrentTray = tray;
        emit trayStatusChanged(true, ETrayType(tray), defaultProtocolApplicationName(tray));
        return result;
    }
    mUncheckedNewTray = PendrelApplication::NoTray;
    mTrayPresent = false;
    mCurrentTray = PendrelApplication::NoTray;
    emit trayStatusChanged(false, PendrelApplication::NoTray, QString());
    return false;
}

void PendrelImager::forgetTray(int tray) { mTraySettings->clearTrayAvailable(tray); }

bool PendrelImager::checkTrayForApplication(const Application* application)
{
    // A simulated imager without its window has no tray to compare, so its runs are let through.
    if (isSimulated() && !isSimulatorShown())
        return true;
    const PendrelApplication* needs = trayApplication(application);
    if (!needs) {
        setLastError(tr("The application does not name a tray of the %1.").arg(typeName()));
        return false;
    }
    const int required = needs->trayType();
    // Asked before detectTray(), which takes time on real hardware and could not help an
    // uncalibrated tray.
    if (!isTrayCalibrated(required)) {
        setLastError(tr("The %1 has not been initialized.").arg(needs->trayName()));
        return false;
    }
    int tray = PendrelApplication::NoTray;
    if (!detectTray(tray)) {
        setLastError(tr("No tray in imager"));
        return false;
    }
    // The text is set before the comparison, also when the tray fits, so callers must go by the
    // return value and not by the last error.
    setLastError(tr("Wrong tray in imager. Application requires the %1.").arg(needs->trayName()));
    return tray == required;
}

// Built-in applications --------------------------------------------------------

QStringList PendrelImager::applicationGroupNames() { return {tr("Nucleic Acid Gels"), tr("Protein Gels")}; }

ApplicationGroup* PendrelImager::buildApplicationGroup(int group, bool white, bool uv, bool blue, bool nimbra)
{
    // Group 0 holds the nucleic acid applications and group 1 the protein ones; other numbers give
    // null. The caller owns the result.
    if (group != 0 && group != 1)
        return nullptr;
    auto result = std::make_unique<ApplicationGroup>(applicationGroupNames().at(group));
    // The order of the add() calls is the order in the group, and application() finds entries by
    // that position. Only application 43 can be activated.
    auto add = [&result](int id, int tray, int flatColor, bool invert, bool blackIsZero) {
        auto application = std::make_unique<PendrelApplication>(id, tray);
        application->setCanActivate(id == kNimbraGelId);
        application->setBinning(1);
        application->setFlatColor(flatColor);
        application->setInvertData(invert);
        application->setBlackIsZero(blackIsZero);
        result->append(application.release());
    };
    using A = PendrelApplication;
    if (group == 0) {
        if (uv)
            add(1, A::UVTray, 2, false, true);
        // Applications 2 to 5 run on either tray but are listed once, on the blue tray whenever it
        // is offered.
        if (uv || blue) {
            for (int id : {2, 3, 4, 5})
                add(id, blue ? A::BlueTray : A::UVTray, 3, false, true);
        }
        if (uv)
            add(6, A::UVTray, 2, false, true);
        if (white)
            add(10, A::WhiteTray, 1, true, false);
    } else {
        if (nimbra) {
            // The switch moves application 43 to the UV tray, but it is still listed only when the
            // Nimbra tray is offered.
            add(kNimbraGelId, option("NM_ON_UV") ? A::UVTray : A::NimbraTray, 4, false, false);
            add(44, A::NimbraTray, 4, false, false);
        }
        if (white) {
            add(11, A::WhiteTray, 1, true, false);
            add(12, A::WhiteTray, 1, false, true);
            add(13, A::WhiteTray, 1, false, true);
        }
        if (uv) {
            add(15, A::UVTray, 2, false, true);
            add(37, A::UVTray, 2, false, true);
        }
        if (white)
            add(16, A::WhiteTray, 1, true, false);
        if (uv) {
            for (int id : {17, 18, 22})
                add(id, A::UVTray, 2, false, true);
        }
    }
    return result.release();
}

ApplicationGroup* PendrelImager::builtInApplicationGroup(int group, int trayFilter)
{
    // The tray asked for is offered even if it is not calibrated, so its applications can be
    // listed before its set-up.
    auto offered = [this, trayFilter](int tray) { return trayFilter == tray || isTrayCalibrated(tray); };
    std::unique_ptr<ApplicationGroup> full(
        buildApplicationGroup(group, offered(PendrelApplication::WhiteTray), offered(PendrelApplication::UVTray),
                              offered(PendrelApplication::BlueTray), offered(PendrelApplication::NimbraTray)));
    // NoTray as the filter means no filter: the applications of all calibrated trays are returned.
    if (!full || trayFilter == PendrelApplication::NoTray)
        return full.release();
    auto filtered = std::make_unique<ApplicationGroup>(full->name());
    // Trays besides the filter's may have added entries, which are dropped here. With the UV tray
    // as filter and the blue tray calibrated, group 0 keeps 1 and 6, since 2 to 5 were built for
    // the blue tray.
    for (int i = 0; i < full->count(); ++i) {
        const PendrelApplication* application = trayApplication(full->at(i));
        if (application && application->trayType() == trayFilter)
            filtered->append(application->clone());
    }
    return filtered.release();
}

QStringList PendrelImager::applicationNames(int group, int trayFilter)
{
    QStringList names;
    std::unique_ptr<ApplicationGroup> applications(builtInApplicationGroup(group, trayFilter));
    for (int i = 0; applications && i < applications->count(); ++i)
        names << applications->at(i)->name();
    return names;
}

Application* PendrelImager::application(int group, int index, int trayFilter)
{
    try {
        // Group -1 stands for the custom applications. For the built-in ones the index counts
        // within the filtered list, so it must come from applicationNames() with the same group
        // and filter, and with the same trays calibrated.
        if (group == -1)
            return customApplication(index, trayFilter);
        std::unique_ptr<ApplicationGroup> applications(builtInApplicationGroup(group, trayFilter));
        if (!applications || index < 0 || index >= applications->count())
            return nullptr;
        // A clone, because the group it stands in is deleted on return. The caller owns it.
        return applications->at(index)->clone();
    } catch (...) {
        return nullptr;
    }
}

bool PendrelImager::trayForApplication(int applicationId, int& tray)
{
    for (int group : {0, 1}) {
        // All trays are offered, so the answer does not depend on calibration; applications 2 to 5
        // are reported for the blue tray. The argument keeps its value when the id is not found.
        std::unique_ptr<ApplicationGroup> applications(buildApplicationGroup(group, true, true, true, true));
        for (int i = 0; i < applications->count(); ++i) {
            const PendrelApplication* application = trayApplication(applications->at(i));
            if (application && application->id() == applicationId) {
                tray = application->trayType();
                return true;
            }
        }
    }
    return false;
}

// Default protocols -------------------------------------------------------------

bool PendrelImager::hasDefaultProtocol(int tray) const { return mTraySettings->hasDefaultProtocol(tray); }

ProtocolSettings PendrelImager::defaultProtocol(int tray) const
{
    // Without a stored protocol the caller gets one built from 0. Reading a stored one may throw,
    // which defaultProtocolApplicationName() catches.
    if (!mTraySettings->hasDefaultProtocol(tray))
        return ProtocolSettings(0);
    return mTraySettings->readDefaultProtocol(tray);
}

bool PendrelImager::setDefaultProtocol(int tray, const ProtocolSettings& protocol)
{
    if (!mTraySettings->writeDefaultProtocol(tray, protocol))
        return false;
    // Having a default protocol marks the tray as seen, so that, once calibrated, it is not
    // announced as new when inserted.
    mTraySettings->setTraySeen(tray);
    // Sent again though the tray has not changed, because listeners get the application name with
    // this signal. A tray that is not in place needs no signal.
    if (mTrayPresent && mCurrentTray == tray)
        emit trayStatusChanged(true, ETrayType(tray), defaultProtocolApplicationName(tray));
    return true;
}

QString PendrelImager::defaultProtocolApplicationName(int tray) const
{
    if (!hasDefaultProtocol(tray))
        return QString();
    // A damaged protocol file names no application; it must not end the
    // tray check that asks for the name.
    try {
        const ProtocolSettings protocol = defaultProtocol(tray);
        return protocol.application() ? protocol.application()->name() : QString();
    } catch (...) {
        return QString();
    }
}

// Runs ---------------------------------------------------------------------------

bool PendrelImager::acquire(bool automatic, ImagerRunState& state, int exposureMode, int exposureMs)
{
    const Application* application = state.protocolSettings().application();
    // The tray check reads the controller and may throw. Here true means that the run did not
    // start, with the reason in the last error, so exceptions are turned into that form.
    try {
        if (!checkTrayForApplication(application))
            return true;
    } catch (const OstrelNative::Exception& e) {
        setLastError(e.message());
        return true;
    } catch (...) {
        setLastError(tr("Unknown Error"));
        return true;
    }
    // Must come before the base class runs, or a flat made for another application could correct
    // this image.
    if (!isSimulated() && flatField())
        dropCachedFlat(state);
    if (automatic)
        initialAutoExposureMs = isWhiteTrayApplication(application) ? 50 : 200;
    return NimbraImager::acquire(automatic, state, exposureMode, exposureMs);
}

bool PendrelImager::runActivation(int seconds, ImagerRunState& state)
{
    // A connected imager checks its tray when it starts the lamps; the
    // simulator window's tray is checked here.
    if (isSimulated() && !checkTrayForApplication(state.protocolSettings().application()))
        return true;
    return NimbraImager::runActivation(seconds, state);
}

int PendrelImager::activate(int durationMs, ImagerRunState& state)
{
    // The result is a number and cannot carry a refusal, so a wrong tray is reported by an
    // exception with the text that checkTrayForApplication() left.
    if (!checkTrayForApplication(state.protocolSettings().application()))
        throw OstrelNative::Exception(lastError());
    const int result = NimbraImager::activate(durationMs, state);
    if (flatField())
        dropCachedFlat(state);
    return result;
}

ScanImage* PendrelImager::createScanImage(std::unique_ptr<RawImage> frame, double exposureSeconds,
                                          const ImagerRunState& state)
{
    const Application* application = state.protocolSettings().application();
    if (isWhiteTrayApplication(application)) {
        // Single dark pixels of the white tray's diffuser would show as dust.
        OstrelNative::ImageFilters filters(frame.get());
        // The filter replaces a pixel by the brightest in a circle around it, which removes lone
        // dark ones. If it returns nothing, the frame is used as it is.
        if (std::unique_ptr<RawImage> filtered = filters.maximumCircular(3))
            frame->copyPixels(*filtered);
    }
    // The size is read now because the frame is moved away in the call below.
    const int32_t width = frame->width();
    const int32_t height = frame->height();
    std::unique_ptr<ScanImage> image(NimbraImager::createScanImage(std::move(frame), exposureSeconds, state));
    // The image is taken as 150 mm wide and the height follows from the pixel ratio: 3000 by 2000
    // pixels give 150 by 100 mm. The check keeps a zero width out of the division.
    if (width > 0)
        image->setSizeMm(150.0f, static_cast<float>(height * 150.0 / width));
    image->setAttribute(knownScanAttribute(AttributeImager, typeName()));
    if (const PendrelApplication* tray = trayApplication(application))
        image->setAttribute(knownScanAttribute(AttributeIlluminationMode, tray->lightSourceName()));
    return image.release();
}

void PendrelImager::loadFlatField(ImagerRunState& state)
{
    if (option("NO_FLAT"))
        return;
    const PendrelApplication* application = trayApplication(state.protocolSettings().application());
    if (!application)
        return;
    if (application->trayType() == PendrelApplication::WhiteTray) {
        // The white flat stays the property of mWhiteFlat and is only lent, so it can serve again
        // without being loaded anew. It must not be reset while it is the current flat.
        setBorrowedFlatField(mWhiteFlat.get());
        mCachedFlatApplicationId = application->id();
        mCachedFlatTray = PendrelApplication::NoTray;
        return;
    }
    if (!mBaseFlat)
        return;
    PendrelFlatCreator creator;
    const OstrelNative::ImageSize size{mBaseFlat->width(), mBaseFlat->height()};
    // Custom applications all share one id, so their flat is made for the tray and the tray is
    // recorded too. A built-in application is known by its id alone, and the recorded tray is set
    // to NoTray.
    if (application->id() == Application::CustomId) {
        setOwnedFlatField(creator.createTrayFlat(application->trayType(), size, mBaseFlat->maxValue(), *mBaseFlat));
        mCachedFlatApplicationId = Application::CustomId;
        mCachedFlatTray = application->trayType();
    } else {
        setOwnedFlatField(creator.createApplicationFlat(application->id(), application->trayType(), size,
                                                        mBaseFlat->maxValue(), *mBaseFlat));
        mCachedFlatApplicationId = application->id();
        mCachedFlatTray = PendrelApplication::NoTray;
    }
}

void PendrelImager::dropCachedFlat(const ImagerRunState& state)
{
    // The flat is kept only for the application it was made for. After a custom UV application, a
    // custom blue one has the same id but another tray, so the flat goes; a built-in one with the
    // same id keeps it.
    const PendrelApplication* application = trayApplication(state.protocolSettings().application());
    if (application && application->id() == mCachedFlatApplicationId
        && (application->id() != Application::CustomId || application->trayType() == mCachedFlatTray))
        return;
    clearFlatField();
}
