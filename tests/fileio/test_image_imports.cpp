/*
 * Checks how foreign pictures turn into grey-value images and then into documents. The tests first
 * call the readers, which return pixels with image information, and then the import functions,
 * which wrap such a result in a one-channel document with name, path and history. Inputs are
 * generated on the spot by Qt, by a PNG writer that does without Qt, by the TIFF writers or byte
 * by byte, so every expected pixel can be worked out from the code. Failures are compared by their
 * message text, which an import must pass on unchanged from its reader.
 */
#include "FlatFieldDatFile.h"
#include "ImageImports.h"
#include "PngBytes.h"
#include "QtImageRead.h"
#include "ScanImageFiles.h"
#include "TIFFImageWriter.h"
#include "TiffTestSupport.h"

#include "ImageFixtures.h"
#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include <QColor>
#include <QDataStream>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace OstrelNative;
using namespace TiffTest;

namespace {
// Pixel (x, y) has colour number (x + y) % 5, so each row begins one colour later than the one
// above. If padding bytes were taken for pixels, the rows would no longer match. The grey values
// follow Qt's formula (11 r + 16 g + 5 b) / 32: red gives 87, green 127 and blue 39.
QImage indexedImage()
{
    // Odd width: Qt pads each row, which must not shear the import.
    QImage image(5, 3, QImage::Format_Indexed8);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, static_cast<uint>((x + y) % 5));
    return image;
}

// The same five colours in either format. Red has an alpha of only 10, and since both formats are
// expected to give 87 for it, alpha must have no influence on the grey value.
QImage rgbImage(QImage::Format format)
{
    QImage image(5, 1, format);
    const QRgb colours[] = {qRgba(255, 255, 255, 255), qRgba(255, 0, 0, 10), qRgba(0, 255, 0, 255),
                            qRgba(0, 0, 255, 255), qRgba(0, 0, 0, 255)};
    for (int x = 0; x < 5; ++x)
        image.setPixel(x, 0, colours[x]);
    return image;
}

// A flat-field DAT file laid out as the instruments write it.
QByteArray datFile(const QByteArray& serial, const QByteArray& grid, uint16_t maximum, uint16_t minimum)
{
    // Layout: 32 bytes for the serial number, ended by a zero byte and filled up; a 16-bit length;
    // the largest and the smallest level, 16 bits each; then the grid. The serial number must be
    // shorter than 32 characters to leave room for the zero byte.
    QByteArray out = serial;
    out.append('\0');
    while (out.size() < 32)
        out.append('\x5a'); // padding carries no meaning
    // The length counts the grid and the four bytes of the two levels, but not itself. All numbers
    // go out low byte first: 22929 is 0x5991 and is written as 0x91, 0x59. A length above 65535
    // would not fit.
    const int length = grid.size() + 4;
    out.append(static_cast<char>(length & 0xFF)).append(static_cast<char>(length >> 8));
    out.append(static_cast<char>(maximum & 0xFF)).append(static_cast<char>(maximum >> 8));
    out.append(static_cast<char>(minimum & 0xFF)).append(static_cast<char>(minimum >> 8));
    out.append(grid);
    return out;
}

// The grid has a point every 8 pixels, including both ends, hence the extra one: 1392 / 8 + 1 =
// 175 columns and 1040 / 8 + 1 = 131 rows.
constexpr int kGridColumns = 1392 / 8 + 1;
constexpr int kGridRows = 1040 / 8 + 1;
} // namespace

