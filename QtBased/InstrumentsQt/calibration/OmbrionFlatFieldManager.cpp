/*
 * Keeps a camera and hood pair's flat-field images on disk, tracks which light paths are
 * calibrated and supplies the blended flat for a zoom. The constructor loads the configuration and
 * counts the stored flats to set the calibrated flags. A request for a flat picks a light path,
 * loads the two flats around the zoom into a small cache and blends them. Clearing a path deletes
 * its files and must also drop its flag and cached images, or old corrections would live on in
 * memory. Saving merges this manager's changes with what the file holds at that moment.
 */
#include "calibration/OmbrionFlatFieldManager.h"

#include "calibration/CalibrationFolders.h"
#include "calibration/FlatFieldBlend.h"
#include "cameras/Camera.h"
#include "controllers/OmbrionDevice.h"
#include "saving/FileReadLock.h"
#include "saving/SaveTexts.h"
#include "settings/XmlFileRead.h"
#include "settings/XmlHelpers.h"
#include "system/Exception.h"
#include "TIFFRead.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <cmath>
#include <cstring>
#include <set>

using OstrelNative::FlatFieldImage;

namespace {

// A flat another program's calibration kept busy past a reader's wait: told
// as such, not as a damaged flat to calibrate again.
class FlatBeingSaved : public OstrelNative::Exception
{
public:
    using OstrelNative::Exception::Exception;
};

const char kConfigurationName[] = "FlatConfig.xml";

// The zoom steps the configuration lists.
std::vector<double> zoomListOf(const QDomElement& root)
{
    // A setting without a Zoom value is skipped, and a document without the settings element gives
    // an empty list, which the loader treats as uncalibrated.
    std::vector<double> zooms;
    const QDomElement settings = root.firstChildElement(QStringLiteral("Flat_Settings"));
    for (QDomElement setting = settings.firstChildElement(); !setting.isNull(); setting = setting.nextSiblingElement()) {
        double zoom = 0.0;
        if (xmlReadDouble(setting, "Zoom", &zoom))
            zooms.push_back(zoom);
    }
    return zooms;
}

// The word goes into the message that asks for a new calibration. The three lens paths share one
// because they are measured together.
const char* lightPathWord(int lightPath)
{
    switch (lightPath) {
    case 1: return "orange light";
    case 2:
    case 3:
    case 4: return "lens";
    case 5: return "blue light";
    case 6: return "white light";
    default: return "";
    }
}

// The eleven zoom steps at which flats are stored and blended.
bool coversEveryStep(const std::vector<double>& zoomList)
{
    // The set absorbs duplicates. The cast cuts 90.5 to 90, as flatFilePath does when it names the
    // file; values that are not finite or lie outside 0 to 100 are dropped before it.
    std::set<int> listed;
    for (double zoom : zoomList)
        if (std::isfinite(zoom) && zoom >= 0.0 && zoom <= 100.0)
            listed.insert(static_cast<int>(zoom));
    for (int step = 0; step <= 100; step += 10)
        if (listed.count(step) == 0)
            return false;
    return true;
}

} // namespace

FlatLogEntry::FlatLogEntry(QFile* file) : mFile(file)
{
}

// The entry is written when the temporary from log() dies at the end of its statement, so a chain
// of << ends up as one line. The flush hands it to the system at once, so the log of an
// interrupted run keeps its last entries.
FlatLogEntry::~FlatLogEntry()
{
    if (mFile && mFile->isOpen()) {
        mFile->write("\n");
        mFile->write(mText.toUtf8());
        mFile->flush();
    } else {
        qDebug().noquote() << mText;
    }
}

void FlatLogEntry::item(const QString& text)
{
    mText += text;
    mText += QLatin1Char(' ');
}

FlatLogEntry& FlatLogEntry::operator<<(const char* text)
{
    item(QString::fromUtf8(text));
    return *this;
}

// Strings of this type are put in quotes, while plain character texts are not; clearLightPaths
// passes its path as characters because its message brings its own quotes.
FlatLogEntry& FlatLogEntry::operator<<(const QString& value)
{
    item(QLatin1Char('"') + value + QLatin1Char('"'));
    return *this;
}

