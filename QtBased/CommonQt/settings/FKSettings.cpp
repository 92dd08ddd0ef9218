#include "settings/FKSettings.h"

#include "settings/AnnotationSettings.h"
#include "settings/ColorSettings.h"
#include "settings/DataFolders.h"
#include "settings/ProtocolPrefSettings.h"
#include "settings/RememberedFolder.h"
#include "settings/ReportSettings.h"
#include "settings/StoredSettings.h"
#include "saving/PathAnswers.h"

#include <QFile>
#include <QSettings>

#include <iterator>

namespace {

const int kLaneBandPrecisionDefaults[kLaneBandColumnCount] = {-1, -1, 1, 3, -1, 1, 2, 1, 1};
const int kVolumePrecisionDefaults[kVolumeColumnCount] = {-1, -1, -1, 0, 0, 1, 1, 2, -1, 0, 0, 1, 1, 1};

// A hand-edited size entry must not make a reader walk billions of elements;
// no table has more than a few dozen columns.
constexpr int kMaxPrecisionEntries = 256;

const QString kImager = QStringLiteral("Imager");
const QString kMain = QStringLiteral("Main");
const QString kImaging = QStringLiteral("Imaging");
const QString kPrintPreview = QStringLiteral("PrintPreview");
const QString kLaneBandTable = QStringLiteral("LaneBandTable");
const QString kVolumeTable = QStringLiteral("VolumeTable");
const QString kDataTable = QStringLiteral("DataTable");
const QString kLaneProfileWindow = QStringLiteral("LaneProfileWindow");
const QString kStandardCurveWindow = QStringLiteral("StandardCurveWindow");

const QString kDefaultImager = QStringLiteral("Default Imager");
const QString kBusyWait = QStringLiteral("BrannocBusyWaitDuringReadout");
const QString kReadoutTimeout = QStringLiteral("BrannocReadoutTimeout");
const QString kGeometry = QStringLiteral("Geometry");
const QString kDeveloperCode = QStringLiteral("DeveloperCode");
constexpr int kDefaultDeveloperCode = 37;
constexpr uint kDefaultReadoutTimeout = 250;
const QString kTablePrecision = QStringLiteral("TablePrecision");
const QString kPrecision = QStringLiteral("precision");

QList<int> toList(const int* values, int count)
{
    QList<int> list;
    for (int i = 0; i < count; ++i)
        list.append(values[i]);
    return list;
}

// One user-scope key and its default, in the order start-up visits them. A
// precision array is a key whose default is a list of integers.
struct UserDefault
{
    QString group;
    QString key;
    QVariant value;
    QList<int> precision;
    bool isArray = false;
};

QList<UserDefault> userDefaults()
{
    const QString documents = personalDir();
    QList<UserDefault> defaults = {
        {kMain, kGeometry, QRect(), {}},
        {kMain, QStringLiteral("WinState"), QByteArray(), {}},
        {kMain, QStringLiteral("LaneProfileGeometry"), QRect(), {}},
        {kMain, QStringLiteral("StdCurveGeometry"), QRect(), {}},
        {kMain, QStringLiteral("ShowQuickGuidePage"), true, {}},
        {kMain, QStringLiteral("DiskLastOpenDir"), documents, {}},
        {kMain, QStringLiteral("DiskLastSaveDir"), documents, {}},
        {kMain, QStringLiteral("RecentFileList"), QStringList(), {}},
        {kMain, QStringLiteral("RecentProtocolList"), QStringList(), {}},
        {kMain, QStringLiteral("LogTransformDistribution"), false, {}},
        {kMain, QStringLiteral("ManualLaneDetectionCount"), 18, {}},
        {kMain, QStringLiteral("ShowExportAnalysisWarning"), true, {}},
        {kMain, QStringLiteral("ShowPrinterPaperSizeWarning"), true, {}},
        {kImaging, QStringLiteral("ShowAlignmentGrid"), true, {}},
        {kPrintPreview, kGeometry, QRect(200, 100, 800, 600), {}},
        {kLaneBandTable, kTablePrecision, QVariant(), toList(kLaneBandPrecisionDefaults, kLaneBandColumnCount), true},
        {kLaneBandTable, QStringLiteral("TableColumnsNotDisplayed"), QVariantList(), {}},
        {kLaneBandTable, QStringLiteral("TableOrientation"), true, {}},
        {kLaneBandTable, QStringLiteral("ExportLaneHeaders"), true, {}},
        {kLaneBandTable, QStringLiteral("ExportShowSelected"), true, {}},
        {kVolumeTable, kTablePrecision, QVariant(), toList(kVolumePrecisionDefaults, kVolumeColumnCount), true},
        {kVolumeTable, QStringLiteral("TableColumnsNotDisplayed"), QVariantList(), {}},
        {kVolumeTable, QStringLiteral("TableOrientation"), true, {}},
        {kDataTable, QStringLiteral("ExportDelimiter"), QStringLiteral(","), {}},
        {kDataTable, QStringLiteral("ExportColumnHeaders"), true, {}},
        {kLaneProfileWindow, QStringLiteral("LaneProfileLocalScaling"), true, {}},
        {kLaneProfileWindow, QStringLiteral("IncludeLaneBackground"), true, {}},
        {kLaneProfileWindow, QStringLiteral("LaneProfileBandAttribute"), 0, {}},
        {kLaneProfileWindow, QStringLiteral("LaneProfileLastZoom"), 1.0f, {}},
        {kLaneProfileWindow, QStringLiteral("LaneProfileLastPanPos"), 0.0f, {}},
        {kStandardCurveWindow, QStringLiteral("LogYAxis"), true, {}},
    };
    return defaults;
}

// An empty list written to an INI file comes back as one empty entry.
QStringList toFileList(const QVariant& value)
{
    QStringList list = value.toStringList();
    if (list.size() == 1 && list.first().isEmpty())
        list.clear();
    return list;
}

QVariant valueOrDefault(const Settings& settings, const QString& group, const QString& key)
{
    // A key neither store holds reads as its start-up default, whether or not
    // the start could write it (a settings file that cannot be written).
    const QVariant value = settings.userValue(group, key);
    if (value.isValid())
        return value;
    if (group == kImager && key == kReadoutTimeout)
        return kDefaultReadoutTimeout;
    for (const UserDefault& entry : userDefaults()) {
        if (!entry.isArray && entry.group == group && entry.key == key)
            return entry.value;
    }
    return value;
}

} // namespace

