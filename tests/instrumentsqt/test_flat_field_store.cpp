/*
 * Checks how flats are stored, found again and blended, with small synthetic images in place of a
 * calibration run. The helpers write flats whose pixel values encode zoom and light path, so a
 * single pixel shows which files went into a result. Several tests write flats and a
 * configuration, then build a second manager on the same home folder to see what it reads back
 * from disk. The blend tests delete or replace files between requests, which tells cached flats
 * from freshly read ones. The last tests cover saves that must be refused or merged with a newer
 * file.
 */
#include "calibration/CalibrationFolders.h"
#include "calibration/OmbrionFlatFieldManager.h"

#include "HoodFixture.h"
#include "TIFFImageWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using OstrelNative::FlatFieldImage;
using OstrelNative::RawImage;

namespace {

// Stored flats of 24 x 16 whose pixels tell the zoom step and the light path:
// 1000 + 20 * zoom + 3 * path + (x + y) % 5.
uint16_t storedValue(int path, int zoom, int x, int y)
{
    // The largest value used is 1000 + 2000 + 18 + 4 = 3022 for path 6 at zoom 100, below the 4095
    // maximum of the images. At a fixed pixel, neighbouring paths differ by 3 and neighbouring
    // zoom steps by 200.
    return static_cast<uint16_t>(1000 + 20 * zoom + 3 * path + (x + y) % 5);
}

// The default size is the one the blend tests expect back; another size makes a readable TIFF that
// the manager has to refuse.
void writeFlat(const QString& path, int lightPath, int zoom, int width = 24, int height = 16)
{
    RawImage image(OstrelNative::ImageSize{width, height}, 4095);
    {
        // The claim lives in its own block, so it has ended before the image is handed to the TIFF
        // writer.
        OstrelNative::RawImageClaim claim(image);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                claim.row(y)[x] = storedValue(lightPath, zoom, x, y);
    }
    writeTiffScanImage(image, path);
}

// The names come from the manager, so the files land where its own lookup searches. Each call
// writes eleven files, zoom 0 to 100 in steps of 10.
void writeAllFlats(OmbrionFlatFieldManager& manager, int lightPath)
{
    for (int zoom = 0; zoom <= 100; zoom += 10)
        writeFlat(manager.flatFilePath(lightPath, zoom), lightPath, zoom);
}

// The order runs downwards, and the bracket numbers in the blend test count along it: bracket 5
// lies between entry 5 (zoom 50) and entry 6 (zoom 40).
std::vector<double> elevenSteps()
{
    return {100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0};
}

uint16_t at(const RawImage& image, int x, int y)
{
    return OstrelNative::RawImageConstClaim(image).pixel(x, y);
}

// Turns a throw into a comparable string. The marker returned when nothing is thrown makes a
// missing exception show up as a text mismatch; exceptions of other types pass through to the test
// framework.
std::wstring messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const OstrelNative::Exception& e) {
        return e.wideMessage();
    }
    return L"(nothing thrown)";
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(OmbrionFlatFieldManager, ConfigurationRoundTripsAndSetsTheFlags)
{
    HoodFixture hood;
    {
        OmbrionFlatFieldManager manager(hood.camera, *hood.device, nullptr);
        EXPECT_EQ(manager.flatFolder(), hood.home.path("data/Ombrion/HOOD-0042/Flat/CAM_7"));
        // Nothing has been stored for this camera yet.
        EXPECT_FALSE(manager.isCalibrated(1));
        manager.setZoomList(elevenSteps());
        // The order is UV, lens, blue, white. The two invalid dates must come out as empty
        // elements and be read back as invalid.
        manager.setCreationDates(QDateTime(QDate(2023, 5, 1), QTime(9, 8, 7)), QDateTime(), QDateTime(),
                                 QDateTime(QDate(2024, 12, 24), QTime(23, 59, 0)));
        ASSERT_TRUE(manager.saveFlatConfiguration());
        writeAllFlats(manager, 1);
        for (int path : {2, 3, 4})
            writeAllFlats(manager, path);
        // The three lens paths count as one calibration: with one file of path 3 gone, paths 2 and
        // 4 are uncalibrated as well, although their own files are complete.
        QFile::remove(manager.flatFilePath(3, 70));
        writeAllFlats(manager, 6);
    }
    const QString config = hood.home.path("data/Ombrion/HOOD-0042/Flat/CAM_7/FlatConfig.xml");
    const std::string expected = "<!DOCTYPE XML>\n"
              "<root>\n"
              " <Creation_Date>Mon May 1 09:08:07 2023</Creation_Date>\n"
              " <Lens_Creation_Date></Lens_Creation_Date>\n"
              " <Blue_Creation_Date></Blue_Creation_Date>\n"
              " <White_Creation_Date>Tue Dec 24 23:59:00 2024</White_Creation_Date>\n"
              " <Flat_Settings>\n"
              "  <Flat_Setting>\n"
              "   <Zoom>100.0000000000000000</Zoom>\n";
    // Compares just the head of the file, up to the first zoom step; the full zoom list is checked
    // through the second manager below.
    EXPECT_EQ(contents(config).left(static_cast<int>(expected.size())).toStdString(), expected);
    EXPECT_FALSE(QFileInfo(config).permissions() & QFileDevice::WriteOther);

    OmbrionFlatFieldManager reread(hood.camera, *hood.device, nullptr);
    EXPECT_EQ(reread.zoomList(), elevenSteps());
    EXPECT_EQ(reread.uvCreationDate(), QDateTime(QDate(2023, 5, 1), QTime(9, 8, 7)));
    EXPECT_FALSE(reread.lensCreationDate().isValid());
    EXPECT_TRUE(reread.isCalibrated(1));
    EXPECT_FALSE(reread.isCalibrated(2));  // one lens file is missing
    EXPECT_FALSE(reread.isCalibrated(4));
    // Path 5 has neither flats nor a date here, and 0 and 7 below lie outside the light paths 1 to
    // 6.
    EXPECT_FALSE(reread.isCalibrated(5));
    EXPECT_TRUE(reread.isCalibrated(6));
    EXPECT_FALSE(reread.isCalibrated(0));
    EXPECT_FALSE(reread.isCalibrated(7));
}