// Qt's readers give grey values by Qt's formula; other formats are refused.
TEST(ImageImport, QtImagesBecomeGreyValues)
{
    QTemporaryDir dir;
    const struct { const char* file; QImage image; const char* format; std::vector<uint16_t> values; } cases[] = {
        {"indexed.png", indexedImage(), "PNG",
         {0, 255, 87, 127, 39, 255, 87, 127, 39, 0, 87, 127, 39, 0, 255}},
        {"rgb.png", rgbImage(QImage::Format_RGB32), "PNG", {255, 87, 127, 39, 0}},
        {"argb.png", rgbImage(QImage::Format_ARGB32), "PNG", {255, 87, 127, 39, 0}},
        {"grey.png", [] { QImage g(3, 1, QImage::Format_Grayscale8); g.fill(77); return g; }(), "PNG", {77, 77, 77}},
    };
    // PNG is lossless, so the values can be compared exactly after the trip through the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        ASSERT_TRUE(c.image.save(path, c.format));
        const ImageFileData image = readQtImageData(path);
        EXPECT_EQ(pixelsOf(*image.rawImage), c.values);
        EXPECT_FALSE(image.rawImage->zeroIsBlack());
        EXPECT_EQ(image.rawImage->maxValue(), 255);
        EXPECT_EQ(image.rawImage->dataCeiling(), 255);
        EXPECT_EQ(image.info.units, "Int");
        // The physical size is taken from the pixel count at 0.1 mm per pixel: 5 pixels give 0.5
        // mm.
        EXPECT_FLOAT_EQ(image.info.widthMm, c.image.width() / 10.0f);
        EXPECT_FLOAT_EQ(image.info.heightMm, c.image.height() / 10.0f);
        // The file was written a moment ago, so its date must lie within a minute of now, in
        // either direction.
        EXPECT_LE(qAbs(image.info.imageDate.secsTo(QDateTime::currentDateTime())), 60);
    }

    // A colour JPEG imports as grey values of 0 to 255.
    const QString jpeg = dir.filePath("photo.jpg");
    QImage photo(16, 8, QImage::Format_RGB32);
    photo.fill(qRgb(200, 100, 50));
    ASSERT_TRUE(photo.save(jpeg, "JPEG"));
    const std::vector<uint16_t> grey = pixelsOf(*readQtImageData(jpeg).rawImage);
    // JPEG is lossy, so the value may be off by 3. The formula gives (2200 + 1600 + 250) / 32 =
    // 126. With 16 pixels per row, index 40 is the ninth pixel of the third row.
    EXPECT_NEAR(grey[40], qGray(200, 100, 50), 3);

    const QString mono = dir.filePath("mono.png");
    QImage bits(8, 2, QImage::Format_Mono);
    bits.fill(1);
    ASSERT_TRUE(bits.save(mono, "PNG"));
    // The number in the message is Qt's own format value; Format_Mono is 1.
    EXPECT_EQ(messageOf([&] { readQtImageData(mono); }), "Unsupported image format: 1");

    const QString text = dir.filePath("notes.txt");
    ASSERT_TRUE(writeAll(text, "not a picture"));
    // The check says yes to a text file, so a true answer does not promise that the picture can be
    // decoded. The read must still be prepared to fail.
    EXPECT_TRUE(isQtReadableImage(text));
    // The reader's own error text, without a format code.
    QImageReader reader(text);
    // errorString describes a failure only after a read has been tried, so the reader has to run
    // before its text can serve as the expected message.
    reader.read();
    EXPECT_FALSE(reader.errorString().isEmpty());
    EXPECT_EQ(messageOf([&] { readQtImageData(text); }), reader.errorString());

    // Each pattern is followed by a blank, the last one too, so further patterns can be appended
    // directly.
    EXPECT_TRUE(qtImageFileFilter().contains("*.png "));
    EXPECT_TRUE(qtImageFileFilter().endsWith(' '));
}