FlatLogEntry& FlatLogEntry::operator<<(double value)
{
    // %g keeps six significant digits, so 0.15 is logged as 0.15.
    item(QString::asprintf("%g", value));
    return *this;
}

// The lens controller may be null: stored flats can still be read and blended, while
// acquirePathFlats gives up without one.
OmbrionFlatFieldManager::OmbrionFlatFieldManager(OstrelNative::Camera& camera, OstrelNative::OmbrionDevice& controller,
                                                 OstrelNative::FeedbackLensController* lensController)
    : mCamera(camera), mController(controller), mLensController(lensController), mWidth(camera.width()),
      mHeight(camera.height()), mBitDepth(static_cast<uint16_t>(camera.bitDepth()))
{
    loadFlatConfiguration();
}

OmbrionFlatFieldManager::~OmbrionFlatFieldManager() = default;

// Asked for anew at each use; it creates the folder when missing and is empty when a serial is
// refused.
QString OmbrionFlatFieldManager::flatFolder()
{
    return hoodFlatFolder(QString::fromStdString(mController.serialNumber()),
                          QString::fromStdString(mCamera.serialNumber()));
}

QString OmbrionFlatFieldManager::flatFilePrefix(int lightPath)
{
    switch (lightPath) {
    case 1: return QStringLiteral("FLAT_UV_");
    case 2: return QStringLiteral("FLAT_LENS_");
    case 3: return QStringLiteral("FLAT_LENS50_");
    case 4: return QStringLiteral("FLAT_LENS25_");
    case 5: return QStringLiteral("FLAT_BLUE_");
    case 6: return QStringLiteral("FLAT_WHITE_");
    // An unknown path has no prefix, which makes flatFilePath return an empty path instead of a
    // file name shared by several paths.
    default: return QString();
    }
}

// Looks at the file's kind only; the image size is checked later, in loadFlat. An exception here
// counts as no valid flat.
bool OmbrionFlatFieldManager::isValidFlatFile(const QString& path)
{
    try {
        return QFile::exists(path) && tiffFileKind(path) == 1;
    } catch (...) {
        return false;
    }
}

QString OmbrionFlatFieldManager::flatFilePath(int lightPath, double zoom)
{
    const QString prefix = flatFilePrefix(lightPath);
    const QString folder = flatFolder();
    // The range test comes before the cast, because converting a double that does not fit an int
    // is undefined. Path 3 at zoom 90 gives "FLAT_LENS50_90.tif".
    if (prefix.isEmpty() || folder.isEmpty() || !std::isfinite(zoom) || std::fabs(zoom) > 1e6)
        return QString();
    return QDir(folder).absoluteFilePath(prefix + QString::number(static_cast<int>(zoom)) + QStringLiteral(".tif"));
}

void OmbrionFlatFieldManager::setLogFile(std::unique_ptr<QFile> file)
{
    mLogFile = std::move(file);
}

FlatLogEntry OmbrionFlatFieldManager::log()
{
    // The entry keeps a bare pointer to the file, so it must be finished before setLogFile
    // replaces that file.
    return FlatLogEntry(mLogFile.get());
}

void OmbrionFlatFieldManager::setCreationDates(const QDateTime& uv, const QDateTime& lens, const QDateTime& blue,
                                               const QDateTime& white)
{
    mUvDate = uv;
    mLensDate = lens;
    mBlueDate = blue;
    mWhiteDate = white;
    // All four are marked as changed, so the next save writes these dates over those in the file.
    mChangedDates = AllDates;
}

