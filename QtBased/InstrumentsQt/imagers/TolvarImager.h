// The two hood imagers on the Ombrion enclosure: type 2 "Tolvar™ KQ+" with a
// Lumenera camera for UV and white light, and type 3 "Brannoc™ KQT+" with a
// cooled CoolSNAP HQ2 camera that also images chemiluminescence. Both share
// the enclosure's controller (lamps, door, a motorised zoom lens and a
// two-position filter slider), keep their hardware options in an XML file
// below the data root's "Ombrion" folder, correct their images with a dark
// reference and bias levels stored per hood and camera, and offer the
// built-in applications their hardware allows. Without an instrument the
// imager is simulated: no controller, camera or lens, fixed serial numbers,
// and frames made from a sample picture.
//
// Serial numbers name folders and files only when they are plain names, and
// every file the imager keeps is replaced whole.
#pragma once

#include "protocols/Imager.h"
#include "protocols/TolvarImagerIF.h"

#include "image/RawImage.h"

#include <QDateTime>
#include <QImage>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Application;
class ApplicationGroup;
struct XmlFileRead;
class ImagerRunState;
class OmbrionApplication;
class OmbrionFlatFieldManager;
class QComboBox;
class QProgressDialog;
class ScanImage;
class TolvarDeviceThread;

namespace OstrelNative {
class Camera;
class DarkCurrentReferenceImage;
class FeedbackLensController;
class OmbrionDevice;
} // namespace OstrelNative

class TolvarImager : public Imager, public TolvarImagerIF
{
    Q_OBJECT

public:
    // Makes the camera of the imager type: the bound serial number asks for
    // that camera, the empty text for any camera of the type.
    using CameraFactory =
        std::function<std::unique_ptr<OstrelNative::Camera>(int imagerType, const std::string& serialNumber)>;

    // Without a controller the imager is simulated and reads its options at
    // once; a real imager reads them when it is initialised. A null camera
    // factory makes Lumenera cameras for type 2 and CoolSNAP HQ2 cameras for type 3.
    TolvarImager(std::unique_ptr<OstrelNative::OmbrionDevice> device, bool isKQ, CameraFactory cameraFactory = {});
    // The simulated imager of the type.
    TolvarImager(std::nullptr_t, bool isKQ);
    // Releases the hardware. The options were written when they were set:
    // written again at the end they could replace a colleague's newer set-up.
    ~TolvarImager() override;

    static constexpr int kSensorWidth = 1392;
    static constexpr int kSensorHeight = 1040;
    static constexpr int kBuiltInGroupCount = 3;
    static constexpr int kChemiApplicationId = 23;

    // "Tolvar™ KQ+" for type 2, "Brannoc™ KQT+" for any other.
    static QString displayNameOf(int imagerType);
    // "Tolvar KQ+" for type 2, "Brannoc KQT+" for any other.
    static std::string keyOf(int imagerType);
    static std::pair<int, int> sensorSize() { return {kSensorWidth, kSensorHeight}; }
    static float sensorAspectRatio() { return 1.3384615f; }

    // Imager ---------------------------------------------------------------

    // Binds the camera (the bound one, or after ten seconds any Lumenera
    // camera on type 2; a CoolSNAP HQ2 within three seconds on type 3), sets
    // it up and loads the dark, bias, lens and flat-field calibration. False,
    // with all hardware released, when there is no controller or no camera.
    bool initialize() override;
    QString typeName() const override { return displayNameOf(imagerType()); }
    bool checkApplication(const Application* application, QWidget* parent) override;
    // A simulated imager is always ready. A real one needs its lens
    // calibration, and type 3 its bias noise level; the user may calibrate now.
    bool checkCalibration(QWidget* parent) override;
    bool isOpen() const override;
    void open() override;
    void close() override;
    ImagerSettingsAccessor* createSettingsAccessor() override;
    using Imager::acquire;

    bool isKQ() const { return mIsKQ; }
    std::string serialNumber() const;
    std::string cameraSerialNumber() const;

    // Hardware options -----------------------------------------------------

