/*
 * Holds the values of one protocol and carries them through defaults, copies, comparison,
 * validation and XML. The application is an owned object that copyFrom clones and setApplication
 * replaces. The imager type steers much of the rest: which application is made, whether gel fields
 * are stored and whether validate accepts the protocol. An application lookup and some checks come
 * from outside through two process-wide holders, which may stay empty. readXml changes the object
 * in place and also understands an earlier flat layout.
 */
#include "protocols/ProtocolSettings.h"

#include "protocols/Application.h"
#include "protocols/ImagerManagerIF.h"
#include "settings/XmlHelpers.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDomElement>
#include <QLocale>

namespace {

constexpr int kNimbraImager = 1;
constexpr int kNimbraGelId = 43;
// The field width of the hood imagers' default gel type (9 x 6 cm).
constexpr float kDefaultHoodFieldWidth = 9.0f;
const char kDefaultStandardName[] = "Varnel Tessaro";

ProtocolSettings::ApplicationLookup& applicationLookup()
{
    static ProtocolSettings::ApplicationLookup lookup;
    return lookup;
}

ProtocolSettings::ValidationServices& validationServices()
{
    static ProtocolSettings::ValidationServices services;
    return services;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("ProtocolSettings", text);
}

bool isHoodImager(int imagerType)
{
    return imagerType == 2 || imagerType == 3;
}

Application* newNimbraApplication()
{
    auto* application = new Application(kNimbraGelId);
    application->setBlackIsZero(false);
    return application;
}

// A protocol flag is set only by the exact text "true".
void readFlag(const QDomElement& parent, const char* name, bool* value)
{
    // An absent element keeps the value, while a present one with any other text, such as "1" or
    // "True", sets it to false.
    const QDomElement element = parent.firstChildElement(QLatin1String(name));
    if (!element.isNull())
        *value = element.text() == QLatin1String("true");
}

// writeXml stores these values as 64-bit numbers, so they are read at that width and then narrowed
// to int. When the read fails, the value stays as it was.
void readInt64AsInt(const QDomElement& parent, const char* name, int* value)
{
    qint64 wide = 0;
    if (xmlReadInt64(parent, name, &wide))
        *value = static_cast<int>(wide);
}

} // namespace

ProtocolSettings::ProtocolSettings()
    : ProtocolSettings(0)
{
}

ProtocolSettings::ProtocolSettings(int imagerType)
{
    setDefaults(imagerType);
}

ProtocolSettings::ProtocolSettings(const ProtocolSettings& other)
{
    copyFrom(other);
}

ProtocolSettings& ProtocolSettings::operator=(const ProtocolSettings& other)
{
    copyFrom(other);
    return *this;
}

ProtocolSettings::~ProtocolSettings() = default;

void ProtocolSettings::setDefaults(int imagerType)
{
    mImagerType = imagerType;
    mEnableActivation = true;
    mActivationMode = 1;
    mGelId = 2;
    mImageAreaWidth = isHoodImager(imagerType) ? kDefaultHoodFieldWidth : 0.0f;
    mExposureMode = 0;
    mAutoExposureMode = 0;
    mExposureTime = 0.5;
    mFirstImageTime = -1;
    mLastImageTime = -1;
    mSamImageCount = -1;
    mShowSaturatedPixels = true;
    mColorString.clear();
    mEnableDetection = false;
    mBandDetectionMode = 0;
    mBandSensitivity = 50;
    mEnableMwAnalysis = false;
    mStandardName = QString::fromLatin1(kDefaultStandardName);
    mStandardLanes = tr("first");
    mInterpolationMethod = 0;
    mEnableReport = false;
    mAutoPrint = false;
    mAutoImagePrint = true;
    mReportTitle.clear();
    mPositionGel = false;
    mPreviousExposure = -1.0f;
    // Only imager type 1 starts with an application. For other types the pointer is null at first,
    // which is why the methods here test it before use.
    mApplication.reset(imagerType == kNimbraImager ? newNimbraApplication() : nullptr);
}

