/*
 * Filters 16-bit images into newly made ones, leaving the source as it was. Most public methods
 * are thin entries into two dispatchers: one for disk windows, which erodes or dilates directly or
 * else filters a bordered copy, and one for square windows, which filters the result's own pixels
 * in place. The Gaussian blur and the nearest-neighbour mean do their work here, the blur by
 * running blocks of rows through the vector sums defined first. In each path the pixel claims live
 * in an inner scope, so they end before the result is marked modified and handed over.
 */
#include "image/ImageFilters.h"

#include "system/DebugTrace.h"
#include "system/Exception.h"
#include "image/DiskFilters.h"
#include "image/DovraImageFilter.h"
#include "image/ImageBuffer16.h"
#include "system/OsServices.h"
#include "system/ParallelRows.h"
#include "system/ProgressIndicator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace OstrelNative {

namespace {

#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__)
// The compiler builds such a function twice, for AVX2 and for the baseline, and the loader picks
// one to suit the processor. That relies on ELF symbol resolution, hence the condition; elsewhere
// the macro is empty.
#define LUMISTO_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define LUMISTO_ROW_KERNEL
#endif

// All three types have four lanes, which lets a vector be converted lane for lane between double,
// int32 and uint16.
typedef double Double4 __attribute__((vector_size(32)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef uint16_t Ushort4 __attribute__((vector_size(8)));

// Gaussian line sums: value i = 0.5 + sum over t of weights[t] x
// inputs[t][i], summed in the order of t, truncated and kept within 16 bits.
// Eight values at a time stay in registers; each keeps the scalar order of
// operations, so the result does not depend on the vector width. The store
// writes four values from a vector, or one value.
template <class Store>
inline __attribute__((always_inline)) void weightedSums(const double* const* inputs, const double* weights,
                                                        int32_t taps, int32_t count, Store store)
{
    const Int4 top = {65535, 65535, 65535, 65535};
    int32_t i = 0;
    // With a count of 21, two rounds cover values 0..15 and the scalar loop below finishes 16..20.
    for (; i + 8 <= count; i += 8) {
        Double4 a, b, pa, pb;
        // Loads go through memcpy because the inputs need not be aligned: the horizontal pass
        // hands over pointers that are one double apart.
        std::memcpy(&pa, inputs[0] + i, sizeof pa);
        std::memcpy(&pb, inputs[0] + i + 4, sizeof pb);
        a = weights[0] * pa;
        b = weights[0] * pb;
        for (int32_t t = 1; t < taps; ++t) {
            const double w = weights[t];
            std::memcpy(&pa, inputs[t] + i, sizeof pa);
            std::memcpy(&pb, inputs[t] + i + 4, sizeof pb);
            a += w * pa;
            b += w * pb;
        }
        // The conversion cuts towards zero, so adding 0.5 first rounds to nearest: 99.5 becomes
        // 100 and 99.4 becomes 99.
        Int4 va = __builtin_convertvector(a + 0.5, Int4);
        Int4 vb = __builtin_convertvector(b + 0.5, Int4);
        // Comparison and choice work lane by lane. There is no lower bound because the blur's
        // weights and samples are never negative.
        va = va < top ? va : top;
        vb = vb < top ? vb : top;
        store.four(i, va);
        store.four(i + 4, vb);
    }
    // Repeats the vector arithmetic in the same order, so a value comes out the same whether it
    // falls in a block of eight or in the remainder.
    for (; i < count; ++i) {
        double sum = weights[0] * inputs[0][i];
        for (int32_t t = 1; t < taps; ++t)
            sum += weights[t] * inputs[t][i];
        const int32_t value = static_cast<int32_t>(sum + 0.5);
        store.one(i, value < 65535 ? value : 65535);
    }
}

struct StorePixels
{
    uint16_t* out;
    void four(int32_t i, Int4 v) const
    {
        // Narrowing loses nothing, since the sums were capped at 65535 before they were stored.
        const Ushort4 narrow = __builtin_convertvector(v, Ushort4);
        std::memcpy(out + i, &narrow, sizeof narrow);
    }
    void one(int32_t i, int32_t v) const { out[i] = static_cast<uint16_t>(v); }
};

// The rounded values as doubles, ready for the next pass.
struct StoreRounded
{
    double* out;
    void four(int32_t i, Int4 v) const
    {
        // A double holds a 16-bit whole number exactly, so the second pass reads just what it
        // would have read from stored pixels, without converting them again.
        const Double4 wide = __builtin_convertvector(v, Double4);
        std::memcpy(out + i, &wide, sizeof wide);
    }
    void one(int32_t i, int32_t v) const { out[i] = v; }
};

// The summing template is forced inline so that its body is compiled inside each clone, with that
// clone's instruction set.
LUMISTO_ROW_KERNEL
void weightedSumsToPixels(const double* const* inputs, const double* weights, int32_t taps, int32_t count,
                          uint16_t* out)
{
    weightedSums(inputs, weights, taps, count, StorePixels{out});
}

LUMISTO_ROW_KERNEL
void weightedSumsRounded(const double* const* inputs, const double* weights, int32_t taps, int32_t count,
                         double* out)
{
    weightedSums(inputs, weights, taps, count, StoreRounded{out});
}

// An image described without pixel storage has nothing to filter.
bool hasPixels(const RawImage* image)
{
    return image && image->accessor();
}

// The code is the window's reach to either side of the centre, (size - 1) / 2: size 7 gives 3.
// Other sizes fall back to 1, a 3 x 3 window.
int kernelCode(int32_t size)
{
    switch (size) {
    case 5: return 2;
    case 7: return 3;
    case 9: return 4;
    default: return 1;
    }
}

} // namespace

// Keeps the pointer without owning it, so the image must outlive this object's use. A null image
// is accepted here and makes each filter return null.
ImageFilters::ImageFilters(const RawImage* image) : mImage(image) {}

ImageFilters::~ImageFilters() = default;

std::unique_ptr<RawImage> ImageFilters::meanCircular(int32_t radius)
{
    return applyCircular(EDiskMean, radius);
}

std::unique_ptr<RawImage> ImageFilters::medianCircular(int32_t radius)
{
    return applyCircular(EDiskMedian, radius);
}

std::unique_ptr<RawImage> ImageFilters::minimumCircular(int32_t radius)
{
    return applyCircular(EDiskMinimum, radius);
}

std::unique_ptr<RawImage> ImageFilters::maximumCircular(int32_t radius)
{
    return applyCircular(EDiskMaximum, radius);
}

// Minimum and maximum go straight from source to result; mean and median work in a scratch buffer.
// An image with no rows or columns skips both paths and still yields a result.
std::unique_ptr<RawImage> ImageFilters::applyCircular(EDiskKind kind, int32_t radius)
{
    if (!hasPixels(mImage) || radius < 0)
        return nullptr;
    std::unique_ptr<RawImage> result(new RawImage(*mImage, false));
    {
        RawImageConstClaim from(*mImage);
        RawImageClaim to(*result);
        const int32_t width = from.width();
        const int32_t height = from.height();
        if (width > 0 && height > 0 && (kind == EDiskMinimum || kind == EDiskMaximum)) {
            // Repeats the edges on the fly: no grown copy of the image.
            auto filter = kind == EDiskMinimum ? erodeRepeatingEdges : dilateRepeatingEdges;
            filter(from.data(), width, width, height, to.data(), width, radius);
        } else if (width > 0 && height > 0) {
            const std::size_t rowBytes = sizeof(uint16_t) * static_cast<std::size_t>(width);
            ImageBuffer16 buffer(height, width);
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(buffer.row(y), from.row(y), rowBytes);
            // Repeating the edges lets the disk reach past them and keeps the size.
            extendImageBorder(buffer, buffer, radius);
            // The border must already be there, grown by the same radius. After filtering, rows
            // 0..height - 1 of the buffer match the image's frame again and can be copied out.
            if (kind == EDiskMean)
                meanFilterDisk(buffer, buffer, radius);
            else
                medianFilterDisk(buffer, buffer, radius);
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(to.row(y), buffer.row(y), rowBytes);
        }
    }
    result->setModified(true);
    return result;
}

// Blurs rows, then columns, which costs two sums of 2c + 1 products per pixel in place of one of
// (2c + 1) squared: 22 products instead of 121 at radius 5.
std::unique_ptr<RawImage> ImageFilters::gaussianBlur(int32_t radius)
{
    if (!hasPixels(mImage) || radius < 0)
        return nullptr;
    const int32_t width = mImage->width();
    const int32_t height = mImage->height();
    const int32_t c = radius;
    // Reflection reads up to c pixels beyond an edge from inside the image. With width 10 and c =
    // 9 the furthest reads are in[9] and in[0]; a larger radius would leave the row.
    if (c >= width || c >= height)
        return nullptr;
    const int32_t taps = 2 * c + 1;

    std::vector<double> weights(static_cast<std::size_t>(taps));
    // At radius 0 this is the sole weight: the loop below does not run, so nothing is divided by
    // c, and the pixels come through unchanged.
    weights[static_cast<std::size_t>(c)] = 1.0;
    for (int32_t j = 1; j <= c; ++j) {
        // The outermost weight lies at three standard deviations. For radius 2, z is 1.5 and 3,
        // giving raw weights of about 0.325 and 0.011 beside the centre's 1.
        const double z = 3.0 * j / c;
        const double w = std::exp(-0.5 * z * z);
        weights[static_cast<std::size_t>(c - j)] = w;
        weights[static_cast<std::size_t>(c + j)] = w;
    }
    // Scaling the weights to a sum of one keeps the brightness of flat areas. For radius 2 the
    // total is about 1.671, so the centre weight becomes about 0.598.
    double total = 0.0;
    for (double w : weights)
        total += w;
    for (double& w : weights)
        w /= total;

    std::unique_ptr<RawImage> result(new RawImage(*mImage, false));
    {
        RawImageConstClaim from(*mImage);
        RawImageClaim to(*result);
        const double* w = weights.data();
        // Mirrors about the edge row without repeating it: with height 10, row -2 reads row 2 and
        // row 11 reads row 7.
        auto reflect = [&](int32_t y) { return y < 0 ? -y : y >= height ? 2 * (height - 1) - y : y; };
        // Each block of output rows runs its own horizontal pass over the
        // source rows it needs (the c rows either side are done twice); a
        // row's value does not depend on the block it falls in.
        parallelRows(height, std::max(16, 2 * taps), [&](int32_t firstRow, int32_t endRow) {
            // Rows of the horizontal pass, rounded to 16 bits as the second pass
            // sees them, are kept as doubles in a ring of `taps` rows: output row
            // y reads rows y - c .. y + c, reflected at the edges, all of them
            // within max(0, y - c) .. min(y + c, height - 1).
            std::vector<double> ring(static_cast<std::size_t>(taps) * static_cast<std::size_t>(width));
            // One source row with c mirrored values on either side. Like the ring and the pointer
            // list it belongs to one block; blocks share just the source, the weights and a result
            // in which each writes its own rows.
            std::vector<double> line(static_cast<std::size_t>(width) + 2 * static_cast<std::size_t>(c));
            std::vector<const double*> inputs(static_cast<std::size_t>(taps));
            // Row y takes the slot of row y - taps. With c = 2, row 7 replaces row 2 in slot 2,
            // just when output row 5 needs rows 3..7.
            auto ringRow = [&](int32_t y) { return ring.data() + static_cast<std::size_t>(y % taps) * width; };

            int32_t rowsDone = std::max(0, firstRow - c);
            for (int32_t y = firstRow; y < endRow; ++y) {
                const int32_t needed = std::min(y + c, height - 1);
                // The counter carries over between output rows, so the first one fills its whole
                // window and later ones add at most one row. Near the bottom no new rows are
                // needed, and the reflected ones are still in the ring.
                for (; rowsDone <= needed; ++rowsDone) {
                    const uint16_t* in = from.row(rowsDone);
                    double* l = line.data();
                    for (int32_t i = 0; i < width; ++i)
                        l[c + i] = in[i];
                    // For c = 2 and a row starting 10, 20, 30 the padded line starts 30, 20, 10,
                    // 20, 30.
                    for (int32_t m = 0; m < c; ++m) {
                        l[c - 1 - m] = in[1 + m];
                        l[c + width + m] = in[width - 2 - m];
                    }
                    // Pointers shifted by one value each turn the sum across inputs into a sum
                    // along the row: value i reads l[i] to l[i + 2c], centred on in[i].
                    for (int32_t t = 0; t < taps; ++t)
                        inputs[static_cast<std::size_t>(t)] = l + t;
                    weightedSumsRounded(inputs.data(), w, taps, width, ringRow(rowsDone));
                }
                // The same list now points at whole rows of the ring, so the same sum runs down
                // the columns.
                for (int32_t t = 0; t < taps; ++t)
                    inputs[static_cast<std::size_t>(t)] = ringRow(reflect(y - c + t));
                weightedSumsToPixels(inputs.data(), w, taps, width, to.row(y));
            }
        });
    }
    result->setModified(true);
    return result;
}

// The number passed on by this and the next eight methods picks the case in applyFilter, so the
// two must change together.
std::unique_ptr<RawImage> ImageFilters::weightedMean(int32_t size, ProgressIndicator* progress)
{
    return applyFilter(0, size, progress);
}

std::unique_ptr<RawImage> ImageFilters::outOfRangePixel(int32_t size, ProgressIndicator* progress)
{
    return applyFilter(1, size, progress);
}

std::unique_ptr<RawImage> ImageFilters::median(int32_t size, ProgressIndicator* progress)
{
    return applyFilter(2, size, progress);
}

std::unique_ptr<RawImage> ImageFilters::maximum(int32_t size, ProgressIndicator* progress)
{
    return applyFilter(3, size, progress);
}

std::unique_ptr<RawImage> ImageFilters::minimum(int32_t size, ProgressIndicator* progress)
{
    return applyFilter(4, size, progress);
}

std::unique_ptr<RawImage> ImageFilters::midValue(int32_t size, ProgressIndicator* progress)
{
    return applyFilter(5, size, progress);
}

std::unique_ptr<RawImage> ImageFilters::powerMean(int32_t size, ProgressIndicator* progress)
{
    return applyFilter(6, size, progress);
}

std::unique_ptr<RawImage> ImageFilters::contraHarmonicMean(int32_t size, ProgressIndicator* progress)
{
    return applyFilter(7, size, progress);
}

std::unique_ptr<RawImage> ImageFilters::adaptive(int32_t size, ProgressIndicator* progress)
{
    // Type 8 has no case of its own and is served by the default branch.
    return applyFilter(8, size, progress);
}

std::unique_ptr<RawImage> ImageFilters::applyFilter(int type, int32_t size, ProgressIndicator* progress)
{
    if (!hasPixels(mImage))
        return nullptr;
    // A library exception or a failed allocation becomes a null result, and the partly filtered
    // image is released on the way out.
    try {
        // Here the result starts with the source's pixels, because the filter below is given no
        // other image to read.
        std::unique_ptr<RawImage> result(new RawImage(*mImage, true));
        {
            RawImageClaim to(*result);
            // Takes the height before the width.
            DovraImageFilter filter(to.data(), static_cast<uint32_t>(to.height()), static_cast<uint32_t>(to.width()));
            if (progress)
                filter.progressIndicator = progress;
            const int code = kernelCode(size);
            switch (type) {
            case 0: filter.mWeightedMean(code, L"Progress of Weighted Mean"); break;
            case 1: filter.mORPA(code, L"Progress of ORPA"); break;
            case 2: filter.mMedian(code, L"Progress of Median"); break;
            case 3: filter.mMaximum(code, L"Progress of Maximum"); break;
            case 4: filter.mMinimum(code, L"Progress of Minimum"); break;
            case 5: filter.mMidValue(code, L"Progress of Mid Value"); break;
            case 6: filter.mPowerMean(code, L"Progress of Power Mean"); break;
            case 7: filter.mContraHarmonicMean(code, L"Progress of Contra Mean"); break;
            default: filter.mAdaptive(code, L"Progress of Adaptive"); break;
            }
        }
        result->setModified(true);
        return result;
    } catch (const Exception&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Collects the window anew for each pixel, so the cost grows with the window's area.
std::unique_ptr<RawImage> ImageFilters::kNearestNeighbour(int32_t size, int32_t k, ProgressIndicator* progress)
{
    // Without a window or a neighbour the mean has no divisor.
    if (!hasPixels(mImage) || size < 1 || k < 1)
        return nullptr;
    const Stopwatch stopwatch;
    std::unique_ptr<RawImage> result(new RawImage(*mImage, false));
    {
        RawImageConstClaim from(*mImage);
        RawImageClaim to(*result);
        if (progress) {
            progress->setText(L"Filter Imager");
            progress->start();
        }
        const int32_t width = from.width();
        const int32_t height = from.height();
        const int64_t e = size / 2;
        // An even size still spans 2e + 1 pixels; the window never holds more
        // than the image has.
        const int64_t spanX = std::min<int64_t>(2 * e + 1, width);
        const int64_t spanY = std::min<int64_t>(2 * e + 1, height);
        // Sized once for the largest window and reused for each pixel. The product is formed in 64
        // bits, as a window over a 50000 x 50000 image would overflow 32; the minimum of 1 covers
        // an empty image.
        std::vector<uint16_t> values(static_cast<std::size_t>(std::max<int64_t>(spanX * spanY, 1)));
        for (int32_t x = 0; x < width; ++x) {
            const int32_t x0 = static_cast<int32_t>(std::max<int64_t>(0, x - e));
            const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(width - 1, x + e));
            // Every pixel of every 46th column reports the column's fraction.
            const bool report = progress && x % 46 == 0;
            const double fraction = static_cast<double>(x) / width;
            for (int32_t y = 0; y < height; ++y) {
                const int32_t y0 = static_cast<int32_t>(std::max<int64_t>(0, y - e));
                const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(height - 1, y + e));
                uint16_t* v = values.data();
                for (int32_t yy = y0; yy <= y1; ++yy)
                    v = std::copy(from.row(yy) + x0, from.row(yy) + x1 + 1, v);
                const std::size_t count = static_cast<std::size_t>(v - values.data());
                // In an unclipped window this is the pixel itself: index 4 of 9 for 3 x 3. Where
                // an edge clips the window it can be a neighbour: in the top left corner 4 values
                // are collected and index 2 is the pixel below. It has to be read before the
                // selection reorders the values.
                const int32_t reference = values[count / 2];
                // When k exceeds the window, all values are taken and the result is their plain
                // mean.
                const std::size_t taken = std::min(static_cast<std::size_t>(k), count);
                // The 16-bit operands are promoted to int, so the differences can go negative
                // before abs.
                auto nearer = [reference](uint16_t a, uint16_t b) {
                    return std::abs(a - reference) < std::abs(b - reference);
                };
                // Moves the nearest values to the front without sorting them. For 10 12 50 11 13
                // 90 12 14 11 and k = 4 the reference is 13 and the values 13, 12, 12, 14 are
                // kept: 51 / 4 gives 12, where the plain mean would be 24.
                if (taken < count)
                    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(taken),
                                     values.begin() + static_cast<std::ptrdiff_t>(count), nearer);
                uint64_t sum = 0;
                for (std::size_t i = 0; i < taken; ++i)
                    sum += values[i];
                // The divisor is at least 1, since k is at least 1 and the window includes the
                // pixel itself. The mean is truncated, not rounded.
                to.row(y)[x] = static_cast<uint16_t>(sum / taken);
                if (report)
                    progress->setProgress(fraction);
            }
        }
        debugTrace("k-NN filter time: %d ms\n", static_cast<int>(stopwatch.elapsedMs()));
    }
    result->setModified(true);
    return result;
}

} // namespace OstrelNative
