// The single owner of every imager. For each imager type it keeps a simulated
// imager and the real imager found on the bus, reserves and releases them for
// their users (protocol runs, set-up dialogs, engineering tools), keeps the
// status of each type and the default imager type, and runs the first set-up,
// calibration and default-protocol set-up of an imager. The main window makes
// it once it is shown, connects it to the status bar and deletes it at the end.
#pragma once

#include "imagers/platform/DeviceMonitor.h"
#include "imagers/platform/PowerMonitor.h"
#include "protocols/Application.h"
#include "protocols/ImagerManagerIF.h"

#include <QList>
#include <QMetaType>
#include <QObject>

#include <initializer_list>

#include <memory>
#include <vector>

class ImagerFactory;
class InstrumentSetupIF;
class KeepAwake;
class PendrelTraySettingsIF;
class QWidget;
class StatusBarImagers;

Q_DECLARE_METATYPE(PendrelApplication::ETrayType)

class ImagerManager : public QObject, public ImagerManagerIF
{
    Q_OBJECT

public:
    // The program's own imagers, set-up dialogs and keep-awake request.
    ImagerManager();
    // Null arguments take the program's own: the production imagers, the
    // set-up stand-ins, the logind keep-awake request, the udev device
    // monitor and the logind sleep monitor.
    ImagerManager(std::unique_ptr<ImagerFactory> factory, std::unique_ptr<InstrumentSetupIF> setup,
                  std::unique_ptr<KeepAwake> keepAwake, std::unique_ptr<DeviceMonitor> devices = nullptr,
                  std::unique_ptr<PowerMonitor> power = nullptr);
    ~ImagerManager() override;

    // The manager while it lives, as its own class.
    static ImagerManager* instance();

    // Reads the default imager type (an unsupported one becomes 2 and is
    // stored), makes one status record per supported type, announces the
    // default type, starts watching device arrivals and sleep, and asks for
    // the scans, which run from the event loop.
    void start();

    // Takes over a real imager found for its type; at most one is registered per type.
    void registerImager(Imager* imager);

    Imager* imager(int type) const override;
    // The type's simulated imager, registered instrument or not.
    Imager* simulatedImager(int type) const;
    bool isImagerOpen(int type) const override;
    bool allImagersClosed() const override;
    ImagerSettingsAccessor* imagerSettings(int type) override;
    QList<ImagerStatusRecord> imagerStatusList() const override;

    Imager* openImager(int type) override;
    void closeImager(Imager* imager) override;

    int defaultImagerType() const override { return mDefaultImagerType; }
    // The user's choice (the Default Imager dialog, the status bar's menu):
    // stored machine-wide, and where that fails, in effect until the program
    // ends and told in one box.
    void setDefaultImager(int type) override;
    // Shows the default imager dialog; on OK the chosen type becomes the
    // default. The default type afterwards.
    int chooseDefaultImager(QWidget* parent);
    // The display name of the compact tray imager.
    static QString pendrelImagerName();

    // A new copy of the built-in application of that id that the imager type
    // offers: the tray imager's for every tray, a hood imager's for its
    // hardware (through the manager's imager of the type). Null for an id
    // the type does not know, for another type, or for a hood type while no
    // manager lives. Protocols of the older layout name their application so.
    static Application* builtInApplication(int type, int applicationId);
    // The tray imager's calibration check before a tray protocol is opened;
    // true while no manager lives.
    static bool checkTrayCalibration(QWidget* parent);

    // Before the computer sleeps: every run is asked to stop, each registered
    // imager is waited for until its user let it go, then unregistered and
    // deleted. The scans after the wake-up find the instruments again.
    void disconnectAll();

    // Edit menu "Instrument Setup" for the default imager type.
    void runInstrumentSetup(QWidget* parent);
    // The first set-up (calibration) of an imager type.
    void runImagerSetup(int type, QWidget* parent);
    // The bias calibration of a hood imager; false when no imager could be opened.
    bool runBiasCalibration(int type, QWidget* parent);
    // The default protocols of the compact tray imager's trays.
    void setupDefaultProtocols();