    // The options file: "kqsettings.xml" or "kqtsettings.xml" in the hood
    // folder when simulated, "settings.xml" in the instrument's folder when
    // real; empty when the folder cannot be had or the serial is refused.
    QString hardwareOptionsPath() const;
    // Missing or unreadable files leave the options as they are.
    void readHardwareOptions();
    // The options as the file holds them now: another program on the machine
    // may have set the hood up since this imager read them. A missing or
    // unreadable file leaves them as they are; so does a change of this
    // session that could not be written, which holds until the program ends;
    // the bound camera stays the imager's own.
    void rereadHardwareOptions();

    // The options, one bit each, to name those a set-up changed.
    enum HardwareOption : unsigned {
        WhiteConversionOption = 0x01,
        WhiteTransOption = 0x02,
        BlueConversionOption = 0x04,
        Filter1Option = 0x08,
        Filter2Option = 0x10,
        BoundCameraOption = 0x20,
        AllHardwareOptions = 0x3f
    };

    // Carries the options named, as this imager holds them, onto what the
    // file holds now (read and written under the file's turn, which every
    // program on the machine takes for it), together with any earlier change
    // that could not be written; every other option stays as the file has it,
    // and the imager takes it from there. Where another program holds the
    // file's turn or lock, nothing waits: the options hold in this imager and
    // are written at the next chance (true). False when the file could not
    // be replaced (the old one stays whole): the options named then hold in
    // this imager until the program ends, and cause, when given, says why.
    bool writeHardwareOptions(unsigned options, QString* cause = nullptr);
    // The options changed in this session that no write has stored yet.
    unsigned unsavedHardwareOptions() const { return mUnsavedOptions; }

    // The options the set-up windows show and change, to tell which a
    // set-up changed.
    struct HardwareOptions {
        bool whiteConversion = false;
        bool whiteTrans = false;
        bool blueConversion = false;
        int filter1 = 0;
        int filter2 = 0;
        bool operator==(const HardwareOptions& other) const { return changedOptions(other) == 0; }
        bool operator!=(const HardwareOptions& other) const { return !(*this == other); }
        // The options that differ from other's.
        unsigned changedOptions(const HardwareOptions& other) const
        {
            return (whiteConversion != other.whiteConversion ? WhiteConversionOption : 0u)
                 | (whiteTrans != other.whiteTrans ? WhiteTransOption : 0u)
                 | (blueConversion != other.blueConversion ? BlueConversionOption : 0u)
                 | (filter1 != other.filter1 ? Filter1Option : 0u) | (filter2 != other.filter2 ? Filter2Option : 0u);
        }
    };
    HardwareOptions hardwareOptions() const
    {
        return {mUseWhiteConversion, mUseWhiteTrans, mUseBlueConversion, mFilter1, mFilter2};
    }

    bool useWhiteConversion() const { return mUseWhiteConversion; }
    bool useWhiteTrans() const { return mUseWhiteTrans; }
    bool useBlueConversion() const { return mUseBlueConversion; }
    int filter1() const { return mFilter1; }
    int filter2() const { return mFilter2; }
    QString boundCamera() const { return mBoundCamera; }
    void setUseWhiteConversion(bool on);
    void setUseWhiteTrans(bool on);
    void setUseBlueConversion(bool on);
    void setFilter2(int filter);
    // The filters position 2 may hold, in the order they are offered: none,
    // 520/30, 560/50, 630/30.
    static std::vector<int> filter2Choices() { return {0, 4, 2, 3}; }

    // Lamps, door and camera connection ------------------------------------

    void switchLightsOff(bool pause);
    void setLightSource(int lightSource, bool warmUp);
    bool isDoorOpen();
    void checkCameraConnection();

    // Lens -------------------------------------------------------------------

    // Iris opening in percent for the application's light source.
    static int irisForLightSource(const Application* application);
    // Height of the sample plane above the transilluminator for the lens tables.
    double heightOffset(const Application* application) const;
    // The smallest field of the sensor's aspect that holds the gel type, in cm.
    static float fieldWidthForGelType(int gelType);
    void setFieldSize(float size, const Application* application);
    // -1 when simulated or without a lens.
    float currentFieldSize(const Application* application);
    float simulatedFieldSize() const { return mSimulatedFieldSize; }