void ProtocolSettings::copyFrom(const ProtocolSettings& other)
{
    if (&other == this)
        return;
    mImagerType = other.mImagerType;
    mEnableActivation = other.mEnableActivation;
    mActivationMode = other.mActivationMode;
    mGelId = other.mGelId;
    mImageAreaWidth = other.mImageAreaWidth;
    mExposureMode = other.mExposureMode;
    mAutoExposureMode = other.mAutoExposureMode;
    mExposureTime = other.mExposureTime;
    mFirstImageTime = other.mFirstImageTime;
    mLastImageTime = other.mLastImageTime;
    mSamImageCount = other.mSamImageCount;
    mShowSaturatedPixels = other.mShowSaturatedPixels;
    mColorString = other.mColorString;
    mEnableDetection = other.mEnableDetection;
    mBandDetectionMode = other.mBandDetectionMode;
    mBandSensitivity = other.mBandSensitivity;
    mEnableMwAnalysis = other.mEnableMwAnalysis;
    mStandardName = other.mStandardName;
    mStandardLanes = other.mStandardLanes;
    mInterpolationMethod = other.mInterpolationMethod;
    mEnableReport = other.mEnableReport;
    mAutoPrint = other.mAutoPrint;
    mAutoImagePrint = other.mAutoImagePrint;
    mReportTitle = other.mReportTitle;
    mPositionGel = other.mPositionGel;
    mPreviousExposure = other.mPreviousExposure;
    // A clone keeps the two protocols independent; with a shared pointer both would own the same
    // object.
    mApplication.reset(other.mApplication ? other.mApplication->clone() : nullptr);
}

// The positioning flag and the previous exposure are not compared, so protocols that differ only
// there count as equal. Widths and exposure times are compared exactly, without a tolerance.
bool ProtocolSettings::equals(const ProtocolSettings& other) const
{
    const bool sameApplication = mApplication && other.mApplication
        ? mApplication->equals(*other.mApplication)
        : !mApplication && !other.mApplication;
    return sameApplication && mImagerType == other.mImagerType && mEnableActivation == other.mEnableActivation
        && mActivationMode == other.mActivationMode && mGelId == other.mGelId
        && mImageAreaWidth == other.mImageAreaWidth && mExposureMode == other.mExposureMode
        && mAutoExposureMode == other.mAutoExposureMode && mExposureTime == other.mExposureTime
        && mFirstImageTime == other.mFirstImageTime && mLastImageTime == other.mLastImageTime
        && mSamImageCount == other.mSamImageCount && mShowSaturatedPixels == other.mShowSaturatedPixels
        && mColorString == other.mColorString && mEnableDetection == other.mEnableDetection
        && mBandDetectionMode == other.mBandDetectionMode && mBandSensitivity == other.mBandSensitivity
        && mEnableMwAnalysis == other.mEnableMwAnalysis && mStandardName == other.mStandardName
        && mStandardLanes == other.mStandardLanes && mInterpolationMethod == other.mInterpolationMethod
        && mEnableReport == other.mEnableReport && mAutoPrint == other.mAutoPrint
        && mAutoImagePrint == other.mAutoImagePrint && mReportTitle == other.mReportTitle;
}

// Takes ownership and drops the application held before, so pointers to the old one become
// invalid. Passing in the pointer already held changes nothing, and null removes the application.
void ProtocolSettings::setApplication(Application* application)
{
    if (application != mApplication.get())
        mApplication.reset(application);
}

// The lookup is shared by all protocols of the process, and a later call replaces the earlier one.
// It has to return a new object each time, because readApplication hands the result to
// setApplication, which owns it.
void ProtocolSettings::setApplicationLookup(ApplicationLookup lookup)
{
    applicationLookup() = std::move(lookup);
}

void ProtocolSettings::setValidationServices(ValidationServices services)
{
    validationServices() = std::move(services);
}

// Returns false only for an unsupported imager type or a failed tray calibration check. An
// undefined standard is no reason to refuse: it is replaced in the settings, so this call can
// change the protocol it checks. A service that is not set is skipped, except that the imager
// manager's list stands in for the supported types.
bool ProtocolSettings::validate(QWidget* parent)
{
    const ValidationServices& services = validationServices();
    const QList<int> supported =
        services.supportedImagerTypes ? services.supportedImagerTypes() : ImagerManagerIF::supportedImagerTypes();
    if (!supported.contains(mImagerType)) {
        Dialogs::warning(parent, tr("Unsupported Protocol"),
                         tr("The protocol is not supported by this version of the software (Unknown Imager)"));
        return false;
    }
    if (mImagerType == 4 && services.checkTrayCalibration && !services.checkTrayCalibration(parent))
        return false;
    const QString defaultName = QString::fromLatin1(kDefaultStandardName);
    if (mStandardName.isEmpty()) {
        mStandardName = defaultName;
    } else if (services.isStandardDefined && !services.isStandardDefined(mStandardName)) {
        // The user is told only if the analysis would use the standard; with the analysis off, the
        // name reverts silently.
        if (mEnableMwAnalysis)
            Dialogs::warning(parent, tr("Invalid Standard"),
                             tr("The standard '%1' can not be found.\nReverting to default standard.")
                                 .arg(mStandardName));
        mStandardName = defaultName;
    }
    return true;
}

// Mode 0 takes 150 seconds and any other value 300, so an unexpected mode gets the longer time.
int ProtocolSettings::activationSeconds(int activationMode)
{
    return activationMode != 0 ? 300 : 150;
}

