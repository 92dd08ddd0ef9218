/*
 * Builds flat fields, smooths them, packs them into a coarse byte grid and divides images by them.
 * A correction takes the flat's mean once, outside its margin rows, and then treats each pixel
 * independently on parallel rows. The smoothing methods copy the pixels into a work buffer,
 * alternate border extension with a filter, and copy the result back. The grid decoder mirrors the
 * encoder, so the header bytes, the cell count and the extra last row and column must change in
 * both together.
 */
#include "corrections/FlatFieldImage.h"

#include "image/DiskFilters.h"
#include "image/DovraImageFilter.h"
#include "image/ImageBuffer16.h"
#include "model/NaturalCubicSpline.h"
#include "system/Exception.h"
#include "system/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace OstrelNative {

namespace {

const wchar_t kSubsampledSizeError[] = L"Error in subsampled data size.";

// Rows are copied one at a time through both row accessors, so the two sides need not share a row
// spacing; the factor 2 is the bytes per pixel.
void copyToBuffer(const RawImage& image, ImageBuffer16& buffer)
{
    RawImageConstClaim claim(image);
    buffer.allocate(image.height(), image.width(), image.width());
    for (int32_t y = 0; y < image.height(); ++y)
        std::memcpy(buffer.row(y), claim.row(y), static_cast<std::size_t>(image.width()) * 2);
}

void copyFromBuffer(const ImageBuffer16& buffer, RawImage& image)
{
    // Every filter chain here ends on the size it started with; anything else
    // would be a broken chain, and the flat is then left as it was.
    if (buffer.rows != image.height() || buffer.cols != image.width())
        return;
    RawImageClaim claim(image);
    for (int32_t y = 0; y < image.height(); ++y)
        std::memcpy(claim.row(y), buffer.row(y), static_cast<std::size_t>(image.width()) * 2);
    image.setModified(true);
}

// Without branches, so the compiler can run the loop on vector lanes; pixels
// that stay unchanged still get a (discarded) quotient.
void applyFlatRow(uint16_t* __restrict out, const uint16_t* __restrict f, int64_t count, double mean,
                  uint16_t lowThreshold, uint16_t ceiling, double ceilingValue)
{
    for (int64_t i = 0; i < count; ++i) {
        const uint16_t v = out[i];
        const uint16_t flatValue = f[i];
        // A zero flat pixel gets divisor 1 only to keep the division defined; the selection below
        // then keeps the original value.
        const double divisor = flatValue > 0 ? flatValue : 1.0;
        // With v 1000, mean 20000 and flat 16000 the result is 1250. Limiting it before the cast
        // keeps it within 16 bits, and the cast drops the fraction.
        const double corrected = std::min(static_cast<double>(v) * mean / divisor, ceilingValue);
        const bool corrects = v > lowThreshold && v < ceiling && flatValue > 0;
        out[i] = corrects ? static_cast<uint16_t>(corrected) : v;
    }
}

void requirePixels(const RawImage& image)
{
    if (!image.accessor() || image.pixelCount() == 0)
        throw Exception(L"The flat field has no pixels.");
}

} // namespace

FlatFieldImage::FlatFieldImage(const ImageSize& size, uint16_t maxValue, bool allocate)
    : RawImage(size, maxValue, allocate)
{
}

FlatFieldImage::~FlatFieldImage() = default;

double FlatFieldImage::correctionMean() const
{
    // With 480 rows and a margin of 50, rows 50 to 429 count. With 80 rows the range would be 50
    // to 29, so all rows are used instead.
    int32_t first = mMarginRows;
    int32_t last = height() - mMarginRows - 1;
    if (last < first) {
        first = 0;
        last = height() - 1;
    }
    if (last < first || width() <= 0 || !accessor())
        return 0.0;
    RawImageConstClaim claim(*this);
    // A whole-number sum: the same however the rows are shared out.
    std::atomic<uint64_t> sum{0};
    const int32_t w = width();
    // The block's row numbers start at 0 for the first counted row, hence the offset by first
    // below.
    parallelRows(last - first + 1, 64, [&](int32_t firstRow, int32_t endRow) {
        uint64_t blockSum = 0;
        for (int32_t y = first + firstRow; y < first + endRow; ++y) {
            const uint16_t* row = claim.row(y);
            uint64_t rowSum = 0;
            for (int32_t x = 0; x < w; ++x)
                rowSum += row[x];
            blockSum += rowSum;
        }
        // Each block adds to the shared sum once, so threads do not contend for the atomic at
        // every pixel.
        sum += blockSum;
    });
    return static_cast<double>(sum) / (static_cast<double>(last - first + 1) * width());
}