// PNG files of each depth and colour type, written without Qt: colour of any
// depth comes in as 8-bit colour with Qt's grey formula (alpha ignored, a
// transparent pixel keeps its colour), 8-bit grey keeps its values, and
// pictures without colour channels deeper or shallower than 8 bits are refused.
TEST(ImageImport, PngFilesOfEachDepthAndColourType)
{
    using namespace PngBytes;
    constexpr int kFull = 65535, kHalf = 0x8080; // 0x8080 is 128 in 8 bits
    QTemporaryDir dir;
    // Samples are listed row by row with all channels of a pixel together: 3 by 2 pixels in RGB
    // need 18. An expected refusal leaves the values unused.
    const struct {
        const char* what;
        int width, height, depth;
        ColourType colours;
        std::vector<int> samples;
        std::vector<uint16_t> values;
        std::string refusal; // empty when the picture comes in
    } cases[] = {
        {"16-bit RGB", 3, 2, 16, Rgb,
         {kFull, kFull, kFull, kFull, 0, 0, 0, kFull, 0,
          0, 0, kFull, kHalf, kHalf, kHalf, 0, 0, 0},
         {255, 87, 127, 39, 128, 0}, {}},
        {"16-bit RGBA", 3, 1, 16, Rgba,
         {kFull, 0, 0, 0, 0, kFull, 0, 0x8000, 0, 0, kFull, kFull}, {87, 127, 39}, {}},
        {"16-bit grey with alpha", 2, 1, 16, GreyAlpha, {kHalf, 0, kFull, kFull}, {128, 255}, {}},
        {"8-bit grey", 3, 1, 8, Grey, {0, 77, 255}, {0, 77, 255}, {}},
        {"8-bit RGB", 3, 1, 8, Rgb, {255, 0, 0, 0, 255, 0, 255, 255, 255}, {87, 127, 255}, {}},
        {"16-bit grey", 2, 1, 16, Grey, {40000, 7}, {}, "Unsupported image format: 28"},
        {"1-bit grey", 9, 1, 1, Grey, {1, 0, 1, 1, 0, 0, 1, 0, 1}, {}, "Unsupported image format: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QString(c.what).replace(' ', '_') + ".png");
        ASSERT_TRUE(writeAll(path, pngFile(c.width, c.height, c.depth, c.colours, c.samples)));
        ImageFileData image;
        // The result is assigned inside the call but declared outside it. After a refusal it
        // therefore still has no image, which ends the round below; without a refusal the message
        // must be empty.
        EXPECT_EQ(messageOf([&] { image = readQtImageData(path); }).toStdString(), c.refusal);
        if (!image.rawImage)
            continue;
        EXPECT_EQ(pixelsOf(*image.rawImage), c.values);
        EXPECT_EQ(image.rawImage->maxValue(), 255);
        EXPECT_EQ(image.rawImage->dataCeiling(), 255);
    }
}

TEST(ImageImport, FlatFieldDatFiles)
{
    // The name alone decides: the suffix counts in any case, but it must be the last one, and
    // "DAT" without a dot is no suffix.
    for (const auto& [name, dat] : std::vector<std::pair<QString, bool>>{
             {"SUBFLAT.DAT", true}, {"subflat.dat", true}, {"a.Dat", true}, {"SUBFLAT.DAT.bak", false}, {"DAT", false}})
        EXPECT_EQ(isFlatFieldDatFile(name), dat) << name.toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath("SUBFLAT.DAT");
    const int gridBytes = kGridColumns * kGridRows;
    // 175 * 131 = 22925 grid bytes, plus 4 for the two levels, is the length that a complete file
    // declares.
    EXPECT_EQ(gridBytes + 4, 22929);

    // Grid bytes 0 and 255 are the smallest and the largest level.
    for (const auto& [byte, level] : std::vector<std::pair<char, uint16_t>>{{'\0', 1000}, {'\xff', 4000}}) {
        // A byte b stands for the level 1000 + b * 3000 / 255. The byte 0xff must be read as
        // unsigned to reach 4000; as a signed -1 it would fall below the smallest level.
        ASSERT_TRUE(writeAll(path, datFile("CAM-0042", QByteArray(gridBytes, byte), 4000, 1000)));
        QString serial;
        const ImageFileData flat = readFlatFieldDatData(path, serial);
        EXPECT_EQ(serial, "CAM-0042");
        ASSERT_EQ(flat.rawImage->width(), 1392);
        ASSERT_EQ(flat.rawImage->height(), 1040);
        // The maximum describes the 16-bit range of the image, not the largest level in this file.
        EXPECT_EQ(flat.rawImage->maxValue(), 65535);
        const std::vector<uint16_t> values = pixelsOf(*flat.rawImage);
        // Between equal grid points, interpolation must give the same level at every pixel,
        // without rounding errors or a different edge.
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [&](uint16_t v) { return v == level; }));
    }

    // A flat rising to the right comes out turned by half a turn.
    QByteArray ramp;
    // Column 0 gets byte 0 and column 174 gets 255, the same in every row. Once turned, the bright
    // end lies on the left.
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < kGridColumns; ++c)
            ramp.append(static_cast<char>(c * 255 / (kGridColumns - 1)));
    ASSERT_TRUE(writeAll(path, datFile("CAM", ramp, 3000, 1000)));
    QString serial;
    const ImageFileData turned = readFlatFieldDatData(path, serial);
    OstrelNative::RawImageConstClaim c(*turned.rawImage);
    EXPECT_GT(c.pixel(100, 500), c.pixel(700, 500));
    EXPECT_GT(c.pixel(700, 500), c.pixel(1300, 500));
    // x = 700 is close to the middle of 1392 pixels, so the level is near the middle of 1000 and
    // 3000. The margin of 30 covers the small offset and the rounding to bytes.
    EXPECT_NEAR(c.pixel(700, 500), 2000, 30);

    // The first file ends inside the 32 bytes of the serial number. The second declares its full
    // length but is 10 bytes short. The third is consistent in itself, with a length of 104, but
    // its grid does not fit the image, and so it has a message of its own.
    const struct { const char* what; QByteArray file; QString message; } bad[] = {
        {"short serial", QByteArray(20, 'x'), "SubFlat read error"},
        {"data past the end", datFile("CAM", QByteArray(gridBytes, 0), 4000, 1000).chopped(10), "SubFlat read error"},
        {"grid too small", datFile("CAM", QByteArray(100, 0), 4000, 1000), "Error in subsampled data size."},
    };
    for (const auto& b : bad) {
        ASSERT_TRUE(writeAll(path, b.file));
        EXPECT_EQ(messageOf([&] { QString s; readFlatFieldDatData(path, s); }), b.message) << b.what;
    }
    // A file that cannot be opened is reported in the same words as one that ends too early.
    EXPECT_EQ(messageOf([&] { QString s; readFlatFieldDatData(dir.filePath("none.DAT"), s); }), "SubFlat read error");
}