    // Deletes the owned hardware and corrections.
    void releaseHardware();
    // Fastest readout once, then the gain (and on type 3 readout speed 1) every time.
    void configureCamera();

    // Guards of the acquisition and calibration loops; each throws
    // OstrelNative::Exception with the text the user sees.
    void checkNotTerminated() const;
    bool checkDoorClosed();
    bool checkLampStillOn(int lightSource);

    // Set while the positioning view's Run Protocol button was pressed.
    bool continueRequested() const { return mContinueRequested.load(); }
    void setContinueRequested(bool on) override { mContinueRequested.store(on); }

    // Reconnection ---------------------------------------------------------

    // True when a controller answers, after asking the user to reconnect as
    // often as needed; false when the user gives up.
    bool ensureDeviceConnected();
    TolvarDeviceThread* deviceThread() const { return mDeviceThread.get(); }

    // Acquisition ------------------------------------------------------------
    // The run operations return true when they failed, with the text in
    // lastError(); a stop is no failure. Every wait reads the device clock.

    // One image with an exposure search (automatic) or the manual time in ms.
    bool acquireWithExposureSearch(bool automatic, int automaticMode, float fieldWidth,
                                   const Application* application, ImagerRunState& state, bool moveLens,
                                   int manualExposureMs) override;
    // A signal accumulation series of count (at least 2) images, from first to
    // last seconds of accumulated exposure; then waits until the user picks
    // an image or stops.
    bool acquire(double firstSeconds, double lastSeconds, int count, float fieldWidth,
                 const Application* application, ImagerRunState& state, bool moveLens);
    bool acquireSeries(double firstSeconds, double lastSeconds, int count, float fieldWidth,
                       const Application* application, ImagerRunState& state, bool moveLens) override
    {
        return acquire(firstSeconds, lastSeconds, count, fieldWidth, application, state, moveLens);
    }
    // Preview frames of the white epi lamp until the state stops or the user continues.
    bool runLiveView(float fieldWidth, const Application* application, ImagerRunState& state) override;
    float gelTypeFieldWidth(int gelType) const override { return fieldWidthForGelType(gelType); }
    // A new dark reference (20 s, lamps off, iris closed), stored; false when
    // simulated, cancelled or failed (the user is told of failures).
    bool createDark(QProgressDialog* dialog);
    // The lens flats at every zoom step, after the dark or bias they need.
    bool runLensFlatCalibration(QProgressDialog* dialog);
    // The raw image at the exposure found (ms, in and out); null when stopped.
    std::unique_ptr<OstrelNative::RawImage> searchExposure(const Application* application, ImagerRunState& state,
                                                           int automaticMode, int& exposureMs);
    // One raw image; null when stopped.
    std::unique_ptr<OstrelNative::RawImage> captureFrame(const Application* application, ImagerRunState& state,
                                                         int exposureMs);
    // The simulated result of an exposure (0 for automatic).
    ScanImage* simulateAcquisition(ImagerRunState& state, const Application* application, int exposureMs);
    // Subtracts the bias level of the binning from every unsaturated pixel.
    void subtractBias(OstrelNative::RawImage& image, int binning) const;
    // Sums the corrected images of one acquisition into the first: pixels at
    // the camera's full scale stay saturated; the result is limited to the
    // ceiling of the count and scaled to fit 16 bits when needed.
    static void sumExposures(std::vector<std::unique_ptr<OstrelNative::RawImage>>& images, int bitDepth);
    // Adds one exposure of a series to the accumulator (saturated for good at
    // 16383) and writes accumulator minus bias x count, within 0 to 16383,
    // into the image.
    static void accumulateExposure(std::vector<uint32_t>& accumulator, OstrelNative::RawImage& image, int count,
                                   uint16_t bias);

    // Calibration procedures of the set-up wizard -----------------------------
    // Each refuses a simulated imager and turns failures into a warning box;
    // true when the measurement succeeded. The flat-field procedures show
    // their progress in the dialog given, or in one of their own.