void FlatFieldImage::apply(RawImage& image, uint16_t lowThreshold, uint16_t cap) const
{
    // Both checks come before any write, so a refused image keeps its pixels.
    if (image.width() != width() || image.height() != height())
        throw Exception(L"Could not flat field the image because its size is incorrect.");
    if (image.maxValue() != maxValue())
        throw Exception(L"Could not flat field the image because its bit depth is incorrect.");
    if (pixelCount() == 0)
        return;

    RawImageClaim target(image);
    RawImageConstClaim flat(*this);
    // Computed once before the rows are shared out, so every block scales by the same mean. It
    // claims this flat again while the claim above is held, so read claims must be able to nest.
    const double mean = correctionMean();
    const uint16_t ceiling = cap != 0 ? cap : maxValue();
    const double ceilingValue = ceiling;
    // The 64-bit width makes the row offsets below 64-bit products. They also rely on rows lying
    // exactly one width apart, with no padding.
    const int64_t w = width();
    uint16_t* const out = target.data();
    // The row loop declares its two pointers free of overlap, so the image must not share pixels
    // with this flat.
    const uint16_t* const f = flat.data();
    // Each pixel on its own, rows shared among the analysis threads.
    parallelRows(height(), 64, [&](int32_t firstRow, int32_t endRow) {
        applyFlatRow(out + firstRow * w, f + firstRow * w, (endRow - firstRow) * w, mean, lowThreshold, ceiling,
                     ceilingValue);
    });
    image.setModified(true);
}

int64_t FlatFieldImage::subsampledDataSize(const ImageSize& size, int cellSize)
{
    // A cell needs at least two pixels a side because the decoder divides by cellSize - 1. This
    // also guarantees at least one whole cell each way.
    if (cellSize < 2 || size.width < cellSize || size.height < cellSize)
        return 0;
    // For 640 x 480 pixels and cells of 20 this is 25 * 33 + 4 = 829 bytes.
    return (static_cast<int64_t>(size.height) / cellSize + 1) * (static_cast<int64_t>(size.width) / cellSize + 1) + 4;
}

void FlatFieldImage::toSubsampledData(int cellSize, uint8_t* output, int64_t outputSize)
{
    const int64_t expected = subsampledDataSize(size(), cellSize);
    if (expected == 0 || outputSize != expected || !output)
        throw Exception(kSubsampledSizeError);
    requirePixels(*this);

    ImageBuffer16 work;
    ImageBuffer16 grown;
    copyToBuffer(*this, work);
    // Each border is as wide as the radius of the filter that follows, which brings the result
    // back to the original size. Dilating before eroding fills small dark spots; the reverse order
    // would remove bright ones.
    extendImageBorder(work, grown, 1);
    dilate16(grown, work, 1);
    extendImageBorder(work, grown, 1);
    erode16(grown, work, 1);
    extendImageBorder(work, grown, 5);
    meanFilterDisk(grown, work, 5);
    copyFromBuffer(work, *this);

    // The limits are taken after the smoothed pixels are copied back, so they span exactly the
    // levels encoded below and no byte leaves 0 to 255.
    uint16_t minimum = 0;
    uint16_t maximum = 0;
    minMax(minimum, maximum);
    output[0] = static_cast<uint8_t>(maximum & 0xff);
    output[1] = static_cast<uint8_t>(maximum >> 8);
    output[2] = static_cast<uint8_t>(minimum & 0xff);
    output[3] = static_cast<uint8_t>(minimum >> 8);

    // A flat with one level everywhere has no range to spread over the bytes;
    // every grid value is then 0 and decodes back to that level.
    const int32_t range = maximum - minimum;
    // With minimum 1000 and maximum 3000, pixel 2000 gives 1000 * 255 / 2000 = 127, which decodes
    // to about 1996. The largest product, 65535 * 255, fits in an int.
    auto encode = [&](uint16_t pixel) -> uint8_t {
        return range == 0 ? 0 : static_cast<uint8_t>((pixel - minimum) * 255 / range);
    };
    RawImageConstClaim claim(*this);
    const int32_t d = cellSize;
    const int32_t gridRows = height() / d;
    const int32_t gridColumns = width() / d;
    uint8_t* out = output + 4;
    // Each call appends gridColumns + 1 bytes and moves the shared out pointer on, so the rows
    // must be written from top to bottom.
    auto writeRow = [&](int32_t y) {
        const uint16_t* row = claim.row(y);
        for (int32_t j = 0; j < gridColumns; ++j)
            *out++ = encode(row[d * j]);
        *out++ = encode(row[width() - 1]);
    };
    for (int32_t k = 0; k < gridRows; ++k)
        writeRow(d * k);
    // With 480 rows and cells of 20, the loop samples rows 0 to 460 and this adds row 479,
    // completing the expected size.
    writeRow(height() - 1);
}

