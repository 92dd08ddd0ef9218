/*
 * Names the built-in applications and loads, saves and compares their fields. The derived
 * readXml() and writeXml() call the base version first and then handle their own children in the
 * same XML element, so what they write can also be read as a plain application. Codes for
 * applications, trays, light sources and filters are positions in constant tables, and a code
 * outside its table gives an empty text.
 */
#include "protocols/Application.h"

#include "settings/XmlHelpers.h"

namespace {

// The position is the application id, so no entry may be removed or moved: the empty strings hold
// the places of ids without a name, and kNimbraGelId relies on its entry staying at 43.
const char* const kApplicationNames[] = {
    "Unknown", "Ethidium Bromide", "SYBR Green", "SYBR Safe", "SYBR Gold", "GelGreen", "GelRed", "OliGreen",
    "PicoGreen", "GelStar", "Swiftane", "Coomassie Blue", "Copper Stain", "Zinc Stain", "Deep Purple", "Faroline",
    "Silver Stain", "Coomassie Fluor Orange", "SYPRO Ruby", "Pro-Q Diamond", "Pro-Q Emerald 300",
    "Pro-Q Emerald 488", "Krypton", "Chemi", "Chemi 2x2", "Colorimetric", "Qdots 525", "Qdots 565", "Qdots 625",
    "Negatives", "X-Ray Film", "Photograph", "Cy2", "Alexa 488", "DyLight 488", "FITC", "", "Ostriva", "", "", "",
    "", "Fluorescein", "Nimbra Gel", "Nimbra Blot"};
constexpr int kApplicationCount = int(sizeof(kApplicationNames) / sizeof(kApplicationNames[0]));
constexpr int kNimbraGelId = 43;

// Application children are strict: a flag is set only by the exact text "true".
QDomElement child(const QDomElement& element, const char* name)
{
    // Looks at direct children only, and the first of several with the same name wins.
    return element.firstChildElement(QLatin1String(name));
}

// Parses 64 bits and keeps the low 32, the counterpart of the unsigned casts in writeXml(): a
// field of -1 is passed out as 4294967295, and that text reads back as -1. A missing, empty or
// non-numeric child gives 0.
int childInt(const QDomElement& element, const char* name)
{
    bool ok = false;
    const qint64 value = child(element, name).text().trimmed().toLongLong(&ok, 10);
    return ok ? static_cast<int>(static_cast<quint32>(value)) : 0;
}

bool childFlag(const QDomElement& element, const char* name)
{
    return child(element, name).text() == QLatin1String("true");
}

// Tests presence alone: an empty child element passes and then reads as 0, false or an empty name.
bool hasChildren(const QDomElement& element, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (child(element, name).isNull())
            return false;
    }
    return true;
}

} // namespace

Application::Application(const QString& name)
    : mId(CustomId)
    , mName(name)
{
}

// The name comes from the table and is empty for an id without one; only id 43 starts out able to
// activate.
Application::Application(int applicationId)
    : mId(applicationId)
    , mName(applicationName(applicationId))
    , mCanActivate(applicationId == kNimbraGelId)
{
}

// The caller owns the copy. A derived class must override this with its own type, or the copy
// would hold the base fields alone.
Application* Application::clone() const
{
    return new Application(*this);
}

// The derived versions add a type test, so it matters which side is asked: a plain application can
// equal a tray one with the same base fields, while the tray one, asked about the plain one,
// answers false.
bool Application::equals(const Application& other) const
{
    return mId == other.mId && mName == other.mName && mColormap == other.mColormap
        && mCanActivate == other.mCanActivate && mInvertData == other.mInvertData
        && mBlackIsZero == other.mBlackIsZero;
}

bool Application::readXml(const QDomElement& element)
{
    if (!hasChildren(element, {"application_id", "application_name", "application_colormap",
                               "application_canActivate", "application_invertData", "application_blackIsZero"}))
        return false;
    mId = childInt(element, "application_id");
    mName = child(element, "application_name").text();
    mColormap = childInt(element, "application_colormap");
    mCanActivate = childFlag(element, "application_canActivate");
    mInvertData = childFlag(element, "application_invertData");
    mBlackIsZero = childFlag(element, "application_blackIsZero");
    return true;
}

