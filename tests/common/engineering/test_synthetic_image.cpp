/*
 * Tests the drawing of synthetic gel images and their storage as a scan plus a text description.
 * Bands, background blobs and noise are drawn into the first channel of the image's document,
 * where the helpers read the pixels back. Saving hands the document to a writer supplied by the
 * caller and then writes the description; loading draws the image again from that text. The later
 * tests feed load with malformed or costly descriptions, which must be refused with a message.
 */
#include "engineering/SyntheticImage.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include "image/RawImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

std::vector<uint16_t> pixels(const SyntheticImage& image)
{
    const OstrelNative::RawImageConstClaim claim(*image.document()->channelImage(0)->rawImage());
    // The pixels are copied while the claim is held, so the result stays valid after the claim and
    // even the image are gone.
    return std::vector<uint16_t>(claim.data(), claim.data() + claim.pixelCount());
}

uint16_t pixelAt(const SyntheticImage& image, int x, int y)
{
    const OstrelNative::RawImageConstClaim claim(*image.document()->channelImage(0)->rawImage());
    return claim.pixel(x, y);
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Stands in for the scan file writer: records where the document went.
struct RecordingWriter
{
    QString folder;
    QString name;
    // Passed with std::ref, so that the folder and name end up in the test's own object and not in
    // a copy.
    void operator()(ScanDataItem* document, const QString& target)
    {
        folder = target;
        name = document->name();
    }
};

TEST(SyntheticImage, BandHasItsPlateauAndGaussianShoulders)
{
    SyntheticImage image("SynImg", 160, 120, 4095);
    image.addBand(80, 60, 1500, 2.5f, 6, 0.0f);

    // Flat top on columns 77..82 of the centre row; Gaussian across rows and
    // beyond either end of the top.
    for (int x = 77; x <= 82; ++x)
        EXPECT_EQ(pixelAt(image, x, 60), 1500) << x;
    // The divisor 12.5 is twice sigma squared, 2 * 2.5 * 2.5. Two rows off the centre this gives
    // 1500 * exp(-0.32), which is 1089 once the fraction is cut off.
    const auto gauss = [](double distance) { return static_cast<int>(1500.0 * std::exp(-distance * distance / 12.5)); };
    struct Case { int x, y; double distance; };
    // Distances count from the ends of the top, 80 - 3 = 77 on the left and 80 + 3 = 83 on the
    // right. Column 74 is therefore 3 away but column 85 only 2, and (84, 61) is one off in both
    // directions.
    for (const Case& c : {Case{80, 62, 2}, Case{80, 57, 3}, Case{76, 60, 1}, Case{74, 60, 3}, Case{85, 60, 2},
                          Case{84, 61, std::sqrt(2.0)}}) {
        EXPECT_NEAR(pixelAt(image, c.x, c.y), gauss(c.distance), 1) << c.x << "," << c.y;
    }
    // Five sigmas beyond the top nothing is added.
    EXPECT_EQ(pixelAt(image, 64, 60), 0);
    // Five sigmas are 12.5 pixels, so the shoulders reach from 64.5 to 95.5; columns 64 and 96 lie
    // just outside.
    EXPECT_EQ(pixelAt(image, 96, 60), 0);

    ASSERT_EQ(image.spots().size(), 1u);
    const SyntheticSpot& spot = image.spots()[0];
    EXPECT_EQ(spot.bkg, 0);
    // The first term is the flat top, six columns of a Gaussian profile, about 56399. The second
    // joins the two end shoulders into one full round Gaussian, about 58905.
    EXPECT_NEAR(spot.volume, std::sqrt(2 * M_PI) * 2.5 * 1500 * 6 + 2 * M_PI * 2.5 * 2.5 * 1500, 1.0);
    EXPECT_EQ(image.document()->channelImage(0)->rawImage()->maxValue(), 4095);
    EXPECT_FALSE(image.document()->channelImage(0)->rawImage()->zeroIsBlack());
}

TEST(SyntheticImage, ValuesClipAtTheMaximumAndShapesAtTheBorder)
{
    SyntheticImage image("SynImg", 40, 30, 4095);
    image.addBand(1, 15, 3000, 2.0f, 4, 0.0f);
    // The second band brings the sum to 6000, which has to stop at 4095 and not wrap or run over.
    // The left part of both bands falls outside the image.
    image.addBand(1, 15, 3000, 2.0f, 4, 0.0f);
    EXPECT_EQ(pixelAt(image, 0, 15), 4095);
    image.addBackground(20, 15, -1, 5.0f);
    EXPECT_EQ(pixelAt(image, 20, 15), 4095);
}

TEST(SyntheticImage, SameSeedGivesTheSameNoise)
{
    SyntheticImage a("A", 50, 40, 4095, 7);
    SyntheticImage b("B", 50, 40, 4095, 7);
    SyntheticImage c("C", 50, 40, 4095, 8);
    for (SyntheticImage* image : {&a, &b, &c})
        image->addNoise(100);
    // The names differ too, so equal noise shows that only the seed decides it.
    EXPECT_EQ(pixels(a), pixels(b));
    EXPECT_NE(pixels(a), pixels(c));
    for (uint16_t v : pixels(a))
        ASSERT_LE(v, 100);
}

TEST(SyntheticImage, SaveAndLoadRoundTripTheShapes)
{
    QTemporaryDir dir;
    SyntheticImage image("SynImg", 160, 120, 4095, 3);
    image.addBand(80, 60, 1500, 2.5f, 6, 7.25f);
    image.addBackground(30, 40, 50, 8.0f);
    image.addNoise(5);
    image.addNoise(9);

    RecordingWriter writer;
    QString error;
    const QString path = dir.filePath("gel.v2.scn");
    ASSERT_TRUE(image.save(path, std::ref(writer), &error)) << error.toStdString();
    // save renames the document after the file before calling the writer; it was created as
    // SynImg.
    EXPECT_EQ(writer.name, "gel.v2");
    // Compared as QFileInfo, since the same folder may be spelled in different ways.
    EXPECT_EQ(QFileInfo(writer.folder), QFileInfo(dir.path()));
    // The scan keeps the name up to its last point, the description only up to the first.
    EXPECT_EQ(SyntheticImage::descriptionPath(path), dir.filePath("gel.txt"));
    EXPECT_EQ(SyntheticImage::descriptionPath(dir.filePath("w0.v2.scn")), dir.filePath("w0.txt"));
    EXPECT_EQ(SyntheticImage::descriptionPath(dir.filePath("plain")), dir.filePath("plain.txt"));
    EXPECT_FALSE(QFile::exists(dir.filePath("gel.v2.txt")));

    QFile text(dir.filePath("gel.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray content = text.readAll();
    // The expected text stops before the band's volume, the one column whose digits are not fixed
    // here.
    EXPECT_TRUE(content.startsWith("160\t120\t4095\nno\tx\ty\tpeak\tsigma\twidth\tangle\tbkg\tvolume\n1\t80\t60\t1500\t2.5\t6\t7.25\t0\t"))
        << content.toStdString();
    EXPECT_TRUE(content.contains("\n2\t30\t40\t50\t8\t0\t0\t1\t0\n"));
    EXPECT_TRUE(content.endsWith("noise\t5\t9\t"));

    // The seed is handed over again. With another one the noise, and so the pixel comparison at
    // the end, would differ.
    const auto loaded = SyntheticImage::load(dir.filePath("gel.txt"), &error, 3);
    ASSERT_TRUE(loaded) << error.toStdString();
    ASSERT_EQ(loaded->spots().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const SyntheticSpot& a = image.spots()[i];
        const SyntheticSpot& b = loaded->spots()[i];
        // The comparison is exact, floats included, so the text must keep enough digits to restore
        // each value.
        EXPECT_EQ(std::tie(a.x, a.y, a.peak, a.sigma, a.width, a.angle, a.bkg, a.volume),
                  std::tie(b.x, b.y, b.peak, b.sigma, b.width, b.angle, b.bkg, b.volume));
    }
    EXPECT_EQ(loaded->noise(), (QList<int32_t>{5, 9}));
    EXPECT_EQ(pixels(*loaded), pixels(image));
}

TEST(SyntheticImage, SaveReportsAWriterFailureAndWritesNoDescription)
{
    QTemporaryDir dir;
    SyntheticImage image("SynImg", 20, 20, 4095);
    QString error;
    const auto failing = [](ScanDataItem*, const QString&) { throw std::runtime_error("disk full"); };
    // The exception must not leave save: it becomes a false result with its text as the message.
    // The description comes after the scan, so none is left without one.
    EXPECT_FALSE(image.save(dir.filePath("gel.scn"), failing, &error));
    EXPECT_EQ(error, "disk full");
    EXPECT_FALSE(QFile::exists(dir.filePath("gel.txt")));

    RecordingWriter writer;
    // This writer touches no disk, so the failure has to come from save itself, whose target
    // folder does not exist.
    EXPECT_FALSE(image.save(dir.filePath("missing/gel.scn"), std::ref(writer), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(SyntheticImage, HostileDescriptionsAreRefused)
{
    QTemporaryDir dir;
    struct Case { const char* text; bool loads; };
    // Both oversized images exceed 16384 * 4096 = 67108864 pixels: 40000 * 25000 is 1000000000,
    // and 31623 squared is 1000014129. The maximum value must lie in 1 to 65535. An angle of 90.5
    // counts as vertical and is refused, while 400 and -725.5 amount to 40 and -5.5 after whole
    // turns and load.
    const Case cases[] = {
        {"160\t120\t4095\n", true},
        {"160\t120\t4095\nnoise\t5\t", true},
        {"160\t120\t4095\nsomething else\n1\t2\t3\n", true},
        {"", false},
        {"160\t120\n", false},
        {"160\tabc\t4095\n", false},
        {"40000\t25000\t4095\n", false},
        {"31623\t31623\t4095\n", false},
        {"0\t120\t4095\n", false},
        {"160\t120\t0\n", false},
        {"160\t120\t65536\n", false},
        {"160\t120\t4095\nno\n1\t80\t60\t1500\t2.5\n", false},
        {"160\t120\t4095\nno\n1\t80\t60\t1500\t0\t6\t0\t0\t0\n", false},
        {"160\t120\t4095\nno\n1\t80\t60\t1500\t-2\t6\t0\t0\t0\n", false},
        {"160\t120\t4095\nno\n1\t80\t60\t1500\tnan\t6\t0\t0\t0\n", false},
        {"160\t120\t4095\nno\n1\t80\t60\t1500\t2.5\t-6\t0\t0\t0\n", false},
        {"160\t120\t4095\nno\n1\t80\t60\t1500\t2.5\t6\t90.5\t0\t0\n", false},
        {"160\t120\t4095\nno\n1\t80\t60\t1500\t2.5\t6\tx\t0\t0\n", false},
        // Any finite angle the dialog takes loads back, a turn and more too.
        {"160\t120\t4095\nno\n1\t80\t60\t1500\t2.5\t6\t400\t0\t0\n", true},
        {"160\t120\t4095\nno\n1\t80\t60\t1500\t2.5\t6\t-725.5\t0\t0\n", true},
        {"160\t120\t4095\nno\n1\t80\t60\t1500\t2.5\t6\tinf\t0\t0\n", false},
        {"160\t120\t4095\nno\n1\t2000000\t60\t1500\t2.5\t6\t0\t0\t0\n", false},
        {"160\t120\t4095\nno\n1\t80\t60\t1500\t2.5\t6\t0\t0\t0\n", true},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("case.txt");
        writeText(path, c.text);
        QString error;
        const auto image = SyntheticImage::load(path, &error);
        EXPECT_EQ(bool(image), c.loads) << c.text;
        // A message must be present exactly when loading fails; the string is new for each case,
        // so nothing carries over.
        EXPECT_EQ(error.isEmpty(), c.loads) << c.text;
    }
    QString error;
    EXPECT_FALSE(SyntheticImage::load(dir.filePath("absent.txt"), &error));
    EXPECT_EQ(error, "Unable to open file");
}

// A few lines within every limit can still ask for hours of drawing on the
// user-interface thread: the whole is weighed before anything is drawn.
TEST(SyntheticImage, DrawingWorkIsBoundedBeforeAnyOfIt)
{
    QTemporaryDir dir;
    // Each line passed in begins with a tab, because its running number is put in front.
    const auto lines = [](int count, const QByteArray& line) {
        QByteArray text = "no\tx\ty\tpeak\tsigma\twidth\tangle\tbkg\tvolume\n";
        for (int i = 0; i < count; ++i)
            text += QByteArray::number(i + 1) + line;
        return text;
    };
    // 16384 x 4096 is the largest image: one pass visits 64 Mi pixels.
    const QByteArray largest = "16384\t4096\t4095\n";
    struct Case
    {
        const char* what;
        QByteArray text;
        bool loads;
    };
    // Five passes over the largest image make about 335 million pixel visits. The wide bands cost
    // as much, since five sigmas of 2000 reach 10000 columns either way. A narrow band covers
    // about 12 columns, so 200 of them visit fewer than 10 million pixels, and six passes over
    // 1392 x 1040 fewer than 9 million.
    const Case cases[] = {
        {"five noise steps over the largest image", largest + "noise\t1\t1\t1\t1\t1\t", false},
        {"five background blobs over the largest image", largest + lines(5, "\t10\t10\t100\t2\t0\t0\t1\t0\n"), false},
        {"five bands whose shoulders span the largest image",
         largest + lines(5, "\t8000\t10\t100\t2000\t6\t0\t0\t0\n"), false},
        // A band visits only its own columns, so many narrow ones are cheap.
        {"two hundred narrow bands on a 4096 x 4096 image",
         "4096\t4096\t4095\n" + lines(200, "\t2000\t10\t100\t1\t2\t0\t0\t0\n"), true},
        {"blobs and noise on a camera-sized image",
         "1392\t1040\t4095\n" + lines(4, "\t600\t500\t100\t40\t0\t0\t1\t0\n") + "noise\t5\t5\t", true},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("case.txt");
        writeText(path, c.text);
        QString error;
        const auto image = SyntheticImage::load(path, &error);
        EXPECT_EQ(bool(image), c.loads) << c.what;
        // Checking the message as well keeps a refusal for some other reason from passing.
        EXPECT_EQ(error.contains(QLatin1String("too much drawing")), !c.loads) << c.what << ": " << error.toStdString();
    }
}

TEST(SyntheticImage, VerticalAnglesAreRecognised)
{
    struct Case { float angle; bool vertical; };
    // The results agree with dropping the fraction first: 90.5 and -90.5 count as 90 and -90, but
    // 89.9 as 89. Half a turn more, 270, is vertical again.
    for (const Case& c : {Case{90, true}, Case{90.5f, true}, Case{270, true}, Case{-90.5f, true}, Case{89.9f, false},
                          Case{91, false}, Case{0, false}, Case{-91, false}})
        EXPECT_EQ(SyntheticImage::isVerticalAngle(c.angle), c.vertical) << c.angle;
}

} // namespace
