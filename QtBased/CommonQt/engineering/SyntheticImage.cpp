/*
 * Composes a 16-bit test image from Gaussian bands, backgrounds and noise, and stores it together
 * with a text description from which it can be drawn again. The constructor makes a black image as
 * channel 0 of a document; addBand, addBackground and addNoise add to its pixels and record their
 * parameters in mSpots and mNoise. save hands the document to a writer and then writes those
 * records. load checks a description completely, weighs the drawing it asks for, and replays it
 * through the same add methods.
 */
#include "engineering/SyntheticImage.h"

#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "saving/GuardedSaveFile.h"
#include "saving/SaveTexts.h"

#include "image/ImageTransform.h"
#include "image/RawImage.h"
#include "system/Exception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// The free helpers share the class's translation context, since they have no tr of their own.
QString tr(const char* text)
{
    return QCoreApplication::translate("SyntheticImage", text);
}

// The value plus an addition, cut toward zero and kept within the maximum.
uint16_t accumulate(uint16_t pixel, float addition, uint16_t maximum)
{
    const float v = static_cast<float>(pixel) + addition;
    // The negated test also catches a NaN, which compares false with everything and must not reach
    // the cast. With a maximum of 65535, 65000 plus 1000 gives 65535, while 10 plus 0.7 is cut
    // back to 10.
    if (!(v < static_cast<float>(maximum)))
        return maximum;
    return v <= 0.0f ? uint16_t(0) : static_cast<uint16_t>(v);
}

// The columns a band visits: its flat top and five standard deviations of
// shoulder on each side, within the image.
struct ColumnSpan
{
    int64_t left;
    int64_t right;
    int64_t start;
    int64_t stop;
};

ColumnSpan bandColumns(int64_t imageWidth, int32_t x, float sigma, int32_t width)
{
    ColumnSpan span;
    // Read as unsigned, so a negative width becomes a very large one; 64-bit arithmetic holds it
    // without overflow.
    const int64_t bandWidth = static_cast<uint32_t>(width);
    // The flat top is left up to but not including right. For x 100 and width 21 it runs from 90
    // to 111, and with sigma 2 the reach of 10 makes the visited columns 80 up to 121.
    span.left = int64_t(x) - bandWidth / 2;
    span.right = span.left + bandWidth;
    const double reach = 5.0 * sigma;
    // Bounded before the cast, because converting a double that does not fit into int64_t is
    // undefined.
    span.start = std::max<int64_t>(0, static_cast<int64_t>(std::max(double(span.left) - reach, -1e18)));
    // For a band wholly outside the image stop can lie below start: x -500, width 10 and sigma 1
    // give start 0 and stop -490. Callers have to treat that as no columns.
    span.stop = std::min<int64_t>(imageWidth, static_cast<int64_t>(std::min(double(span.right) + reach, 1e18)));
    return span;
}

} // namespace

// Counts the pixels addBand touches, which takes every row because only the columns are limited.
// Both use bandColumns, so the estimate follows the drawing: columns 80 to 121 over 1000 rows make
// 41000 visits.
int64_t SyntheticImage::bandVisits(int32_t imageWidth, int32_t imageHeight, int32_t x, float sigma, int32_t width)
{
    const ColumnSpan span = bandColumns(imageWidth, x, sigma, width);
    return std::max<int64_t>(0, span.stop - span.start) * std::max(imageHeight, 0);
}

bool SyntheticImage::readInt(const QString& text, int32_t& value)
{
    bool ok = false;
    // Written even when the text is no number, then as 0, so callers have to look at the answer
    // before using the value.
    value = text.toInt(&ok, 10);
    return ok;
}

bool SyntheticImage::readFloat(const QString& text, float& value)
{
    bool ok = false;
    value = text.toFloat(&ok);
    // toFloat also accepts texts such as "inf" and "nan", which would spoil the later range checks
    // and the drawing.
    return ok && std::isfinite(value);
}

