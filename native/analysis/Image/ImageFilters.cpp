/*
 * Turns a 16-bit source image into a new filtered one and leaves the source untouched. Disk
 * filters work in a padded scratch buffer, the Gaussian runs a row pass and then a column pass
 * over a ring of filtered rows, the kernel filters share one dispatcher that works in place on the
 * result, and the nearest-neighbour mean reads its windows straight from the source. Pixels are
 * reached through claims held in an inner block, which ends before the result is marked modified
 * and returned. A missing source gives null.
 */
#include "Image/ImageFilters.h"

#include "DebugTrace.h"
#include "Exception.h"
#include "Image/DiskFilters.h"
#include "Image/DovraImageFilter.h"
#include "Image/ImageBuffer16.h"
#include "ProgressIndicator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace OstrelNative {

namespace {

typedef double Double2 __attribute__((vector_size(16)));

// Copies the two doubles instead of casting the pointer, because gaussianBlur passes one line
// shifted by a double per tap, and every second shift is off a 16-byte boundary.
inline Double2 load2(const double* p)
{
    Double2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// out[i] = 0.5 + sum over t of weights[t] x inputs[t][i], summed in the order
// of t and truncated to 16 bits; with roundedCopy the same values as doubles.
// Vectorised across i, so every output keeps the scalar order of operations.
void weightedSums(const double* const* inputs, const double* weights, int32_t taps, int32_t count,
                  uint16_t* out, double* roundedCopy)
{
    int32_t i = 0;
    // Eight outputs per turn, held as four pairs. A row of 21 takes two turns here and leaves five
    // pixels for the scalar loop.
    for (; i + 8 <= count; i += 8) {
        // The first tap starts the sums, so taps must be at least 1; gaussianBlur passes 2c + 1.
        const double w0 = weights[0];
        Double2 a = w0 * load2(inputs[0] + i);
        Double2 b = w0 * load2(inputs[0] + i + 2);
        Double2 c = w0 * load2(inputs[0] + i + 4);
        Double2 d = w0 * load2(inputs[0] + i + 6);
        for (int32_t t = 1; t < taps; ++t) {
            const double w = weights[t];
            const double* p = inputs[t] + i;
            a += w * load2(p);
            b += w * load2(p + 2);
            c += w * load2(p + 4);
            d += w * load2(p + 6);
        }
        const Double2 sums[4] = {a + 0.5, b + 0.5, c + 0.5, d + 0.5};
        for (int j = 0; j < 8; ++j) {
            // The sum is held in 32 bits until min has cut it; narrowing v to 16 bits first would
            // wrap 65536 to 0.
            const int32_t v = static_cast<int32_t>(sums[j / 2][j % 2]);
            out[i + j] = static_cast<uint16_t>(std::min(v, 65535));
        }
        if (roundedCopy)
            for (int j = 0; j < 8; ++j)
                roundedCopy[i + j] = out[i + j];
    }
    // Adds in the same order as the paired loop and adds 0.5 last, otherwise a pixel's value could
    // depend on where in the row it falls.
    for (; i < count; ++i) {
        double sum = weights[0] * inputs[0][i];
        for (int32_t t = 1; t < taps; ++t)
            sum += weights[t] * inputs[t][i];
        out[i] = static_cast<uint16_t>(std::min(static_cast<int32_t>(sum + 0.5), 65535));
        if (roundedCopy)
            roundedCopy[i] = out[i];
    }
}

// Maps a window size to the code the DovraImageFilter methods take. No size is refused: 3 gives
// code 1, and so do 4, 6 and 11.
int kernelCode(int32_t size)
{
    switch (size) {
    case 5: return 2;
    case 7: return 3;
    case 9: return 4;
    default: return 1;
    }
}

// Counts from its construction. The steady clock keeps a change of the system time out of the
// result.
class ElapsedTime
{
public:
    ElapsedTime() : mStart(std::chrono::steady_clock::now()) {}
    long long milliseconds() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - mStart)
            .count();
    }

private:
    std::chrono::steady_clock::time_point mStart;
};

} // namespace

// Null is accepted here; the filters test for it when called. The image is read during those
// calls, so it has to stay alive until the last one returns.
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