    // What the status bar reads and asks of the imagers (owned by the manager).
    StatusBarImagers* statusBarImagers() const { return mStatusBarImagers.get(); }

signals:
    // The front button of a Nimbra or compact tray imager was pressed (the controller's status bits).
    void deviceButtonTriggered(Imager* imager, unsigned long statusBits);
    // A tray is present, which tray, the application name of that tray's default protocol.
    void deviceTrayStatusChanged(bool trayPresent, PendrelApplication::ETrayType trayType, const QString& text);
    void defaultImagerStatusChanged(ImagerManagerIF::EImagerStatus status);
    void defaultImagerChanged(ImagerManagerIF::EImagerType type, ImagerManagerIF::EImagerStatus status);
    // Every running protocol should stop (the computer is about to sleep).
    void cancelAllRunningProtocols();
    // A registered imager vanished while a user held it: that user's run
    // should stop and give the imager back, after which it is deleted.
    void openImagerDisconnected(Imager* imager);
    // Ask for a scan of one kind of instrument; each reaches its slot queued.
    void pendrelNotification();
    void nimbraNotification();
    void tolvarNotification();

public slots:
    void onSetImagerStatus(int type, int status);
    // Asks for the three scans; one already pending of a kind is not asked for again.
    void requestScans();
    // The scans: each registers the first connected instrument of its kind
    // unless one is registered already.
    void onPendrelNotification();
    void onNimbraNotification();
    void onTolvarNotification();
    // What follows the arrival of an imager: it becomes the default, and its
    // first set-up runs or the calibration conflict is shown when it needs one.
    void onImagerFound(int type, Imager* imager);
    // An imager's instrument vanished (or the tray simulator closed).
    void onDisconnect(Imager* imager);
    // The compact tray imager reports an inserted tray whose calibration is missing.
    void onNewPNVTrayFound(int trayType);
    // The compact tray imager reports a calibrated tray that was never inserted before.
    void onNewPNVTrayFoundByUser(int trayType);

private:
    // A default the manager takes itself: stored where it can be, without a
    // word to the user where it cannot.
    void adoptDefaultImager(int type);
    // The type becomes the default in effect and is announced.
    void announceDefaultImager(int type);
    // The default imager as the machine-wide settings give it where they
    // were read whole (mDefaultImagerKnown), else the start's default.
    int defaultImagerFromSettings();
    void onSettingsFilesKnown();
    // The compact tray imager opened for a set-up step; none when it cannot be had.
    Imager* openTrayImager();
    struct TypeSlot
    {
        std::unique_ptr<Imager> simulated;
        bool simulationActive = false;
        std::vector<std::unique_ptr<Imager>> registered;
        // Why the connected controller of this type cannot be opened; empty
        // while none is refused.
        QString refusal;
    };

    // A scan found the controller of these types plugged in but refused to
    // the user: they show as present but not usable, and opening one tells why.
    void setRefused(std::initializer_list<int> types, const QString& reason);
    // A new scan of these types forgets an earlier refusal.
    void clearRefused(std::initializer_list<int> types);
    // The status of a type whose imager is neither registered nor open.
    int idleStatus(int type) const;
    // The name the status list shows for the type.
    void setStatusName(int type, const QString& name);
    TypeSlot* slotOf(int type);
    const TypeSlot* slotOf(int type) const;
    Imager* registeredImager(int type) const;
    int statusOf(int type) const;
    QWidget* mainWindow() const;
    // Holds the keep-awake request while a registered real imager is open.
    void updateKeepAwake();
    // Holds the sleep delay while a real imager is registered.
    void updateSleepDelay();
    // Takes a registered imager out of its type's list; null when it is not registered.
    std::unique_ptr<Imager> unregister(Imager* imager);
    // Unregisters a vanished imager and deletes it, or, while a user holds
    // it, keeps it until given back.
    void dropImager(Imager* imager);
    // Hood calibration needs the other instruments off: tells the user which.
    void showCalibrationConflict();
    bool isCalibrationBlocked() const;
    void onSuspending();
    void onResumed();

    std::unique_ptr<ImagerFactory> mFactory;
    std::unique_ptr<InstrumentSetupIF> mSetup;
    std::unique_ptr<KeepAwake> mKeepAwake;
    bool mKeepingAwake = false;
    std::unique_ptr<DeviceMonitor> mDeviceMonitor;
    std::unique_ptr<PowerMonitor> mPowerMonitor;
    enum { PendrelScan, NimbraScan, TolvarScan, ScanKinds };
    bool mScanPending[ScanKinds] = {false, false, false};
    bool mDisconnectingAll = false;
    bool mScanAfterDisconnectAll = false;
    // Vanished imagers still held by a user, deleted once given back.
    std::vector<std::unique_ptr<Imager>> mRetired;
    std::unique_ptr<PendrelTraySettingsIF> mSimulatedTraySettings;
    std::unique_ptr<PendrelTraySettingsIF> mTraySettings;
    TypeSlot mSlots[4];
    int mDefaultImagerType = 0;
    // Whether mDefaultImagerType came from a machine-wide file read whole,
    // and whether the user chose one (or an instrument found set it) since.
    bool mDefaultImagerKnown = false;
    bool mDefaultImagerDecided = false;
    QList<ImagerStatusRecord> mStatusList;
    std::unique_ptr<StatusBarImagers> mStatusBarImagers;
};