SyntheticImage::SyntheticImage(const QString& name, int32_t width, int32_t height, int32_t maxValue, uint32_t seed)
    : mDocument(std::make_unique<ScanDataItem>(name))
    , mRandom(seed)
{
    // Negative sides become 0, but maxValue is simply cut to 16 bits, so 65536 would turn into 0.
    // Keeping it in range is up to the caller; load admits 1 to 65535.
    ScanImage* image = ScanImage::newScanImage(std::max(width, 0), std::max(height, 0),
                                               static_cast<uint16_t>(maxValue), true);
    {
        // New pixel memory is not cleared; a composition starts from black.
        OstrelNative::RawImageClaim claim(*image->rawImage());
        std::fill_n(claim.data(), claim.pixelCount(), uint16_t(0));
    }
    image->rawImage()->setZeroIsBlack(false);
    image->setUnits(tr("INT"));
    // Ten pixels per millimetre: a width of 1000 gives 100 mm.
    image->setSizeMm(width / 10.0f, height / 10.0f);
    image->setAcquisitionType(1);
    image->setAttribute(knownScanAttribute(AttributeImager, tr("Synthetic Image")));
    image->setAttribute(knownScanAttribute(AttributeImageDate, QDateTime::currentDateTime()));
    // The drawing, save and writeDescription all fetch the image as channel 0, so it has to be the
    // first channel added.
    mDocument->addChannel(image);
}

SyntheticImage::~SyntheticImage() = default;

void SyntheticImage::addGaussianPixel(uint16_t* pixel, int32_t col, int32_t row, int32_t cx, int32_t cy, int32_t c,
                                      float sigma, int32_t peak, float tangent, uint16_t maximum) const
{
    // Vertical distance from the band's centre line, which passes through (cx, cy) and sinks by
    // tangent rows per column. With cx 100, cy 50 and tangent 1, the centre at column 110 is row
    // 60.
    const float d = static_cast<float>(row) - (static_cast<float>(cy) - tangent * static_cast<float>(cx - int64_t(col)));
    // Horizontal distance from c, the nearest column of the flat top; it is 0 within the top,
    // where only d matters.
    const int64_t dx = int64_t(col) - c;
    // sigma has to be above zero, which load checks. For sigma 2, dx 0 and d 2 the exponent is -4
    // / 8 = -0.5, so a peak of 1000 adds about 606.
    const float exponent = -(static_cast<float>(dx * dx) + d * d) / (2.0f * sigma * sigma);
    // The peak is read as unsigned, so a negative one becomes huge rather than darkening the
    // image.
    const float addition = static_cast<float>(static_cast<uint32_t>(peak)) * std::exp(exponent);
    *pixel = accumulate(*pixel, addition, maximum);
}

void SyntheticImage::addBand(int32_t x, int32_t y, int32_t peak, float sigma, int32_t width, float angle)
{
    OstrelNative::RawImage* raw = mDocument->channelImage(0)->rawImage();
    const uint16_t maximum = raw->maxValue();
    const int64_t h = raw->height();
    const ColumnSpan span = bandColumns(raw->width(), x, sigma, width);
    const int64_t left = span.left;
    const int64_t right = span.right;
    const int64_t start = span.start;
    const int64_t stop = span.stop;
    // Grows without bound towards a vertical angle, which is why load refuses such bands. 45
    // degrees gives 1, one row per column.
    const float tangent = static_cast<float>(std::tan(static_cast<float>(angle * kPi / 180.0)));
    {
        OstrelNative::RawImageClaim claim(*raw);
        for (int64_t row = 0; row < h; ++row) {
            uint16_t* line = claim.row(static_cast<int32_t>(row));
            for (int64_t col = start; col < stop; ++col) {
                // Clamps the column to the flat top: between 90 and 111, column 85 measures from
                // 90, column 100 from itself and column 115 from 111. With width 0 both edges are
                // x, and the band becomes a round spot.
                const int64_t c = col < left ? left : (col < right ? col : right);
                addGaussianPixel(line + col, static_cast<int32_t>(col), static_cast<int32_t>(row), x, y,
                                 static_cast<int32_t>(c), sigma, peak, tangent, maximum);
            }
        }
    }
    // The volume comes from the formula, not from the pixels, so it does not reflect parts cut off
    // at the image border or at the maximum. The 0 before it marks a band, where addBackground
    // stores 1.
    mSpots.push_back(SyntheticSpot{x, y, peak, sigma, width, angle, 0, bandVolume(peak, sigma, width)});
}