// Each import gives a new one-channel document named after the file, with its
// path and a history line; a failing read gives the reader's message.
TEST(ImageImport, DocumentsOfImports)
{
    QTemporaryDir dir;

    // A channel image written as TIFF comes back with its description.
    std::unique_ptr<ScanImage> source(ScanImage::newScanImage(6, 4, 4095, true));
    {
        // The block limits the claim on the pixels, so that it has ended before the writer reads
        // the image. The values run from 0 to 2300 and stay within the maximum of 4095.
        RawImageClaim c(*source->rawImage());
        for (int i = 0; i < 24; ++i)
            c.data()[i] = static_cast<uint16_t>(i * 100);
    }
    source->setSizeMm(0.6f, 0.4f);
    ScanAttribute imager;
    // Name and key both come from the table entry for this attribute, so that it can be found
    // again by its number after the import.
    imager.displayName = scanAttributeInfo(AttributeImager).displayName;
    imager.key = scanAttributeInfo(AttributeImager).key;
    imager.value = QStringLiteral("Nimbra");
    source->setAttribute(imager);
    // One entry for each grey value from 0 to 4095, matching the maximum of the image. The scaler
    // is created for the image and handed to it.
    std::vector<uint16_t> curve(4096, 5);
    source->setScaler(new RawImageGrayResponseScaler(curve.data(), 4096, 0.01f));
    const QString tif = dir.filePath("scan.01.tif");
    writeTiffImage(*source, tif, kTiffExportForAnalysis);

    const std::unique_ptr<ScanDataItem> tiff = importTiffDocument(tif);
    // Only the last suffix is removed, so a name that contains a dot keeps the rest.
    EXPECT_EQ(tiff->name(), "scan.01");
    EXPECT_EQ(tiff->filePath(), tif);
    EXPECT_TRUE(tiff->isNew());
    ASSERT_EQ(tiff->channelCount(), 1);
    const ScanImage* image = tiff->channelImage(0);
    EXPECT_EQ(pixelsOf(*image->rawImage()), pixelsOf(*source->rawImage()));
    EXPECT_TRUE(image->history().endsWith("    : Imported from: scan.01.tif\n")) << image->history().toStdString();
    QVariant value;
    ASSERT_TRUE(image->attribute(AttributeImager, value));
    EXPECT_EQ(value.toString(), "Nimbra");
    // The source was given no such attribute, so it must have been added on the way through the
    // file.
    ASSERT_TRUE(image->attribute(AttributeProgram, value));
    EXPECT_EQ(value.toString(), "LumistoImage");
    EXPECT_NE(dynamic_cast<RawImageGrayResponseScaler*>(image->scaler()), nullptr);
    EXPECT_EQ(image->units(), "OD");
    // The size passes through the resolution stored in the file, so a small rounding error is
    // allowed.
    EXPECT_NEAR(image->widthMm(), 0.6f, 1e-4);

    // The reduced export of a channel keeps the instrument and the physical size.
    const QString reduced = dir.filePath("reduced.tif");
    writeTiffImage(*source, reduced, kTiffExportForPulseNet);
    std::unique_ptr<ScanImage> back(readTiffScanImage(reduced));
    // The range shrinks from 4095 to 255 and the response curve is dropped, as the missing scaler
    // below shows. Instrument and size survive, the size with a wider tolerance.
    EXPECT_EQ(back->maxValue(), 255);
    ASSERT_TRUE(back->attribute(AttributeImager, value));
    EXPECT_EQ(value.toString(), "Nimbra");
    EXPECT_NEAR(back->widthMm(), 0.6f, 1e-3);
    EXPECT_EQ(back->scaler(), nullptr);

    std::unique_ptr<ScanImage> copy(ScanImage::newScanImage(2, 2, 255, true));
    // The target has 2 by 2 pixels and the source 6 by 4, so the width is copied as it is and not
    // worked out from the pixel count. No file is involved, hence the exact comparison.
    copyImageProperties(*source, *copy);
    EXPECT_EQ(copy->widthMm(), 0.6f);
    EXPECT_EQ(copy->attributes().size(), 1u);

    const QString dat = dir.filePath("SUBFLAT.DAT");
    ASSERT_TRUE(writeAll(dat, datFile("CAM-7", QByteArray(kGridColumns * kGridRows, '\x10'), 4000, 1000)));
    const std::unique_ptr<ScanDataItem> flat = importFlatFieldDatDocument(dat);
    EXPECT_EQ(flat->name(), "SUBFLAT");
    // The serial number that the reader returns separately is kept in the description; the history
    // names only the file.
    EXPECT_EQ(flat->description(), "Imported Subflat data from: SUBFLAT.DAT\nCamera Serial Number: CAM-7");
    EXPECT_TRUE(flat->channelImage(0)->history().endsWith(": Imported Subflat data from: SUBFLAT.DAT\n"));

    const QString png = dir.filePath("gel.png");
    ASSERT_TRUE(indexedImage().save(png, "PNG"));
    const std::unique_ptr<ScanDataItem> picture = importImageFileDocument(png);
    EXPECT_EQ(picture->name(), "gel");
    EXPECT_TRUE(picture->channelImage(0)->history().endsWith(": Imported image file gel.png\n"));
    EXPECT_TRUE(picture->channelImage(0)->attribute(AttributeImageDate, value));
    // The date is stored as a date and time value and not as text.
    EXPECT_EQ(value.type(), QVariant::DateTime);

    const QString blank = dir.filePath("blank.tif");
    writeTiffScanImage(*LumistoTest::filledImage(3, 3, 9), blank);
    // Every pixel is 9, not 0: a picture of one uniform value already counts as blank. The message
    // names the file without its folder.
    EXPECT_EQ(messageOf([&] { importTiffDocument(blank); }), "blank.tif is blank.");
    // Overwrites the file of the successful import above. Its five bytes end within the serial
    // number.
    ASSERT_TRUE(writeAll(dat, "short"));
    EXPECT_EQ(messageOf([&] { importFlatFieldDatDocument(dat); }), "SubFlat read error");
    const QString text = dir.filePath("notes.txt");
    ASSERT_TRUE(writeAll(text, "not a picture"));
    QImageReader reader(text);
    reader.read();
    EXPECT_EQ(messageOf([&] { importImageFileDocument(text); }), reader.errorString());
}
