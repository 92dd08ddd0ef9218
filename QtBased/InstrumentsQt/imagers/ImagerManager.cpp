#include "imagers/ImagerManager.h"

#include "imagers/InstrumentSetupStandIn.h"
#include "imagers/PendrelImager.h"
#include "imagers/ProductionImagerFactory.h"
#include "imagers/platform/LogindKeepAwake.h"
#include "protocols/Imager.h"
#include "protocols/ImagerSettingsAccessor.h"
#include "settings/FKSettings.h"
#include "settings/ProductName.h"
#include "system/Exception.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/StatusBar.h"

#include <QCloseEvent>
#include <QCoreApplication>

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
        QList<Entry> entries;
        for (const ImagerStatusRecord& record : mManager.imagerStatusList())
            entries.append(Entry{record.type, record.status, record.name});
        return entries;
    }
    void setDefaultImager(int type) override { mManager.setDefaultImager(type); }

private:
    ImagerManager& mManager;
};

ImagerManager::ImagerManager() : ImagerManager(nullptr, nullptr, nullptr) {}

ImagerManager::ImagerManager(std::unique_ptr<ImagerFactory> factory, std::unique_ptr<InstrumentSetupIF> setup,
                             std::unique_ptr<KeepAwake> keepAwake)
    : mFactory(factory ? std::move(factory) : std::make_unique<ProductionImagerFactory>())
    , mSetup(setup ? std::move(setup) : std::make_unique<InstrumentSetupStandIn>())
    , mKeepAwake(keepAwake ? std::move(keepAwake) : std::make_unique<LogindKeepAwake>())
    , mStatusBarImagers(std::make_unique<ManagerStatusBarImagers>(*this))
{
    qRegisterMetaType<PendrelApplication::ETrayType>("PendrelApplication::ETrayType");

    mSimulatedTraySettings = mSetup->createTraySettings(true);
    mTraySettings = mSetup->createTraySettings(false);
    for (int type : {PendrelImagerType, NimbraImagerType, TolvarImagerType, BrannocImagerType}) {
        TypeSlot& slot = *slotOf(type);
        slot.simulated.reset(
            mFactory->createSimulatedImager(type, type == PendrelImagerType ? mSimulatedTraySettings.get() : nullptr));
        slot.simulationActive = false;
    }
    setInstance(this);
    // The simulated tray imager speaks for its simulator window: its button
    // runs a default protocol, its trays reach the status bar and the wizards.
    if (auto* tray = qobject_cast<PendrelImager*>(slotOf(PendrelImagerType)->simulated.get())) {
        connect(tray, &NimbraImager::buttonTriggered, this, &ImagerManager::deviceButtonTriggered);
        connect(tray, &PendrelImager::newTrayFound, this, &ImagerManager::onNewPNVTrayFound);
        connect(tray, &PendrelImager::newTrayFoundByUser, this, &ImagerManager::onNewPNVTrayFoundByUser);
        connect(tray, &PendrelImager::trayStatusChanged, this, &ImagerManager::deviceTrayStatusChanged,
                Qt::QueuedConnection);
    }
}

ImagerManager::~ImagerManager()
{
    mSetup->deleteSimulator();
    for (int type : {PendrelImagerType, NimbraImagerType, TolvarImagerType, BrannocImagerType})
        slotOf(type)->registered.clear();
    // Whatever was open has gone with its imager.
    if (mKeepingAwake) {
        mKeepAwake->release();
        mKeepingAwake = false;
    }
    setInstance(nullptr);
    for (int type : {BrannocImagerType, TolvarImagerType, NimbraImagerType, PendrelImagerType})
        slotOf(type)->simulated.reset();
    mTraySettings.reset();
    mSimulatedTraySettings.reset();
    mStatusList.clear();
}

ImagerManager* ImagerManager::instance()
{
    return dynamic_cast<ImagerManager*>(ImagerManagerIF::instance());
}

ImagerManager::TypeSlot* ImagerManager::slotOf(int type)
{
    return type >= NimbraImagerType && type <= PendrelImagerType ? &mSlots[type - 1] : nullptr;
}

const ImagerManager::TypeSlot* ImagerManager::slotOf(int type) const
{
    return type >= NimbraImagerType && type <= PendrelImagerType ? &mSlots[type - 1] : nullptr;
}

Imager* ImagerManager::registeredImager(int type) const
{
    const TypeSlot* slot = slotOf(type);
    return slot && !slot->registered.empty() ? slot->registered.front().get() : nullptr;
}