// One untilted Gaussian around (x, y), drawn over the whole image without the five sigma limit.
// Passing x as both centre and nearest column leaves no flat top.
void SyntheticImage::addBackground(int32_t x, int32_t y, int32_t peak, float sigma)
{
    OstrelNative::RawImage* raw = mDocument->channelImage(0)->rawImage();
    const uint16_t maximum = raw->maxValue();
    {
        OstrelNative::RawImageClaim claim(*raw);
        for (int32_t row = 0; row < raw->height(); ++row) {
            uint16_t* line = claim.row(row);
            for (int32_t col = 0; col < raw->width(); ++col)
                addGaussianPixel(line + col, col, row, x, y, x, sigma, peak, 0.0f, maximum);
        }
    }
    mSpots.push_back(SyntheticSpot{x, y, peak, sigma, 0, 0.0f, 1, 0});
}

void SyntheticImage::addNoise(int32_t amplitude)
{
    OstrelNative::RawImage* raw = mDocument->channelImage(0)->rawImage();
    const uint16_t maximum = raw->maxValue();
    const float scale = static_cast<float>(static_cast<uint32_t>(amplitude));
    {
        OstrelNative::RawImageClaim claim(*raw);
        uint16_t* pixels = claim.data();
        const int64_t count = claim.pixelCount();
        for (int64_t i = 0; i < count; ++i) {
            const uint32_t r = mRandom() >> 17; // 0 .. 32767
            // Dividing by 32767.0 lets the fraction reach exactly 1, so the noise covers 0 up to
            // the full amplitude and only ever brightens. With amplitude 100, r 16384 adds about
            // 50.
            const float fraction = static_cast<float>(r / 32767.0);
            // One random value is used per pixel, and the generator carries on from step to step,
            // so the pattern depends on the seed and on the noise steps before it.
            pixels[i] = accumulate(pixels[i], fraction * scale, maximum);
        }
    }
    mNoise.append(amplitude);
}

// Sums the ideal shape in two parts: each flat column holds a one-dimensional Gaussian, and the
// two shoulders together make one full round Gaussian. Peak 1000, sigma 2 and width 10 give about
// 50133 + 25133, stored as 75265. The angle is not needed, as a tilt only shifts each column up or
// down.
int32_t SyntheticImage::bandVolume(int32_t peak, float sigma, int32_t width)
{
    const double p = static_cast<uint32_t>(peak);
    const double w = static_cast<uint32_t>(width);
    const float flat = static_cast<float>(std::sqrt(kTwoPi) * sigma * p * w);
    const float shoulders = static_cast<float>(kTwoPi * double(sigma) * sigma * p);
    const float sum = flat + shoulders;
    // As a float the limit rounds up to 2147483648, and every float below it fits into int32_t.
    // The negated form sends a NaN to the maximum too.
    if (!(sum < 2147483647.0f))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(sum);
}

bool SyntheticImage::isVerticalAngle(float angle)
{
    // Keeps the cast below within range. A non-finite angle is not reported as vertical, so
    // callers have to refuse it separately, as load does.
    if (!std::isfinite(angle) || std::fabs(angle) > 1e9f)
        return false;
    // The fraction is dropped first, so 90.5 counts as 90. 90, -90 and 270 all leave a remainder
    // of 0, while 0 leaves -90.
    const int64_t whole = static_cast<int64_t>(angle);
    return (whole - 90) % 180 == 0;
}

QString SyntheticImage::descriptionPath(const QString& scanPath)
{
    const QFileInfo info(scanPath);
    // The description is named up to the first point, the scan up to the
    // last: "w0.v2.scn" is described by "w0.txt".
    return QDir(info.absolutePath()).filePath(info.baseName() + QStringLiteral(".txt"));
}