bool OmbrionFlatFieldManager::saveFlatConfiguration()
{
    bool saved = false;
    try {
        const QString folder = flatFolder();
        const QString path = folder.isEmpty() ? QString() : QDir(folder).absoluteFilePath(QLatin1String(kConfigurationName));
        // Another member may have calibrated other light paths since this
        // manager read the file: only what it changed is written, onto what
        // the file holds now. A file that cannot be read whole is not one
        // without dates, and nothing is written over it.
        QDomDocument onFile;
        const XmlFileRead read = path.isEmpty() ? XmlFileRead() : readXmlFile(path, &onFile);
        if (!read.known()) {
            log() << "Error saving flat files:" << read.cause;
            return false;
        }
        // Any other known outcome leaves nothing to merge, and the values in memory are written as
        // they stand.
        if (read.outcome == XmlFileRead::Outcome::Whole) {
            const QDomElement root = onFile.documentElement();
            const std::pair<const char*, std::pair<unsigned, QDateTime*>> dates[] = {
                {"Creation_Date", {UvDate, &mUvDate}},
                {"Lens_Creation_Date", {LensDate, &mLensDate}},
                {"Blue_Creation_Date", {BlueDate, &mBlueDate}},
                {"White_Creation_Date", {WhiteDate, &mWhiteDate}},
            };
            // After a UV calibration only the UvDate bit is set: the UV date stays, and the other
            // three are taken from the file, or become unset where the file has none.
            for (const auto& date : dates) {
                QString text;
                if (!(mChangedDates & date.second.first))
                    *date.second.second = xmlReadString(root, date.first, &text) ? calibrationDateFromText(text)
                                                                                : QDateTime();
            }
            // The zoom list follows the same rule as the dates: the file's list wins unless this
            // manager set its own.
            if (!mZoomListChanged)
                mZoomList = zoomListOf(root);
        }
        QDomDocument doc(QStringLiteral("XML"));
        QDomElement root = doc.createElement(QStringLiteral("root"));
        doc.appendChild(root);
        xmlWriteString(doc, root, "Creation_Date", calibrationDateText(mUvDate));
        xmlWriteString(doc, root, "Lens_Creation_Date", calibrationDateText(mLensDate));
        xmlWriteString(doc, root, "Blue_Creation_Date", calibrationDateText(mBlueDate));
        xmlWriteString(doc, root, "White_Creation_Date", calibrationDateText(mWhiteDate));
        QDomElement settings = doc.createElement(QStringLiteral("Flat_Settings"));
        root.appendChild(settings);
        for (double zoom : mZoomList) {
            QDomElement setting = doc.createElement(QStringLiteral("Flat_Setting"));
            settings.appendChild(setting);
            xmlWriteDouble(doc, setting, "Zoom", zoom);
        }
        saved = !path.isEmpty() && saveCalibrationFile(path, doc.toByteArray(1));
    } catch (...) {
        saved = false;
    }
    if (saved) {
        // Cleared only after a successful save; after a failed one the marks remain, so the next
        // attempt still writes these changes.
        mChangedDates = 0;
        mZoomListChanged = false;
    } else {
        log() << "Error saving flat files";
    }
    return saved;
}

void OmbrionFlatFieldManager::loadFlatConfiguration()
{
    try {
        const QString folder = flatFolder();
        if (folder.isEmpty())
            return;
        const QString path = QDir(folder).absoluteFilePath(QLatin1String(kConfigurationName));
        QDomDocument doc;
        if (readXmlFile(path, &doc).outcome != XmlFileRead::Outcome::Whole)
            return;
        const QDomElement root = doc.documentElement();
        QString text;
        if (xmlReadString(root, "Creation_Date", &text))
            mUvDate = calibrationDateFromText(text);
        if (xmlReadString(root, "Lens_Creation_Date", &text))
            mLensDate = calibrationDateFromText(text);
        if (xmlReadString(root, "Blue_Creation_Date", &text))
            mBlueDate = calibrationDateFromText(text);
        if (xmlReadString(root, "White_Creation_Date", &text))
            mWhiteDate = calibrationDateFromText(text);
        mZoomList = zoomListOf(root);

        // The blend reads the flats of the eleven fixed steps whatever the list
        // says, so a list that leaves one out calibrates nothing.
        if (mZoomList.empty() || !coversEveryStep(mZoomList))
            return;
        // Indexed by light path 1 to 6, so slot 0 stays unused.
        int counts[7] = {};
        for (double zoom : mZoomList) {
            for (int path = 1; path <= 6; ++path) {
                try {
                    if (isValidFlatFile(flatFilePath(path, zoom)))
                        ++counts[path];
                } catch (...) {
                }
            }
        }
        // A path counts as calibrated when each listed zoom has its flat: with eleven steps, ten
        // UV files are not enough. The lens needs the full count on paths 2, 3 and 4 alike.
        const int n = static_cast<int>(mZoomList.size());
        if (counts[1] == n)
            mUvCalibrated = true;
        if (counts[2] == n && counts[3] == n && counts[4] == n)
            mLensCalibrated = true;
        if (counts[5] == n)
            mBlueCalibrated = true;
        if (counts[6] == n)
            mWhiteCalibrated = true;
    } catch (...) {
        // An error half-way leaves no path marked, whatever had been counted so far.
        mUvCalibrated = mLensCalibrated = mBlueCalibrated = mWhiteCalibrated = false;
    }
}

