// Every writer that replaces a file, run with the disk full from the first
// byte: it says that it failed (and the user is told why where the writer has
// a message), the old file keeps every byte and no new file is left beside it.
// The small files matter most: they fit the file's write buffer, so only the
// last flush meets the full disk.
#include "FileSizeLimit.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"
#include "TestMounts.h"

#include "../common/results/TableFixtures.h"

#include "ImageExport.h"
#include "TIFFImageWriter.h"
#include "calibration/CalibrationFolders.h"
#include "imagers/NimbraCalibrationFiles.h"
#include "output/VolumeExport.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "views/CropSettings.h"
#include "wizards/PendrelTraySettings.h"

#include "image/RawImage.h"
#include "system/Exception.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/resource.h>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything in the folder, hidden files too.
QStringList folderListing(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// What one call of a writer said: whether it claimed success (never when it
// threw), and the text of the exception it threw, which its caller shows.
struct Outcome
{
    bool succeeded = false;
    QString thrown;
};

Outcome outcomeOf(const std::function<bool()>& write)
{
    Outcome outcome;
    try {
        outcome.succeeded = write();
    } catch (const OstrelNative::Exception& e) {
        outcome.thrown = e.message();
    }
    return outcome;
}

} // namespace

TEST(FullDiskWrites, EveryWriterFailsAloudAndKeepsTheOldFile)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QLatin1String(name)); };

    auto small = LumistoTest::documentOnGel(LumistoTest::tableGel());
    small->volumeController()->addVolume(LumistoTest::squareVolume(10, 10, 20), VolumeUndo::AddRectangle);
    auto large = LumistoTest::documentOnGel(LumistoTest::tableGel());
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 20; ++x)
            large->volumeController()->addVolume(LumistoTest::squareVolume(5 + 25 * x, 5 + 25 * y, 12),
                                                 VolumeUndo::AddRectangle);
    }
    const auto csv = [&](ScanDataItem* document, const QString& file) {
        VolumeExport volumes(QStringLiteral("Gel"), document->volumeManager());
        volumes.selectFileName(file);
        return volumes.exportToCsv();
    };

    QImage picture(24, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const auto exportPicture = [&](const QString& file) {
        dialogs.choose(file);
        return exportImageFile(picture, nullptr, nullptr);
    };

    PendrelTraySettings trays(false);
    int nextTray = 0;
    const QString trayLists[] = {QDir(trays.commonFolder()).filePath(trays.settingsFileName()),
                                 QDir(trays.userFolder()).filePath(trays.settingsFileName())};

    const QString subFlat = NimbraCalibrationFiles::subFlatFilePath();
    const std::vector<uint8_t> subFlatData(600, 7);

    cropSettingsDirectory();
    const QString cropFile = cropSettingsFilePath(QStringLiteral("Full disk"));

    QDomDocument xml(QStringLiteral("XML"));
    xml.appendChild(xml.createElement(QStringLiteral("root")))
        .appendChild(xml.createElement(QStringLiteral("application")));

    const auto tiffImage = OstrelNative::createRawImage(OstrelNative::ImageSize{16, 16}, 65535);

    struct Row
    {
        const char* writer;
        QStringList files;
        std::function<bool()> write;
        bool hasResult; // false: the writer has no result to give
        QString told;   // what the user is told; empty where the writer has no message
    };
    const QList<Row> rows = {
        {"CSV file, small", {path("small.csv")}, [&] { return csv(small.get(), path("small.csv")); }, true,
         QStringLiteral("Unable to export to '%1'.").arg(path("small.csv"))},
        {"CSV file, large", {path("large.csv")}, [&] { return csv(large.get(), path("large.csv")); }, true,
         QStringLiteral("Unable to export to '%1'.").arg(path("large.csv"))},
        {"image export", {path("picture.tif")}, [&] { return exportPicture(path("picture.tif")); }, true,
         QStringLiteral("Unable to save '%1'\n").arg(path("picture.tif"))},
        // A tray set up changes the machine-wide list only; the user's list is not written.
        {"tray lists", {trayLists[0]}, [&] { trays.setTrayAvailable(nextTray++); return false; }, false,
         QStringLiteral("The tray settings could not be saved to %1.").arg(trayLists[0])},
        {"SUBFLAT.DAT",
         {subFlat},
         [&] { NimbraCalibrationFiles::writeSubFlat(subFlat, "CAM-1", subFlatData); return true; },
         true,
         QStringLiteral("Could not write to SUBFLAT.DAT to save sub flat information.")},
        {"crop settings", {cropFile}, [&] { return saveCropSettings(QStringLiteral("Full disk"), {10, 90, 80, 20}); },
         true, QStringLiteral("Unable to create crop settings file.\n%1").arg(cropFile)},
        {"data XML file", {path("apps.xml")}, [&] { return saveDataXmlFile(xml, path("apps.xml")); }, true, QString()},
        {"calibration file", {path("focus.cal")},
         [&] { return saveCalibrationFile(path("focus.cal"), QByteArray(900, 'c')); }, true, QString()},
        {"TIFF image", {path("image.tif")}, [&] { writeTiffScanImage(*tiffImage, path("image.tif")); return true; }, true,
         QStringLiteral("Error writing %1").arg(path("image.tif"))},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.writer);
        // The file as an earlier, successful run of the same writer left it.
        const Outcome first = outcomeOf(row.write);
        ASSERT_TRUE(first.thrown.isEmpty()) << first.thrown.toStdString();
        ASSERT_TRUE(first.succeeded || !row.hasResult);
        QMap<QString, QByteArray> before;
        QMap<QString, QStringList> listings;
        for (const QString& file : row.files) {
            before[file] = bytesOf(file);
            ASSERT_FALSE(before[file].isEmpty()) << file.toStdString();
            listings[QFileInfo(file).absolutePath()] = folderListing(QFileInfo(file).absolutePath());
        }
        if (QByteArray(row.writer).startsWith("CSV"))
            EXPECT_EQ(before.first().size() > 16384, QByteArray(row.writer).endsWith("large"));
        dialogs.clear();

        Outcome full;
        {
            FileSizeLimit limit(0);
            full = outcomeOf(row.write);
        }
        if (row.hasResult)
            EXPECT_FALSE(full.succeeded);
        if (!row.told.isEmpty()) {
            QStringList told = {full.thrown};
            for (const auto& message : dialogs.messages())
                told << message.text;
            EXPECT_TRUE(told.join('\n').contains(row.told)) << told.join(" | ").toStdString();
            // With the cause, on a line of its own.
            EXPECT_TRUE(told.join('\n').contains(QLatin1Char('\n') + QString::fromLocal8Bit(std::strerror(EFBIG))))
                << told.join(" | ").toStdString();
        }
        for (const QString& file : row.files)
            EXPECT_EQ(bytesOf(file), before[file]) << file.toStdString();
        for (auto it = listings.cbegin(); it != listings.cend(); ++it)
            EXPECT_EQ(folderListing(it.key()), it.value()) << it.key().toStdString();
    }
}

