/*
 * Turns 16-bit pixel values into 8-bit display values through a table that is rebuilt after each
 * change of the parameters. Constructors set the cuts, either at the full range or from the pixel
 * distribution of an image region, and the setters keep the low cut from passing the high one. The
 * build maps the cuts to pixel values, fills the ramp, reverses it where needed and overwrites the
 * saturated part last. Drawing then reads the finished table from several threads at once, so no
 * setter may run during a draw.
 */
#include "image/ImageTransform.h"

#include "system/Exception.h"
#include "image/PixelDistribution.h"
#include "image/RawImage.h"
#include "system/ParallelRows.h"

#include <algorithm>
#include <cmath>

namespace OstrelNative {

namespace {
constexpr int32_t kTableSize = 65536;
constexpr double kAutomaticCut = 0.001;

// NaN gives 0.
float unitClamped(float f)
{
    return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
}

// Display ramp value of i between the cuts; NaN and overflow give white.
int32_t rampValue(double v)
{
    // The comparison comes before the rounding, so roundToInt never receives a value too large for
    // an int32.
    return v < 254.0 ? std::max(0, roundToInt(v)) : 254;
}
} // namespace

// Keeps the default cuts, which span the whole range. The data ceiling equals the maximum, so
// while highlighting is on the saturated mark starts at the maximum itself.
ImageTransform::ImageTransform(uint16_t maxValue) : mDataCeiling(maxValue), mMaxValue(maxValue)
{
    updateTable();
}

ImageTransform::ImageTransform(const RawImage& image)
    : mDataCeiling(image.dataCeiling()), mMaxValue(image.maxValue()), mZeroIsBlack(image.zeroIsBlack())
{
    // The rectangle takes left, bottom, right, top with inclusive edges, so this one covers the
    // whole image.
    initFromImage(image, PixelRect{0, image.height() - 1, image.width() - 1, 0});
}

ImageTransform::ImageTransform(const RawImage& image, const PixelRect& region)
    : mDataCeiling(image.dataCeiling()), mMaxValue(image.maxValue()), mZeroIsBlack(image.zeroIsBlack())
{
    initFromImage(image, region);
}

// The table is owned through a unique_ptr and is rebuilt from the copied members, which gives the
// same entries. Declaring the copy operations also leaves the class without move operations, so a
// move copies and the source keeps its table.
ImageTransform::ImageTransform(const ImageTransform& other)
    : mParameters(other.mParameters), mDataCeiling(other.mDataCeiling), mMaxValue(other.mMaxValue),
      mZeroIsBlack(other.mZeroIsBlack)
{
    updateTable();
}

ImageTransform& ImageTransform::operator=(const ImageTransform& other)
{
    mParameters = other.mParameters;
    mDataCeiling = other.mDataCeiling;
    mMaxValue = other.mMaxValue;
    mZeroIsBlack = other.mZeroIsBlack;
    updateTable();
    return *this;
}

ImageTransform::~ImageTransform() = default;

void ImageTransform::initFromImage(const RawImage& image, const PixelRect& region)
{
    PixelDistribution distribution(&image);
    distribution.compute(region);
    // The low cut goes in first and the high cut second. Where the two collide, setHighValue pulls
    // the low cut down, so the high cut wins.
    setLowValue(distribution.lowValue(kAutomaticCut));
    setHighValue(distribution.highValue(kAutomaticCut));
    mParameters.gamma = 1.0;
    // The setters above rebuilt the table with the old gamma; this build takes in the direct write
    // to gamma.
    updateTable();
}

void ImageTransform::setParameters(const ImageTransformParameters& parameters)
{
    mParameters = parameters;
    updateTable();
}

// The fraction setters step by one value; a transform of maximum 0 steps by 1.
void ImageTransform::setLowFraction(float f)
{
    const float step = 1.0f / static_cast<float>(std::max<uint16_t>(mMaxValue, 1));
    mParameters.lowFraction = unitClamped(f);
    // The high cut is pushed one value above the new low cut. With f = 1 both end at 1, and
    // updateTable separates them.
    if (f >= mParameters.highFraction)
        mParameters.highFraction = unitClamped(f + step);
    updateTable();
}

void ImageTransform::setHighFraction(float f)
{
    const float step = 1.0f / static_cast<float>(std::max<uint16_t>(mMaxValue, 1));
    mParameters.highFraction = unitClamped(f);
    // Mirror of setLowFraction: the cut being set wins and the other one gives way by one value,
    // down to 0 at the least.
    if (f <= mParameters.lowFraction)
        mParameters.lowFraction = unitClamped(f - step);
    updateTable();
}

void ImageTransform::setLowValue(uint16_t v)
{
    const int32_t m = mMaxValue;
    const float divisor = static_cast<float>(std::max(m, 1));
    // The low cut stays at least one value below the maximum: with a maximum of 4095, v = 5000
    // gives 4094/4095 and pushes the high cut to 1. With a maximum of 0 the negative quotient is
    // clamped to 0.
    mParameters.lowFraction = unitClamped(static_cast<float>(std::min<int32_t>(v, m - 1)) / divisor);
    const float above = static_cast<float>(v + 1) / divisor;
    if (above > mParameters.highFraction)
        mParameters.highFraction = unitClamped(above);
    updateTable();
}

void ImageTransform::setHighValue(uint16_t v)
{
    const int32_t m = mMaxValue;
    const float divisor = static_cast<float>(std::max(m, 1));
    // The high cut never drops under one value, which leaves room for a low cut of 0.
    mParameters.highFraction = unitClamped(
        std::max(1.0f / divisor, static_cast<float>(std::min<int32_t>(v, m - 1)) / divisor));
    // v is promoted to int before the subtraction, so v = 0 gives -1 instead of wrapping, and the
    // low cut becomes 0.
    const float below = static_cast<float>(v - 1) / divisor;
    if (below < mParameters.lowFraction)
        mParameters.lowFraction = unitClamped(below);
    updateTable();
}

void ImageTransform::setGamma(double g)
{
    // The comparisons are ordered so that NaN fails the first one and ends at 0.25.
    mParameters.gamma = g > 0.25 ? (g < 4.0 ? g : 4.0) : 0.25;
    updateTable();
}

void ImageTransform::setInvert(bool invert)
{
    mParameters.invert = invert;
    updateTable();
}

void ImageTransform::setHighlightSaturated(bool highlight)
{
    mParameters.highlightSaturated = highlight;
    updateTable();
}

void ImageTransform::updateTable()
{
    // The buffer is allocated once and refilled by later builds.
    if (!mTable)
        mTable.reset(new uint8_t[kTableSize]);
    uint8_t* const table = mTable.get();
    const int32_t m = mMaxValue;

    // Parameters from a file may hold any fraction; the cuts stay in 0..m.
    int32_t lo = roundToInt(static_cast<double>(m) * unitClamped(mParameters.lowFraction));
    int32_t hi = roundToInt(static_cast<double>(m) * unitClamped(mParameters.highFraction));
    // Cuts that meet or cross are set one value apart, with the high cut kept: 100 and 100 become
    // 99 and 100, and 0 and 0 become 0 and 1. The difference is therefore at least 1, and the
    // scale below never divides by 0.
    if (hi <= lo) {
        if (hi > 0)
            lo = hi - 1;
        else
            hi = lo + 1;
    }
    const double gamma = mParameters.gamma;
    const bool linear = gamma == 1.0;
    // Chosen so that the ramp would reach 254 exactly at hi. With cuts 1000 and 3000, value 2000
    // gives 127 for gamma 1 and 63.5 before rounding for gamma 2. The linear case avoids a pow
    // call for each entry.
    const double scale = 254.0 / (linear ? static_cast<double>(hi - lo) : std::pow(static_cast<double>(hi - lo), gamma));
    // A zero-is-white image displays the right way round when not inverted.
    const bool reversed = mParameters.invert == mZeroIsBlack;

    for (int32_t i = 0; i <= m; ++i) {
        int32_t d;
        if (i <= lo)
            d = 0;
        else if (i >= hi)
            d = 254;
        else
            d = rampValue((linear ? static_cast<double>(i - lo) : std::pow(static_cast<double>(i - lo), gamma)) * scale);
        table[i] = static_cast<uint8_t>(reversed ? 254 - d : d);
    }
    // Runs after the ramp so that the mark stays 255 whether or not the ramp is reversed; the ramp
    // itself stops at 254. A ceiling above the maximum marks nothing.
    if (mParameters.highlightSaturated) {
        for (int32_t i = mDataCeiling; i <= m; ++i)
            table[i] = kSaturated;
    }
    // An image may hold values above its maximum; they show as the maximum.
    std::fill(table + m + 1, table + kTableSize, table[m]);
}

void ImageTransform::checkTable() const
{
    if (!mTable)
        throw FileErrorException(".\\Image\\ImageTransform");
}

namespace {
// The table look-up of one row: count pixels from s to d, d advancing by step
// bytes. A function of its own so that table, s and d are plain locals: byte
// stores may alias anything reached through a closure, and the loop would
// reload its pointers for every pixel.
inline void lookUpRow(const uint8_t* table, const uint16_t* s, uint8_t* d, int32_t count, std::ptrdiff_t step)
{
    int32_t x = 0;
    // Four pixels a round, with the rest done singly below: a count of 10 takes two rounds and two
    // single pixels.
    for (; x + 4 <= count; x += 4) {
        d[0] = table[s[x]];
        d[step] = table[s[x + 1]];
        d[2 * step] = table[s[x + 2]];
        d[3 * step] = table[s[x + 3]];
        d += 4 * step;
    }
    for (; x < count; ++x, d += step)
        *d = table[s[x]];
}
} // namespace

void ImageTransform::apply(const uint16_t* source, int32_t sourceWidth, int32_t sourceHeight,
                           uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight) const
{
    checkTable();
    // The overlap starts at the top left of both blocks. Each block still advances by its own full
    // width from row to row, so the smaller width limits what is written, not the strides.
    const int32_t width = std::min(sourceWidth, destinationWidth);
    const int32_t height = std::min(sourceHeight, destinationHeight);
    if (width <= 0 || height <= 0 || !source || !destination)
        return;
    const uint8_t* const table = mTable.get();
    // A table look-up per pixel: rows are independent. Short images stay on
    // the calling thread (a single row is drawn often).
    parallelRows(height, lightPassRows(width), [=](int32_t firstRow, int32_t endRow) {
        for (int32_t y = firstRow; y < endRow; ++y)
            lookUpRow(table, source + static_cast<std::ptrdiff_t>(y) * sourceWidth,
                      destination + static_cast<std::ptrdiff_t>(y) * destinationWidth, width, 1);
    });
}

namespace {
// Zeroes the channel byte of pixels [from, to) of one 32-bit row.
void clearChannelSpan(uint8_t* rowBytes, int32_t from, int32_t to, int byteIndex)
{
    // An empty or reversed span writes nothing; applyToChannel counts on this for its side strips.
    for (int32_t x = from; x < to; ++x)
        rowBytes[4 * static_cast<std::ptrdiff_t>(x) + byteIndex] = 0;
}
} // namespace

void ImageTransform::applyToChannel(const uint16_t* source, const PixelRect& rect, uint8_t* destination,
                                    int32_t bytesPerLine, int32_t destinationHeight, int channel) const
{
    checkTable();
    if (channel < 0 || channel > 2 || !destination || bytesPerLine < 4 || destinationHeight <= 0)
        return;
    // The bytes of a pixel lie in the order blue, green, red, alpha, so red (0) is byte 2 and blue
    // (2) is byte 0.
    const int byteIndex = 2 - channel;
    const int32_t linePixels = bytesPerLine / 4;
    const int32_t lastRow = destinationHeight - 1;
    auto rowAt = [&](int32_t y) { return destination + static_cast<std::ptrdiff_t>(y) * bytesPerLine; };

    for (int32_t y = 0; y < std::min(rect.top, destinationHeight); ++y)
        clearChannelSpan(rowAt(y), 0, linePixels, byteIndex);
    if (rect.bottom > 0 && rect.bottom < lastRow) {
        for (int32_t y = rect.bottom + 1; y <= lastRow; ++y)
            clearChannelSpan(rowAt(y), 0, linePixels, byteIndex);
    }

    const int32_t rectWidth = rect.width();
    const int32_t rectHeight = rect.height();
    if (!source || rectWidth <= 0 || rectHeight <= 0)
        return;
    // Only the part of the rectangle that lies inside the image is written.
    const int32_t x0 = std::max(rect.left, 0);
    // The sum is formed in 64 bits so that a far-off rectangle cannot overflow. With left -3,
    // width 10 and a line of 5 pixels, x0 is 0 and x1 is 5, and reading starts at source column 3.
    const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(rect.left) + rectWidth, linePixels));
    const int32_t y0 = std::max(rect.top, 0);
    const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(rect.top) + rectHeight, destinationHeight));
    const uint8_t* const table = mTable.get();
    const int32_t blockRows = lightPassRows(linePixels);
    parallelRows(std::max(0, y1 - y0), blockRows, [=](int32_t firstRow, int32_t endRow) {
        for (int32_t y = y0 + firstRow; y < y0 + endRow; ++y) {
            uint8_t* line = destination + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
            // Each line is zeroed left of the rectangle, filled inside it and zeroed to its right.
            // For a rectangle wholly to the right this call clears the full line; for one wholly
            // to the left, the last call does.
            clearChannelSpan(line, 0, std::min(x0, linePixels), byteIndex);
            if (x1 > x0)
                lookUpRow(table, source + static_cast<std::ptrdiff_t>(y - rect.top) * rectWidth + (x0 - rect.left),
                          line + 4 * static_cast<std::ptrdiff_t>(x0) + byteIndex, x1 - x0, 4);
            clearChannelSpan(line, std::max(x1, x0), linePixels, byteIndex);
        }
    });
}

// Needs no table and is therefore static. A height of 0 or less clears nothing, and bytes after
// the last whole pixel of a line are left alone.
void ImageTransform::clearChannel(uint8_t* destination, int32_t bytesPerLine, int32_t height, int channel)
{
    if (channel < 0 || channel > 2 || !destination || bytesPerLine < 4)
        return;
    const int32_t linePixels = bytesPerLine / 4;
    for (int32_t y = 0; y < height; ++y)
        clearChannelSpan(destination + static_cast<std::ptrdiff_t>(y) * bytesPerLine, 0, linePixels, 2 - channel);
}

} // namespace OstrelNative
