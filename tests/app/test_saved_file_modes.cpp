// The mode every data file gets from its save, under the umasks users run
// with: a file that is replaced keeps its own, whoever saves it; a new one of
// the machine-wide files every member of a lab saves (calibration and
// configuration files, flats, standards, crop settings) gets exactly a data
// file's mode, any other the umask's without anything beyond a data file's
// read and write bits.
#include "ScanFiles.h"
#include "TemporaryHome.h"

#include "TIFFImageWriter.h"
#include "calibration/CalibrationFolders.h"
#include "document/StandardsManager.h"
#include "imagers/NimbraCalibrationFiles.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "views/CropSettings.h"

#include "image/RawImage.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// An old file of the given mode at the path, whatever the umask.
void plantOldFile(const QString& path, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("old");
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

struct Umask
{
    explicit Umask(mode_t mask) : saved(::umask(mask)) {}
    ~Umask() { ::umask(saved); }
    mode_t saved;
};

} // namespace

TEST(SavedFileModes, EveryDataFileGetsItsModeFromItsSave)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QLatin1String(name)); };

    QDomDocument xml(QStringLiteral("XML"));
    xml.appendChild(xml.createElement(QStringLiteral("root")));
    const auto image = OstrelNative::createRawImage(OstrelNative::ImageSize{8, 8}, 65535);
    StandardsManager standards;
    OstrelNative::Standard standard = StandardsManager::builtInStandards().front();
    standard.setName(L"Mode");
    cropSettingsDirectory();

    struct Writer
    {
        const char* name;
        QString file;
        std::function<void()> write;
        bool exact; // a new file gets 0664 whatever the umask; otherwise the umask's narrowed to 0664
    };
    const QList<Writer> writers = {
        {"data XML file", path("apps.xml"), [&] { ASSERT_TRUE(saveDataXmlFile(xml, path("apps.xml"))); }, true},
        {"calibration file", path("focus.cal"),
         [&] { ASSERT_TRUE(saveCalibrationFile(path("focus.cal"), "focus")); }, true},
        {"instrument flat", path("SUBFLAT.DAT"),
         [&] { NimbraCalibrationFiles::writeSubFlat(path("SUBFLAT.DAT"), "CAM-1", std::vector<uint8_t>(600, 7)); },
         true},
        {"tray flat", path("FLAT.TIF"),
         [&] { writeTiffScanImage(*image, path("FLAT.TIF"), TiffFileMode::exactly(dataFilePermissions())); }, true},
        {"focus diagnostic image", path("flat.tif"),
         [&] { writeTiffScanImage(*image, path("flat.tif"), TiffFileMode::narrowedTo(dataFilePermissions())); },
         false},
        {"standard", StandardsManager::standardsDirectory() + QStringLiteral("/Mode.std"),
         [&] { standards.saveStandard(standard); }, true},
        {"crop settings", cropSettingsFilePath(QStringLiteral("Mode")),
         [&] { ASSERT_TRUE(saveCropSettings(QStringLiteral("Mode"), {1, 9, 8, 2})); }, true},
        {"scan", path("Gel.scn"), [&] { writeGelScan(dir.path(), QStringLiteral("Gel")); }, false},
    };

    for (const mode_t mask : {mode_t(022), mode_t(002), mode_t(077)}) {
        // No old file, one of the owner's alone, and one left open to everybody.
        for (const int old : {-1, 0600, 0666}) {
            for (const Writer& writer : writers) {
                SCOPED_TRACE(testing::Message() << writer.name << ", umask 0" << std::oct << mask << ", old file 0"
                                                << old);
                QFile::remove(writer.file);
                if (old >= 0)
                    plantOldFile(writer.file, static_cast<mode_t>(old));
                {
                    const Umask umask(mask);
                    writer.write();
                }
                // A replaced file keeps its mode: the writers' modes are a new file's alone.
                const mode_t expected =
                    old >= 0 ? static_cast<mode_t>(old) : writer.exact ? 0664 : ((0666 & ~mask) & 0664);
                const mode_t mode = modeOf(writer.file);
                EXPECT_EQ(mode, expected) << std::oct << "0" << mode << " instead of 0" << expected;
            }
        }
    }
}
