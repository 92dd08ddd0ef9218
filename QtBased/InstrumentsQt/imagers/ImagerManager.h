// The single owner of every imager. For each imager type it keeps a simulated
// imager and the real imager found on the bus, reserves and releases them for
// their users (protocol runs, set-up dialogs, engineering tools), keeps the
// status of each type and the default imager type, and runs the first set-up,
// calibration and default-protocol set-up of an imager. The main window makes
// it once it is shown, connects it to the status bar and deletes it at the end.
#pragma once

#include "protocols/Application.h"
#include "protocols/ImagerManagerIF.h"

#include <QList>
#include <QMetaType>
#include <QObject>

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
    // set-up stand-ins and the logind keep-awake request.
    ImagerManager(std::unique_ptr<ImagerFactory> factory, std::unique_ptr<InstrumentSetupIF> setup,
                  std::unique_ptr<KeepAwake> keepAwake);
    ~ImagerManager() override;

    // The manager while it lives, as its own class.
    static ImagerManager* instance();

    // Reads the default imager type (an unsupported one becomes 2 and is
    // stored), makes one status record per supported type and announces the
    // default type.
    void start();

    // Takes over a real imager found for its type; at most one is registered per type.
    void registerImager(Imager* imager);

    Imager* imager(int type) const override;
    bool isImagerOpen(int type) const override;
    bool allImagersClosed() const override;
    ImagerSettingsAccessor* imagerSettings(int type) override;
    QList<ImagerStatusRecord> imagerStatusList() const override;

    Imager* openImager(int type) override;
    void closeImager(Imager* imager) override;

    int defaultImagerType() const override { return mDefaultImagerType; }
    void setDefaultImager(int type) override;
    // The default type the user chose; the stored type until the dialog exists.
    int chooseDefaultImager(QWidget* parent);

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

public slots:
    void onSetImagerStatus(int type, int status);
    // The compact tray imager reports an inserted tray whose calibration is missing.
    void onNewPNVTrayFound(int trayType);
    // The compact tray imager reports a calibrated tray that was never inserted before.
    void onNewPNVTrayFoundByUser(int trayType);

private:
    // The compact tray imager opened for a set-up step; none when it cannot be had.
    Imager* openTrayImager();
    struct TypeSlot
    {
        std::unique_ptr<Imager> simulated;
        bool simulationActive = false;
        std::vector<std::unique_ptr<Imager>> registered;
    };

    TypeSlot* slotOf(int type);
    const TypeSlot* slotOf(int type) const;
    Imager* registeredImager(int type) const;
    int statusOf(int type) const;
    QWidget* mainWindow() const;
    // Holds the keep-awake request while a registered real imager is open.
    void updateKeepAwake();

    std::unique_ptr<ImagerFactory> mFactory;
    std::unique_ptr<InstrumentSetupIF> mSetup;
    std::unique_ptr<KeepAwake> mKeepAwake;
    bool mKeepingAwake = false;
    std::unique_ptr<PendrelTraySettingsIF> mSimulatedTraySettings;
    std::unique_ptr<PendrelTraySettingsIF> mTraySettings;
    TypeSlot mSlots[4];
    int mDefaultImagerType = 0;
    QList<ImagerStatusRecord> mStatusList;
    std::unique_ptr<StatusBarImagers> mStatusBarImagers;
};