// On a disk that really fills up, the exports say so: a full disk, not a
// failure without a cause.
TEST(FullDiskWrites, TheExportsNameAFullDisk)
{
    SmallDisk disk(64);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNotMounted().toStdString();
    TemporaryHome home;
    FKSettings().initDefaults();
    ScriptedDialogs dialogs;
    auto document = LumistoTest::documentOnGel(LumistoTest::tableGel());
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 20; ++x)
            document->volumeController()->addVolume(LumistoTest::squareVolume(5 + 25 * x, 5 + 25 * y, 12),
                                                    VolumeUndo::AddRectangle);
    }
    const auto tiffImage = OstrelNative::createRawImage(OstrelNative::ImageSize{64, 64}, 65535);
    const QByteArray old("the old file\n");
    for (const char* name : {"volumes.csv", "image.tif"}) {
        QFile file(disk.path(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    {
        // Everything else the disk holds.
        QFile filler(disk.path(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));

    VolumeExport volumes(QStringLiteral("Gel"), document->volumeManager());
    volumes.selectFileName(disk.path(QStringLiteral("volumes.csv")));
    EXPECT_FALSE(volumes.exportToCsv());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.endsWith(QLatin1Char('\n') + noSpace))
        << dialogs.messages()[0].text.toStdString();

    const Outcome tiff = outcomeOf([&] {
        writeTiffScanImage(*tiffImage, disk.path(QStringLiteral("image.tif")));
        return true;
    });
    EXPECT_FALSE(tiff.succeeded);
    EXPECT_TRUE(tiff.thrown.contains(noSpace)) << tiff.thrown.toStdString();

    for (const char* name : {"volumes.csv", "image.tif"})
        EXPECT_EQ(bytesOf(disk.path(QLatin1String(name))), old) << name;
    EXPECT_EQ(folderListing(disk.path()), QStringList({"filler", "image.tif", "volumes.csv"}));
}