int defaultLaneBandPrecision(int column)
{
    return column >= 0 && column < kLaneBandColumnCount ? kLaneBandPrecisionDefaults[column] : -1;
}

int defaultVolumePrecision(int column)
{
    return column >= 0 && column < kVolumeColumnCount ? kVolumePrecisionDefaults[column] : -1;
}

FKSettings::FKSettings()
    : Settings(QString::fromLatin1(kSettingsOrganizationName), QString::fromLatin1(kSettingsApplicationName))
{
}

FKSettings::~FKSettings() = default;

void FKSettings::initDefaults()
{
    initSystemDefaults();
    initUserDefaults();
}

void FKSettings::initSystemDefaults()
{
    // A start waits for no other program, and what it writes nobody asked
    // for: what it cannot write now is written at the next chance, and what
    // cannot be written at all is left unwritten without a word. Each
    // default is written only where the file, read again under its turn,
    // holds no value; none is set on a file not read whole.
    writeQuietly();
    if (!systemFilesRead())
        return;
    const QVariant imager = systemValue(kImager, kDefaultImager);
    if (!imager.isValid())
        setSystemDefault(kImager, kDefaultImager, startDefaultImager());
    else if (imager.toInt() == 0)
        setSystemValue(kImager, kDefaultImager, 2);
    setSystemDefault(kImager, kBusyWait, false);
    setSystemDefault(kImager, kReadoutTimeout, kDefaultReadoutTimeout);
    setSystemDefault(kMain, kDeveloperCode, kDefaultDeveloperCode);
}

int FKSettings::startDefaultImager() const
{
    // A user who has run the program before (the main window stored its
    // geometry) had the gel imager as default.
    return userValue(kMain, kGeometry).isValid() ? 1 : 2;
}

void FKSettings::initUserDefaults()
{
    writeQuietly();
    // The machine-wide files lie below the user's: while one of them, or
    // the user's own, is not known, no default may hide or overwrite what it
    // holds. The getters give the defaults meanwhile, and the defaults are
    // set again once the files are known.
    if (!filesRead())
        return;
    for (const UserDefault& entry : userDefaults()) {
        if (entry.isArray) {
            // The toolkit's array layout, as readPrecision() reads it.
            if (containsUserValue(entry.group, entry.key + QStringLiteral("/1/") + kPrecision))
                continue;
            for (int i = 0; i < entry.precision.size(); ++i)
                setUserDefault(entry.group, entry.key + QLatin1Char('/') + QString::number(i + 1) + QLatin1Char('/') + kPrecision,
                               entry.precision.at(i));
            setUserDefault(entry.group, entry.key + QStringLiteral("/size"), entry.precision.size());
        } else {
            setUserDefault(entry.group, entry.key, entry.value);
        }
    }

    ColorSettings().writeDefaults(*this);
    AnnotationSettings().writeDefaults(*this);
    ProtocolPrefSettings().writeDefaults(*this);
    ReportSettings().writeDefaults(*this);
}

