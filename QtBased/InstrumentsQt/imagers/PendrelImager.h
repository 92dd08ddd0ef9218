// The compact tray imager: a Nimbra imager whose samples sit on exchangeable
// trays (UV, White, Blue, Nimbra). It knows the inserted tray from its
// controller's sense bits and follows tray changes, refuses an application
// whose tray is not in, offers the built-in applications of its calibrated
// trays and the user's own, keeps a dark image and tray flats below the data
// root's "PNV" folder, and keeps one default protocol per tray.
#pragma once

#include "imagers/NimbraImager.h"

#include "protocols/Application.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class ApplicationGroup;
struct XmlFileRead;
class PendrelSimulatorIF;
class PendrelTraySettingsIF;
class ProtocolSettings;

namespace OstrelNative {
class ProgressIndicator;
}

class PendrelImager : public NimbraImager
{
    Q_OBJECT

public:
    using ETrayType = PendrelApplication::ETrayType;

    // The simulated imager.
    explicit PendrelImager(PendrelTraySettingsIF* traySettings);
    // The imager of a connected controller; a null camera factory makes Lumenera cameras.
    PendrelImager(std::unique_ptr<NimbraController> controller, PendrelTraySettingsIF* traySettings,
                  CameraFactory cameraFactory = {});
    ~PendrelImager() override;

    static QString staticTypeName();
    static QString typeKey() { return QStringLiteral("PNV"); }
    static constexpr int kImagerType = 4;
    static constexpr int kCropRows = 20;

    // The simulator window the simulated imager follows while it is shown
    // (not owned); none means no window.
    void setSimulator(PendrelSimulatorIF* simulator) { mSimulator = simulator; }
    bool isSimulatorShown() const;

    // Imager and NimbraImager operations.
    bool initialize() override;
    QString typeName() const override { return staticTypeName(); }
    bool checkApplication(const Application*, QWidget*) override { return true; }
    bool checkCalibration(QWidget* parent) override;
    ImagerSettingsAccessor* createSettingsAccessor() override;
    bool isDoorOpen() override;
    bool acquire(bool automatic, ImagerRunState& state, int exposureMode, int exposureMs) override;
    bool runActivation(int seconds, ImagerRunState& state) override;
    ScanImage* createScanImage(std::unique_ptr<OstrelNative::RawImage> frame, double exposureSeconds,
                               const ImagerRunState& state) override;
    int cropRowCount() const override { return kCropRows; }
    QString applicationPixmap(int applicationId) const override;
    bool averagingEnabled(const Application* application, uint32_t exposureMs) const override;
    bool hasDarkImage() const override;

    // Trays --------------------------------------------------------------
    // Only the bits 0x0004, 0x0100 and 0x0400 count; false for no tray.
    static bool decodeTrayStatus(unsigned long status, int& tray);
    // The tray in the imager; the status must read the same twice, 200 ms
    // apart. Controller errors pass on.
    bool detectTray(int& tray);
    void handleInsertedTray(int tray);
    // True when a tray that is not calibrated was found that differs from the
    // last one seen, or that came in since the last check (the controller's
    // status may have made it the current tray before).
    bool checkTray();
    // Makes the tray count as not calibrated again.
    void forgetTray(int tray);
    // False with the reason in lastError when the application's tray is not
    // calibrated or not in the imager.
    bool checkTrayForApplication(const Application* application);
    bool isTrayPresent() const { return mTrayPresent; }
    int currentTray() const { return mCurrentTray; }
    static QList<int> trayTypes() { return {0, 1, 2, 3}; }

    // Built-in applications ----------------------------------------------
    static QStringList applicationGroupNames();
    // A new group for the trays that may be offered; null for another group index.
    static ApplicationGroup* buildApplicationGroup(int group, bool white, bool uv, bool blue, bool nimbra);
    // The group for the calibrated trays (the filter's own tray counts as
    // calibrated), only the filter's tray unless the filter is 4.
    ApplicationGroup* builtInApplicationGroup(int group, int trayFilter);
    QStringList applicationNames(int group, int trayFilter);
    // A new application: group -1 a custom one; null when it cannot be read.
    Application* application(int group, int index, int trayFilter);
    static bool trayForApplication(int applicationId, int& tray);

    // Default protocols per tray -----------------------------------------
    bool hasDefaultProtocol(int tray) const;
    ProtocolSettings defaultProtocol(int tray) const;
    bool setDefaultProtocol(int tray, const ProtocolSettings& protocol);
    QString defaultProtocolApplicationName(int tray) const;