// Tab-separated: the size and maximum, then a table of shapes under a heading, then one noise
// line; parts without content are left out. load relies on this order and on the words "no" and
// "noise" at the start of a line. Floats carry QTextStream's default six significant digits, so a
// sigma of 1.2345678 returns as 1.23457.
void SyntheticImage::writeDescription(QTextStream& stream) const
{
    const OstrelNative::RawImage* raw = mDocument->channelImage(0)->rawImage();
    stream << raw->width() << '\t' << raw->height() << '\t' << raw->maxValue() << '\n';
    if (!mSpots.empty())
        stream << "no\tx\ty\tpeak\tsigma\twidth\tangle\tbkg\tvolume\n";
    int number = 1;
    for (const SyntheticSpot& spot : mSpots) {
        stream << number++ << '\t' << spot.x << '\t' << spot.y << '\t' << spot.peak << '\t' << spot.sigma << '\t'
               << spot.width << '\t' << spot.angle << '\t' << spot.bkg << '\t' << spot.volume << '\n';
    }
    if (!mNoise.isEmpty()) {
        // The tab after the last amplitude yields an empty last field, which load skips.
        stream << "noise\t";
        for (int32_t amplitude : mNoise)
            stream << amplitude << '\t';
    }
}

// Writes the scan first and the description second. A failure in the second step returns false
// with the scan already handed to the writer.
bool SyntheticImage::save(const QString& path, const ScanWriter& writer, QString* error)
{
    ScanImage* image = mDocument->channelImage(0);
    const QFileInfo info(path);
    try {
        const OstrelNative::ImageTransform transform(*image->rawImage());
        mDocument->setImageTransform(transform.parameters(), 0);
        // The writer receives only the document and a folder, so the file's name has to be set on
        // the document beforehand. "w0.v2.scn" gives the name "w0.v2".
        mDocument->setName(info.completeBaseName());
        writer(mDocument.get(), info.absolutePath());
    } catch (const OstrelNative::Exception& e) {
        if (error)
            *error = e.message();
        return false;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }

    const QString description = descriptionPath(path);
    GuardedSaveFile file(description);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error)
            *error = withCause(tr("Unable to write file %1.").arg(QDir::toNativeSeparators(description)),
                               saveFileFailure(file));
        return false;
    }
    QTextStream stream(&file);
    // Keeps the decimal point a dot whatever the user's locale, as readFloat expects when the file
    // is loaded.
    stream.setLocale(QLocale::c());
    writeDescription(stream);
    // QTextStream buffers its text, so it has to reach the file before the status is tested and
    // the file is committed.
    stream.flush();
    if (stream.status() != QTextStream::Ok || !commitSaveFile(file)) {
        if (error)
            *error = withCause(tr("Unable to write file %1.").arg(QDir::toNativeSeparators(description)),
                               saveFileFailure(file));
        return false;
    }
    return true;
}