// Pads a working copy by the radius, runs the filter with that buffer as both source and target,
// then copies the original area back. A negative radius gives null; an image without pixels skips
// the work but still returns a result.
std::unique_ptr<RawImage> ImageFilters::applyCircular(EDiskKind kind, int32_t radius)
{
    if (!mImage || radius < 0)
        return nullptr;
    std::unique_ptr<RawImage> result(new RawImage(*mImage, false));
    {
        RawImageConstClaim from(*mImage);
        RawImageClaim to(*result);
        const int32_t width = from.width();
        const int32_t height = from.height();
        if (width > 0 && height > 0) {
            // Bytes of pixels in one row. Rows are copied one by one, so nothing here relies on
            // buffer and image having the same distance between rows.
            const std::size_t rowBytes = sizeof(uint16_t) * static_cast<std::size_t>(width);
            ImageBuffer16 buffer(height, width);
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(buffer.row(y), from.row(y), rowBytes);
            // Repeating the edges lets the disk reach past them and keeps the size.
            extendImageBorder(buffer, buffer, radius);
            // Grey dilation takes the largest value under the disk and erosion the smallest, hence
            // their pairing with maximum and minimum.
            switch (kind) {
            case EDiskMean: meanFilterDisk(buffer, buffer, radius); break;
            case EDiskMedian: medianFilterDisk(buffer, buffer, radius); break;
            case EDiskMaximum: dilate16(buffer, buffer, radius); break;
            case EDiskMinimum: erode16(buffer, buffer, radius); break;
            }
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(to.row(y), buffer.row(y), rowBytes);
        }
    }
    result->setModified(true);
    return result;
}

// A two-dimensional Gaussian is the product of a row and a column Gaussian, so two passes of 2c +
// 1 taps do the work of a square window: 14 products per pixel instead of 49 at radius 3. Radius 0
// leaves a single weight of 1 and reproduces the image.
std::unique_ptr<RawImage> ImageFilters::gaussianBlur(int32_t radius)
{
    if (!mImage || radius < 0)
        return nullptr;
    const int32_t width = mImage->width();
    const int32_t height = mImage->height();
    const int32_t c = radius;
    // Mirroring reads up to index c inside the image, so c must be below both sides. This also
    // turns away empty images, as even radius 0 is not below a side of 0.
    if (c >= width || c >= height)
        return nullptr;
    const int32_t taps = 2 * c + 1;

    std::vector<double> weights(static_cast<std::size_t>(taps));
    weights[static_cast<std::size_t>(c)] = 1.0;
    // z reaches 3 at the outermost tap, so the standard deviation is a third of the radius. Radius
    // 3 gives 1, 0.6065, 0.1353 and 0.0111 from the centre outward; their total over 7 taps is
    // 2.506, which makes the centre 0.399. Radius 0 skips the loop and its division by c.
    for (int32_t j = 1; j <= c; ++j) {
        const double z = 3.0 * j / c;
        const double w = std::exp(-0.5 * z * z);
        weights[static_cast<std::size_t>(c - j)] = w;
        weights[static_cast<std::size_t>(c + j)] = w;
    }
    double total = 0.0;
    for (double w : weights)
        total += w;
    // With a total of 1 a flat area keeps its grey value.
    for (double& w : weights)
        w /= total;

    std::unique_ptr<RawImage> result(new RawImage(*mImage, false));
    {
        RawImageConstClaim from(*mImage);
        RawImageClaim to(*result);
        // Rows of the horizontal pass, rounded to 16 bits as the second pass
        // sees them, are kept as doubles in a ring of `taps` rows: output row
        // y reads rows y - c .. y + c, reflected at the edges.
        std::vector<double> ring(static_cast<std::size_t>(taps) * static_cast<std::size_t>(width));
        std::vector<double> line(static_cast<std::size_t>(width) + 2 * static_cast<std::size_t>(c));
        std::vector<uint16_t> scratch(static_cast<std::size_t>(width));
        std::vector<const double*> inputs(static_cast<std::size_t>(taps));
        const double* w = weights.data();
        // Needs y >= 0, so a row number goes through reflect first. With 7 taps row 7 overwrites
        // row 0 in slot 0, just when output row 4 starts and reads rows 1 to 7.
        auto ringRow = [&](int32_t y) { return ring.data() + static_cast<std::size_t>(y % taps) * width; };
        // Mirrors about the edge row without repeating it: at height 10, row -2 becomes 2 and row
        // 11 becomes 7.
        auto reflect = [&](int32_t y) { return y < 0 ? -y : y >= height ? 2 * (height - 1) - y : y; };

        int32_t rowsDone = 0;
        for (int32_t y = 0; y < height; ++y) {
            // Output row 0 has to wait for c + 1 filtered rows; later ones add a single row until
            // the image ends. Reflected rows lie between y - c and y + c too, so the ring still
            // holds them.
            const int32_t needed = std::min(y + c, height - 1);
            for (; rowsDone <= needed; ++rowsDone) {
                const uint16_t* in = from.row(rowsDone);
                double* l = line.data();
                for (int32_t i = 0; i < width; ++i)
                    l[c + i] = in[i];
                // Mirrors the ends like reflect does for rows: 10 20 30 40 with c = 2 becomes 30
                // 20 10 20 30 40 30 20.
                for (int32_t m = 0; m < c; ++m) {
                    l[c - 1 - m] = in[1 + m];
                    l[c + width + m] = in[width - 2 - m];
                }
                // Tap t is the same line shifted by t, so output i sums l[i] to l[i + 2c], centred
                // on in[i], and no pixels are moved.
                for (int32_t t = 0; t < taps; ++t)
                    inputs[static_cast<std::size_t>(t)] = l + t;
                // The 16-bit output in scratch is discarded; the column pass reads the copy in the
                // ring.
                weightedSums(inputs.data(), w, taps, width, scratch.data(), ringRow(rowsDone));
            }
            for (int32_t t = 0; t < taps; ++t)
                inputs[static_cast<std::size_t>(t)] = ringRow(reflect(y - c + t));
            weightedSums(inputs.data(), w, taps, width, to.row(y), nullptr);
        }
    }
    result->setModified(true);
    return result;
}

