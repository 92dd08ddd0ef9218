/*
 * Derives new flats from stored ones by copying, blending or binning. flatZoomStep turns a zoom
 * into a bracket and the upper flat's share, which is the weight blendFlats expects. The functions
 * that build an image allocate a new one, work through claims in an inner scope, mark the result
 * modified after those claims have ended, and hand ownership to the caller. Blending and binning
 * split their rows with parallelRows, and each output row is computed from input rows alone.
 */
#include "calibration/FlatFieldBlend.h"

#include "system/Exception.h"
#include "system/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace OstrelNative {

namespace {

// The maximum is a separate argument because blendFlats keeps the upper flat's maximum even when
// the pixels come from the lower one.
std::unique_ptr<FlatFieldImage> copyFlat(const FlatFieldImage& source, uint16_t maxValue)
{
    auto result = std::make_unique<FlatFieldImage>(source.size(), maxValue, true);
    if (source.pixelCount() > 0) {
        RawImageConstClaim from(source);
        RawImageClaim to(*result);
        // One block copy of two bytes per pixel, which relies on both images being the same size
        // with no gaps between rows.
        std::memcpy(to.data(), from.data(), static_cast<std::size_t>(source.pixelCount()) * 2);
    }
    result->setModified(true);
    return result;
}

} // namespace

FlatZoomStep flatZoomStep(double zoom)
{
    FlatZoomStep step;
    // The negated test puts NaN in with zero and negative zooms: bracket 9 at weight 0 is the
    // plain flat at 0.
    if (!(zoom > 0.0)) {
        step.bracket = 9;
        step.weight = 0.0;
    } else if (zoom >= 100.0) {
        step.bracket = 0;
        step.weight = 1.0;
    } else {
        // Zoom 73 gives lower = 70, bracket 9 - 7 = 2 (flats 80 and 70) and weight 0.3. Zoom 70
        // exactly gives the same bracket with weight 0. Because zoom lies strictly between 0 and
        // 100 here, the bracket stays within 0 to 9.
        const double lower = 10.0 * std::floor(zoom / 10.0);
        step.bracket = static_cast<int16_t>(9 - static_cast<int>(lower) / 10);
        step.weight = (zoom - lower) / 10.0;
    }
    return step;
}

namespace {

// __restrict promises the compiler that the output overlaps neither input, so a caller must not
// blend in place. At weight 0.3, pixels 100 and 201 give 70 + 60.3, stored as 130.
void blendRow(uint16_t* __restrict o, const uint16_t* __restrict a, const uint16_t* __restrict b, int64_t count,
              double keep, double weight)
{
    for (int64_t i = 0; i < count; ++i)
        o[i] = static_cast<uint16_t>(keep * a[i] + weight * b[i]);
}

// The mean of each 2 x 2 block, rounded down: a sum of four 16-bit values
// fits 32 bits, so the loop needs no wider arithmetic.
void bin2Row(uint16_t* __restrict out, const uint16_t* __restrict upper, const uint16_t* __restrict lower,
             int32_t w)
{
    for (int32_t x = 0; x < w; ++x) {
        // Values 1, 2, 3 and 5 sum to 11, and the shift by two gives 2, the same as the truncating
        // division in binFlat's general path.
        const uint32_t sum = uint32_t{upper[2 * x]} + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1];
        out[x] = static_cast<uint16_t>(sum >> 2);
    }
}

} // namespace

std::unique_ptr<FlatFieldImage> blendFlats(const FlatFieldImage& lower, const FlatFieldImage& upper, double weight)
{
    // Checked first because one pixel offset addresses both inputs and the result.
    if (lower.size() != upper.size())
        throw Exception(L"The flat fields to blend differ in size.");
    // Weights at or beyond either end become plain copies, so blendRow only sees shares between 0
    // and 1.
    if (weight <= 0.0)
        return copyFlat(lower, upper.maxValue());
    if (weight >= 1.0)
        return copyFlat(upper, upper.maxValue());

    auto result = std::make_unique<FlatFieldImage>(upper.size(), upper.maxValue(), true);
    const int64_t count = upper.pixelCount();
    if (count > 0) {
        RawImageConstClaim low(lower);
        RawImageConstClaim high(upper);
        RawImageClaim out(*result);
        const uint16_t* const a = low.data();
        const uint16_t* const b = high.data();
        uint16_t* const o = out.data();
        const double keep = 1.0 - weight;
        // Held in 64 bits so that firstRow * w is computed in 64 bits for large images.
        const int64_t w = upper.width();
        // The lambda refers to locals and to memory held by the claims, so it relies on
        // parallelRows returning only once its rows are done.
        parallelRows(upper.height(), 64, [&](int32_t firstRow, int32_t endRow) {
            blendRow(o + firstRow * w, a + firstRow * w, b + firstRow * w, (endRow - firstRow) * w, keep, weight);
        });
    }
    result->setModified(true);
    return result;
}

std::unique_ptr<FlatFieldImage> binFlat(const FlatFieldImage& flat, int binning)
{
    if (binning <= 1)
        return copyFlat(flat, flat.maxValue());

    const int32_t g = binning;
    // Integer division drops the remainder: a width of 1001 at binning 4 gives 250 columns, and
    // the last input column is not read.
    const int32_t w = flat.width() / g;
    const int32_t h = flat.height() / g;
    auto result = std::make_unique<FlatFieldImage>(ImageSize{w, h}, flat.maxValue(), true);
    if (w > 0 && h > 0) {
        RawImageConstClaim from(flat);
        RawImageClaim to(*result);
        const uint64_t blockPixels = static_cast<uint64_t>(g) * static_cast<uint64_t>(g);
        // Each output row from its own g input rows, rows shared among the
        // analysis threads.
        parallelRows(h, 16, [&](int32_t firstRow, int32_t endRow) {
            // Shortcut for 2 x 2 blocks that needs no buffer of sums and gives the same truncated
            // means as the loop below.
            if (g == 2) {
                for (int32_t y = firstRow; y < endRow; ++y)
                    bin2Row(to.row(y), from.row(2 * y), from.row(2 * y + 1), w);
                return;
            }
            // Each call of the lambda has its own sums, so threads share no accumulator. The
            // buffer is reused from row to row and must be cleared for each one.
            std::vector<uint64_t> sums(static_cast<std::size_t>(w));
            for (int32_t y = firstRow; y < endRow; ++y) {
                std::fill(sums.begin(), sums.end(), 0);
                for (int32_t r = 0; r < g; ++r) {
                    // Input is read row by row, adding each block's part to its column sum; the
                    // division waits until all g rows are in, so truncation happens once per
                    // block.
                    const uint16_t* row = from.row(y * g + r);
                    for (int32_t x = 0; x < w; ++x) {
                        const uint16_t* block = row + static_cast<int64_t>(x) * g;
                        uint64_t sum = 0;
                        for (int32_t c = 0; c < g; ++c)
                            sum += block[c];
                        sums[static_cast<std::size_t>(x)] += sum;
                    }
                }
                uint16_t* out = to.row(y);
                for (int32_t x = 0; x < w; ++x)
                    out[x] = static_cast<uint16_t>(sums[static_cast<std::size_t>(x)] / blockPixels);
            }
        });
    }
    result->setModified(true);
    return result;
}

} // namespace OstrelNative