// The element comes by value, but a QDomElement is a handle to a shared node, so the children land
// in the caller's tree.
void Application::writeXml(QDomDocument& document, QDomElement element) const
{
    xmlWriteUInt(document, element, "application_id", static_cast<quint32>(mId));
    xmlWriteString(document, element, "application_name", mName);
    xmlWriteUInt(document, element, "application_colormap", static_cast<quint32>(mColormap));
    xmlWriteBool(document, element, "application_canActivate", mCanActivate);
    xmlWriteBool(document, element, "application_invertData", mInvertData);
    xmlWriteBool(document, element, "application_blackIsZero", mBlackIsZero);
}

QString Application::applicationName(int applicationId)
{
    if (applicationId < 0 || applicationId >= kApplicationCount)
        return QString();
    return QString::fromLatin1(kApplicationNames[applicationId]);
}

// The categories do not follow the table's order, hence the separate ranges: id 3 gives 2, id 12
// gives 1, and id 29 matches neither test and gives 0, as does the custom id 2000.
int Application::sampleCategory(int applicationId)
{
    if ((applicationId >= 1 && applicationId <= 6) || applicationId == 10)
        return 2;
    if ((applicationId >= 11 && applicationId <= 13) || (applicationId >= 15 && applicationId <= 18)
        || (applicationId >= 22 && applicationId <= 28) || applicationId == 37 || applicationId == 43
        || applicationId == 44)
        return 1;
    return 0;
}

// ---- tray imager -------------------------------------------------------------

PendrelApplication::PendrelApplication(int applicationId, int trayType)
    : Application(applicationId)
    , mTrayType(trayType)
{
}

PendrelApplication::PendrelApplication(const QString& name, int trayType)
    : Application(name)
    , mTrayType(trayType)
{
}

Application* PendrelApplication::clone() const
{
    return new PendrelApplication(*this);
}

bool PendrelApplication::equals(const Application& other) const
{
    const auto* tray = dynamic_cast<const PendrelApplication*>(&other);
    return tray && Application::equals(other) && mTrayType == tray->mTrayType && mBinning == tray->mBinning
        && mFlatColor == tray->mFlatColor;
}

bool PendrelApplication::readXml(const QDomElement& element)
{
    if (!Application::readXml(element))
        return false;
    // An element with the base children alone still loads and returns true; the tray fields then
    // keep the values they had, which in a reused object need not be the defaults.
    if (hasChildren(element, {"application_trayType", "application_binning", "application_flatColor"})) {
        mTrayType = childInt(element, "application_trayType");
        mBinning = childInt(element, "application_binning");
        mFlatColor = childInt(element, "application_flatColor");
    }
    return true;
}

void PendrelApplication::writeXml(QDomDocument& document, QDomElement element) const
{
    Application::writeXml(document, element);
    xmlWriteUInt(document, element, "application_trayType", static_cast<quint32>(mTrayType));
    xmlWriteUInt(document, element, "application_binning", static_cast<quint32>(mBinning));
    xmlWriteUInt(document, element, "application_flatColor", static_cast<quint32>(mFlatColor));
}

namespace {

struct TrayInfo
{
    const char* key;
    const char* lightSource;
    const char* pictureStem;
    const char* partNumber;
};

// Indexed by ETrayType, so the order must follow the enum. NoTray is 4, one past the last entry;
// trayInfo() gives null for it and its texts come out empty.
const TrayInfo kTrays[] = {
    {"UV Tray", "UV Transillumination", ":/commonQt/UVTray", "PNV-T100"},
    {"White Tray", "White Transillumination", ":/commonQt/WhiteTray", "PNV-T200"},
    {"Blue Tray", "Blue Transillumination", ":/commonQt/BlueTray", "PNV-T300"},
    {"Nimbra Tray", "UV Transillumination", ":/commonQt/NMTray", "PNV-T400"},
};

const TrayInfo* trayInfo(int trayType)
{
    return trayType >= 0 && trayType < int(sizeof(kTrays) / sizeof(kTrays[0])) ? &kTrays[trayType] : nullptr;
}

} // namespace

std::string PendrelApplication::trayTypeKey(int trayType)
{
    const TrayInfo* tray = trayInfo(trayType);
    return tray ? tray->key : std::string();
}

QString PendrelApplication::trayTypeName(int trayType)
{
    const TrayInfo* tray = trayInfo(trayType);
    return tray ? QString::fromLatin1(tray->key) : QString();
}

QString PendrelApplication::lightSourceName() const
{
    const TrayInfo* tray = trayInfo(mTrayType);
    return tray ? QString::fromLatin1(tray->lightSource) : QString();
}

