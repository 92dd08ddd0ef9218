#include "TIFFImageWriter.h"
#include "TIFFTagWriter.h"
#include "TiffTestSupport.h"

#include "ImageFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

using namespace OstrelNative;
using namespace TiffTest;

namespace {
std::unique_ptr<RawImage> patterned(int w, int h, uint16_t maxValue = 65535)
{
    auto image = createRawImage(ImageSize{w, h}, maxValue);
    RawImageClaim c(*image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.setPixel(x, y, static_cast<uint16_t>((x * 131 + y * 977) % (maxValue + 1)));
    return image;
}

// The pixels tifffile read (every stride-th one) against the image's.
bool samePixels(const QJsonObject& dump, const RawImage& image)
{
    const QJsonArray pixels = dump["pixels"].toArray();
    const int stride = dump["stride"].toInt();
    const std::vector<uint16_t> values = pixelsOf(image);
    if (stride < 1 || pixels.size() != static_cast<int>((values.size() + stride - 1) / stride))
        return false;
    for (int i = 0; i < pixels.size(); ++i) {
        if (pixels[i].toInt() != values[static_cast<std::size_t>(i) * stride])
            return false;
    }
    return true;
}

uint32_t le32(const QByteArray& b, int at) { return qFromLittleEndian<uint32_t>(b.constData() + at); }
uint16_t le16(const QByteArray& b, int at) { return qFromLittleEndian<uint16_t>(b.constData() + at); }
} // namespace

// The file other readers see: sizes, depth, resolution, texts and every pixel,
// and the byte layout of the directory and data area.
TEST(TiffWriter, FileLayoutAndTagsAsOtherReadersSeeThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("analysis.tif");
    auto image = patterned(1000, 800);
    ImageFileInfo info;
    info.widthMm = 254.0f; // 100 pixels per inch
    info.heightMm = 127.0f; // 160 pixels per inch
    info.imager = QStringLiteral("Nimbra");
    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::LocalTime);
    info.creationDate = static_cast<uint32_t>(when.toSecsSinceEpoch());
    writeTiffImage(*image, nullptr, info, path, kTiffExportForAnalysis);

    const QByteArray bytes = readAll(path);
    ASSERT_EQ(bytes.left(4), QByteArray("II*\0", 4));
    EXPECT_EQ(le32(bytes, 4), 10u);
    EXPECT_EQ(le16(bytes, 10), 23); // entries
    const int dataStart = 16 + 12 * 23;
    EXPECT_EQ(dataStart, 292);
    // Strip offsets, byte counts, two resolutions, then the four texts.
    const int texts = 13 + 20 + 7 + 20;
    const uint32_t firstRow = static_cast<uint32_t>(dataStart + 3200 + 1600 + 16 + texts);
    EXPECT_EQ(le32(bytes, dataStart), firstRow);
    EXPECT_EQ(le32(bytes, dataStart + 4), firstRow + 2000);
    EXPECT_EQ(le16(bytes, dataStart + 3200), 2000);
    EXPECT_EQ(bytes.size(), static_cast<int>(firstRow) + 1000 * 800 * 2);

    const QJsonObject dump = tifffileDump(path);
    const QJsonObject tags = dump["tags"].toObject();
    EXPECT_EQ(dump["shape"].toArray(), (QJsonArray{800, 1000}));
    EXPECT_EQ(dump["dtype"].toString(), "uint16");
    EXPECT_EQ(tags["258"].toInt(), 16);
    EXPECT_EQ(tags["262"].toInt(), 1);
    EXPECT_EQ(tags["271"].toString(), "Varnel Laboratories");
    EXPECT_EQ(tags["272"].toString(), "Nimbra");
    EXPECT_EQ(tags["305"].toString(), "LumistoImage");
    EXPECT_EQ(tags["306"].toString(), "2021:03:04 05:06:07");
    EXPECT_EQ(tags["282"].toArray(), (QJsonArray{1000000, 10000}));
    EXPECT_EQ(tags["283"].toArray(), (QJsonArray{1600000, 10000}));
    EXPECT_EQ(tags["296"].toInt(), 2);
    EXPECT_EQ(tags["341"].toInt(), 65535);
    EXPECT_FALSE(tags.contains("291"));
    EXPECT_TRUE(samePixels(dump, *image));

    const ProgramResult tiffinfo = run("tiffinfo", {path});
    EXPECT_EQ(tiffinfo.exitCode, 0);
    EXPECT_TRUE(tiffinfo.err.isEmpty()) << tiffinfo.err.constData();
    EXPECT_TRUE(tiffinfo.out.contains("Image Width: 1000 Image Length: 800")) << tiffinfo.out.constData();
    EXPECT_TRUE(tiffinfo.out.contains("Resolution: 100, 160 pixels/inch")) << tiffinfo.out.constData();
    EXPECT_TRUE(tiffinfo.out.contains("Bits/Sample: 16"));
    const ProgramResult tiffdump = run("tiffdump", {path});
    EXPECT_EQ(tiffdump.exitCode, 0);
    EXPECT_TRUE(tiffdump.out.contains("StripByteCounts (279) SHORT (3) 800<2000 2000")) << tiffdump.out.constData();
}