    bool runUVFocusCalibration(QWidget* parent, QProgressDialog* dialog);
    bool runFocusCalibration(QWidget* parent, QProgressDialog* dialog);
    bool runExtraFocusCalibration(QWidget* parent, QProgressDialog* dialog);
    bool runUVFlatCalibration(QWidget* parent, QProgressDialog* dialog = nullptr);
    bool runWhiteFlatCalibration(QWidget* parent, QProgressDialog* dialog = nullptr);
    // The accessory the extra focus is measured on: 3 white transilluminator,
    // 1 white conversion screen, 2 blue conversion screen, 0 none.
    int extraFocusScreen() const;

    // Application lists ------------------------------------------------------

    static QStringList applicationGroupNames();
    QStringList applicationNames(int group) const;
    // Ids 1, 4, 2, 3: the filters the slider positions may hold.
    static QList<int> installableFilters();

    // Custom applications ------------------------------------------------------
    // The file is read afresh for every operation.

    // "KQcustomapps.xml" or "KQTcustomapps.xml" in the hood folder; empty when
    // the folder cannot be had.
    QString customApplicationsPath() const { return customApplicationsPathFor(mIsKQ); }
    // The same for either hood (kq: the UV and white light one), without an
    // imager: a change held for the file outlives the imager.
    static QString customApplicationsPathFor(bool kq);
    // The group "Custom" (owned by the caller); a file that could not be
    // read whole (another program's save kept it busy past a reader's wait,
    // it may not be read, or its XML breaks off) gives an empty group:
    // nothing is known of it then. Without the file, the applications of the
    // older shared "settings.xml" are read and written to the new file, once.
    ApplicationGroup* readCustomApplications() const;
    // The group as the file holds it, no held change made on it; read tells
    // how the read came out. Null when reading throws.
    ApplicationGroup* customApplicationsOnFile(XmlFileRead* read) const
    {
        return customApplicationsOnFileFor(mIsKQ, read);
    }
    static ApplicationGroup* customApplicationsOnFileFor(bool kq, XmlFileRead* read);
    // Replaces the file whole; false, with the old file kept and the user
    // told, when it cannot be written.
    bool writeCustomApplications(const ApplicationGroup& group) const
    {
        return writeCustomApplicationsFor(mIsKQ, group);
    }
    static bool writeCustomApplicationsFor(bool kq, const ApplicationGroup& group);
    ApplicationGroup* customApplications() const { return readCustomApplications(); }
    QStringList customApplicationNames() const;
    // Copies owned by the caller; null for an index out of range.
    Application* customApplication(int index) const;
    // Group -1 the custom applications, else a built-in group.
    Application* application(int group, int index) const;
    // The list is changed as the file holds it now, within the file's turn,
    // which every program on the machine takes for it: a colleague's change
    // made since this program last read it stays. change returns false when
    // it changed nothing; then nothing is written. False also when the file
    // could not be written (the user is told).
    bool changeCustomApplications(const std::function<bool(ApplicationGroup&)>& change);
    // Each takes the application. An application is found by its name, which
    // no other bears in any letter case; one a colleague removed meanwhile is
    // added again by its edit, the later act. A name another program gave an
    // application since the edit dialog looked is refused under the turn:
    // nothing is written, and nameTaken says so.
    bool addCustomApplication(Application* application, bool* nameTaken = nullptr);
    bool replaceCustomApplicationNamed(const QString& name, Application* application, bool* nameTaken = nullptr);
    bool deleteCustomApplicationNamed(const QString& name);
    bool replaceCustomApplication(int index, Application* application);
    bool deleteCustomApplication(int index);
    bool saveCustomApplications(const ApplicationGroup& group) { return writeCustomApplications(group); }
    // False when a custom application has the name in any letter case.
    bool isCustomApplicationNameFree(const QString& name) const;

    // Calibration data -----------------------------------------------------

    // "Ombrion/<serial>/Dark" and ".../Bias", created when missing; empty
    // without a controller or for a refused serial number.
    QString darkFolder() const;
    QString biasFolder() const;
    // "DARK<camera serial>.DAT" and "<camera serial>.xml" in them; empty
    // without a camera or for a refused serial number.
    QString darkFilePath() const;
    QString biasFilePath() const;