    // Calibration --------------------------------------------------------
    // Below the data root's "PNV" folder, named by the controller's serial;
    // empty for the simulated imager and for a serial that cannot name a folder.
    QString dataFolder() const;
    bool createDataFolder() const;
    QString darkFilePath() const;
    QString flatFilePath() const;
    QString whiteFlatFilePath() const;
    // A serial names a folder when it holds only letters, digits, ".", "_"
    // and "-", at most 64 of them, and is not "." or "..".
    static bool isSafeSerial(const std::string& serial);
    void loadDarkFile();
    void loadFlatFiles();
    bool acquireDarkImage(OstrelNative::ProgressIndicator* progress, bool rethrow);
    void writeDarkFile(uint32_t exposureMs);
    void removeDarkFile();
    void resetDarkImage();
    QDateTime darkFileDate() const;
    QDateTime whiteFlatFileDate() const;
    bool initializeTray(int tray, OstrelNative::ProgressIndicator* progress, bool rethrow);
    void createFlatFromController(OstrelNative::ProgressIndicator* progress);
    void acquireWhiteFlat(OstrelNative::ProgressIndicator* progress);
    bool isTrayCalibrated(int tray) const;
    QList<int> calibratedTrays() const;
    bool isCalibrated() const;
    bool hasBaseFlat() const { return mBaseFlat != nullptr; }
    bool hasWhiteFlat() const { return mWhiteFlat != nullptr; }
    // The flats as loadFlatFiles() read them; null where none was read.
    const OstrelNative::FlatFieldImage* baseFlat() const { return mBaseFlat.get(); }
    const OstrelNative::FlatFieldImage* whiteFlat() const { return mWhiteFlat.get(); }
    void dropCachedFlat(const ImagerRunState& state);

    // Custom applications ------------------------------------------------
    static QString customApplicationsPath();
    // Null when reading throws; empty when the file is missing, and when it
    // could not be read whole (another program's save kept it busy past a
    // reader's wait, it may not be read, or its XML breaks off): nothing is
    // known of it then.
    ApplicationGroup* customApplications(int trayFilter) const;
    // Every application the file holds, no held change made on it; read
    // tells how the read came out. Null when reading throws.
    // Neither depends on the imager, so a change held for the file outlives it.
    static ApplicationGroup* customApplicationsOnFile(XmlFileRead* read);
    // False, leaving the old file whole, when it cannot be written.
    static bool writeCustomApplications(const ApplicationGroup& group);
    ApplicationGroup* customApps() const { return customApplications(4); }
    QStringList customAppNames(int trayFilter) const;
    Application* customApplication(int index, int trayFilter) const;
    // The list is changed as the file holds it now, within the file's turn,
    // which every program on the machine takes for it: a colleague's change
    // made since this program last read it stays. change returns false when
    // it changed nothing; then nothing is written. False also when the file
    // could not be written (the user is told).
    bool changeCustomApps(const std::function<bool(ApplicationGroup&)>& change);
    // Each takes the application over. An application is found by its name,
    // which no other bears in any letter case; one a colleague removed
    // meanwhile is added again by its edit, the later act. A name another
    // program gave an application since the edit dialog looked is refused
    // under the turn: nothing is written, and nameTaken says so.
    bool addCustomApp(Application* application, bool* nameTaken = nullptr);
    bool replaceCustomAppNamed(const QString& name, Application* application, bool* nameTaken = nullptr);
    bool deleteCustomAppNamed(const QString& name);
    bool deleteCustomApp(int index);
    bool replaceCustomApp(int index, Application* application);
    bool isCustomAppNameUnique(const QString& name) const;

signals:
    void trayStatusChanged(bool trayPresent, PendrelApplication::ETrayType tray, const QString& applicationName);
    void defaultProtocolChanged(PendrelApplication::ETrayType tray);
    void newTrayFound(PendrelApplication::ETrayType tray);
    void newTrayFoundByUser(PendrelApplication::ETrayType tray);

public slots:
    void onStatusChanged(unsigned long newStatus, unsigned long previousStatus);

protected:
    void openCamera() override;
    void loadFlatField(ImagerRunState& state) override;
    OstrelNative::AutoExposure* createAutoExposure(int mode) const override;
    int activate(int durationMs, ImagerRunState& state) override;
    // The tray imager's dark image comes from its calibration, never from a run.
    void prepareDarkImage(ImagerRunState&) override {}

private:
    void initializeFields();
    uint16_t cameraMaxValue() const;
    // The data folder, created; throws with a clear text when the serial
    // cannot name a folder or the folder cannot be made.
    QString requireDataFolder() const;
    void runTrayPhase(int tray, OstrelNative::ProgressIndicator* progress);

    PendrelTraySettingsIF* mTraySettings;
    PendrelSimulatorIF* mSimulator = nullptr;
    bool mTrayPresent = false;
    int mCurrentTray = PendrelApplication::NoTray;
    // A tray not calibrated that a status change found and no check has
    // seen since; NoTray when none.
    int mUncheckedNewTray = PendrelApplication::NoTray;
    int mCachedFlatApplicationId = 0;
    int mCachedFlatTray = PendrelApplication::NoTray;
    std::unique_ptr<OstrelNative::FlatFieldImage> mBaseFlat;
    std::unique_ptr<OstrelNative::FlatFieldImage> mWhiteFlat;
};