// What the program writes it reads back: values, zero-is-white, sizes, texts,
// for short images whose strip tables sit inside their entries and odd heights.
TEST(TiffWriter, RoundTripThroughTheReader)
{
    QTemporaryDir dir;
    const struct { int w, h; bool zeroIsBlack; QString imager; } cases[] = {
        {5, 1, true, QString()},      // one row: the strip offset sits in its entry
        {3, 2, false, "Orvix-S 10"},  // two rows: the byte counts sit in their entry
        {7, 3, true, "Nimbra"},       // odd height: two padding bytes
        {40000, 2, true, "Wide"},     // rows longer than a SHORT byte count
        {2, 70000, true, "Tall"},     // height beyond a SHORT
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const QString path = dir.filePath("round.tif");
        auto image = patterned(c.w, c.h);
        image->setZeroIsBlack(c.zeroIsBlack);
        ImageFileInfo info;
        info.widthMm = c.w * 0.1f;
        info.heightMm = c.h * 0.1f;
        info.imager = c.imager;
        info.creationDate = 1600000000;
        writeTiffImage(*image, nullptr, info, path, kTiffExportForAnalysis);

        const ImageFileData back = readTiffImage(path);
        EXPECT_EQ(pixelsOf(*back.rawImage), pixelsOf(*image));
        EXPECT_EQ(back.rawImage->zeroIsBlack(), c.zeroIsBlack);
        EXPECT_NEAR(back.info.widthMm, c.w * 0.1f, 1e-3 * c.w);
        EXPECT_NEAR(back.info.heightMm, c.h * 0.1f, 1e-3 * c.h);
        EXPECT_EQ(back.info.program, "LumistoImage");
        EXPECT_EQ(back.info.imager, c.imager.isNull() ? QString("Unknown") : c.imager);
        // Older imagers of the maker do not give their true size.
        EXPECT_EQ(back.info.sizeUnknown, c.imager.startsWith("Orvix-S"));
        EXPECT_EQ(back.info.creationDate, 1600000000u);
        EXPECT_EQ(back.name, "round");
        const QJsonObject dump = tifffileDump(path);
        EXPECT_EQ(dump["shape"].toArray(), (QJsonArray{c.h, c.w}));
        EXPECT_TRUE(samePixels(dump, *image));
    }
}

// Scalers go out as a 65536-entry gray response curve with a unit exponent.
TEST(TiffWriter, ScalersBecomeGrayResponseCurves)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("scaled.tif");
    auto image = patterned(16, 16, 4095);
    ImageFileInfo info;
    info.widthMm = info.heightMm = 1.6f;

    std::vector<uint16_t> curve(4096);
    for (int i = 0; i < 4096; ++i)
        curve[static_cast<std::size_t>(i)] = static_cast<uint16_t>(i * 3);
    const RawImageGrayResponseScaler gray(curve.data(), 4096, 0.01f);
    std::vector<float> table(65536);
    for (int i = 0; i < 65536; ++i)
        table[static_cast<std::size_t>(i)] = i * 0.001f;
    const RawImageCalibrationTableScaler calibration(table, {});
    const RawImageDovraScaler dovra(1, 0.5, 0.0); // table up to 32767.5: no room for a power of ten

    const struct { const RawImageScaler* scaler; int unit; int first[3]; int last; } cases[] = {
        {&gray, 2, {0, 3, 6}, 4095 * 3},
        {&calibration, 3, {0, 1, 2}, 65535},
        {&dovra, 0, {0, 1, 1}, 32768},       // 0.5 rounds away from zero
    };
    for (const auto& c : cases) {
        writeTiffImage(*image, c.scaler, info, path, kTiffExportForAnalysis);
        const QJsonObject tags = tifffileDump(path)["tags"].toObject();
        EXPECT_EQ(tags["290"].toInt(), c.unit);
        const QJsonObject written = tags["291"].toObject();
        EXPECT_EQ(written["count"].toInt(), 65536);
        EXPECT_EQ(written["first"].toArray()[1].toInt(), c.first[1]);
        EXPECT_EQ(written["first"].toArray()[2].toInt(), c.first[2]);
        EXPECT_EQ(written["last"].toInt(), c.last);
    }
    // A Molecular Dynamics scaler has no curve other programs could use.
    const RawImageMolDynScaler molDyn(4, 0.001);
    writeTiffImage(*image, &molDyn, info, path, kTiffExportForAnalysis);
    EXPECT_FALSE(tifffileDump(path)["tags"].toObject().contains("291"));

    // The reader gives the 4096-entry form of such a file back with the curve.
    writeTiffImage(*image, &gray, info, path, kTiffExportForAnalysis);
    const ImageFileData back = readTiffImage(path);
    auto* scaler = dynamic_cast<RawImageGrayResponseScaler*>(back.scaler.get());
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(scaler->curve.size(), 65536u);
    EXPECT_FLOAT_EQ(scaler->unitFactor, 0.01f);
    EXPECT_EQ(back.info.units, "OD");
}