// Imager

int FKSettings::defaultImager() const { return systemValue(kImager, kDefaultImager).toInt(); }
QVariant FKSettings::defaultImagerValue() const { return systemValue(kImager, kDefaultImager); }
void FKSettings::setDefaultImager(int imagerType) { setSystemValue(kImager, kDefaultImager, imagerType); }
void FKSettings::setDefaultImagerWhereMissing(int imagerType)
{
    setSystemDefault(kImager, kDefaultImager, imagerType);
}
int storedDefaultImager() { return storedSystemValue(kImager, kDefaultImager).toInt(); }
bool FKSettings::brannocBusyWaitDuringReadout() const { return valueOrDefault(*this, kImager, kBusyWait).toBool(); }
uint FKSettings::brannocReadoutTimeout() const { return valueOrDefault(*this, kImager, kReadoutTimeout).toUInt(); }

int FKSettings::developerCode() const
{
    bool ok = false;
    const int code = systemValue(kMain, kDeveloperCode).toInt(&ok);
    return ok ? code : kDefaultDeveloperCode;
}

// Main

QRect FKSettings::mainGeometry() const { return valueOrDefault(*this, kMain, kGeometry).toRect(); }
// Window places and the last folders are the program's notes (see setUserNote()).
void FKSettings::setMainGeometry(const QRect& geometry) { setUserNote(kMain, kGeometry, geometry); }

QRect FKSettings::laneProfileGeometry() const
{
    return valueOrDefault(*this, kMain, QStringLiteral("LaneProfileGeometry")).toRect();
}

void FKSettings::setLaneProfileGeometry(const QRect& geometry)
{
    setUserNote(kMain, QStringLiteral("LaneProfileGeometry"), geometry);
}

QRect FKSettings::stdCurveGeometry() const { return valueOrDefault(*this, kMain, QStringLiteral("StdCurveGeometry")).toRect(); }

void FKSettings::setStdCurveGeometry(const QRect& geometry)
{
    setUserNote(kMain, QStringLiteral("StdCurveGeometry"), geometry);
}

bool FKSettings::showQuickGuidePage() const { return valueOrDefault(*this, kMain, QStringLiteral("ShowQuickGuidePage")).toBool(); }
void FKSettings::setShowQuickGuidePage(bool show) { setUserValue(kMain, QStringLiteral("ShowQuickGuidePage"), show); }