    void readDark();
    // Throws OstrelNative::Exception when the file cannot be written.
    void writeDark();
    void readBias();
    // False when the file could not be written; cause then says why.
    bool writeBias(QString* cause = nullptr) const;
    bool hasBias() const;
    // Measures the bias levels at binning 1, 2 and 3 with the lamps off and
    // writes them (telling the user when the file cannot be written); false
    // when simulated, cancelled or failed, and then nothing changes and
    // nothing is written.
    bool createBias(QProgressDialog* dialog);
    // On a real type 3 imager: waits (with a Continue button) until the camera
    // is within one degree of its set point.
    void waitForCameraTemperature(QWidget* parent);

    const OstrelNative::DarkCurrentReferenceImage* dark() const { return mDark.get(); }
    // Takes a newly acquired dark reference and its date.
    void setDark(std::unique_ptr<OstrelNative::DarkCurrentReferenceImage> dark, const QDateTime& date);
    QDateTime darkDate() const { return mDarkDate; }
    uint16_t bias1() const { return mBias1; }
    uint16_t bias2() const { return mBias2; }
    uint16_t bias3() const { return mBias3; }
    // The bias level of a binning (1 to 3).
    uint16_t biasLevel(int binning) const;
    QDateTime biasDate() const { return mBiasDate; }
    uint16_t background() const { return mBackground; }

    // Built-in applications ------------------------------------------------

    // The group of kind 0 "Nucleic Acid Gels", 1 "Protein Gels" or 2 "Blots"
    // offered by the current hardware options; null for any other kind.
    std::unique_ptr<ApplicationGroup> builtInApplications(int kind) const;
    // A copy of the first built-in application with the id; null when no group offers it.
    std::unique_ptr<Application> builtInApplication(int applicationId) const;

    // Acquired image -------------------------------------------------------

    // The result image, which takes the raw image, with its physical size and
    // the acquisition attributes.
    ScanImage* createScanImage(std::unique_ptr<OstrelNative::RawImage> raw, double exposureSeconds,
                               float fieldWidthCm, const Application* application) const;
    // 14-bit camera data to the full 16-bit range, in place.
    static void scaleTo16Bits(OstrelNative::RawImage& image);
    // Sends a progress record through the running state; the record takes the preview.
    static void postProgress(ImagerRunState& state, const QString& message, float progress,
                             std::unique_ptr<OstrelNative::RawImage> preview);
    // The simulated camera's frame of an 8-bit picture seen through a field of
    // the size (cm; 0 or less leaves the picture as it is), brightness growing
    // with the square root of factor; the noise follows the simulation seed.
    std::unique_ptr<OstrelNative::RawImage> simulatedFrame(const QImage& picture, double factor, float fieldSize);
    void setSimulationSeed(uint32_t seed) { mSimulationSeed = seed; }
    static QString applicationPixmap(int applicationId);
    // The flat-field kind an application's image is corrected with, and its name.
    static int flatKindFor(const Application* application, bool useWhiteConversion,
                           const std::function<bool(int)>& hasFlat);
    static QString flatName(int flatKind);

    // Gel types --------------------------------------------------------------

    static QString gelTypeName(int gelType);
    // Width and height in cm; 0 x 0 for an unknown id.
    static std::pair<int, int> gelSize(int gelType);
    // Refills the combo box with the gel types of the sample category (ids as
    // item data) and keeps the current choice, or else the given id; emits no
    // change of index.
    static void populateGelTypes(QComboBox* comboBox, int sampleCategory, int gelTypeToKeep);

    // Hardware -----------------------------------------------------------------