QWidget* ImagerManager::mainWindow() const
{
    return theApplicationWindow;
}

void ImagerManager::start()
{
    FKSettings settings;
    mDefaultImagerType = settings.defaultImager();
    const QList<int> supported = supportedImagerTypes();
    if (!supported.contains(mDefaultImagerType)) {
        mDefaultImagerType = TolvarImagerType;
        settings.setDefaultImager(mDefaultImagerType);
    }
    mStatusList.clear();
    for (int type : supported)
        mStatusList.append(ImagerStatusRecord{type, imagerTypeName(type), StatusNotConnected});
    emit defaultImagerChanged(EImagerType(mDefaultImagerType), StatusNotConnected);
}

void ImagerManager::registerImager(Imager* imager)
{
    TypeSlot* slot = imager ? slotOf(imager->imagerType()) : nullptr;
    if (!slot || !slot->registered.empty()) {
        delete imager;
        return;
    }
    slot->registered.emplace_back(imager);
}

Imager* ImagerManager::imager(int type) const
{
    if (Imager* registered = registeredImager(type))
        return registered;
    const TypeSlot* slot = slotOf(type);
    return slot ? slot->simulated.get() : nullptr;
}

bool ImagerManager::isImagerOpen(int type) const
{
    const TypeSlot* slot = slotOf(type);
    if (!slot)
        return true;
    if (Imager* registered = registeredImager(type))
        return registered->isOpen();
    return slot->simulationActive;
}

bool ImagerManager::allImagersClosed() const
{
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
    Imager* result = nullptr;
    TypeSlot* slot = slotOf(type);
    if (!slot || (!slot->simulated && slot->registered.empty())) {
        // No imager of this kind exists in the program.
        Dialogs::warning(mainWindow(), productName(), tr("Device is not implemented."));
    } else if (Imager* registered = registeredImager(type)) {
        try {
            registered->open();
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
        slot->simulationActive = true;
        onSetImagerStatus(type, StatusOpen);
        result = slot->simulated.get();
    } else {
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
    updateKeepAwake();
    return result;
}

void ImagerManager::closeImager(Imager* imager)
{
    if (!imager)
        return;
    const int type = imager->imagerType();
    if (imager->isSimulated()) {
        if (TypeSlot* slot = slotOf(type))
            slot->simulationActive = false;
        onSetImagerStatus(type,
                          type == PendrelImagerType && mSetup->isSimulatorShown() ? StatusClosed : StatusNotConnected);
    } else {
        imager->close();
        onSetImagerStatus(type, StatusClosed);
    }
    updateKeepAwake();
}

void ImagerManager::updateKeepAwake()
{
    const bool wanted = !allImagersClosed();
    if (wanted && !mKeepingAwake) {
        mKeepAwake->hold();
        mKeepingAwake = true;
    } else if (!wanted && mKeepingAwake) {
        mKeepAwake->release();
        mKeepingAwake = false;
    }
}

void ImagerManager::onSetImagerStatus(int type, int status)
{
    for (ImagerStatusRecord& record : mStatusList) {
        if (record.type == type)
            record.status = status;
    }
    if (type == mDefaultImagerType)
        emit defaultImagerStatusChanged(EImagerStatus(status));
}

void ImagerManager::setDefaultImager(int type)
{
    mDefaultImagerType = type;
    FKSettings().setDefaultImager(type);
    for (const ImagerStatusRecord& record : mStatusList) {
        if (record.type == type) {
            emit defaultImagerChanged(EImagerType(type), EImagerStatus(record.status));
            break;
        }
    }
}

int ImagerManager::chooseDefaultImager(QWidget* parent)
{
    Q_UNUSED(parent);
    return FKSettings().defaultImager();
}

void ImagerManager::runInstrumentSetup(QWidget* parent)
{
    const int type = mDefaultImagerType;
    if (!slotOf(type))
        return;
    if (type == PendrelImagerType) {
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
        for (QWidget* window : windows) {
            QCloseEvent close;
            QCoreApplication::sendEvent(window, &close);
            if (!close.isAccepted()) {
                allClosed = false;
                continue;
            }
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
    if (opened && opened->imagerType() != PendrelImagerType) {
        closeImager(opened);
        return nullptr;
    }
    return opened;
}

void ImagerManager::onNewPNVTrayFound(int trayType)
{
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
    if (answer == QMessageBox::Yes)
        setupDefaultProtocols();
}