// The number selects the case in applyFilter's switch, here and in the wrappers down to adaptive,
// so both places have to change together.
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
    return applyFilter(8, size, progress);
}

std::unique_ptr<RawImage> ImageFilters::applyFilter(int type, int32_t size, ProgressIndicator* progress)
{
    if (!mImage)
        return nullptr;
    try {
        // The filter below receives the result's pixels and no others, so the result must begin
        // with the source content. The methods that pass false write the pixels themselves.
        std::unique_ptr<RawImage> result(new RawImage(*mImage, true));
        {
            RawImageClaim to(*result);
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
        // A failure inside the filter reaches the caller as null, just like a missing image, and
        // the partly filtered result is destroyed.
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Replaces a pixel by the truncated mean of the k window values closest to a reference value.
// Where k exceeds the window, the whole window is averaged.
std::unique_ptr<RawImage> ImageFilters::kNearestNeighbour(int32_t size, int32_t k, ProgressIndicator* progress)
{
    // Without a window or a neighbour the mean has no divisor.
    if (!mImage || size < 1 || k < 1)
        return nullptr;
    const ElapsedTime stopwatch;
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
        // 64 bits keep 2e + 1 and x + e from overflowing for a very large size. Size 4 gives e = 2
        // and a 5 pixel window.
        const int64_t e = size / 2;
        // An even size still spans 2e + 1 pixels; the window never holds more
        // than the image has.
        const int64_t spanX = std::min<int64_t>(2 * e + 1, width);
        const int64_t spanY = std::min<int64_t>(2 * e + 1, height);
        std::vector<uint16_t> values(static_cast<std::size_t>(std::max<int64_t>(spanX * spanY, 1)));
        for (int32_t x = 0; x < width; ++x) {
            const int32_t x0 = static_cast<int32_t>(std::max<int64_t>(0, x - e));
            const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(width - 1, x + e));
            for (int32_t y = 0; y < height; ++y) {
                const int32_t y0 = static_cast<int32_t>(std::max<int64_t>(0, y - e));
                const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(height - 1, y + e));
                uint16_t* v = values.data();
                for (int32_t yy = y0; yy <= y1; ++yy)
                    v = std::copy(from.row(yy) + x0, from.row(yy) + x1 + 1, v);
                const std::size_t count = static_cast<std::size_t>(v - values.data());
                // Must be read before nth_element reorders the values. In a full window the middle
                // entry is the pixel itself: size 3 gives 9 values and index 4.
                const int32_t reference = values[count / 2];
                const std::size_t taken = std::min(static_cast<std::size_t>(k), count);
                auto nearer = [reference](uint16_t a, uint16_t b) {
                    return std::abs(a - reference) < std::abs(b - reference);
                };
                // Brings the nearest values to the front without sorting them, which is enough for
                // a sum. With reference 100 and k = 3, the values 98, 103, 100 and 180 lose 180
                // and give 301 / 3 = 100.
                if (taken < count)
                    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(taken),
                                     values.begin() + static_cast<std::ptrdiff_t>(count), nearer);
                uint64_t sum = 0;
                for (std::size_t i = 0; i < taken; ++i)
                    sum += values[i];
                to.row(y)[x] = static_cast<uint16_t>(sum / taken);
            }
            if (progress && x % 46 == 0)
                progress->setProgress(static_cast<double>(x) / width);
        }
        debugTrace("k-NN filter time: %d ms\n", static_cast<int>(stopwatch.milliseconds()));
    }
    result->setModified(true);
    return result;
}

} // namespace OstrelNative
