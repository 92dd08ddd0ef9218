// The instrument's files that a colleague's program may be writing in place
// (focus tables, dark and sub-flat references, the hood's options, flats and
// their configuration, both imagers' custom applications, the tray lists and
// the tray imager's flats): a reader that meets such a save half done reads one whole
// version, never a mix of both; one that meets a save held for good gives up
// within about a second and reads nothing of it, and the file read once the
// save is done is the new one.
#include "HeldInPlaceWrite.h"
#include "HoodFixture.h"
#include "OnBusyLock.h"
#include "FlatVersions.h"
#include "TemporaryHome.h"
#include "imagers/TolvarFixtures.h"

#include "calibration/CalibrationFolders.h"
#include "calibration/FocusCalibrationFile.h"
#include "calibration/OmbrionFlatFieldManager.h"
#include "corrections/DarkCurrentImage.h"
#include "corrections/FlatFieldImage.h"
#include "imagers/NimbraCalibrationFiles.h"
#include "imagers/PendrelImager.h"
#include "imagers/PendrelTraySettingsIF.h"
#include "imagers/TolvarImager.h"
#include "protocols/Application.h"
#include "protocols/ApplicationGroup.h"
#include "settings/DataFolders.h"
#include "wizards/PendrelTraySettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One kind of file: where it lies, the bytes of its version 1 or 2 (of one
// size), and what its reader reads: "1", "2", "mixed" or "none".
struct Kind
{
    const char* name;
    std::function<QString()> path;
    std::function<QByteArray(int version)> content;
    std::function<QString(const QString& path)> read;
};

QString versionOf(const std::vector<double>& values, const std::function<double(int version, int k)>& expected)
{
    for (int version = 1; version <= 2; ++version) {
        bool all = values.size() == size_t(kFocusCalibrationSteps);
        for (int k = 0; all && k < kFocusCalibrationSteps; ++k)
            all = values[size_t(k)] == expected(version, k);
        if (all)
            return QString::number(version);
    }
    return QStringLiteral("mixed");
}

FocusCalibration focusVersion(int version)
{
    FocusCalibration c;
    c.focusCalibrationDate = QDateTime(QDate(2021, 3, 9), QTime(14, 5, 7));
    c.focusMin = 12;
    c.focusMax = 2010;
    c.irisMin = 30;
    c.irisMax = 1990;
    c.zoomMin = 44;
    c.zoomMax = 2001;
    for (int k = 0; k < kFocusCalibrationSteps; ++k) {
        c.zoomTable.push_back(1000 * version + k);
        c.focusTable.push_back(1100 * version + k);
        c.sizeTable.push_back(version + k / 10.0);
        c.blueFocusTable.push_back(1200 * version + k);
        c.blueSizeTable.push_back(version + k / 10.0);
    }
    return c;
}

constexpr OstrelNative::ImageSize kDarkSize{16, 8};

QByteArray darkVersion(int version)
{
    QByteArray bytes = NimbraCalibrationFiles::serialField("CAM-1");
    char exposure[4];
    qToLittleEndian<quint32>(quint32(10 * version), exposure);
    bytes.append(exposure, 4);
    for (int i = 0; i < kDarkSize.width * kDarkSize.height; ++i) {
        char pixel[2];
        qToLittleEndian<quint16>(quint16(version), pixel);
        bytes.append(pixel, 2);
    }
    return bytes;
}

// "none" for no dark; otherwise the version its exposure time tells, where
// every pixel holds it too.
QString darkImageVersion(const OstrelNative::DarkCurrentReferenceImage* dark)
{
    if (!dark)
        return QStringLiteral("none");
    const int version = int(dark->exposureTime() / 10);
    OstrelNative::RawImageConstClaim claim(*dark);
    for (int64_t i = 0; i < dark->pixelCount(); ++i) {
        if (claim.data()[i] != version)
            return QStringLiteral("mixed");
    }
    return QString::number(version);
}

QString readDarkVersion(const QString& path)
{
    return darkImageVersion(NimbraCalibrationFiles::readDark(path, "CAM-1", kDarkSize, 65535).get());
}

QByteArray subFlatVersion(int version)
{
    QByteArray bytes = NimbraCalibrationFiles::serialField("CAM-1");
    char length[2];
    qToLittleEndian<quint16>(quint16(400), length);
    bytes.append(length, 2);
    return bytes + QByteArray(400, char('0' + version));
}

QString readSubFlatVersion(const QString& path)
{
    std::vector<uint8_t> data;
    if (!NimbraCalibrationFiles::readSubFlat(path, "CAM-1", data))
        return QStringLiteral("none");
    const QByteArray read(reinterpret_cast<const char*>(data.data()), int(data.size()));
    for (int version = 1; version <= 2; ++version) {
        if (read == QByteArray(400, char('0' + version)))
            return QString::number(version);
    }
    return QStringLiteral("mixed");
}

