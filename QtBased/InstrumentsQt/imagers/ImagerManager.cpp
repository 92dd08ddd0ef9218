/*
 * Keeps a slot for each imager type, with a simulated imager, at most one registered real one and
 * the reason a device was refused, and lends them out through openImager and closeImager. Arrivals
 * and wake-ups become queued scans that create, register and announce an imager; disconnect
 * reports and sleep take it away again. A successful open needs its close, since the open state
 * drives the keep-awake hold and the status shown. Dialogs and set-ups run nested event loops in
 * which an imager can vanish, so pointers are guarded or looked up again afterwards.
 */
#include "imagers/ImagerManager.h"

#include "hid/UsbHid.h"
#include "imagers/DefaultImagerDialog.h"
#include "imagers/InstrumentSetupStandIn.h"
#include "imagers/NimbraImager.h"
#include "imagers/PendrelImager.h"
#include "imagers/PendrelSimulatorState.h"
#include "imagers/ProductionImagerFactory.h"
#include "imagers/TolvarImager.h"
#include "imagers/platform/LogindKeepAwake.h"
#include "imagers/platform/LogindPowerMonitor.h"
#include "imagers/platform/UdevDeviceMonitor.h"
#include "protocols/ApplicationGroup.h"
#include "protocols/Imager.h"
#include "protocols/ImagerSettingsAccessor.h"
#include "settings/DeveloperMode.h"
#include "settings/FKSettings.h"
#include "settings/HeldSettingsRetry.h"
#include "settings/ProductName.h"
#include "system/Exception.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/StatusBar.h"
#include "widgets/UnsavedSettings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include <exception>

// The status bar's view of the manager. A separate object because the status
// bar's interface has a member for the type names, which the manager offers
// as a class-wide lookup.
class ManagerStatusBarImagers : public StatusBarImagers
{
public:
    explicit ManagerStatusBarImagers(ImagerManager& manager) : mManager(manager) {}

    QString imagerTypeName(int type) const override { return ImagerManagerIF::imagerTypeName(type); }
    QStringList supportedImagerTypeNames() const override { return ImagerManagerIF::supportedImagerTypeNames(); }
    int defaultImagerType() const override { return mManager.defaultImagerType(); }
    QString trayTypeName(int trayType) const override { return PendrelApplication::trayTypeName(trayType); }
    QList<Entry> imagerEntries() const override
    {
        // Built afresh from the manager's records at each call, so the status bar has to ask again
        // to see a change.
        QList<Entry> entries;
        for (const ImagerStatusRecord& record : mManager.imagerStatusList())
            entries.append(Entry{record.type, record.status, record.name});
        return entries;
    }
    // Picking the imager shown is no choice (it may be a stand-in).
    void setDefaultImager(int type) override
    {
        if (type != mManager.defaultImagerType())
            mManager.setDefaultImager(type);
    }

private:
    // Not owned: the manager owns this view, so the reference stays good for the view's life.
    ImagerManager& mManager;
};

ImagerManager::ImagerManager() : ImagerManager(nullptr, nullptr, nullptr) {}

// A null argument stands for the production part, so a caller can replace one part and keep the
// others.
ImagerManager::ImagerManager(std::unique_ptr<ImagerFactory> factory, std::unique_ptr<InstrumentSetupIF> setup,
                             std::unique_ptr<KeepAwake> keepAwake, std::unique_ptr<DeviceMonitor> devices,
                             std::unique_ptr<PowerMonitor> power)
    : mFactory(factory ? std::move(factory) : std::make_unique<ProductionImagerFactory>())
    , mSetup(setup ? std::move(setup) : std::make_unique<InstrumentSetupStandIn>())
    , mKeepAwake(keepAwake ? std::move(keepAwake) : std::make_unique<LogindKeepAwake>())
    , mDeviceMonitor(devices ? std::move(devices) : std::make_unique<UdevDeviceMonitor>())
    , mPowerMonitor(power ? std::move(power) : std::make_unique<LogindPowerMonitor>())
    , mStatusBarImagers(std::make_unique<ManagerStatusBarImagers>(*this))
{
    // Queued connections store their arguments in an event, which needs these types registered
    // with Qt by name.
    qRegisterMetaType<PendrelApplication::ETrayType>("PendrelApplication::ETrayType");
    qRegisterMetaType<Imager*>("Imager*");

    // The scans run from the event loop, never inside whatever asked for them.
    connect(this, &ImagerManager::pendrelNotification, this, &ImagerManager::onPendrelNotification,
            Qt::QueuedConnection);
    connect(this, &ImagerManager::nimbraNotification, this, &ImagerManager::onNimbraNotification,
            Qt::QueuedConnection);
    connect(this, &ImagerManager::tolvarNotification, this, &ImagerManager::onTolvarNotification,
            Qt::QueuedConnection);
    connect(mDeviceMonitor.get(), &DeviceMonitor::controllerArrived, this, &ImagerManager::requestScans);
    connect(mPowerMonitor.get(), &PowerMonitor::suspending, this, &ImagerManager::onSuspending);
    connect(mPowerMonitor.get(), &PowerMonitor::resumed, this, &ImagerManager::onResumed);

    // Made before the imagers because the tray imagers are given plain pointers to them; the
    // destructor lets them go last for the same reason.
    mSimulatedTraySettings = mSetup->createTraySettings(true);
    mTraySettings = mSetup->createTraySettings(false);
    for (int type : {PendrelImagerType, NimbraImagerType, TolvarImagerType, BrannocImagerType}) {
        TypeSlot& slot = *slotOf(type);
        slot.simulated.reset(
            mFactory->createSimulatedImager(type, type == PendrelImagerType ? mSimulatedTraySettings.get() : nullptr));
        slot.simulationActive = false;
    }
    // From here on the manager can be looked up, with its slots already filled.
    setInstance(this);
    // The simulated tray imager speaks for its simulator window: its button
    // runs a default protocol, its trays reach the status bar and the wizards.
    if (auto* tray = qobject_cast<PendrelImager*>(slotOf(PendrelImagerType)->simulated.get())) {
        tray->setSimulator(&pendrelSimulatorState());
        connect(tray, &NimbraImager::disconnect, this, &ImagerManager::onDisconnect, Qt::QueuedConnection);
        connect(tray, &NimbraImager::buttonTriggered, this, &ImagerManager::deviceButtonTriggered);
        // These two are not queued, unlike those of a real tray: when the signal comes from this
        // thread, the wizard or question starts inside the emitter.
        connect(tray, &PendrelImager::newTrayFound, this, &ImagerManager::onNewPNVTrayFound);
        connect(tray, &PendrelImager::newTrayFoundByUser, this, &ImagerManager::onNewPNVTrayFoundByUser);
        connect(tray, &PendrelImager::trayStatusChanged, this, &ImagerManager::deviceTrayStatusChanged,
                Qt::QueuedConnection);
    }
}