namespace {

RememberedFolder rememberedFolder(const QString& group, const QString& key)
{
    const FKSettings settings;
    RememberedFolder remembered;
    remembered.folder = valueOrDefault(settings, group, key).toString();
    // Written with the folder it belongs to: one a program without media
    // wrote over it later is taken as a folder without its medium.
    const QStringList medium = settings.userValue(group, key + QStringLiteral("Medium")).toStringList();
    bool number = false;
    const long type = medium.value(2).toLong(&number);
    if (medium.size() == 3 && medium.at(0) == remembered.folder && !medium.at(1).isEmpty() && number) {
        remembered.medium.mountPoint = QFile::encodeName(medium.at(1));
        remembered.medium.type = type;
    }
    return remembered;
}

QStringList mediumEntry(const QString& folder, const FolderMedium& medium)
{
    return medium.isKnown() ? QStringList{folder, QFile::decodeName(medium.mountPoint), QString::number(medium.type)}
                            : QStringList();
}

// A folder remembered before the look at it ended, waiting for its medium.
struct AwaitedMedium
{
    QString group;
    QString key;
    QString folder;
};

QList<AwaitedMedium>& awaitedMedia()
{
    static QList<AwaitedMedium> awaited;
    return awaited;
}

// Keeps the medium of each awaited folder whose look has ended, where the
// folder is still the one remembered there.
void keepLateMedia()
{
    QList<AwaitedMedium>& awaited = awaitedMedia();
    for (int i = awaited.size() - 1; i >= 0; --i) {
        const AwaitedMedium entry = awaited.at(i);
        FolderMedium medium;
        const PathAnswers::Answer answer = PathAnswers::shared().lastAnswer(entry.folder, &medium);
        if (answer == PathAnswers::Answer::NotAnswered)
            continue;
        awaited.removeAt(i);
        const RememberedFolder stored = rememberedFolder(entry.group, entry.key);
        if (answer == PathAnswers::Answer::Folder && medium.isKnown() && stored.folder == entry.folder
            && !stored.medium.isKnown()) {
            // Written now, not with a later command's settings: a program
            // that ends first must not leave the folder without its medium.
            // The medium is the program's own note: a failure is logged, and
            // the folder stays one that is taken only while it answers; one
            // another program holds back is written later, never told as the
            // user's.
            FKSettings settings;
            settings.writeQuietly();
            settings.setUserNote(entry.group, entry.key + QStringLiteral("Medium"), mediumEntry(entry.folder, medium));
            for (const Settings::WriteFailure& failure : settings.commit())
                qWarning("Lumisto: the medium of %s was not stored in %s: %s", qPrintable(entry.folder),
                         qPrintable(failure.file), qPrintable(failure.cause));
        }
    }
}

// note: a folder the program keeps of its own (the last folder used), not
// one the user chose as a setting.
void rememberFolder(Settings& settings, const QString& group, const QString& key, const QString& folder,
                    bool note = true)
{
    // The folder was just chosen or written into, so it answers; looked at
    // with the bound all the same, as every path the window's thread meets.
    QVector<FolderMedium> media;
    const QVector<PathAnswers::Answer> answers =
        PathAnswers::shared().look({folder}, PathAnswers::kBound, &media);
    const FolderMedium medium = answers.value(0) == PathAnswers::Answer::Folder ? media.value(0) : FolderMedium();
    if (note) {
        settings.setUserNote(group, key, folder);
        settings.setUserNote(group, key + QStringLiteral("Medium"), mediumEntry(folder, medium));
    } else {
        settings.setUserValue(group, key, folder);
        settings.setUserValue(group, key + QStringLiteral("Medium"), mediumEntry(folder, medium));
    }
    if (answers.value(0) != PathAnswers::Answer::NotAnswered)
        return;
    // A share that answers slowly: its medium is kept once the look, which
    // goes on off the window's thread, ends. Until then the folder is not
    // taken where its medium may have left.
    static const QMetaObject::Connection kept =
        QObject::connect(&PathAnswers::shared(), &PathAnswers::answered, &PathAnswers::shared(), keepLateMedia);
    Q_UNUSED(kept);
    awaitedMedia().append({group, key, folder});
}

} // namespace

RememberedFolder diskLastOpenFolder() { return rememberedFolder(kMain, QStringLiteral("DiskLastOpenDir")); }
RememberedFolder diskLastSaveFolder() { return rememberedFolder(kMain, QStringLiteral("DiskLastSaveDir")); }
RememberedFolder lastImportFolder() { return rememberedFolder(kMain, QStringLiteral("LastImportDir")); }

QString FKSettings::diskLastOpenDir() const { return valueOrDefault(*this, kMain, QStringLiteral("DiskLastOpenDir")).toString(); }

void FKSettings::setDiskLastOpenDir(const QString& folder)
{
    rememberFolder(*this, kMain, QStringLiteral("DiskLastOpenDir"), folder);
}

QString FKSettings::diskLastSaveDir() const { return valueOrDefault(*this, kMain, QStringLiteral("DiskLastSaveDir")).toString(); }

void FKSettings::setDiskLastSaveDir(const QString& folder)
{
    rememberFolder(*this, kMain, QStringLiteral("DiskLastSaveDir"), folder);
}

QStringList FKSettings::recentFileList() const { return toFileList(valueOrDefault(*this, kMain, QStringLiteral("RecentFileList"))); }

void FKSettings::setRecentFileList(const QStringList& files)
{
    setUserValue(kMain, QStringLiteral("RecentFileList"), files);
}

QStringList FKSettings::recentProtocolList() const
{
    return toFileList(valueOrDefault(*this, kMain, QStringLiteral("RecentProtocolList")));
}

void FKSettings::setRecentProtocolList(const QStringList& files)
{
    setUserValue(kMain, QStringLiteral("RecentProtocolList"), files);
}

bool FKSettings::logTransformDistribution() const
{
    return valueOrDefault(*this, kMain, QStringLiteral("LogTransformDistribution")).toBool();
}

void FKSettings::setLogTransformDistribution(bool on)
{
    setUserValue(kMain, QStringLiteral("LogTransformDistribution"), on);
}