// Deletes the flats of the given paths at the listed zooms. A file that cannot be removed is
// logged and the work goes on, and an exception costs only the current zoom. The log text ends
// with an open quote that is closed after the file name.
void OmbrionFlatFieldManager::clearLightPaths(const std::vector<int>& lightPaths, const char* logText)
{
    for (double zoom : mZoomList) {
        try {
            for (int path : lightPaths) {
                const QString file = flatFilePath(path, zoom);
                if (file.isEmpty() || !QFile::exists(file))
                    continue;
                if (!QFile::remove(file))
                    log() << logText << file.toUtf8().constData() << "\".";
            }
        } catch (...) {
        }
    }
}

void OmbrionFlatFieldManager::ClearUVFlatConfiguration()
{
    clearLightPaths({1}, "ClearUVFlatConfiguration - Error! Failed to remove \"");
    mUvCalibrated = false;
    // loadBracketingFlats would otherwise find its cache still matching and go on serving the
    // deleted flats.
    if (mCachedLightPath == 1)
        resetCache();
}

void OmbrionFlatFieldManager::ClearLensFlatConfiguration()
{
    clearLightPaths({2, 3, 4}, "ClearLensFlatConfiguration - Error! Failed to remove \"");
    mLensCalibrated = false;
    // The cache may hold any of the three lens paths, so the whole range is tested.
    if (mCachedLightPath >= 2 && mCachedLightPath <= 4)
        resetCache();
}

void OmbrionFlatFieldManager::ClearWhiteConvFlatConfiguration()
{
    clearLightPaths({6}, "ClearWhiteConvFlatConfiguration - Error! Failed to remove \"");
    mWhiteCalibrated = false;
    if (mCachedLightPath == 6)
        resetCache();
}

bool OmbrionFlatFieldManager::isCalibrated(int lightPath) const
{
    switch (lightPath) {
    case 1: return mUvCalibrated;
    case 2:
    case 3:
    case 4: return mLensCalibrated;
    case 5: return mBlueCalibrated;
    case 6: return mWhiteCalibrated;
    default: return false;
    }
}

void OmbrionFlatFieldManager::resetCache()
{
    mUpperFlat.reset();
    mLowerFlat.reset();
    // No request matches these values: light path 0 is turned away in flatFieldImage before the
    // cache is asked.
    mCachedBracket = -1;
    mCachedLightPath = 0;
}

uint16_t OmbrionFlatFieldManager::flatMaxValue() const
{
    // The 16-bit case is split off because 65535 is the most the return type holds; 12 bits give
    // 4095.
    return mBitDepth >= 16 ? 65535 : static_cast<uint16_t>((1u << mBitDepth) - 1);
}