void FlatFieldImage::smoothWithOpening()
{
    requirePixels(*this);
    ImageBuffer16 work;
    ImageBuffer16 grown;
    copyToBuffer(*this, work);
    // Eroding first wipes out bright specks smaller than the disk; the dilation then restores the
    // extent of what survived.
    extendImageBorder(work, grown, 3);
    erode16(grown, work, 3);
    extendImageBorder(work, grown, 3);
    dilate16(grown, work, 3);
    extendImageBorder(work, grown, 7);
    meanFilterDisk(grown, work, 7);
    copyFromBuffer(work, *this);
}

void FlatFieldImage::smooth()
{
    requirePixels(*this);
    ImageBuffer16 work;
    ImageBuffer16 grown;
    copyToBuffer(*this, work);
    // The added border gives the disk a full set of neighbours at the image edge.
    extendImageBorder(work, grown, 3);
    meanFilterDisk(grown, work, 3);
    copyFromBuffer(work, *this);
}

SubsampledFlatFieldImage::SubsampledFlatFieldImage(const ImageSize& size, uint16_t maxValue, bool allocate)
    : FlatFieldImage(size, maxValue, allocate)
{
    // Makes correctionMean leave out 50 rows at the top and at the bottom.
    setMarginRows(50);
}

SubsampledFlatFieldImage::SubsampledFlatFieldImage(const ImageSize& size, uint16_t maxValue, const uint8_t* data,
                                                   int64_t dataLength, int cellSize, bool allocate)
    : FlatFieldImage(size, maxValue, true)
{
    const int64_t expected = subsampledDataSize(size, cellSize);
    // Longer data are accepted and the surplus ignored, whereas the encoder insists on the exact
    // size.
    if (expected == 0 || !data || dataLength < expected)
        throw Exception(kSubsampledSizeError);

    const int32_t w = size.width;
    const int32_t h = size.height;
    const int32_t d = cellSize;
    const float maximum = static_cast<float>(data[0] | data[1] << 8);
    const float minimum = static_cast<float>(data[2] | data[3] << 8);
    // Pixel levels per byte step: limits of 1000 and 3000 give about 7.84.
    const float scale = (maximum - minimum) / 255.0f;
    const int32_t cellRows = h / d;
    const int32_t cellColumns = w / d;
    // One more than the cells across, so top[1] and bottom[1] exist even for the last column of
    // cells.
    const int64_t gridColumns = cellColumns + 1;
    const uint8_t* grid = data + 4;

    {
        RawImageClaim claim(*this);
        for (int32_t i = 0; i < cellRows; ++i) {
            for (int32_t j = 0; j < cellColumns; ++j) {
                const uint8_t* top = grid + i * gridColumns + j;
                const uint8_t* bottom = top + gridColumns;
                const float p00 = minimum + top[0] * scale;
                const float p01 = minimum + top[1] * scale;
                const float p10 = minimum + bottom[0] * scale;
                // The stored layout gives the very last cell its bottom-right
                // level from the bottom-left grid point; devices rely on it.
                const bool lastCell = i == cellRows - 1 && j == cellColumns - 1;
                const float p11 = minimum + (lastCell ? bottom[0] : bottom[1]) * scale;
                for (int32_t r = 0; r < d; ++r) {
                    // Runs from 0 to 1 inclusive: with cells of 20, row 19 reaches the lower grid
                    // level and the next cell starts on that same level.
                    const float ky = static_cast<float>(r) / static_cast<float>(d - 1);
                    uint16_t* out = claim.row(d * i + r) + d * j;
                    for (int32_t c = 0; c < d; ++c) {
                        const float kx = static_cast<float>(c) / static_cast<float>(d - 1);
                        // Bilinear blend in expanded form; at kx = ky = 1 the terms cancel down to
                        // p11.
                        float v = p00 + kx * (p01 - p00) + ky * (p10 - p00) + kx * ky * (p11 + p00 - p01 - p10);
                        // Rounding in float can land just outside the stored limits, so the value
                        // is held between them before the cast.
                        v = std::max(v, minimum);
                        v = std::min(v, maximum);
                        out[c] = static_cast<uint16_t>(v);
                    }
                }
            }
        }
        // New pixels are not cleared; those past the last whole cell repeat
        // the nearest decoded pixel instead of keeping whatever memory held.
        const int32_t coveredW = cellColumns * d;
        const int32_t coveredH = cellRows * d;
        for (int32_t y = 0; y < coveredH; ++y) {
            uint16_t* row = claim.row(y);
            std::fill(row + coveredW, row + w, row[coveredW - 1]);
        }
        for (int32_t y = coveredH; y < h; ++y)
            std::memcpy(claim.row(y), claim.row(coveredH - 1), static_cast<std::size_t>(w) * 2);

        // The weighted-mean filter needs a window's room on every side.
        if (w >= 10 && h >= 10) {
            // Filters the claimed pixels directly, so it has to follow the edge filling; otherwise
            // unset memory would be averaged into its neighbours.
            DovraImageFilter filter(claim.data(), static_cast<uint32_t>(h), static_cast<uint32_t>(w));
            filter.mWeightedMean(4, L"");
        }
    }
    setModified(true);
    setMarginRows(50);
    (void)allocate;
}

