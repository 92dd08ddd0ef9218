// The instrument's files that a colleague's program may be writing in place
// (focus tables, dark and sub-flat references, the hood's options, custom
// applications): a reader that meets such a save half done reads one whole
// version, never a mix of both; one that meets a save held for good gives up
// within about a second and reads nothing of it, and the file read once the
// save is done is the new one.
#include "HeldInPlaceWrite.h"
#include "OnBusyLock.h"
#include "TemporaryHome.h"

#include "calibration/FocusCalibrationFile.h"
#include "corrections/DarkCurrentImage.h"
#include "imagers/NimbraCalibrationFiles.h"
#include "imagers/TolvarImager.h"
#include "protocols/Application.h"
#include "protocols/ApplicationGroup.h"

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

QString readDarkVersion(const QString& path)
{
    const auto dark = NimbraCalibrationFiles::readDark(path, "CAM-1", kDarkSize, 65535);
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

QString readCustomApplicationsVersion(const QString&)
{
    const TolvarImager reader(nullptr, true);
    const std::unique_ptr<ApplicationGroup> group(reader.readCustomApplications());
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

std::vector<Kind> kinds(const TemporaryHome& home)
{
    const QString data = home.path("data");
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
    };
}

void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(CalibrationReaders, AReaderMeetingASaveHalfDoneReadsOneWholeVersion)
{
    TemporaryHome home;
    for (const Kind& kind : kinds(home)) {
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
}
