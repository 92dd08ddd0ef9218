// An artificial gel image composed from an explicit list of shapes: bands (a
// flat-topped ridge with Gaussian shoulders, optionally tilted), background
// blobs (round Gaussians) and uniform noise. Every shape adds onto the pixels
// already there and is recorded, so the picture can be saved beside a plain
// text description and rebuilt from it. The noise comes from a generator of
// the image's own, seeded at construction, so one seed gives one picture.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

class ScanDataItem;
class QTextStream;

struct SyntheticSpot
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t peak = 0;
    float sigma = 0.0f;
    int32_t width = 0;
    float angle = 0.0f;
    // 0 for a band, 1 for a background blob.
    int32_t bkg = 0;
    // The analytic volume of a band before clipping; 0 for a background.
    int32_t volume = 0;
};

class SyntheticImage
{
public:
    // Writes the document as "<name>.scn" into the folder; throws on failure.
    using ScanWriter = std::function<void(ScanDataItem* document, const QString& folder)>;

    static constexpr uint32_t kDefaultSeed = 1;
    // What a description file may ask for; larger values are refused before
    // anything is allocated.
    static constexpr int32_t kMaxSide = 16384;
    static constexpr int64_t kMaxPixels = int64_t(64) * 1024 * 1024;
    static constexpr int kMaxSpots = 10000;
    static constexpr int kMaxNoiseSteps = 1000;
    static constexpr int32_t kMaxCoordinate = 1000000;
    static constexpr int32_t kMaxBandWidth = 100000;
    static constexpr float kMaxSigma = 100000.0f;
    // Every shape and noise step visits pixels one by one on the calling
    // thread; a description asking for more visits than this in all (about
    // four passes over the largest image) is refused, however small the file.
    static constexpr int64_t kMaxPixelVisits = int64_t(256) * 1024 * 1024;

    SyntheticImage(const QString& name, int32_t width, int32_t height, int32_t maxValue,
                   uint32_t seed = kDefaultSeed);
    virtual ~SyntheticImage();
    SyntheticImage(const SyntheticImage&) = delete;
    SyntheticImage& operator=(const SyntheticImage&) = delete;

    void addBand(int32_t x, int32_t y, int32_t peak, float sigma, int32_t width, float angle);
    void addBackground(int32_t x, int32_t y, int32_t peak, float sigma);
    void addNoise(int32_t amplitude);

    // How many pixels adding a shape or a noise step visits on an image of
    // that size.
    static int64_t bandVisits(int32_t imageWidth, int32_t imageHeight, int32_t x, float sigma, int32_t width);
    static int64_t areaVisits(int32_t imageWidth, int32_t imageHeight) { return int64_t(imageWidth) * imageHeight; }

    // The exact integral of a band of that shape, as addBand records it.
    static int32_t bandVolume(int32_t peak, float sigma, int32_t width);
    // How shape values are read from a description file, in the files' notation: a
    // decimal integer, or a finite number. False when the text is neither.
    static bool readInt(const QString& text, int32_t& value);
    static bool readFloat(const QString& text, float& value);
    // Angles whose whole degrees are 90 plus a multiple of 180 make a
    // vertical band, which the tilt cannot express.
    static bool isVerticalAngle(float angle);

    // Writes the scan document through the writer and the description beside
    // it; the document takes the file's complete base name. False with the
    // reason in error when either could not be written.
    bool save(const QString& path, const ScanWriter& writer, QString* error = nullptr);
    // "<folder>/<base name>.txt" of a scan path, the base name ending at the
    // file name's first point.
    static QString descriptionPath(const QString& scanPath);
    void writeDescription(QTextStream& stream) const;

    // Rebuilds an image from a description file; null with the reason in
    // error when the file cannot be read or asks for something out of range.
    static std::unique_ptr<SyntheticImage> load(const QString& path, QString* error = nullptr,
                                                uint32_t seed = kDefaultSeed);

    ScanDataItem* document() const { return mDocument.get(); }
    const std::vector<SyntheticSpot>& spots() const { return mSpots; }
    const QList<int32_t>& noise() const { return mNoise; }

private:
    void addGaussianPixel(uint16_t* pixel, int32_t col, int32_t row, int32_t cx, int32_t cy, int32_t c,
                          float sigma, int32_t peak, float tangent, uint16_t maximum) const;

    std::unique_ptr<ScanDataItem> mDocument;
    std::vector<SyntheticSpot> mSpots;
    QList<int32_t> mNoise;
    std::mt19937 mRandom;
};