// Answers null on any failure, with the reason in error when one is given. The description keeps
// noise amplitudes, not pixels, so the noise pattern depends on the seed passed here.
std::unique_ptr<SyntheticImage> SyntheticImage::load(const QString& path, QString* error, uint32_t seed)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return std::unique_ptr<SyntheticImage>();
    };
    const QString invalid = tr("Invalid file format");

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(tr("Unable to open file"));
    // A description is a few lines per shape; anything far larger is not one.
    constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
    if (file.size() > kMaxFileSize)
        return fail(invalid);
    QTextStream stream(&file);
    if (stream.atEnd())
        return fail(tr("File is empty"));

    const QStringList size = stream.readLine().split(QLatin1Char('\t'));
    if (size.size() < 3)
        return fail(invalid);
    int32_t width = 0;
    int32_t height = 0;
    int32_t maxValue = 0;
    if (!readInt(size[0], width) || !readInt(size[1], height) || !readInt(size[2], maxValue))
        return fail(invalid);
    // The product is formed in 64 bits, as two sides could overflow an int. The limit on maxValue
    // also keeps the constructor's 16-bit cast from changing it.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide
        || int64_t(width) * height > kMaxPixels || maxValue < 1 || maxValue > 65535)
        return fail(tr("The image size or bit depth of the description is out of range."));

    // Every line is checked before the image is made, so a bad file costs no
    // pixel memory and no time.
    std::vector<SyntheticSpot> spots;
    QList<int32_t> noise;
    if (!stream.atEnd()) {
        QString line = stream.readLine();
        // "noise" begins with "no" as well, so it has to be ruled out before the line can be taken
        // for the table's heading.
        if (!line.startsWith(QLatin1String("noise")) && line.startsWith(QLatin1String("no"))) {
            // The line is cleared here and after each shape, so the test below the loop sees text
            // only when a noise line ended the table, not when the file ran out.
            line.clear();
            while (!stream.atEnd()) {
                line = stream.readLine();
                if (line.startsWith(QLatin1String("noise")))
                    break;
                const QStringList fields = line.split(QLatin1Char('\t'));
                // Fields 1 to 7 are read, so eight are required. The running number is ignored,
                // and the volume may be absent, since addBand computes it again. An empty line
                // inside the table has one field and refuses the file.
                if (fields.size() < 8)
                    return fail(invalid);
                SyntheticSpot spot;
                if (!readInt(fields[1], spot.x) || !readInt(fields[2], spot.y) || !readInt(fields[3], spot.peak)
                    || !readFloat(fields[4], spot.sigma) || !readInt(fields[5], spot.width)
                    || !readFloat(fields[6], spot.angle) || !readInt(fields[7], spot.bkg))
                    return fail(invalid);
                // Widened before std::abs, because the smallest int32_t has no positive
                // counterpart. The vertical angle matters only for bands, as a background is drawn
                // without its angle.
                if (std::abs(int64_t(spot.x)) > kMaxCoordinate || std::abs(int64_t(spot.y)) > kMaxCoordinate
                    || !(spot.sigma > 0.0f) || spot.sigma > kMaxSigma || spot.width < 0
                    || spot.width > kMaxBandWidth || !std::isfinite(spot.angle)
                    || (spot.bkg == 0 && isVerticalAngle(spot.angle)))
                    return fail(tr("A shape of the description is out of range."));
                if (spots.size() >= std::size_t(kMaxSpots))
                    return fail(tr("The description holds too many shapes."));
                spots.push_back(spot);
                line.clear();
            }
        }
        if (line.startsWith(QLatin1String("noise"))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            for (int i = 1; i < fields.size(); ++i) {
                if (fields[i].isEmpty())
                    continue;
                // Tested before appending, so exactly kMaxNoiseSteps steps are still accepted.
                if (noise.size() >= kMaxNoiseSteps)
                    return fail(tr("The description holds too many noise steps."));
                noise.append(fields[i].toInt(nullptr, 10));
            }
        }
    }

    // Within every limit a few lines can still ask for hours of drawing (a
    // thousand noise steps over the largest image): the whole is weighed
    // before any of it is drawn.
    int64_t visits = areaVisits(width, height) * noise.size();
    // A background is weighed with the whole image, as addBackground visits each pixel; a band
    // costs only its own columns, and nothing when it lies outside.
    for (const SyntheticSpot& spot : spots)
        visits += spot.bkg != 0 ? areaVisits(width, height) : bandVisits(width, height, spot.x, spot.sigma, spot.width);
    if (visits > kMaxPixelVisits)
        return fail(tr("The description asks for too much drawing: its shapes and noise steps would visit %1 "
                       "million pixels, more than the %2 million allowed.")
                        .arg(visits / 1000000)
                        .arg(kMaxPixelVisits / 1000000));

    auto image = std::make_unique<SyntheticImage>(QStringLiteral("SynImg"), width, height, maxValue, seed);
    // Shapes are drawn before noise, in file order, whatever the order of the calls that composed
    // the saved image, because the description keeps them as two separate lists.
    for (const SyntheticSpot& spot : spots) {
        if (spot.bkg != 0)
            image->addBackground(spot.x, spot.y, spot.peak, spot.sigma);
        else
            image->addBand(spot.x, spot.y, spot.peak, spot.sigma, spot.width, spot.angle);
    }
    for (int32_t amplitude : noise)
        image->addNoise(amplitude);
    return image;
}