int ProtocolSettings::sampleCategory() const
{
    return Application::sampleCategory(mApplication ? mApplication->id() : 0);
}

// The automatic variant counts only in mode 0. A value outside the known ones gives an empty text.
QString ProtocolSettings::exposureModeText() const
{
    switch (mExposureMode) {
    case 0:
        switch (mAutoExposureMode) {
        case 0: return tr("(Auto - Intense Bands)");
        case 1: return tr("(Auto - Faint Bands)");
        case 2: return tr("(Auto)");
        default: return QString();
        }
    case 1: return tr("(Manual)");
    case 2: return tr("(Signal Accumulation)");
    default: return QString();
    }
}

// Appends to the document's existing root and writes nothing if there is none, so the caller has
// to create the root first. The positioning flag and the previous exposure are not saved.
void ProtocolSettings::writeXml(QDomDocument& document) const
{
    QDomElement root = document.documentElement();
    if (root.isNull())
        return;
    QDomElement element = document.createElement(QStringLiteral("protocol_settings"));
    element.setAttribute(QStringLiteral("version"), QLocale::c().toString(1.0, 'g', 16));
    root.appendChild(element);

    xmlWriteUInt(document, element, "imager_type", static_cast<quint32>(mImagerType));
    if (mApplication) {
        QDomElement applicationElement = document.createElement(QStringLiteral("application"));
        element.appendChild(applicationElement);
        mApplication->writeXml(document, applicationElement);
    }
    // Activation values are saved only for an application that can activate. readXml applies the
    // same test, so for others it leaves the object's values as they are.
    if (mApplication && mApplication->canActivate()) {
        xmlWriteBool(document, element, "enable_activation", mEnableActivation);
        xmlWriteUInt(document, element, "activation_mode", static_cast<quint32>(mActivationMode));
    }
    if (isHoodImager(mImagerType)) {
        xmlWriteUInt(document, element, "gel_id", static_cast<quint32>(mGelId));
        xmlWriteDouble(document, element, "image_area_width", static_cast<double>(mImageAreaWidth));
    }
    xmlWriteUInt(document, element, "exposure_mode", static_cast<quint32>(mExposureMode));
    xmlWriteUInt(document, element, "auto_exposure_mode", static_cast<quint32>(mAutoExposureMode));
    xmlWriteDouble(document, element, "exposure_time", mExposureTime);
    // The series values are saved for signal accumulation only; set in another mode, they do not
    // survive saving and loading.
    if (mExposureMode == 2) {
        xmlWriteInt64(document, element, "first_image_time", mFirstImageTime);
        xmlWriteInt64(document, element, "last_image_time", mLastImageTime);
        xmlWriteInt64(document, element, "sam_image_count", mSamImageCount);
    }
    xmlWriteBool(document, element, "show_saturated_pixels", mShowSaturatedPixels);
    xmlWriteString(document, element, "color_string", mColorString);
    xmlWriteBool(document, element, "enable_detection", mEnableDetection);
    xmlWriteUInt(document, element, "band_detection_mode", static_cast<quint32>(mBandDetectionMode));
    xmlWriteUInt(document, element, "band_sensitivity", static_cast<quint32>(mBandSensitivity));
    xmlWriteBool(document, element, "enable_mw_analysis", mEnableMwAnalysis);
    xmlWriteString(document, element, "standard_name", mStandardName);
    xmlWriteString(document, element, "standard_lanes", mStandardLanes);
    xmlWriteUInt(document, element, "interpolation_method", static_cast<quint32>(mInterpolationMethod));
    xmlWriteBool(document, element, "enable_report", mEnableReport);
    xmlWriteBool(document, element, "auto_print", mAutoPrint);
    xmlWriteBool(document, element, "auto_image_print", mAutoImagePrint);
    xmlWriteString(document, element, "report_title", mReportTitle);
}

