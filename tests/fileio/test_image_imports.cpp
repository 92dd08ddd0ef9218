#include "FlatFieldDatFile.h"
#include "QtImageRead.h"
#include "TiffTestSupport.h"

#include <QColor>
#include <QDataStream>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace OstrelNative;
using namespace TiffTest;

namespace {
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
    QByteArray out = serial;
    out.append('\0');
    while (out.size() < 32)
        out.append('\x5a'); // padding carries no meaning
    const int length = grid.size() + 4;
    out.append(static_cast<char>(length & 0xFF)).append(static_cast<char>(length >> 8));
    out.append(static_cast<char>(maximum & 0xFF)).append(static_cast<char>(maximum >> 8));
    out.append(static_cast<char>(minimum & 0xFF)).append(static_cast<char>(minimum >> 8));
    out.append(grid);
    return out;
}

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
        {"grey16.png", [] { QImage g(2, 1, QImage::Format_Grayscale16);
                            reinterpret_cast<uint16_t*>(g.scanLine(0))[0] = 40000;
                            reinterpret_cast<uint16_t*>(g.scanLine(0))[1] = 7; return g; }(), "PNG", {40000, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        ASSERT_TRUE(c.image.save(path, c.format));
        const ImageFileData image = readQtImageFile(path);
        EXPECT_EQ(pixelsOf(*image.rawImage), c.values);
        EXPECT_FALSE(image.rawImage->zeroIsBlack());
        const uint16_t maximum = QString(c.file) == "grey16.png" ? 65535 : 255;
        EXPECT_EQ(image.rawImage->maxValue(), maximum);
        EXPECT_EQ(image.rawImage->dataCeiling(), maximum);
        EXPECT_EQ(image.info.units, "Int");
        EXPECT_FLOAT_EQ(image.info.widthMm, c.image.width() / 10.0f);
        EXPECT_FLOAT_EQ(image.info.heightMm, c.image.height() / 10.0f);
        EXPECT_LE(qAbs(image.info.imageDate.secsTo(QDateTime::currentDateTime())), 60);
    }

    // A colour JPEG imports as grey values of 0 to 255.
    const QString jpeg = dir.filePath("photo.jpg");
    QImage photo(16, 8, QImage::Format_RGB32);
    photo.fill(qRgb(200, 100, 50));
    ASSERT_TRUE(photo.save(jpeg, "JPEG"));
    const std::vector<uint16_t> grey = pixelsOf(*readQtImageFile(jpeg).rawImage);
    EXPECT_NEAR(grey[40], qGray(200, 100, 50), 3);

    const QString mono = dir.filePath("mono.png");
    QImage bits(8, 2, QImage::Format_Mono);
    bits.fill(1);
    ASSERT_TRUE(bits.save(mono, "PNG"));
    EXPECT_EQ(messageOf([&] { readQtImageFile(mono); }), "Unsupported image format: 1");

    const QString text = dir.filePath("notes.txt");
    ASSERT_TRUE(writeAll(text, "not a picture"));
    EXPECT_TRUE(isQtReadableImage(text));
    // The reader's own error text, without a format code.
    QImageReader reader(text);
    reader.read();
    EXPECT_FALSE(reader.errorString().isEmpty());
    EXPECT_EQ(messageOf([&] { readQtImageFile(text); }), reader.errorString());

    EXPECT_TRUE(qtImageFileFilter().contains("*.png "));
    EXPECT_TRUE(qtImageFileFilter().endsWith(' '));
}

TEST(ImageImport, FlatFieldDatFiles)
{
    for (const auto& [name, dat] : std::vector<std::pair<QString, bool>>{
             {"SUBFLAT.DAT", true}, {"subflat.dat", true}, {"a.Dat", true}, {"SUBFLAT.DAT.bak", false}, {"DAT", false}})
        EXPECT_EQ(isFlatFieldDatFile(name), dat) << name.toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath("SUBFLAT.DAT");
    const int gridBytes = kGridColumns * kGridRows;
    EXPECT_EQ(gridBytes + 4, 22929);

    // Grid bytes 0 and 255 are the smallest and the largest level.
    for (const auto& [byte, level] : std::vector<std::pair<char, uint16_t>>{{'\0', 1000}, {'\xff', 4000}}) {
        ASSERT_TRUE(writeAll(path, datFile("CAM-0042", QByteArray(gridBytes, byte), 4000, 1000)));
        QString serial;
        const ImageFileData flat = readFlatFieldDatImage(path, serial);
        EXPECT_EQ(serial, "CAM-0042");
        ASSERT_EQ(flat.rawImage->width(), 1392);
        ASSERT_EQ(flat.rawImage->height(), 1040);
        EXPECT_EQ(flat.rawImage->maxValue(), 65535);
        const std::vector<uint16_t> values = pixelsOf(*flat.rawImage);
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [&](uint16_t v) { return v == level; }));
    }

    // A flat rising to the right comes out turned by half a turn.
    QByteArray ramp;
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < kGridColumns; ++c)
            ramp.append(static_cast<char>(c * 255 / (kGridColumns - 1)));
    ASSERT_TRUE(writeAll(path, datFile("CAM", ramp, 3000, 1000)));
    QString serial;
    const ImageFileData turned = readFlatFieldDatImage(path, serial);
    OstrelNative::RawImageConstClaim c(*turned.rawImage);
    EXPECT_GT(c.pixel(100, 500), c.pixel(700, 500));
    EXPECT_GT(c.pixel(700, 500), c.pixel(1300, 500));
    EXPECT_NEAR(c.pixel(700, 500), 2000, 30);

    const struct { const char* what; QByteArray file; QString message; } bad[] = {
        {"short serial", QByteArray(20, 'x'), "SubFlat read error"},
        {"data past the end", datFile("CAM", QByteArray(gridBytes, 0), 4000, 1000).chopped(10), "SubFlat read error"},
        {"grid too small", datFile("CAM", QByteArray(100, 0), 4000, 1000), "Error in subsampled data size."},
    };
    for (const auto& b : bad) {
        ASSERT_TRUE(writeAll(path, b.file));
        EXPECT_EQ(messageOf([&] { QString s; readFlatFieldDatImage(path, s); }), b.message) << b.what;
    }
    EXPECT_EQ(messageOf([&] { QString s; readFlatFieldDatImage(dir.filePath("none.DAT"), s); }), "SubFlat read error");
}