SubsampledFlatFieldImage::~SubsampledFlatFieldImage() = default;

// The margin stays at 0 here, so the correction mean covers the full height unless a caller sets
// one.
SplinedFlatFieldImage::SplinedFlatFieldImage(const ImageSize& size, uint16_t maxValue, const RawImage& source,
                                             const std::vector<FloatPoint>& controlPoints, bool allocate)
    : FlatFieldImage(size, maxValue, true)
{
    if (source.size() != size || !source.accessor())
        throw Exception(L"Could not build the flat field because the source image's size is incorrect.");
    (void)allocate;

    NaturalCubicSpline spline;
    spline.setPoints(controlPoints);
    spline.computeCoefficients();
    // Taken from the last point, not searched for, so the control points must come in ascending
    // radius.
    const double lastRadius = controlPoints.empty() ? 0.0 : controlPoints.back().x;

    const int32_t w = size.width;
    const int32_t h = size.height;
    RawImageConstClaim from(source);
    RawImageClaim to(*this);
    for (int32_t y = 0; y < h; ++y) {
        const uint16_t* in = from.row(y);
        uint16_t* out = to.row(y);
        const double dy = h * 0.5 - y;
        for (int32_t x = 0; x < w; ++x) {
            const double dx = w * 0.5 - x;
            // Corners beyond the last control point keep its fall-off instead of following the
            // extrapolated curve.
            const double distance = std::min(std::sqrt(dx * dx + dy * dy), lastRadius);
            const double falloff = spline.evaluate(distance);
            const double s = in[x];
            // A strongly negative fall-off brightens past 16 bits; the value
            // stops at the largest one a pixel holds.
            const double value = s - s * falloff / 100.0;
            // A source of 20000 with fall-off 15 becomes 17000, and with -20 becomes 24000.
            // Fall-off above 100 ends at 0, a flat value that leaves the image pixel uncorrected.
            out[x] = static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0));
        }
    }
    setModified(true);
}

SplinedFlatFieldImage::~SplinedFlatFieldImage() = default;

} // namespace OstrelNative