// The reduced export: about 307,200 pixels, 8 bits, value x 255 / maximum.
TEST(TiffWriter, ReducedExportResizesAndScalesToEightBits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("reduced.tif");
    ImageFileInfo info;
    info.widthMm = 200.0f;
    info.heightMm = 150.0f;
    info.imager = QStringLiteral("Nimbra");
    auto big = LumistoTest::filledImage(2000, 1500, 40000);
    writeTiffImage(*big, nullptr, info, path, kTiffExportForPulseNet);
    const QJsonObject dump = tifffileDump(path);
    EXPECT_EQ(dump["shape"].toArray(), (QJsonArray{480, 640}));
    EXPECT_EQ(dump["dtype"].toString(), "uint8");
    const QJsonObject tags = dump["tags"].toObject();
    EXPECT_EQ(tags["281"].toInt(), 255);
    EXPECT_EQ(tags["272"].toString(), "Nimbra");
    EXPECT_EQ(tags["282"].toArray()[0].toInt(), 812800); // 640 pixels over 200 mm
    EXPECT_EQ(dump["pixels"].toArray()[123].toInt(), 40000 * 255 / 65535);

    // A 12-bit image keeps its range: the brightest value is 255, never wrapped.
    auto twelve = LumistoTest::imageFromRows({{0, 1000, 2048, 4095}, {4095, 4095, 0, 1}}, 4095);
    auto reduced = reduceTo8Bits(*twelve);
    EXPECT_EQ(LumistoTest::pixels(*reduced), (std::vector<uint16_t>{0, 62, 127, 255, 255, 255, 0, 0}));
    EXPECT_EQ(reduced->maxValue(), 255);
    EXPECT_EQ(reduced->dataCeiling(), 255);
    auto dim = LumistoTest::imageFromRows({{0, 100}}, 200);
    EXPECT_EQ(reduceTo8Bits(*dim)->dataCeiling(), 127);
}

TEST(TiffWriter, BareImageCountsPixelsAsTenthsOfMillimetres)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("flat.tif");
    auto image = patterned(1392, 1040, 4095);
    writeTiffScanImage(*image, path);
    const QJsonObject dump = tifffileDump(path);
    const QJsonObject tags = dump["tags"].toObject();
    EXPECT_TRUE(samePixels(dump, *image));
    // 139 x 104 mm; resolutions are single precision, then rounded to 1/10000.
    const float x = static_cast<float>(1392 * 25.4 / 139), y = static_cast<float>(1040 * 25.4 / 104);
    EXPECT_EQ(tags["282"].toArray()[0].toInt(), static_cast<int>(std::round(static_cast<double>(x) * 10000)));
    EXPECT_EQ(tags["283"].toArray()[0].toInt(), static_cast<int>(std::round(static_cast<double>(y) * 10000)));
    EXPECT_EQ(tags["272"].toString(), "Unknown");
    EXPECT_EQ(tags["341"].toInt(), 65535);
    EXPECT_EQ(pixelsOf(*readTiffImage(path).rawImage), pixelsOf(*image));
}

// A file that cannot be written whole leaves the old one as it was.
TEST(TiffWriter, FailedWritesReportAndKeepTheOldFile)
{
    QTemporaryDir dir;
    auto image = patterned(4, 4);
    const QString missing = dir.filePath("no/such/folder/x.tif");
    const QString message = messageOf([&] { writeTiffImage(*image, nullptr, {}, missing, 3); });
    EXPECT_TRUE(message.startsWith("Error writing " + missing + "\n")) << message.toStdString();
    EXPECT_GT(message.size(), QString("Error writing " + missing + "\n").size());

    const QString path = dir.filePath("old.tif");
    ASSERT_TRUE(writeAll(path, "old contents"));
    // Too large for 32-bit offsets; no pixel memory is needed to find out.
    RawImage huge(ImageSize{70000, 35000}, 65535, false);
    EXPECT_EQ(messageOf([&] { writeTiffImage(huge, nullptr, {}, path, 3); }),
              "The image is too large for a TIFF file.");
    EXPECT_EQ(readAll(path), QByteArray("old contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.tif"});
}