int FKSettings::manualLaneDetectionCount() const
{
    return valueOrDefault(*this, kMain, QStringLiteral("ManualLaneDetectionCount")).toInt();
}

void FKSettings::setManualLaneDetectionCount(int count)
{
    setUserValue(kMain, QStringLiteral("ManualLaneDetectionCount"), count);
}

bool FKSettings::showExportAnalysisWarning() const
{
    return valueOrDefault(*this, kMain, QStringLiteral("ShowExportAnalysisWarning")).toBool();
}

void FKSettings::setShowExportAnalysisWarning(bool show)
{
    setUserValue(kMain, QStringLiteral("ShowExportAnalysisWarning"), show);
}

bool FKSettings::showPrinterPaperSizeWarning() const
{
    return valueOrDefault(*this, kMain, QStringLiteral("ShowPrinterPaperSizeWarning")).toBool();
}

void FKSettings::setShowPrinterPaperSizeWarning(bool show)
{
    setUserValue(kMain, QStringLiteral("ShowPrinterPaperSizeWarning"), show);
}

QString FKSettings::lastImportDir() const { return valueOrDefault(*this, kMain, QStringLiteral("LastImportDir")).toString(); }
void FKSettings::setLastImportDir(const QString& folder) { rememberFolder(*this, kMain, QStringLiteral("LastImportDir"), folder); }

// Imaging

bool FKSettings::showAlignmentGrid() const { return valueOrDefault(*this, kImaging, QStringLiteral("ShowAlignmentGrid")).toBool(); }
void FKSettings::setShowAlignmentGrid(bool show) { setUserValue(kImaging, QStringLiteral("ShowAlignmentGrid"), show); }

// PrintPreview

QRect FKSettings::printPreviewGeometry() const { return valueOrDefault(*this, kPrintPreview, kGeometry).toRect(); }
void FKSettings::setPrintPreviewGeometry(const QRect& geometry) { setUserNote(kPrintPreview, kGeometry, geometry); }

// LaneBandTable and VolumeTable

QList<int> FKSettings::readPrecision(const QString& group)
{
    // The toolkit's array layout ("size", then elements numbered from 1), read
    // key by key so that a reader leaves the store unchanged.
    const int size = qMin(userValue(group, kTablePrecision + QStringLiteral("/size")).toInt(), kMaxPrecisionEntries);
    QList<int> precision;
    for (int i = 0; i < size; ++i) {
        const QString key = kTablePrecision + QLatin1Char('/') + QString::number(i + 1) + QLatin1Char('/') + kPrecision;
        precision.append(userValue(group, key).toInt());
    }
    return precision;
}

void FKSettings::writePrecision(const QString& group, const QList<int>& precision)
{
    writePrecision(group, kTablePrecision, precision);
}

void FKSettings::writePrecision(const QString& group, const QString& array, const QList<int>& precision)
{
    // The toolkit's array layout, as readPrecision() reads it.
    for (int i = 0; i < precision.size(); ++i)
        setUserValue(group, array + QLatin1Char('/') + QString::number(i + 1) + QLatin1Char('/') + kPrecision,
                     precision.at(i));
    setUserValue(group, array + QStringLiteral("/size"), precision.size());
}

QList<int> FKSettings::laneBandTablePrecision() { return readPrecision(kLaneBandTable); }
void FKSettings::setLaneBandTablePrecision(const QList<int>& precision) { writePrecision(kLaneBandTable, precision); }

QVariantList FKSettings::laneBandTableColumnsNotDisplayed() const
{
    return toColumnList(valueOrDefault(*this, kLaneBandTable, QStringLiteral("TableColumnsNotDisplayed")));
}

void FKSettings::setLaneBandTableColumnsNotDisplayed(const QVariantList& columns)
{
    setUserValue(kLaneBandTable, QStringLiteral("TableColumnsNotDisplayed"), columns);
}

bool FKSettings::laneBandTableOrientation() const
{
    return valueOrDefault(*this, kLaneBandTable, QStringLiteral("TableOrientation")).toBool();
}

void FKSettings::setLaneBandTableOrientation(bool on)
{
    setUserValue(kLaneBandTable, QStringLiteral("TableOrientation"), on);
}

bool FKSettings::exportLaneHeaders() const
{
    return valueOrDefault(*this, kLaneBandTable, QStringLiteral("ExportLaneHeaders")).toBool();
}

void FKSettings::setExportLaneHeaders(bool on) { setUserValue(kLaneBandTable, QStringLiteral("ExportLaneHeaders"), on); }