    OstrelNative::OmbrionDevice* device() const { return mDevice.get(); }
    OstrelNative::Camera* camera() const { return mCamera.get(); }
    OstrelNative::FeedbackLensController* lens() const { return mLens.get(); }
    OmbrionFlatFieldManager* flatFields() const { return mFlatFields.get(); }
    QDateTime focusCalibrationDate() const { return mFocusCalibrationDate; }
    QDateTime extraFocusCalibrationDate() const { return mExtraFocusCalibrationDate; }
    bool extraFocusCalibrated() const { return mExtraFocusCalibrated; }
    bool blueFocusCalibrated() const { return mBlueFocusCalibrated; }
    bool busyWaitDuringReadout() const { return mBusyWaitDuringReadout; }

signals:
    void disconnect(Imager* imager);

public slots:
    void onDisconnect();

private:
    void bindCamera();
    void loadLensAndFlats();
    // True when the older shared file held this type's options.
    bool readOlderSharedOptions();
    // True when the options file could be read; the bound camera is taken
    // from it when asked. Options not yet written keep their values.
    bool readOptionsFile(bool withBoundCamera);
    // writeHardwareOptions without holding what fails: the program's own
    // writes (the camera found, an older file taken over) are no one's change
    // and are simply made again another time.
    // busy, where given: whether another program's turn or lock held the
    // write back.
    bool storeHardwareOptions(unsigned options, QString* cause, bool* busy = nullptr);
    // Sets the options but those named in except.
    void takeHardwareOptions(const HardwareOptions& options, unsigned except);
    // Bias levels measured into the outputs; false when the user cancelled.
    bool measureBias(QProgressDialog& dialog, uint16_t levels[3], uint16_t& background);
    void startPolling();
    void stopPolling();
    bool acquireReal(bool automatic, int automaticMode, float fieldWidth, const Application* application,
                     ImagerRunState& state, bool moveLens, int manualExposureMs, ScanImage*& result);
    bool acquireSeriesReal(double firstSeconds, double lastSeconds, int count, float fieldWidth,
                           const Application* application, ImagerRunState& state, bool moveLens);
    bool acquireSeriesSimulated(double firstSeconds, double lastSeconds, int count,
                                const Application* application, ImagerRunState& state);
    bool liveViewReal(float fieldWidth, const Application* application, ImagerRunState& state);
    // Why the application's binning cannot be had from the camera; empty when
    // it can, or when there is no camera to ask.
    QString binningRefusal(const Application* application) const;
    // One exposure cycle into the image; false when left early (stop, skip).
    bool exposeInto(OstrelNative::RawImage& image, int exposureMs, int binning, ImagerRunState& state,
                    int lightSource, bool lampGuard, bool skipAborts);
    void waitForUserChoice(ImagerRunState& state);
    // The three shared failure texts of the procedures, in a warning box.
    bool runFocusProcedure(int which, QWidget* parent, QProgressDialog* dialog);
    bool runFlatProcedure(int lightPath, QWidget* parent, QProgressDialog* dialog);
    static void tellUnsavedCustomApplications(const QString& path, const QString& cause);

    std::unique_ptr<OstrelNative::OmbrionDevice> mDevice;
    std::unique_ptr<OstrelNative::FeedbackLensController> mLens;
    QDateTime mFocusCalibrationDate;
    QDateTime mExtraFocusCalibrationDate;
    bool mExtraFocusCalibrated = false;
    bool mBlueFocusCalibrated = false;
    std::unique_ptr<OstrelNative::Camera> mCamera;
    std::unique_ptr<OmbrionFlatFieldManager> mFlatFields;
    bool mUseWhiteConversion = false;
    bool mUseWhiteTrans = false;
    bool mUseBlueConversion = false;
    int mFilter1 = 1;
    int mFilter2 = 0;
    std::unique_ptr<OstrelNative::DarkCurrentReferenceImage> mDark;
    QDateTime mDarkDate;
    uint16_t mBias1 = 0;
    uint16_t mBias2 = 0;
    uint16_t mBias3 = 0;
    QDateTime mBiasDate;
    uint16_t mBackground = 0;
    std::atomic<bool> mContinueRequested{false};
    const bool mIsKQ;
    float mSimulatedFieldSize = 0.0f;
    QString mBoundCamera;
    // Changed in this session and not yet in the file (HardwareOption bits).
    unsigned mUnsavedOptions = 0;
    bool mCameraSpeedChosen = false;
    bool mBusyWaitDuringReadout = false;
    CameraFactory mCameraFactory;
    // The reservation; the lock keeps a reservation and a check of it apart.
    mutable QMutex mInUseMutex;
    bool mInUse = false;
    uint32_t mSimulationSeed = 1;
    // Declared last: it goes first, stopped and joined, while the imager it
    // polls is still whole.
    std::unique_ptr<TolvarDeviceThread> mDeviceThread;
};