// Tries the nested application element first and the flat keys after it. mImagerType has to hold
// the document's type by now, since it selects both the factory and the flat rules. Each path ends
// in setApplication, at times with null, so an application from before the read is not kept.
void ProtocolSettings::readApplication(const QDomElement& element, bool keepUnknownApplications)
{
    const QDomElement applicationElement = element.firstChildElement(QStringLiteral("application"));
    if (!applicationElement.isNull()) {
        setApplication(ImagerManagerIF::createApplication(mImagerType, applicationElement));
        return;
    }

    // The earlier flat layout keeps the application's keys beside the protocol's.
    if (mImagerType == kNimbraImager) {
        setApplication(newNimbraApplication());
        return;
    }
    if (mImagerType < 2 || mImagerType > 4) {
        setApplication(nullptr);
        return;
    }
    int applicationId = 0;
    if (!xmlReadInt(element, "application_id", &applicationId) || applicationId == 0) {
        setApplication(nullptr);
        return;
    }
    // A custom application is described by its own keys, so no lookup is needed. The chain stops
    // at the first key that cannot be read, and then no application is made, rather than one with
    // a zero in place of the missing value.
    if (applicationId == Application::CustomId) {
        QString name;
        int lightSource = 0, filter = 0, colormap = 0, binning = 0, flatType = 0;
        const bool complete = xmlReadString(element, "application_name", &name)
            && xmlReadInt(element, "application_light_Source", &lightSource)
            && xmlReadInt(element, "application_filter", &filter)
            && xmlReadInt(element, "application_colormap", &colormap)
            && xmlReadInt(element, "application_binning", &binning)
            && xmlReadInt(element, "application_uv_flat", &flatType);
        if (!complete) {
            setApplication(nullptr);
            return;
        }
        auto* custom = new OmbrionApplication(name, lightSource, filter);
        custom->setColormap(colormap);
        custom->setBinning(binning);
        custom->setFlatType(flatType);
        setApplication(custom);
        return;
    }
    // An unset lookup counts as not found. With keepUnknownApplications an application made from
    // the bare id takes its place, so the id is not lost; otherwise the protocol ends up without
    // one.
    Application* known = applicationLookup() ? applicationLookup()(mImagerType, applicationId) : nullptr;
    if (!known && keepUnknownApplications)
        known = new Application(applicationId);
    setApplication(known);
}

// Values missing from the document mostly stay as they are in this object, so its state before the
// call, such as fresh defaults, shows through.
void ProtocolSettings::readXml(const QDomDocument& document, bool keepUnknownApplications)
{
    // A missing element still applies the rules for missing children below.
    const QDomElement element = document.documentElement().firstChildElement(QStringLiteral("protocol_settings"));

    // Set first as the fallback: a document without an imager type is read as type 1.
    mImagerType = kNimbraImager;
    xmlReadInt(element, "imager_type", &mImagerType);

    // Has to follow the imager type and precede the activation values, because the application
    // read here decides whether those are taken.
    readApplication(element, keepUnknownApplications);

    if (mApplication && mApplication->canActivate()) {
        readFlag(element, "enable_activation", &mEnableActivation);
        xmlReadInt(element, "activation_mode", &mActivationMode);
    }
    if (isHoodImager(mImagerType)) {
        xmlReadInt(element, "gel_id", &mGelId);
        double width = 0.0;
        if (xmlReadDouble(element, "image_area_width", &width))
            mImageAreaWidth = static_cast<float>(width);
    }
    // Documents without exposure_mode may carry an on/off flag instead: "true" gives mode 0 and
    // any other text mode 1. With neither element the mode stays unchanged.
    if (!xmlReadInt(element, "exposure_mode", &mExposureMode)) {
        bool autoExposure = false;
        if (!element.firstChildElement(QStringLiteral("enable_auto_exposure")).isNull()) {
            readFlag(element, "enable_auto_exposure", &autoExposure);
            mExposureMode = autoExposure ? 0 : 1;
        }
    }
    // The fallback for a missing element is 2, shown as "(Auto)", and not the 0 that setDefaults
    // gives.
    mAutoExposureMode = 2;
    xmlReadInt(element, "auto_exposure_mode", &mAutoExposureMode);
    xmlReadDouble(element, "exposure_time", &mExposureTime);
    readInt64AsInt(element, "first_image_time", &mFirstImageTime);
    readInt64AsInt(element, "last_image_time", &mLastImageTime);
    readInt64AsInt(element, "sam_image_count", &mSamImageCount);
    readFlag(element, "show_saturated_pixels", &mShowSaturatedPixels);
    xmlReadString(element, "color_string", &mColorString);
    readFlag(element, "enable_detection", &mEnableDetection);
    xmlReadInt(element, "band_detection_mode", &mBandDetectionMode);
    xmlReadInt(element, "band_sensitivity", &mBandSensitivity);
    readFlag(element, "enable_mw_analysis", &mEnableMwAnalysis);
    xmlReadString(element, "standard_name", &mStandardName);
    xmlReadString(element, "standard_lanes", &mStandardLanes);
    // Methods up to 3 are kept; a 4 or higher falls back to 0.
    if (xmlReadInt(element, "interpolation_method", &mInterpolationMethod) && mInterpolationMethod >= 4)
        mInterpolationMethod = 0;
    readFlag(element, "enable_report", &mEnableReport);
    readFlag(element, "auto_print", &mAutoPrint);
    xmlReadString(element, "report_title", &mReportTitle);
    // Without an auto_image_print element the flag becomes the opposite of the report flag, which
    // therefore has to be read before this. An explicit element then overrides it.
    mAutoImagePrint = !mEnableReport;
    readFlag(element, "auto_image_print", &mAutoImagePrint);
}