bool FKSettings::exportShowSelected() const
{
    return valueOrDefault(*this, kLaneBandTable, QStringLiteral("ExportShowSelected")).toBool();
}

void FKSettings::setExportShowSelected(bool on) { setUserValue(kLaneBandTable, QStringLiteral("ExportShowSelected"), on); }

QList<int> FKSettings::volumeTablePrecision() { return readPrecision(kVolumeTable); }
void FKSettings::setVolumeTablePrecision(const QList<int>& precision) { writePrecision(kVolumeTable, precision); }

QVariantList FKSettings::volumeTableColumnsNotDisplayed() const
{
    return toColumnList(valueOrDefault(*this, kVolumeTable, QStringLiteral("TableColumnsNotDisplayed")));
}

void FKSettings::setVolumeTableColumnsNotDisplayed(const QVariantList& columns)
{
    setUserValue(kVolumeTable, QStringLiteral("TableColumnsNotDisplayed"), columns);
}

bool FKSettings::volumeTableOrientation() const
{
    return valueOrDefault(*this, kVolumeTable, QStringLiteral("TableOrientation")).toBool();
}

void FKSettings::setVolumeTableOrientation(bool on) { setUserValue(kVolumeTable, QStringLiteral("TableOrientation"), on); }

// DataTable

QString FKSettings::exportDelimiter() const { return valueOrDefault(*this, kDataTable, QStringLiteral("ExportDelimiter")).toString(); }

void FKSettings::setExportDelimiter(const QString& delimiter)
{
    setUserValue(kDataTable, QStringLiteral("ExportDelimiter"), delimiter);
}

bool FKSettings::exportColumnHeaders() const
{
    return valueOrDefault(*this, kDataTable, QStringLiteral("ExportColumnHeaders")).toBool();
}

void FKSettings::setExportColumnHeaders(bool on) { setUserValue(kDataTable, QStringLiteral("ExportColumnHeaders"), on); }

// LaneProfileWindow

bool FKSettings::laneProfileLocalScaling() const
{
    return valueOrDefault(*this, kLaneProfileWindow, QStringLiteral("LaneProfileLocalScaling")).toBool();
}

void FKSettings::setLaneProfileLocalScaling(bool on)
{
    setUserValue(kLaneProfileWindow, QStringLiteral("LaneProfileLocalScaling"), on);
}

bool FKSettings::includeLaneBackground() const
{
    return valueOrDefault(*this, kLaneProfileWindow, QStringLiteral("IncludeLaneBackground")).toBool();
}

void FKSettings::setIncludeLaneBackground(bool on)
{
    setUserValue(kLaneProfileWindow, QStringLiteral("IncludeLaneBackground"), on);
}

int FKSettings::laneProfileBandAttribute() const
{
    return valueOrDefault(*this, kLaneProfileWindow, QStringLiteral("LaneProfileBandAttribute")).toInt();
}

void FKSettings::setLaneProfileBandAttribute(int attribute)
{
    setUserValue(kLaneProfileWindow, QStringLiteral("LaneProfileBandAttribute"), attribute);
}

void FKSettings::setLaneProfileLastView(float zoom, float panPosition)
{
    setUserNote(kLaneProfileWindow, QStringLiteral("LaneProfileLastZoom"), zoom);
    setUserNote(kLaneProfileWindow, QStringLiteral("LaneProfileLastPanPos"), panPosition);
}

// StandardCurveWindow

bool FKSettings::logYAxis() const { return valueOrDefault(*this, kStandardCurveWindow, QStringLiteral("LogYAxis")).toBool(); }
void FKSettings::setLogYAxis(bool on) { setUserValue(kStandardCurveWindow, QStringLiteral("LogYAxis"), on); }

// The lane-detection test harness's root folder

QString FKSettings::ldtImageRootPath() const
{
    return QString();
}

void FKSettings::setLdtImageRootPath(const QString& folder)
{
    Q_UNUSED(folder);
}

// Preference records

ColorSettings FKSettings::colorSettings()
{
    ColorSettings settings;
    settings.load(*this);
    return settings;
}

AnnotationSettings FKSettings::annotationSettings()
{
    AnnotationSettings settings;
    settings.load(*this);
    return settings;
}

void FKSettings::setAnnotationSettings(const AnnotationSettings& settings)
{
    settings.save(*this);
}

ProtocolPrefSettings FKSettings::protocolPrefSettings()
{
    ProtocolPrefSettings settings;
    settings.load(*this);
    return settings;
}