ImagerManager::~ImagerManager()
{
    // No arrival or sleep reaches a manager being taken apart.
    mDeviceMonitor.reset();
    mPowerMonitor.reset();
    mSetup->deleteSimulator();
    for (int type : {PendrelImagerType, NimbraImagerType, TolvarImagerType, BrannocImagerType})
        slotOf(type)->registered.clear();
    mRetired.clear();
    // Whatever was open has gone with its imager.
    if (mKeepingAwake) {
        mKeepAwake->release();
        mKeepingAwake = false;
    }
    // The manager is withdrawn before the simulated imagers go, so nothing in their destruction
    // finds it. The tray settings follow after them, since the imagers may still hold pointers to
    // them.
    setInstance(nullptr);
    for (int type : {BrannocImagerType, TolvarImagerType, NimbraImagerType, PendrelImagerType})
        slotOf(type)->simulated.reset();
    mTraySettings.reset();
    mSimulatedTraySettings.reset();
    mStatusList.clear();
}

ImagerManager* ImagerManager::instance()
{
    // Null when no manager exists, and also when another implementation of the interface is
    // installed.
    return dynamic_cast<ImagerManager*>(ImagerManagerIF::instance());
}

ImagerManager::TypeSlot* ImagerManager::slotOf(int type)
{
    // The type less one is the index, so type 1 has slot 0. A number outside the range, 0
    // included, gives null, which a caller passing a type from elsewhere must test.
    return type >= NimbraImagerType && type <= PendrelImagerType ? &mSlots[type - 1] : nullptr;
}

const ImagerManager::TypeSlot* ImagerManager::slotOf(int type) const
{
    return type >= NimbraImagerType && type <= PendrelImagerType ? &mSlots[type - 1] : nullptr;
}

Imager* ImagerManager::registeredImager(int type) const
{
    const TypeSlot* slot = slotOf(type);
    // The front is the only one there can be, as registerImager turns a second away.
    return slot && !slot->registered.empty() ? slot->registered.front().get() : nullptr;
}

QWidget* ImagerManager::mainWindow() const
{
    return theApplicationWindow;
}

void ImagerManager::start()
{
    // A restart forgets earlier choices, so a settings file that becomes readable later may again
    // supply the default.
    mDefaultImagerDecided = false;
    mDefaultImagerType = defaultImagerFromSettings();
    mStatusList.clear();
    for (int type : supportedImagerTypes())
        mStatusList.append(ImagerStatusRecord{type, imagerTypeName(type), StatusNotConnected});
    // The machine-wide file read whole later gives its default imager,
    // unless one was chosen or found meanwhile.
    if (!mDefaultImagerKnown) {
        // The unique connection lets start() run again without onSettingsFilesKnown being called
        // twice for one signal.
        if (HeldSettingsRetry* retry = HeldSettingsRetry::instance())
            connect(retry, &HeldSettingsRetry::filesKnown, this, &ImagerManager::onSettingsFilesKnown,
                    Qt::UniqueConnection);
    }
    emit defaultImagerChanged(EImagerType(mDefaultImagerType), StatusNotConnected);
    mDeviceMonitor->start();
    mPowerMonitor->start();
    // This scan waits for no arrival, so instruments that were plugged in before the program
    // started are found too.
    requestScans();
}

void ImagerManager::registerImager(Imager* imager)
{
    // Ownership passes here in either case. An imager of an unknown type, or a second one of its
    // type, is deleted, and the caller's plain pointer is then dangling. The scans avoid this by
    // returning early when the slot is taken.
    TypeSlot* slot = imager ? slotOf(imager->imagerType()) : nullptr;
    if (!slot || !slot->registered.empty()) {
        delete imager;
        return;
    }
    slot->registered.emplace_back(imager);
    updateSleepDelay();
}

Imager* ImagerManager::simulatedImager(int type) const
{
    const TypeSlot* slot = slotOf(type);
    return slot ? slot->simulated.get() : nullptr;
}

Imager* ImagerManager::imager(int type) const
{
    // A real imager comes before the simulated one, even while the simulation is open. Code that
    // has opened an imager must therefore keep the pointer openImager gave it and not ask for the
    // type again, because an instrument may have registered meanwhile.
    if (Imager* registered = registeredImager(type))
        return registered;
    const TypeSlot* slot = slotOf(type);
    return slot ? slot->simulated.get() : nullptr;
}

bool ImagerManager::isImagerOpen(int type) const
{
    const TypeSlot* slot = slotOf(type);
    // An unknown type counts as open, so callers that begin only with a closed imager leave it
    // alone.
    if (!slot)
        return true;
    // A registered imager answers for itself; the simulation flag matters only while there is
    // none.
    if (Imager* registered = registeredImager(type))
        return registered->isOpen();
    return slot->simulationActive;
}

