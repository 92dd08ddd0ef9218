// Writes the 8-bit pictures the simulated imagers take their frames from:
// simulation_pictures <folder>. Each is a 1392 x 1040 gel on a dark surround
// with a ladder lane of known bands (the leftmost lane) and sample lanes, from
// a fixed seed, so the committed pictures can be made again bit for bit.
#include "SyntheticGel.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <cstdio>

namespace {

struct Picture
{
    const char* file;
    uint32_t seed;
    int laneCount;
    float bandHeight;
};

// The ladder's rows as fractions of the gel's height.
const float kLadderRows[] = {0.16f, 0.24f, 0.33f, 0.43f, 0.54f, 0.66f, 0.79f, 0.9f};

QImage picture(const Picture& p)
{
    LumistoTest::SyntheticGelOptions o;
    o.width = 1392;
    o.height = 1040;
    o.seed = p.seed;
    o.gel = OstrelNative::PixelRect{150, 960, 1240, 90};
    o.outsideLevel = 300.0f;
    o.backgroundLevel = 3000.0f;
    o.laneCount = p.laneCount;
    o.laneWidth = 70.0f;
    o.laneSpacing = 1000.0f / p.laneCount;
    o.bandHeight = p.bandHeight;
    o.noiseSigma = 150.0f;
    LumistoTest::SyntheticGel samples = LumistoTest::makeSyntheticGel(o);

    const float gelHeight = static_cast<float>(o.gel.bottom - o.gel.top);
    for (float row : kLadderRows)
        o.bandRows.push_back(o.gel.top + row * gelHeight);
    LumistoTest::SyntheticGel ladder = LumistoTest::makeSyntheticGel(o);

    // The ladder lane replaces the first sample lane.
    const int32_t left = static_cast<int32_t>(samples.laneCentres[0] - 0.5f * o.laneSpacing);
    const int32_t right = static_cast<int32_t>(samples.laneCentres[0] + 0.5f * o.laneSpacing);
    OstrelNative::RawImageClaim to(*samples.image);
    OstrelNative::RawImageConstClaim from(*ladder.image);
    for (int32_t y = 0; y < o.height; ++y)
        for (int32_t x = left; x < right; ++x)
            to.data()[static_cast<int64_t>(y) * o.width + x] = from.data()[static_cast<int64_t>(y) * o.width + x];

    QImage image(o.width, o.height, QImage::Format_Grayscale8);
    const double scale = 255.0 / (o.backgroundLevel + o.laneBody + p.bandHeight);
    for (int32_t y = 0; y < o.height; ++y) {
        uchar* line = image.scanLine(y);
        for (int32_t x = 0; x < o.width; ++x)
            line[x] = static_cast<uchar>(
                std::min(255.0, to.data()[static_cast<int64_t>(y) * o.width + x] * scale + 0.5));
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: simulation_pictures <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const Picture pictures[] = {
        {"TCE_Image.png", 11, 10, 20000.0f},
        {"KQ_DNA_Image.png", 12, 12, 26000.0f},
        {"KQ_Protein_Image.png", 13, 10, 18000.0f},
        {"KQT_Blot_Image.png", 14, 8, 22000.0f},
    };
    for (const Picture& p : pictures) {
        if (!picture(p).save(folder.filePath(QLatin1String(p.file)), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", p.file);
            return 1;
        }
    }
    return 0;
}