QString PendrelApplication::trayPartNumber(int trayType)
{
    const TrayInfo* tray = trayInfo(trayType);
    return tray ? QString::fromLatin1(tray->partNumber) : QString();
}

QString PendrelApplication::trayPixmapPath(int trayType, int size)
{
    const TrayInfo* tray = trayInfo(trayType);
    // Tray 2 with size 0 gives ":/commonQt/BlueTrayMedium.png" and with size 5
    // ":/commonQt/BlueTray.png". An unknown tray has no stem, so size 1 leaves just "Large.png".
    QString path = tray ? QString::fromLatin1(tray->pictureStem) : QString();
    if (size == 0)
        path += QLatin1String("Medium");
    else if (size == 1)
        path += QLatin1String("Large");
    return path + QLatin1String(".png");
}

QPixmap PendrelApplication::trayPixmap(int trayType, int size)
{
    // A path that cannot be loaded gives a null pixmap, not an exception.
    return QPixmap(trayPixmapPath(trayType, size));
}

// ---- hood imagers ------------------------------------------------------------

namespace {

// The position is the code kept in the XML, here and in the filter table below. A new name belongs
// at the end; put in between, it would shift the meaning of codes already saved.
const char* const kLightSources[] = {"No Illumination", "UV Trans illumination", "White Trans illumination",
                                     "White epi illumination", "Blue Trans illumination"};
const char* const kFilters[] = {"No Filter", "Standard Filter", "560/50 Filter", "630/30 Filter", "520/30 Filter"};

// The count is passed along because the array arrives as a bare pointer. Of the five light
// sources, code 4 gives the last name, while 5 and -1 give an empty string.
std::string codeName(const char* const* names, int count, int code)
{
    return code >= 0 && code < count ? names[code] : std::string();
}

} // namespace

std::string OmbrionApplication::lightSourceName(int lightSource)
{
    return codeName(kLightSources, int(sizeof(kLightSources) / sizeof(kLightSources[0])), lightSource);
}

std::string OmbrionApplication::filterName(int filter)
{
    return codeName(kFilters, int(sizeof(kFilters) / sizeof(kFilters[0])), filter);
}

std::string OmbrionApplication::attributeText(int index) const
{
    switch (index) {
    case 0:
        return lightSourceText();
    case 1:
        return filterText();
    case 2:
        return mBinning == 2 ? "2x2" : mBinning == 3 ? "3x3" : std::string();
    default:
        return std::string();
    }
}

OmbrionApplication::OmbrionApplication(int applicationId, int lightSource, int filter)
    : Application(applicationId)
    , mLightSource(lightSource)
    , mFilter(filter)
{
}

OmbrionApplication::OmbrionApplication(const QString& name, int lightSource, int filter)
    : Application(name)
    , mLightSource(lightSource)
    , mFilter(filter)
{
}

Application* OmbrionApplication::clone() const
{
    return new OmbrionApplication(*this);
}

bool OmbrionApplication::equals(const Application& other) const
{
    const auto* hood = dynamic_cast<const OmbrionApplication*>(&other);
    return hood && Application::equals(other) && mLightSource == hood->mLightSource && mFilter == hood->mFilter
        && mBinning == hood->mBinning && mFlatType == hood->mFlatType;
}

bool OmbrionApplication::readXml(const QDomElement& element)
{
    if (!Application::readXml(element))
        return false;
    // All four or none: with application_flatType missing, a light source that is present is
    // ignored too, and the read still succeeds.
    if (hasChildren(element, {"application_lightSource", "application_filter", "application_binning",
                              "application_flatType"})) {
        mLightSource = childInt(element, "application_lightSource");
        mFilter = childInt(element, "application_filter");
        mBinning = childInt(element, "application_binning");
        mFlatType = childInt(element, "application_flatType");
    }
    return true;
}

// Writes the four children that readXml() accepts only together; leaving one out would make it
// skip the other three.
void OmbrionApplication::writeXml(QDomDocument& document, QDomElement element) const
{
    Application::writeXml(document, element);
    xmlWriteUInt(document, element, "application_lightSource", static_cast<quint32>(mLightSource));
    xmlWriteUInt(document, element, "application_filter", static_cast<quint32>(mFilter));
    xmlWriteUInt(document, element, "application_binning", static_cast<quint32>(mBinning));
    xmlWriteUInt(document, element, "application_flatType", static_cast<quint32>(mFlatType));
}