bool ImagerManager::allImagersClosed() const
{
    // Only registered imagers are asked. An open simulation and a retired imager do not count, so
    // neither of them keeps the machine awake.
    for (const TypeSlot& slot : mSlots) {
        for (const auto& registered : slot.registered) {
            if (registered->isOpen())
                return false;
        }
    }
    return true;
}

ImagerSettingsAccessor* ImagerManager::imagerSettings(int type)
{
    Imager* found = imager(type);
    if (!found)
        return nullptr;
    // Created at the first request and handed to the imager, which gives it out afterwards. It
    // belongs to the imager found now: once a real one registers, the same type leads to a
    // different accessor.
    if (!found->settingsAccessor())
        found->setSettingsAccessor(found->createSettingsAccessor());
    return found->settingsAccessor();
}

QList<ImagerStatusRecord> ImagerManager::imagerStatusList() const
{
    return mStatusList;
}

int ImagerManager::statusOf(int type) const
{
    for (const ImagerStatusRecord& record : mStatusList) {
        if (record.type == type)
            return record.status;
    }
    return StatusNotConnected;
}

Imager* ImagerManager::openImager(int type)
{
    // The order of the cases decides: a registered imager is opened even if its simulation is
    // active, a running simulation is refused rather than shared, a shown simulator is used
    // without asking, and the question comes last. Null means a failed open, a refusal or a No. A
    // result that is not null must go back through closeImager.
    Imager* result = nullptr;
    TypeSlot* slot = slotOf(type);
    if (!slot || (!slot->simulated && slot->registered.empty())) {
        // No imager of this kind exists in the program.
        Dialogs::warning(mainWindow(), productName(), tr("Device is not implemented."));
    } else if (Imager* registered = registeredImager(type)) {
        try {
            registered->open();
            // Set only once open() has returned, so a throw leaves the status as it was.
            onSetImagerStatus(type, StatusOpen);
            result = registered;
        } catch (const OstrelNative::Exception&) {
            Dialogs::warning(mainWindow(), productName(), tr("Device is currently in use"));
        } catch (const std::exception&) {
            Dialogs::warning(mainWindow(), productName(), tr("Device is currently in use"));
        }
    } else if (slot->simulationActive) {
        Dialogs::warning(mainWindow(), productName(), tr("Device is currently in use"));
    } else if (type == PendrelImagerType && mSetup->isSimulatorShown()) {
        // With the simulator shown the simulation stands in for the instrument, so the user is not
        // asked whether to run it.
        slot->simulationActive = true;
        onSetImagerStatus(type, StatusOpen);
        result = slot->simulated.get();
    } else {
        // An instrument that is there but may not be opened: the user learns
        // why before the simulation is offered in its place.
        if (!slot->refusal.isEmpty())
            Dialogs::warning(mainWindow(), productName(), slot->refusal);
        // The plain type name is used and not that of the status record, which may carry the
        // no-access mark and would read wrongly in the question.
        const QString name = imagerTypeName(type);
        const QMessageBox::StandardButton answer = Dialogs::question(
            nullptr, productName(),
            tr("<p>A %1 was not found.<p>Do you wish to run the %1 simulation?").arg(name),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        if (answer == QMessageBox::Yes) {
            slot->simulationActive = true;
            onSetImagerStatus(type, StatusOpen);
            result = slot->simulated.get();
        }
    }
    // Reached on the failing paths too, where it changes nothing because no imager's open state
    // did.
    updateKeepAwake();
    return result;
}

void ImagerManager::closeImager(Imager* imager)
{
    if (!imager)
        return;
    // Retired imagers are looked for first because they have left their slot. The ordinary path
    // would report the type as closed, although the instrument is unplugged or another has since
    // taken its place. For an instrument pulled out during a run, the status stays as onDisconnect
    // left it.
    const auto retired = std::find_if(mRetired.begin(), mRetired.end(),
                                      [imager](const std::unique_ptr<Imager>& held) { return held.get() == imager; });
    if (retired != mRetired.end()) {
        // Its instrument is gone: the user let go, so the imager goes too,
        // once whatever called here has returned.
        std::unique_ptr<Imager> gone = std::move(*retired);
        mRetired.erase(retired);
        // The device may no longer answer, and the imager has to go whether or not its close
        // succeeds.
        try {
            gone->close();
        } catch (...) {
        }
        gone.release()->deleteLater();
        updateKeepAwake();
        return;
    }
    const int type = imager->imagerType();
    if (imager->isSimulated()) {
        if (TypeSlot* slot = slotOf(type))
            slot->simulationActive = false;
        // After a simulation the status falls back to what holds for the type: closed while the
        // simulator window is shown for the tray, not usable while a refusal is on record,
        // otherwise not connected.
        onSetImagerStatus(type,
                          type == PendrelImagerType && mSetup->isSimulatorShown() ? StatusClosed : idleStatus(type));
    } else {
        imager->close();
        onSetImagerStatus(type, StatusClosed);
    }
    updateKeepAwake();
}

void ImagerManager::updateKeepAwake()
{
    // The flag remembers the hold, so hold() and release() alternate however often this runs.
    // Opening the tray and then the hood takes one hold, and closing the first of them keeps it;
    // the last close releases it.
    const bool wanted = !allImagersClosed();
    if (wanted && !mKeepingAwake) {
        mKeepAwake->hold();
        mKeepingAwake = true;
    } else if (!wanted && mKeepingAwake) {
        mKeepAwake->release();
        mKeepingAwake = false;
    }
}

int ImagerManager::idleStatus(int type) const
{
    const TypeSlot* slot = slotOf(type);
    return slot && !slot->refusal.isEmpty() ? StatusNotUsable : StatusNotConnected;
}

void ImagerManager::setRefused(std::initializer_list<int> types, const QString& reason)
{
    for (int type : types) {
        TypeSlot* slot = slotOf(type);
        // A type with a registered imager is in working order and keeps its name and status.
        if (!slot || !slot->registered.empty())
            continue;
        // The reason is stored even while a simulation of the type is open. The status then stays
        // open, and closeImager brings out the refusal through idleStatus.
        slot->refusal = reason;
        // The name goes first because setStatusName sends no signal; whoever reacts to the status
        // change below then reads the new name.
        setStatusName(type, tr("%1 (no access)").arg(imagerTypeName(type)));
        if (!slot->simulationActive)
            onSetImagerStatus(type, StatusNotUsable);
    }
}

void ImagerManager::clearRefused(std::initializer_list<int> types)
{
    // Run at the start of a scan, so that a refusal does not outlive the device it was about. If
    // access is denied again, the scan sets it anew.
    for (int type : types) {
        TypeSlot* slot = slotOf(type);
        if (!slot || slot->refusal.isEmpty())
            continue;
        slot->refusal.clear();
        setStatusName(type, imagerTypeName(type));
        // Only the not-usable status is taken back; a simulation opened in the meantime keeps its
        // open one.
        if (statusOf(type) == StatusNotUsable)
            onSetImagerStatus(type, StatusNotConnected);
    }
}

void ImagerManager::setStatusName(int type, const QString& name)
{
    for (ImagerStatusRecord& record : mStatusList) {
        if (record.type == type)
            record.name = name;
    }
}

void ImagerManager::onSetImagerStatus(int type, int status)
{
    for (ImagerStatusRecord& record : mStatusList) {
        if (record.type == type)
            record.status = status;
    }
    // Only the default type's status is signalled, even if it is unchanged. The others are seen
    // when the list is next read.
    if (type == mDefaultImagerType)
        emit defaultImagerStatusChanged(EImagerStatus(status));
}

int ImagerManager::defaultImagerFromSettings()
{
    FKSettings settings;
    mDefaultImagerKnown = settings.systemFilesRead();
    // A file not read whole may hold any imager: the start's default is used
    // for this session only, and nothing is written.
    const QVariant stored = mDefaultImagerKnown ? settings.defaultImagerValue() : QVariant();
    // A file read whole that holds none gets the start's default, as any
    // start's default, where it still holds none at the write.
    const bool missing = mDefaultImagerKnown && !stored.isValid();
    bool number = false;
    const int storedType = stored.toInt(&number);
    // A supported type in the file is returned and nothing is written. Stored text such as "abc"
    // becomes 0, then the fallback type, which replaces it. With nothing stored in a file read
    // whole, the start's default is returned and written where still missing. A file not read
    // whole gives the same default with no write.
    int type = stored.isValid() ? (number ? storedType : 0) : settings.startDefaultImager();
    if (!supportedImagerTypes().contains(type))
        type = TolvarImagerType;
    // A type the file holds that this program cannot use (0 and what is no
    // number included) is replaced there too, logged only, as for an
    // instrument found.
    if (missing || (stored.isValid() && (!number || type != storedType))) {
        settings.writeQuietly();
        if (missing)
            settings.setDefaultImagerWhereMissing(type);
        else
            settings.setDefaultImager(type);
        settings.commit();
    }
    return type;
}

void ImagerManager::onSettingsFilesKnown()
{
    // A file already read needs no second look, and a choice made or an instrument found since the
    // start outranks what it holds.
    if (mDefaultImagerKnown || mDefaultImagerDecided)
        return;
    const int type = defaultImagerFromSettings();
    // The flag is tested again because the call above reads the file anew and may still not get it
    // whole. In that case the default in use stays, and a later signal tries again.
    if (mDefaultImagerKnown && type != mDefaultImagerType)
        announceDefaultImager(type);
}

void ImagerManager::setDefaultImager(int type)
{
    // Set before the commit, which may show a box. If the settings become readable while that box
    // is open, onSettingsFilesKnown then does not put the file's type over the user's choice.
    mDefaultImagerDecided = true;
    // The user's choice is the machine's. Where it could not be stored, this
    // program goes on with it while the others and the next start keep the
    // one the file holds; the user hears so now, in one box.
    FKSettings settings;
    settings.setDefaultImager(type);
    commitUserChange(settings, mainWindow(), tr("The default imager"));
    announceDefaultImager(type);
}

void ImagerManager::adoptDefaultImager(int type)
{
    // No choice of the user's: an instrument found (at every start, where it
    // stays connected) or a stored type this program cannot use. What the
    // machine-wide file cannot take is in effect here all the same and is
    // only logged; the user hears of the choices he makes.
    mDefaultImagerDecided = true;
    FKSettings settings;
    settings.writeQuietly();
    settings.setDefaultImager(type);
    settings.commit();
    announceDefaultImager(type);
}

void ImagerManager::announceDefaultImager(int type)
{
    mDefaultImagerType = type;
    // The signal carries the status from the type's record. Without a record nothing is sent,
    // though the type is in effect.
    for (const ImagerStatusRecord& record : mStatusList) {
        if (record.type == type) {
            emit defaultImagerChanged(EImagerType(type), EImagerStatus(record.status));
            break;
        }
    }
}

int ImagerManager::chooseDefaultImager(QWidget* parent)
{
    // OK on the imager the dialog showed is no choice: it may be the start's
    // stand-in for a machine-wide file not known, which must never be
    // written over the lab's.
    const int shown = mDefaultImagerType;
    DefaultImagerDialog dialog(true, EImagerType(shown), parent);
    if (Dialogs::exec(dialog) == QDialog::Accepted) {
        // Zero means that no button was checked, which can happen when the imager in use has no
        // button in the dialog.
        const int chosen = dialog.selectedImagerType();
        if (chosen != 0 && chosen != shown)
            setDefaultImager(chosen);
    }
    return mDefaultImagerType;
}

QString ImagerManager::pendrelImagerName()
{
    return imagerTypeName(PendrelImagerType);
}

void ImagerManager::runInstrumentSetup(QWidget* parent)
{
    const int type = mDefaultImagerType;
    if (!slotOf(type))
        return;
    if (type == PendrelImagerType) {
        // The calibration is checked before the tray is opened, and a failed check ends the
        // set-up. Without a registered tray the accessor is that of the simulated one, whose check
        // then decides.
        ImagerSettingsAccessor* settings = imagerSettings(type);
        if (!settings || !settings->imager() || !settings->imager()->checkCalibration(parent))
            return;
    }
    Imager* opened = openImager(type);
    if (!opened)
        return;
    try {
        if (opened->imagerType() == NimbraImagerType)
            mSetup->runNimbraSetupDialog(opened, parent);
        else if (opened->imagerType() == PendrelImagerType)
            mSetup->runPendrelSetupDialog(opened, parent);
        else if (isTolvarImagerType(opened->imagerType()))
            mSetup->runTolvarSetupDialog(opened, parent);
    } catch (...) {
        // A failing dialog has told the user; the imager is still given back.
    }
    closeImager(opened);
}

// The hoods go through the calibration wizard and the tray through its own; other types do
// nothing. A tray already open ends the call without a word, while a hood goes straight to
// openImager, which speaks to the user itself.
void ImagerManager::runImagerSetup(int type, QWidget* parent)
{
    if (isTolvarImagerType(type)) {
        Imager* opened = openImager(type);
        if (!opened)
            return;
        try {
            if (isTolvarImagerType(opened->imagerType()))
                mSetup->runCalibrationWizard(opened, {0, 1, 2, 3, 7, 4, 5, 6}, parent);
        } catch (...) {
        }
        closeImager(opened);
        return;
    }
    if (type != PendrelImagerType || isImagerOpen(PendrelImagerType))
        return;
    Imager* opened = openTrayImager();
    if (!opened)
        return;
    // Showing returns at once with the wizard still open, whereas running returns when it has
    // ended. That is why only the lower path closes the imager here.
    if (mSetup->isSimulatorShown()) {
        // The wizard gives the imager back when it is destroyed.
        mSetup->showPendrelSetupWizard(opened, parent);
        return;
    }
    try {
        const InstrumentSetupIF::WizardResult result = mSetup->runPendrelSetupWizard(opened, parent);
        if (result.accepted && result.setUpDefaultProtocols)
            mSetup->runDefaultProtocolSetup(opened, parent);
    } catch (...) {
    }
    closeImager(opened);
}

bool ImagerManager::runBiasCalibration(int type, QWidget* parent)
{
    // True tells only that the imager could be opened. A wizard that throws, or a type that is no
    // hood, gives true as well.
    Imager* opened = openImager(type);
    if (!opened)
        return false;
    try {
        if (isTolvarImagerType(opened->imagerType()))
            mSetup->runCalibrationWizard(opened, {9, 7}, parent);
    } catch (...) {
    }
    closeImager(opened);
    return true;
}

void ImagerManager::setupDefaultProtocols()
{
    // The set-up opens the tray imager itself, so one that is already in use is left alone.
    if (isImagerOpen(PendrelImagerType))
        return;
    const QList<QWidget*> windows = mSetup->defaultProtocolWindows(PendrelImagerType);
    if (!windows.isEmpty()) {
        const QMessageBox::StandardButton answer = Dialogs::question(
            mainWindow(), tr("Confirm"),
            tr("All default protocols must be closed to proceed.\nWould you like to close them and proceed?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        bool allClosed = true;
        // The loop goes on after a refusal. Of three windows with the second refusing, the first
        // and third are closed and the set-up is still given up.
        for (QWidget* window : windows) {
            QCloseEvent close;
            // Sent and not posted, so the window has answered by the next line. The event starts
            // out accepted, and a window that wants to stay must ignore it.
            QCoreApplication::sendEvent(window, &close);
            if (!close.isAccepted()) {
                allClosed = false;
                continue;
            }
            // A close event sent by hand does not remove the window, so that is done here, through
            // the application window where there is one.
            if (theApplicationWindow)
                theApplicationWindow->closeSubWindow(window);
            else
                delete window;
        }
        if (!allClosed)
            return;
    }
    Imager* opened = openTrayImager();
    if (!opened)
        return;
    // The window shown keeps the imager open after this returns, so closing it here would take it
    // away during the set-up.
    if (mSetup->isSimulatorShown()) {
        mSetup->showDefaultProtocolSetup(opened, mainWindow());
        return;
    }
    try {
        mSetup->runDefaultProtocolSetup(opened, mainWindow());
    } catch (...) {
    }
    closeImager(opened);
}

Imager* ImagerManager::openTrayImager()
{
    Imager* opened = openImager(PendrelImagerType);
    // The imager is given back before null is returned, since the caller then has nothing to
    // close.
    if (opened && opened->imagerType() != PendrelImagerType) {
        closeImager(opened);
        return nullptr;
    }
    return opened;
}

void ImagerManager::onNewPNVTrayFound(int trayType)
{
    // A report that comes while the imager is in use is passed over, because the wizard has to
    // open the imager itself.
    if (isImagerOpen(PendrelImagerType))
        return;
    Imager* opened = openTrayImager();
    if (!opened)
        return;
    if (mSetup->isSimulatorShown()) {
        mSetup->showNewTrayWizard(opened, trayType, mainWindow());
        return;
    }
    try {
        const InstrumentSetupIF::WizardResult result = mSetup->runNewTrayWizard(opened, trayType, mainWindow());
        // Both set-ups share the one opening: the imager stays open between them and is closed
        // once below, also after an exception.
        if (result.accepted && result.setUpDefaultProtocols)
            mSetup->runDefaultProtocolSetup(opened, mainWindow());
    } catch (...) {
    }
    closeImager(opened);
}

void ImagerManager::onNewPNVTrayFoundByUser(int trayType)
{
    if (isImagerOpen(PendrelImagerType))
        return;
    const QMessageBox::StandardButton answer = Dialogs::question(
        mainWindow(), tr("New Tray"),
        tr("It's the first time you've inserted the %1.\nWould you like to setup a default protocol for the tray?")
            .arg(PendrelApplication::trayTypeName(trayType)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Nothing was opened before the question, whose event loop may have changed the state.
    // setupDefaultProtocols checks and opens for itself.
    if (answer == QMessageBox::Yes)
        setupDefaultProtocols();
}

// Arrivals, departures and sleep ------------------------------------------------

void ImagerManager::updateSleepDelay()
{
    // The delay is held for any registered imager, open or closed, because onSuspending needs the
    // time to disconnect it before the machine sleeps. It is worked out again whenever an imager
    // is registered or unregistered.
    bool anyRegistered = false;
    for (const TypeSlot& slot : mSlots)
        anyRegistered = anyRegistered || !slot.registered.empty();
    if (anyRegistered)
        mPowerMonitor->holdDelay();
    else
        mPowerMonitor->releaseDelay();
}

std::unique_ptr<Imager> ImagerManager::unregister(Imager* imager)
{
    // Only addresses are compared, so a pointer to an imager already gone may be passed and gives
    // null. Ownership moves to the caller; one that ignores the result destroys the imager on the
    // spot, which the scans rely on after a failure.
    for (TypeSlot& slot : mSlots) {
        for (auto it = slot.registered.begin(); it != slot.registered.end(); ++it) {
            if (it->get() == imager) {
                std::unique_ptr<Imager> taken = std::move(*it);
                slot.registered.erase(it);
                updateSleepDelay();
                return taken;
            }
        }
    }
    return nullptr;
}

void ImagerManager::dropImager(Imager* imager)
{
    // A closed imager is destroyed when this returns. An open one lives on in the retired list
    // until closeImager is called for it.
    std::unique_ptr<Imager> gone = unregister(imager);
    if (!gone)
        return;
    if (gone->isOpen()) {
        // A run (or a set-up) still works with it in its own thread: it is
        // told to stop and gives the imager back, which then goes.
        Imager* held = gone.get();
        // Listed before the signal goes out, so a receiver that closes the imager at once is
        // already served by the retired path.
        mRetired.push_back(std::move(gone));
        emit openImagerDisconnected(held);
    }
}

void ImagerManager::requestScans()
{
    // A burst of arrivals asks for one scan of each kind.
    if (!mScanPending[PendrelScan]) {
        // Raised before the signal and lowered when the scan begins: ten arrivals in a row lead to
        // one scan, while an arrival during that scan asks for another.
        mScanPending[PendrelScan] = true;
        emit pendrelNotification();
    }
    if (!mScanPending[NimbraScan]) {
        mScanPending[NimbraScan] = true;
        emit nimbraNotification();
    }
    if (!mScanPending[TolvarScan]) {
        mScanPending[TolvarScan] = true;
        emit tolvarNotification();
    }
}

void ImagerManager::onPendrelNotification()
{
    // Lowered before the work starts, so a device that arrives while this scan runs is not missed.
    mScanPending[PendrelScan] = false;
    if (registeredImager(PendrelImagerType))
        return;
    clearRefused({PendrelImagerType});
    // Becomes null by itself when the imager is deleted, which tells the code below whether it
    // survived the set-up.
    QPointer<PendrelImager> tray;
    try {
        std::unique_ptr<Imager> made(mFactory->createImager(PendrelImagerType, mTraySettings.get()));
        // The cast fails for null as well as for another class, so a factory without this kind
        // ends the scan here. Until it is registered the imager belongs to the local owner and
        // goes with it on a return or an exception.
        if (!qobject_cast<PendrelImager*>(made.get()) || !made->initialize())
            return;
        tray = static_cast<PendrelImager*>(made.get());
        registerImager(made.release());
        connect(tray, &NimbraImager::disconnect, this, &ImagerManager::onDisconnect, Qt::QueuedConnection);
        connect(tray, &NimbraImager::buttonTriggered, this, &ImagerManager::deviceButtonTriggered);
        // Queued, so that the wizard and the question with their event loops do not run inside the
        // imager's own call.
        connect(tray, &PendrelImager::newTrayFound, this, &ImagerManager::onNewPNVTrayFound, Qt::QueuedConnection);
        connect(tray, &PendrelImager::newTrayFoundByUser, this, &ImagerManager::onNewPNVTrayFoundByUser,
                Qt::QueuedConnection);
        connect(tray, &PendrelImager::trayStatusChanged, this, &ImagerManager::deviceTrayStatusChanged,
                Qt::QueuedConnection);

        onImagerFound(PendrelImagerType, tray);
        // The first set-up runs its own event loop: the instrument may be gone.
        if (!tray || registeredImager(PendrelImagerType) != tray)
            return;
        onSetImagerStatus(PendrelImagerType, StatusClosed);

        int trayType = PendrelApplication::NoTray;
        const bool present = tray->detectTray(trayType);
        // A negative answer is always announced with no tray, whatever the detection left in the
        // variable.
        if (!present)
            trayType = PendrelApplication::NoTray;
        emit deviceTrayStatusChanged(present, PendrelApplication::ETrayType(trayType),
                                     present ? tray->defaultProtocolApplicationName(trayType) : QString());
        // Started after the first state has been announced, so changes found by polling follow it.
        tray->startPolling();
        if (tray->hasDarkImage() && present)
            tray->handleInsertedTray(trayType);
    } catch (const OstrelNative::HidAccessDeniedException& refused) {
        setRefused({PendrelImagerType}, refused.message());
    } catch (...) {
        // Undone only if the imager is still the registered one; a disconnect may have removed it
        // and a newer one taken the slot. Dropping the result of unregister destroys it. A failure
        // before registration needs nothing here.
        if (tray && registeredImager(PendrelImagerType) == tray) {
            unregister(tray);
            onSetImagerStatus(PendrelImagerType, StatusNotConnected);
        }
    }
}

void ImagerManager::onNimbraNotification()
{
    mScanPending[NimbraScan] = false;
    if (registeredImager(NimbraImagerType))
        return;
    // Both developer mode and the setting are needed. Otherwise the scan ends before the factory
    // is asked, and no refusal can be recorded.
    if (!(developerMode() && isDeveloperSettingSet("ENABLE_VNM")))
        return;
    clearRefused({NimbraImagerType});
    QPointer<NimbraImager> nimbra;
    try {
        std::unique_ptr<Imager> made(mFactory->createImager(NimbraImagerType, nullptr));
        if (!qobject_cast<NimbraImager*>(made.get()) || !made->initialize())
            return;
        nimbra = static_cast<NimbraImager*>(made.get());
        registerImager(made.release());
        connect(nimbra, &NimbraImager::disconnect, this, &ImagerManager::onDisconnect, Qt::QueuedConnection);
        connect(nimbra, &NimbraImager::buttonTriggered, this, &ImagerManager::deviceButtonTriggered);
        adoptDefaultImager(NimbraImagerType);
        onSetImagerStatus(NimbraImagerType, StatusClosed);
        // No set-up comes between registering and polling, so the slot is not looked at a second
        // time as in the tray scan.
        nimbra->startPolling();
    } catch (const OstrelNative::HidAccessDeniedException& refused) {
        setRefused({NimbraImagerType}, refused.message());
    } catch (...) {
        if (nimbra && registeredImager(NimbraImagerType) == nimbra) {
            unregister(nimbra);
            onSetImagerStatus(NimbraImagerType, StatusNotConnected);
        }
    }
}

void ImagerManager::onTolvarNotification()
{
    mScanPending[TolvarScan] = false;
    // The two hood types share one controller, so either of them being registered means it is
    // taken.
    if (registeredImager(TolvarImagerType) || registeredImager(BrannocImagerType))
        return;
    clearRefused({TolvarImagerType, BrannocImagerType});
    // The Brannoc type is tried first, and the Tolvar type only when that one does not initialise.
    // The variable follows the attempt, so the steps after it and the clean-up address the right
    // slot.
    int type = BrannocImagerType;
    QPointer<TolvarImager> hood;
    try {
        std::unique_ptr<Imager> made(mFactory->createImager(BrannocImagerType, nullptr));
        if (!qobject_cast<TolvarImager*>(made.get()))
            return;
        if (!made->initialize()) {
            // The first imager must be gone before the second is made, since both use the same
            // controller. The reset with a new pointer further down would create the second one
            // while the first still lived.
            made.reset();
            type = TolvarImagerType;
            made.reset(mFactory->createImager(TolvarImagerType, nullptr));
            if (!qobject_cast<TolvarImager*>(made.get()))
                return;
            if (!made->initialize()) {
                made.reset();
                Dialogs::warning(nullptr, productName(),
                                 tr("Could not see a camera associated with this imager. The camera driver may not "
                                    "be installed or you may be plugged into a USB 1 Hub."));
                return;
            }
        }
        hood = static_cast<TolvarImager*>(made.get());
        registerImager(made.release());
        connect(hood, &TolvarImager::disconnect, this, &ImagerManager::onDisconnect, Qt::QueuedConnection);
        // One type leaves the default and the set-up to onImagerFound; the other does both here
        // and has no bias calibration.
        if (type == BrannocImagerType) {
            onImagerFound(BrannocImagerType, hood);
        } else {
            adoptDefaultImager(TolvarImagerType);
            if (hood->isSimulated() || !hood->lens()) {
                if (isCalibrationBlocked())
                    showCalibrationConflict();
                else
                    runImagerSetup(TolvarImagerType, mainWindow());
            }
        }
        // The set-up runs its own event loop: the instrument may be gone.
        if (hood && registeredImager(type) == hood)
            onSetImagerStatus(type, StatusClosed);
    } catch (const OstrelNative::HidAccessDeniedException& refused) {
        // Both hood imagers share the controller; which one it is shows only
        // once it can be opened.
        setRefused({TolvarImagerType, BrannocImagerType}, refused.message());
    } catch (...) {
        // The type is that of the last attempt. As in the tray scan, only an imager still in its
        // slot is removed and reported.
        if (hood && registeredImager(type) == hood) {
            unregister(hood);
            onSetImagerStatus(type, StatusNotConnected);
        }
    }
}

void ImagerManager::onImagerFound(int type, Imager* imager)
{
    // Comes before the set-ups below, so the default is already the imager found while their
    // dialogs are open.
    adoptDefaultImager(type);
    if (type == PendrelImagerType) {
        auto* tray = qobject_cast<PendrelImager*>(imager);
        if (!tray)
            return;
        // Without a dark image the tray still needs its set-up, which may run an event loop; the
        // caller checks afterwards that the imager is still there.
        if (!tray->hasDarkImage()) {
            runImagerSetup(PendrelImagerType, mainWindow());
        } else if (!mSetup->isSimulatorShown()) {
            if (auto* registered = qobject_cast<PendrelImager*>(registeredImager(PendrelImagerType))) {
                int trayType = PendrelApplication::NoTray;
                try {
                    registered->detectTray(trayType);
                } catch (...) {
                    // A controller that fails here is noticed by its polling.
                }
            }
        }
    } else if (isTolvarImagerType(type)) {
        auto* hood = qobject_cast<TolvarImager*>(imager);
        if (!hood)
            return;
        // A real hood with a lens is spared the full set-up. One of the Brannoc type whose
        // background is 0 still gets the bias calibration.
        if (!hood->isSimulated() && hood->lens()) {
            if (type == BrannocImagerType && hood->background() == 0)
                runBiasCalibration(BrannocImagerType, mainWindow());
        } else if (isCalibrationBlocked()) {
            showCalibrationConflict();
        } else {
            runImagerSetup(type, mainWindow());
        }
    }
}

bool ImagerManager::isCalibrationBlocked() const
{
    // Being registered is enough to block, open or closed, which is why the message asks the user
    // to turn the instrument off.
    return registeredImager(PendrelImagerType) || registeredImager(NimbraImagerType);
}

void ImagerManager::showCalibrationConflict()
{
    const bool tray = registeredImager(PendrelImagerType) != nullptr;
    const bool nimbra = registeredImager(NimbraImagerType) != nullptr;
    QString blocking;
    // Callers come here only when calibration is blocked, so at least one of the two is
    // registered, and without the tray it is the other.
    if (tray && nimbra)
        blocking = imagerTypeName(PendrelImagerType) + tr(" and ") + imagerTypeName(NimbraImagerType);
    else
        blocking = imagerTypeName(tray ? PendrelImagerType : NimbraImagerType);
    const QString text =
        tr("You must turn off the %1 before the %2 or %3 can be calibrated.\n\n")
            .arg(blocking, imagerTypeName(TolvarImagerType), imagerTypeName(BrannocImagerType))
        + tr("Please Turn off the %1 and restart the application. After calibration you may use all devices "
             "together.")
              .arg(blocking);
    Dialogs::warning(mainWindow(), productName(), text);
}

void ImagerManager::onDisconnect(Imager* imager)
{
    // The report travels queued: the imager may have been let go meanwhile,
    // so it is looked up before it is touched.
    int type = 0;
    bool registered = false;
    for (int candidate : {PendrelImagerType, NimbraImagerType, TolvarImagerType, BrannocImagerType}) {
        const TypeSlot* slot = slotOf(candidate);
        // Only addresses are compared, so a report about an imager already deleted matches nothing
        // and ends with the keep-awake check alone.
        if (imager && registeredImager(candidate) == imager) {
            type = candidate;
            registered = true;
        } else if (imager && slot->simulated.get() == imager) {
            type = candidate;
        }
    }
    if (registered) {
        dropImager(imager);
        // Looked at again because dropImager may have signalled, and what its receivers do can
        // change the slot.
        if (slotOf(type)->registered.empty()) {
            onSetImagerStatus(type, StatusNotConnected);
            if (type == PendrelImagerType)
                emit deviceTrayStatusChanged(false, PendrelApplication::NoTray, QString());
        }
    } else if (type == PendrelImagerType) {
        // The tray simulator closed.
        onSetImagerStatus(PendrelImagerType, StatusNotConnected);
        emit deviceTrayStatusChanged(false, PendrelApplication::NoTray, QString());
    }
    updateKeepAwake();
}

void ImagerManager::disconnectAll()
{
    // The wait below runs the event loop, from which a second call could come; the first one
    // finishes the work.
    if (mDisconnectingAll)
        return;
    mDisconnectingAll = true;
    // Sent before the wait, which ends only once the runs have given their imagers back.
    emit cancelAllRunningProtocols();
    for (int type : {PendrelImagerType, NimbraImagerType, TolvarImagerType, BrannocImagerType}) {
        // Guarded because the imager may be deleted by an event handled during the wait.
        QPointer<Imager> imager = registeredImager(type);
        if (!imager)
            continue;
        // The runs end in their own threads and give their imagers back
        // through the event loop; the tick wakes the wait to look again.
        QTimer tick;
        // Without the timer the wait could sleep on after the imager closed, if no further event
        // arrived. With it the condition is tested about every 50 milliseconds.
        tick.start(50);
        while (imager && imager->isOpen())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // An imager dropped by its own report during the wait but still alive is not dropped
        // twice, since onDisconnect looks it up again.
        if (imager)
            onDisconnect(imager);
    }
    mDisconnectingAll = false;
    // A wake-up during the wait only left this note. The scan is made up for now that the slots
    // are empty; earlier it would have found them taken and done nothing.
    if (mScanAfterDisconnectAll) {
        mScanAfterDisconnectAll = false;
        requestScans();
    }
}

void ImagerManager::onSuspending()
{
    // A second notice during the wait is left to the call already under way, which releases the
    // delay when it is done.
    if (mDisconnectingAll)
        return;
    disconnectAll();
    // Comes last, because the release lets the machine go to sleep and the imagers must be closed
    // by then.
    mPowerMonitor->releaseDelay();
}

void ImagerManager::onResumed()
{
    // A scan now would meet imagers that are still being disconnected, so disconnectAll starts it
    // when it has finished.
    if (mDisconnectingAll)
        mScanAfterDisconnectAll = true;
    else
        requestScans();
}

// Protocol record services -------------------------------------------------------

Application* ImagerManager::builtInApplication(int type, int applicationId)
{
    if (type == PendrelImagerType) {
        // Every tray counts: a protocol may name an application of a tray
        // that is not calibrated yet; the run checks the tray.
        for (int group : {0, 1}) {
            std::unique_ptr<ApplicationGroup> applications(
                PendrelImager::buildApplicationGroup(group, true, true, true, true));
            for (int i = 0; applications && i < applications->count(); ++i) {
                // The first match in group 0 wins over one in group 1. A copy is returned because
                // the group goes at the end of the pass; the caller owns it.
                if (applications->at(i)->id() == applicationId)
                    return applications->at(i)->clone();
            }
        }
        return nullptr;
    }
    if (!isTolvarImagerType(type))
        return nullptr;
    ImagerManager* manager = instance();
    // A hood's applications come from the imager itself, the real one if registered and otherwise
    // the simulated one. Without a manager or such an imager the answer is null, as for an unknown
    // number.
    auto* hood = manager ? qobject_cast<TolvarImager*>(manager->imager(type)) : nullptr;
    return hood ? hood->builtInApplication(applicationId).release() : nullptr;
}

bool ImagerManager::checkTrayCalibration(QWidget* parent)
{
    ImagerManager* manager = instance();
    Imager* tray = manager ? manager->imager(PendrelImagerType) : nullptr;
    // With no manager or no tray imager there is nothing to check and the answer is true. The
    // simulated tray is asked when no real one is registered.
    return !tray || tray->checkCalibration(parent);
}