TEST(OmbrionFlatFieldManager, MalformedConfigurationsCalibrateNothing)
{
    HoodFixture hood;
    OmbrionFlatFieldManager writer(hood.camera, *hood.device, nullptr);
    // The UV flats are complete in every case, so the result depends on the configuration text
    // alone.
    writeAllFlats(writer, 1);
    const QString config = QDir(writer.flatFolder()).absoluteFilePath("FlatConfig.xml");
    QByteArray settings;
    // QByteArray::number writes 40 as plain "40", which the replacements in the cases below rely
    // on to find their step.
    for (double zoom : elevenSteps())
        settings += "<Flat_Setting><Zoom>" + QByteArray::number(zoom) + "</Zoom></Flat_Setting>";
    struct Case
    {
        const char* name;
        QByteArray text;
        bool uv;
    };
    // In the case with a step left out, the Flat_Setting element stays and loses its Zoom child,
    // so counting eleven settings would not be enough to reject it. The last case keeps eleven
    // zooms but has 45 where 40 belongs.
    const std::vector<Case> cases = {
        {"whole", "<root><Flat_Settings>" + settings + "</Flat_Settings></root>", true},
        {"not XML", "<root><Flat_Settings>", false},
        {"no settings", "<root><Creation_Date>x</Creation_Date></root>", false},
        {"empty list", "<root><Flat_Settings/></root>", false},
        {"a step left out", "<root><Flat_Settings>" + QByteArray(settings).replace("<Zoom>40</Zoom>", "") +
                                "</Flat_Settings></root>",
         false},
        {"a step the blend never reads", "<root><Flat_Settings>" +
                                             QByteArray(settings).replace("<Zoom>40</Zoom>", "<Zoom>45</Zoom>") +
                                             "</Flat_Settings></root>",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome::writeFile(config, c.text);
        // A new manager per case, so that the text just written is what gets read.
        OmbrionFlatFieldManager manager(hood.camera, *hood.device, nullptr);
        EXPECT_EQ(manager.isCalibrated(1), c.uv);
    }
}

TEST(OmbrionFlatFieldManager, BlendsTheBracketingFlatsAndCachesThem)
{
    HoodFixture hood;
    OmbrionFlatFieldManager manager(hood.camera, *hood.device, nullptr);
    for (int path : {2, 3, 4})
        writeAllFlats(manager, path);

    struct Case
    {
        double zoom;
        int16_t bracket;
        double lowerZoom;
        // Share of the upper flat, (zoom - lowerZoom) / 10: zoom 41 gives 0.1.
        double weight;
    };
    // A zoom exactly on a step takes that step as its lower flat with weight 0, so 50 falls in
    // bracket 4 (60 to 50). Zoom 100 has no step above it and uses bracket 0 with weight 1.
    // Requests outside the range act as the nearest end: 130 as 100, -3 as 0.
    const std::vector<Case> cases = {
        {45, 5, 40, 0.5}, {41, 5, 40, 0.1}, {50, 4, 50, 0.0}, {100, 0, 90, 1.0},
        {130, 0, 90, 1.0}, {0, 9, 0, 0.0},  {-3, 9, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        const auto flat = manager.flatFieldImage(c.zoom, 2, 1);
        ASSERT_TRUE(flat);
        EXPECT_EQ(manager.cachedBracket(), c.bracket);
        EXPECT_EQ(flat->size(), (OstrelNative::ImageSize{24, 16}));
        EXPECT_EQ(flat->maxValue(), 4095);
        // First pixel, an inner one and the last of the 24 x 16 image.
        for (auto [x, y] : {std::pair<int, int>{0, 0}, {7, 3}, {23, 15}}) {
            const double lower = storedValue(2, static_cast<int>(c.lowerZoom), x, y);
            const double upper = storedValue(2, static_cast<int>(c.lowerZoom) + 10, x, y);
            // The cast drops the fraction. For zoom 45 at (0, 0) the flats hold 1806 and 2006, and
            // the blend is 1906.
            EXPECT_EQ(at(*flat, x, y), static_cast<uint16_t>((1 - c.weight) * lower + c.weight * upper));
        }
    }

    // Zooms 43 and 47 read the flats at 50 and 40 once: with the files gone
    // the second request still blends from the cache.
    manager.flatFieldImage(43, 2, 1);
    QFile::remove(manager.flatFilePath(2, 50));
    EXPECT_EQ(at(*manager.flatFieldImage(47, 2, 1), 0, 0),
              static_cast<uint16_t>((1 - 0.7) * storedValue(2, 40, 0, 0) + 0.7 * storedValue(2, 50, 0, 0)));
    // Zoom 53 needs the flats at 60 and 50: the missing one fails the read and
    // leaves nothing cached.
    EXPECT_EQ(messageOf([&] { manager.flatFieldImage(53, 2, 1); }),
              L"Error reading lens flat field.\nPlease recalibrate this flat field.");
    // The values -1 and 0 mark an empty cache, since 0 is a valid bracket but not a light path.
    EXPECT_EQ(manager.cachedBracket(), -1);
    EXPECT_EQ(manager.cachedLightPath(), 0);
    // The bracket cached before the failure is read again from the files.
    EXPECT_EQ(messageOf([&] { manager.flatFieldImage(47, 2, 1); }),
              L"Error reading lens flat field.\nPlease recalibrate this flat field.");
    // A failed read is not remembered: once the file is back, the same request works again.
    writeFlat(manager.flatFilePath(2, 50), 2, 50);
    EXPECT_TRUE(manager.flatFieldImage(47, 2, 1));

    // Light path 0 has no flats to apply, so the answer is a null pointer and not an exception.
    EXPECT_EQ(manager.flatFieldImage(47, 0, 1), nullptr);
}

TEST(OmbrionFlatFieldManager, LightPathsFallBackAndBin)
{
    HoodFixture hood;
    OmbrionFlatFieldManager manager(hood.camera, *hood.device, nullptr);
    for (int path : {3, 4})
        writeAllFlats(manager, path);

    // Without UV flats the UV path uses the 50 % lens flats; without white
    // flats blue and white use the 25 % lens flats.
    EXPECT_EQ(at(*manager.flatFieldImage(60, 1, 1), 0, 0), storedValue(3, 60, 0, 0));
    // The cache is labelled with the path whose files were read, not the one requested: a request
    // for 1 leaves 3 here.
    EXPECT_EQ(manager.cachedLightPath(), 3);
    EXPECT_EQ(at(*manager.flatFieldImage(60, 5, 1), 0, 0), storedValue(4, 60, 0, 0));
    EXPECT_EQ(at(*manager.flatFieldImage(60, 6, 1), 0, 0), storedValue(4, 60, 0, 0));
    EXPECT_EQ(manager.cachedLightPath(), 4);

    // Binning by 2 halves both sides of the 24 x 16 flat.
    const auto binned = manager.flatFieldImage(60, 4, 2);
    EXPECT_EQ(binned->size(), (OstrelNative::ImageSize{12, 8}));
    // The 2 x 2 block at (2, 2) holds (x + y) % 5 of 4, 0, 0, 1: mean 1.25.
    EXPECT_EQ(at(*binned, 1, 1), 1000 + 20 * 60 + 3 * 4 + 1);

    // Clearing the lens flats empties a cache of lens flats and deletes the files.
    manager.setZoomList(elevenSteps());
    // The cache holds path 4 at this point, which is one of the lens paths and so has to be
    // emptied too.
    manager.ClearLensFlatConfiguration();
    EXPECT_EQ(manager.cachedBracket(), -1);
    EXPECT_FALSE(QFile::exists(manager.flatFilePath(4, 60)));
    EXPECT_FALSE(manager.isCalibrated(3));
}

TEST(OmbrionFlatFieldManager, StoredFlatsOfAnotherSizeAreUnreadable)
{
    HoodFixture hood;
    {
        OmbrionFlatFieldManager writer(hood.camera, *hood.device, nullptr);
        writeAllFlats(writer, 6);
        writer.setZoomList(elevenSteps());
        ASSERT_TRUE(writer.saveFlatConfiguration());
    }
    OmbrionFlatFieldManager manager(hood.camera, *hood.device, nullptr);
    // The flats must pass as calibrated first; they are spoiled afterwards, so the errors below
    // come from reading the images.
    ASSERT_TRUE(manager.isCalibrated(6));
    // One row too many: a valid TIFF that differs from its neighbours in height alone.
    writeFlat(manager.flatFilePath(6, 20), 6, 20, 24, 17);
    TemporaryHome::writeFile(manager.flatFilePath(6, 30), "not a TIFF");
    EXPECT_EQ(messageOf([&] { manager.loadFlat(manager.flatFilePath(6, 20)); }), L"TIFF read error");
    // The text of this error depends on how the TIFF read fails, so it is enough that something is
    // thrown.
    EXPECT_NE(messageOf([&] { manager.loadFlat(manager.flatFilePath(6, 30)); }), L"(nothing thrown)");
    // Zoom 15 needs the flats at 10 and 20, and the one at 20 has the wrong height. The blend
    // replaces the read error with a message naming the light path.
    EXPECT_EQ(messageOf([&] { manager.flatFieldImage(15, 6, 1); }),
              L"Error reading white light flat field.\nPlease recalibrate this flat field.");
    EXPECT_FALSE(OmbrionFlatFieldManager::isValidFlatFile(manager.flatFilePath(6, 30)));
    // No flat exists for 77, so this is the case of a missing file.
    EXPECT_FALSE(OmbrionFlatFieldManager::isValidFlatFile(manager.flatFilePath(6, 77)));
    EXPECT_TRUE(OmbrionFlatFieldManager::isValidFlatFile(manager.flatFilePath(6, 40)));
    EXPECT_EQ(OmbrionFlatFieldManager::flatFilePrefix(3), "FLAT_LENS50_");
    EXPECT_EQ(OmbrionFlatFieldManager::flatFilePrefix(0), "");
    // The zoom in a file name is cut to a whole number, not rounded: 30.9 gives 30.
    EXPECT_TRUE(manager.flatFilePath(3, 30.9).endsWith("/FLAT_LENS50_30.tif"));
}

TEST(OmbrionFlatFieldManager, RefusedSerialNumbersStoreNothing)
{
    // A serial number that would lead out of the data folder if used in a path. The manager
    // answers with an empty flat folder.
    HoodFixture hood("HOOD/../../x");
    OmbrionFlatFieldManager manager(hood.camera, *hood.device, nullptr);
    EXPECT_TRUE(manager.flatFolder().isEmpty());
    manager.setZoomList(elevenSteps());
    QFile* log = new QFile(hood.home.path("flat.log"));
    ASSERT_TRUE(log->open(QIODevice::WriteOnly));
    // The manager takes ownership here, so the raw pointer is not used from this line on.
    manager.setLogFile(std::unique_ptr<QFile>(log));
    EXPECT_FALSE(manager.saveFlatConfiguration());
    manager.log() << "Flat" << QStringLiteral("a path") << 2.5 << 1234567;
    // QFile buffers its writes, so the log is taken from the manager before its contents are read.
    manager.setLogFile(nullptr);
    // The first line comes from the failed save. After it, QString items are quoted and plain
    // literals are not, numbers keep six significant digits even when they are integers, and a
    // space follows each item.
    EXPECT_EQ(contents(hood.home.path("flat.log")), QByteArray("\nError saving flat files \nFlat \"a path\" 2.5 1.23457e+06 "));
    EXPECT_FALSE(QFileInfo::exists(hood.home.path("data/Ombrion")));
    EXPECT_EQ(messageOf([&] { manager.flatFieldImage(50, 2, 1); }),
              L"Error reading lens flat field.\nPlease recalibrate this flat field.");
}

// Another member saved the configuration after this manager read it (a white
// date of her calibration), or a save of it was cut off: this manager's save
// of what it changed (the zoom list) keeps her date, and writes nothing over
// a file it cannot read whole.
TEST(OmbrionFlatFieldManager, ASaveWritesOnlyWhatItChangedOntoTheFileAsItIs)
{
    struct Case
    {
        const char* name;
        bool torn;
    };
    for (const Case& c : {Case{"a colleague's newer file", false}, Case{"a torn file", true}}) {
        SCOPED_TRACE(c.name);
        HoodFixture hood;
        const QDateTime uv(QDate(2023, 5, 1), QTime(9, 8, 7));
        const QDateTime white(QDate(2024, 12, 24), QTime(23, 59, 0));
        {
            OmbrionFlatFieldManager first(hood.camera, *hood.device, nullptr);
            first.setZoomList(elevenSteps());
            first.setCreationDates(uv, QDateTime(), QDateTime(), QDateTime());
            ASSERT_TRUE(first.saveFlatConfiguration());
        }
        // Must be built before the second save, so that it holds the configuration without the
        // white date.
        OmbrionFlatFieldManager mine(hood.camera, *hood.device, nullptr);
        {
            OmbrionFlatFieldManager hers(hood.camera, *hood.device, nullptr);
            // The setter takes all four dates at once, so the UV date is passed again unchanged.
            hers.setCreationDates(uv, QDateTime(), QDateTime(), white);
            ASSERT_TRUE(hers.saveFlatConfiguration());
        }
        const QString config = hood.home.path("data/Ombrion/HOOD-0042/Flat/CAM_7/FlatConfig.xml");
        if (c.torn) {
            const QByteArray whole = contents(config);
            // Half of the file followed by zero bytes, as a save cut off midway may leave it.
            TemporaryHome::writeFile(config, whole.left(whole.size() / 2) + QByteArray(32, '\0'));
        }
        const QByteArray before = contents(config);

        // Differs from the stored list, so the reread below can tell that this save reached the
        // file.
        mine.setZoomList({100, 50, 0});
        EXPECT_EQ(mine.saveFlatConfiguration(), !c.torn);
        if (c.torn) {
            // The refused save must leave even the damaged file byte for byte as it was.
            EXPECT_EQ(contents(config), before);
            continue;
        }
        OmbrionFlatFieldManager reread(hood.camera, *hood.device, nullptr);
        EXPECT_EQ(reread.uvCreationDate(), uv);
        // The saving manager never knew this date, so it can only have survived from the file on
        // disk.
        EXPECT_EQ(reread.whiteCreationDate(), white);
        EXPECT_EQ(reread.zoomList(), (std::vector<double>{100, 50, 0}));
    }
}