// The hood's options and custom applications, as the simulated hood's
// imager writes them for a colleague (version 1 or 2) and reads them.
QByteArray hoodOptionsVersion(int version)
{
    TolvarImager colleague(nullptr, true);
    colleague.setFilter2(version + 1);
    EXPECT_TRUE(colleague.writeHardwareOptions(TolvarImager::AllHardwareOptions));
    QFile file(colleague.hardwareOptionsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString readHoodOptionsVersion(const QString&)
{
    const TolvarImager starting(nullptr, true);
    return starting.filter2() == 0 ? QStringLiteral("none") : QString::number(starting.filter2() - 1);
}

QByteArray customApplicationsVersion(int version)
{
    const TolvarImager colleague(nullptr, true);
    ApplicationGroup group;
    for (int i = 0; i < 20; ++i)
        group.append(new OmbrionApplication(QStringLiteral("v%1 app %2").arg(version).arg(i, 2, 10, QLatin1Char('0')), 1, 1));
    EXPECT_TRUE(colleague.writeCustomApplications(group));
    QFile file(colleague.customApplicationsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString groupVersion(ApplicationGroup* read)
{
    const std::unique_ptr<ApplicationGroup> group(read);
    if (!group || group->count() == 0)
        return QStringLiteral("none");
    if (group->count() != 20)
        return QStringLiteral("mixed");
    const QString first = group->at(0)->name().left(2);
    for (int i = 0; i < group->count(); ++i) {
        if (!group->at(i)->name().startsWith(first))
            return QStringLiteral("mixed");
    }
    return first.mid(1);
}

QString readCustomApplicationsVersion(const QString&)
{
    const TolvarImager reader(nullptr, true);
    return groupVersion(reader.readCustomApplications());
}

// The hood's flat-field configuration: its creation date tells the version.
QByteArray flatConfigurationVersion(int version)
{
    const QDateTime date(QDate(2021, 3, version), QTime(14, 5, 7));
    return "<!DOCTYPE XML>\n<root>\n <Creation_Date>" + calibrationDateText(date).toUtf8()
        + "</Creation_Date>\n</root>\n";
}

QString readFlatConfigurationVersion(HoodFixture& hood)
{
    OmbrionFlatFieldManager manager(hood.camera, *hood.device, nullptr);
    const QDateTime date = manager.uvCreationDate();
    return date.isValid() ? QString::number(date.date().day()) : QStringLiteral("none");
}

QString readHoodFlatVersion(HoodFixture& hood, const QString& path)
{
    OmbrionFlatFieldManager manager(hood.camera, *hood.device, nullptr);
    try {
        return flatVersion(manager.loadFlat(path).get());
    } catch (...) {
        return QStringLiteral("none");
    }
}

// The tray lists: the colleague's version names one tray set up, 1 or 2.
QByteArray trayListVersion(int version)
{
    PendrelTraySettings colleague(false);
    colleague.clearAllTrays();
    colleague.setTrayAvailable(version);
    QFile file(QDir(commonAppDataDir()).filePath(QStringLiteral("PNV/platesettings.xml")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString readTrayListVersion(const QString&)
{
    const PendrelTraySettings starting(false);
    const bool first = starting.isTrayAvailable(1);
    const bool second = starting.isTrayAvailable(2);
    return first == second ? (first ? QStringLiteral("mixed") : QStringLiteral("none"))
                           : QString::number(first ? 1 : 2);
}

// The tray imager's custom applications, twenty of one version's names.
QByteArray trayApplicationsVersion(int version)
{
    PendrelTraySettingsIF settings(true);
    const PendrelImager colleague(&settings);
    ApplicationGroup group;
    for (int i = 0; i < 20; ++i)
        group.append(new PendrelApplication(QStringLiteral("v%1 app %2").arg(version).arg(i, 2, 10, QLatin1Char('0')), 0));
    EXPECT_TRUE(colleague.writeCustomApplications(group));
    QFile file(PendrelImager::customApplicationsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString readTrayApplicationsVersion(const QString&)
{
    PendrelTraySettingsIF settings(true);
    const PendrelImager reader(&settings);
    return groupVersion(reader.customApps());
}

std::vector<Kind> kinds(HoodFixture& hood)
{
    const QString data = hood.home.path("data");
    OmbrionFlatFieldManager flats(hood.camera, *hood.device, nullptr);
    const QString flatFolder = flats.flatFolder();
    const QString hoodFlat = flats.flatFilePath(1, 50);
    return {
        {"focus table", [data] { return data + "/focus.xml"; },
         [](int version) { return focusFileText(focusVersion(version)); },
         [](const QString& path) {
             FocusCalibration read;
             if (!readFocusFile(path, read))
                 return QStringLiteral("none");
             return versionOf(read.focusTable, [](int version, int k) { return 1100.0 * version + k; });
         }},
        {"dark reference", [data] { return data + "/DARK.DAT"; }, darkVersion, readDarkVersion},
        {"sub-flat reference", [data] { return data + "/SUBFLAT.DAT"; }, subFlatVersion, readSubFlatVersion},
        {"hood options", [] { return TolvarImager(nullptr, true).hardwareOptionsPath(); }, hoodOptionsVersion,
         readHoodOptionsVersion},
        {"custom applications", [] { return TolvarImager(nullptr, true).customApplicationsPath(); },
         customApplicationsVersion, readCustomApplicationsVersion},
        {"flat-field configuration", [flatFolder] { return flatFolder + "/FlatConfig.xml"; }, flatConfigurationVersion,
         [&hood](const QString&) { return readFlatConfigurationVersion(hood); }},
        {"the hood's flat", [hoodFlat] { return hoodFlat; }, [](int version) { return flatFileBytes(24, 16, version); },
         [&hood](const QString& path) { return readHoodFlatVersion(hood, path); }},
        {"tray lists", [] { return QDir(commonAppDataDir()).filePath(QStringLiteral("PNV/platesettings.xml")); },
         trayListVersion, readTrayListVersion},
        {"the tray imager's custom applications", [] { return PendrelImager::customApplicationsPath(); },
         trayApplicationsVersion, readTrayApplicationsVersion},
    };
}

void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A reader of the kind meets a colleague's save half done: the save ends
// while it waits, or holds on past its wait.
void readDuringHeldWrites(const Kind& kind)
{
    SCOPED_TRACE(kind.name);
    const QString path = kind.path();
    ASSERT_FALSE(path.isEmpty());
    const QByteArray second = kind.content(2);
    const QByteArray first = kind.content(1);
    ASSERT_EQ(first.size(), second.size()) << "a mix of one size is the hard case";
    ASSERT_NO_FATAL_FAILURE(put(path, first));
    ASSERT_EQ(kind.read(path), QStringLiteral("1"));

    // Her save ends while the reader waits for it.
    {
        HeldInPlaceWrite hers(path, second);
        const OnBusyLock finish([&] { hers.finish(); });
        EXPECT_EQ(kind.read(path), QStringLiteral("2"));
        EXPECT_GE(OnBusyLock::busyCount(), 1) << "the reader never met her save";
    }

    // Her save holds on: the reader gives up within its bound and takes
    // nothing of the mix; once she is done, the next read is hers.
    ASSERT_NO_FATAL_FAILURE(put(path, first));
    HeldInPlaceWrite held(path, second);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(kind.read(path), QStringLiteral("none"));
    EXPECT_LT(timer.elapsed(), kHeldReaderBoundMs);
    held.finish();
    EXPECT_EQ(kind.read(path), QStringLiteral("2"));
}

} // namespace

TEST(CalibrationReaders, AReaderMeetingASaveHalfDoneReadsOneWholeVersion)
{
    HoodFixture hood;
    for (const Kind& kind : kinds(hood))
        readDuringHeldWrites(kind);
}

// The hood's dark reference and bias levels, read as the imager reads them
// when it starts on the instrument: each version's every value is its own.
TEST(CalibrationReaders, TheHoodsDarkAndBiasAreReadOneWholeVersion)
{
    RealHood hood;
    const QString darkPath = hood.initialized().darkFilePath();
    const QString biasPath = hood.imager->biasFilePath();
    const int pixels = hood.camera->width() * hood.camera->height();
    const std::vector<Kind> kinds = {
        {"the hood's dark", [darkPath] { return darkPath; },
         [pixels](int version) {
             QByteArray bytes(8, '\0');
             qToLittleEndian<quint32>(quint32(10 * version), bytes.data() + 4);
             for (int i = 0; i < pixels; ++i) {
                 char pixel[2];
                 qToLittleEndian<quint16>(quint16(version), pixel);
                 bytes.append(pixel, 2);
             }
             return bytes;
         },
         [&hood](const QString&) { return darkImageVersion(hood.initialized().dark()); }},
        {"the hood's bias", [biasPath] { return biasPath; },
         [](int version) {
             const QByteArray level = QByteArray::number(100 * version);
             return "<!DOCTYPE XML>\n<root>\n <Bias>" + level + "</Bias>\n <Bias2>" + level + "</Bias2>\n <Bias3>"
                 + level + "</Bias3>\n</root>\n";
         },
         [&hood](const QString&) {
             const TolvarImager& starting = hood.initialized();
             const int levels[3] = {starting.biasLevel(1), starting.biasLevel(2), starting.biasLevel(3)};
             if (levels[0] == 0 && levels[1] == 0 && levels[2] == 0)
                 return QStringLiteral("none");
             if (levels[0] != levels[1] || levels[1] != levels[2] || levels[0] % 100 != 0)
                 return QStringLiteral("mixed");
             return QString::number(levels[0] / 100);
         }},
    };
    for (const Kind& kind : kinds)
        readDuringHeldWrites(kind);
}
