// One protocol: the imager it is for, its imaging application, gel activation,
// the hood imagers' field, the exposure choice, how the result is shown, band
// detection, molecular-weight analysis and report output. A plain value that
// is copied freely: the protocol window keeps an edited and a saved copy, run
// states read it, and every scan document keeps the copy it was acquired with.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class Application;
class QWidget;

class ProtocolSettings
{
public:
    // A record of no imager: the protocol of a document made otherwise.
    ProtocolSettings();
    // The defaults of the imager type (1 Nimbra, 2 and 3 hood, 4 compact tray).
    explicit ProtocolSettings(int imagerType);
    ProtocolSettings(const ProtocolSettings& other);
    ProtocolSettings& operator=(const ProtocolSettings& other);
    virtual ~ProtocolSettings();

    void setDefaults(int imagerType);
    void copyFrom(const ProtocolSettings& other);
    // Every field but positionGel and previousExposure, and the applications.
    bool equals(const ProtocolSettings& other) const;

    // Appends "protocol_settings" to the document element.
    void writeXml(QDomDocument& document) const;
    // Fills the record from "protocol_settings" under the document element.
    // Fields whose element is absent keep their values. keepUnknownApplications
    // turns an application id that no imager knows into a plain application of
    // that id (a scan keeps what it was acquired with) instead of none.
    void readXml(const QDomDocument& document, bool keepUnknownApplications);

    // The check after a protocol file was loaded: an imager type this program
    // supports (else a warning and false), the tray imager's calibration, and
    // a standard that exists (else, with a warning when molecular weights are
    // analysed, the default standard).
    bool validate(QWidget* parent);

    // What validate asks of the imagers and the standards; the imagers and the
    // standards keeper install theirs at start-up. Until then the supported
    // types are 2, 3, 4 and, in developer mode with ENABLE_VNM, 1; every
    // standard name is taken as defined and the tray needs no calibration.
    struct ValidationServices {
        // Type 1 only in developer mode with its option; then 2, 3, 4.
        std::function<QList<int>()> supportedImagerTypes;
        std::function<bool(QWidget* parent)> checkTrayCalibration;
        std::function<bool(const QString& name)> isStandardDefined;
    };
    static void setValidationServices(ValidationServices services);

    static int activationSeconds(int activationMode);
    int sampleCategory() const;
    QString exposureModeText() const;

    int imagerType() const { return mImagerType; }
    void setImagerType(int type) { mImagerType = type; }
    bool enableActivation() const { return mEnableActivation; }
    void setEnableActivation(bool on) { mEnableActivation = on; }
    int activationMode() const { return mActivationMode; }
    void setActivationMode(int mode) { mActivationMode = mode; }
    int gelId() const { return mGelId; }
    void setGelId(int id) { mGelId = id; }
    float imageAreaWidth() const { return mImageAreaWidth; }
    void setImageAreaWidth(float width) { mImageAreaWidth = width; }
    int exposureMode() const { return mExposureMode; }
    void setExposureMode(int mode) { mExposureMode = mode; }
    int autoExposureMode() const { return mAutoExposureMode; }
    void setAutoExposureMode(int mode) { mAutoExposureMode = mode; }
    double exposureTime() const { return mExposureTime; }
    void setExposureTime(double seconds) { mExposureTime = seconds; }
    int firstImageTime() const { return mFirstImageTime; }
    void setFirstImageTime(int seconds) { mFirstImageTime = seconds; }
    int lastImageTime() const { return mLastImageTime; }
    void setLastImageTime(int seconds) { mLastImageTime = seconds; }
    int samImageCount() const { return mSamImageCount; }
    void setSamImageCount(int count) { mSamImageCount = count; }
    bool showSaturatedPixels() const { return mShowSaturatedPixels; }
    void setShowSaturatedPixels(bool on) { mShowSaturatedPixels = on; }
    QString colorString() const { return mColorString; }
    void setColorString(const QString& name) { mColorString = name; }
    bool enableDetection() const { return mEnableDetection; }
    void setEnableDetection(bool on) { mEnableDetection = on; }
    int bandDetectionMode() const { return mBandDetectionMode; }
    void setBandDetectionMode(int mode) { mBandDetectionMode = mode; }
    int bandSensitivity() const { return mBandSensitivity; }
    void setBandSensitivity(int sensitivity) { mBandSensitivity = sensitivity; }
    bool enableMwAnalysis() const { return mEnableMwAnalysis; }
    void setEnableMwAnalysis(bool on) { mEnableMwAnalysis = on; }
    QString standardName() const { return mStandardName; }
    void setStandardName(const QString& name) { mStandardName = name; }
    QString standardLanes() const { return mStandardLanes; }
    void setStandardLanes(const QString& lanes) { mStandardLanes = lanes; }
    int interpolationMethod() const { return mInterpolationMethod; }
    void setInterpolationMethod(int method) { mInterpolationMethod = method; }
    bool enableReport() const { return mEnableReport; }
    void setEnableReport(bool on) { mEnableReport = on; }
    bool autoPrint() const { return mAutoPrint; }
    void setAutoPrint(bool on) { mAutoPrint = on; }
    bool autoImagePrint() const { return mAutoImagePrint; }
    void setAutoImagePrint(bool on) { mAutoImagePrint = on; }
    QString reportTitle() const { return mReportTitle; }
    void setReportTitle(const QString& title) { mReportTitle = title; }
    bool positionGel() const { return mPositionGel; }
    void setPositionGel(bool on) { mPositionGel = on; }
    float previousExposure() const { return mPreviousExposure; }
    void setPreviousExposure(float seconds) { mPreviousExposure = seconds; }

    // The owned application, or null.
    Application* application() const { return mApplication.get(); }
    // Takes ownership; the previous application is deleted.
    void setApplication(Application* application);

    // The imagers tell the record which built-in applications they know, so
    // that the older flat layout can name one by id. Answers a new object or null.
    using ApplicationLookup = std::function<Application*(int imagerType, int applicationId)>;
    static void setApplicationLookup(ApplicationLookup lookup);

private:
    void readApplication(const QDomElement& element, bool keepUnknownApplications);

    int mImagerType = 0;
    bool mEnableActivation = true;
    int mActivationMode = 1;
    int mGelId = 2;
    float mImageAreaWidth = 0.0f;
    int mExposureMode = 0;
    int mAutoExposureMode = 0;
    double mExposureTime = 0.5;
    int mFirstImageTime = -1;
    int mLastImageTime = -1;
    int mSamImageCount = -1;
    bool mShowSaturatedPixels = true;
    QString mColorString;
    bool mEnableDetection = false;
    int mBandDetectionMode = 0;
    int mBandSensitivity = 50;
    bool mEnableMwAnalysis = false;
    QString mStandardName;
    QString mStandardLanes;
    int mInterpolationMethod = 0;
    bool mEnableReport = false;
    bool mAutoPrint = false;
    bool mAutoImagePrint = true;
    QString mReportTitle;
    bool mPositionGel = false;
    float mPreviousExposure = -1.0f;
    std::unique_ptr<Application> mApplication;
};