std::unique_ptr<FlatFieldImage> OmbrionFlatFieldManager::loadFlat(const QString& path)
{
    try {
        // A colleague's calibration may be writing the flat in place: it is
        // read under its shared lock, one whole version, or not at all.
        const FileReadLock lock(path);
        // Tested before anything is read and thrown as its own type, so that loadBracketingFlats
        // can pass on the "busy" text instead of asking for a new calibration.
        if (lock.busy())
            throw FlatBeingSaved(busyFileText(path, QDir::toNativeSeparators(path)));
        // Torn by a save its journal cannot undo here (the user was told):
        // no pixel of it is a correction.
        if (lock.notKnown())
            throw OstrelNative::Exception(L"TIFF read error");
        ImageFileData data = readTiffImage(lock.readName());
        const OstrelNative::RawImage* stored = data.rawImage.get();
        // The copy below takes its row length and row count from the camera, so a flat of another
        // size would be read past its end.
        if (!stored || stored->width() != mWidth || stored->height() != mHeight)
            throw OstrelNative::Exception(L"TIFF read error");
        auto flat = std::make_unique<FlatFieldImage>(OstrelNative::ImageSize{mWidth, mHeight}, flatMaxValue(), true);
        {
            OstrelNative::RawImageConstClaim from(*stored);
            OstrelNative::RawImageClaim to(*flat);
            // Two bytes per pixel; each image supplies its own row address.
            for (int32_t y = 0; y < mHeight; ++y)
                std::memcpy(to.row(y), from.row(y), static_cast<std::size_t>(mWidth) * 2);
        }
        return flat;
    } catch (const FlatBeingSaved&) {
        throw;
    } catch (const OstrelNative::Exception& e) {
        throw OstrelNative::Exception(e.wideMessage());
    } catch (...) {
        throw OstrelNative::Exception(L"TIFF read error");
    }
}

// Keeps the last pair of flats, so repeated requests in the same zoom range read no files. A hit
// needs the same bracket, the same path and both images present.
void OmbrionFlatFieldManager::loadBracketingFlats(int16_t bracket, int lightPath)
{
    if (bracket == mCachedBracket && lightPath == mCachedLightPath && mUpperFlat && mLowerFlat)
        return;
    // Emptied before loading, so a failure cannot leave one new flat beside an old one.
    resetCache();
    try {
        // Bracket 0 loads the flats for zoom 100 and 90, bracket 9 those for 10 and 0.
        mUpperFlat = loadFlat(flatFilePath(lightPath, 100 - 10 * bracket));
        mLowerFlat = loadFlat(flatFilePath(lightPath, 90 - 10 * bracket));
    } catch (const FlatBeingSaved& busy) {
        // The upper flat may already be loaded when the lower one turns out to be busy.
        resetCache();
        throw OstrelNative::Exception(busy.wideMessage());
    } catch (...) {
        resetCache();
        throw OstrelNative::Exception(QStringLiteral("Error reading %1 flat field.\nPlease recalibrate this flat field.")
                                          .arg(QLatin1String(lightPathWord(lightPath))));
    }
    // Recorded only once both flats are in, so the key never describes a half-filled cache.
    mCachedBracket = bracket;
    mCachedLightPath = lightPath;
}

// Gives the caller a newly blended flat of its own, while the cached pair stays for the next call.
// Path 0 asks for no correction and gets null; a flat that cannot be read throws.
std::unique_ptr<FlatFieldImage> OmbrionFlatFieldManager::flatFieldImage(double zoom, int lightPath, int binning)
{
    if (lightPath == 0)
        return nullptr;
    // Without a calibration of its own, path 1 falls back to lens path 3 and paths 5 and 6 to lens
    // path 4. These are the lens flats taken at the iris openings of paths 1 and 6, 50 and 25
    // percent.
    int used = lightPath;
    if (lightPath == 1)
        used = mUvCalibrated ? 1 : 3;
    else if (lightPath == 5 || lightPath == 6)
        used = mWhiteCalibrated ? 6 : 4;

    const OstrelNative::FlatZoomStep step = OstrelNative::flatZoomStep(zoom);
    // Must run before the blend: it either fills both images that are dereferenced next or throws.
    loadBracketingFlats(step.bracket, used);
    auto full = OstrelNative::blendFlats(*mLowerFlat, *mUpperFlat, step.weight);
    if (binning <= 1)
        return full;
    // Binning comes after the blend, so the cache holds full-size flats that serve any binning.
    return OstrelNative::binFlat(*full, binning);
}
