#include "image/PixelDistribution.h"

#include "system/Exception.h"
#include "image/RawImage.h"
#include "system/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace OstrelNative {

namespace {
constexpr uint32_t kFullBin = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kWorkingBins = 65536;
// Each block adds 65536 bins into the total, so it takes at least this many
// pixels even where a light pass would take fewer.
constexpr int64_t kLeastPixelsPerBlock = int64_t{1} << 18;

// Half away from zero for a non-negative count; negative and NaN give 0.
uint64_t roundCount(double x)
{
    if (!(x > 0.0))
        return 0;
    if (x >= 1.8e19)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(x + 0.5);
}

// q = s / n rounded half away from zero, exactly; n > 0.
uint64_t roundedQuotient(uint64_t s, uint64_t n)
{
    const uint64_t q = s / n;
    const uint64_t r = s % n;
    return r >= n - r ? q + 1 : q;
}

float unitClamped(float f)
{
    return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
}

// Sum of n values. Runs of up to 65536 values cannot wrap a 32-bit sum, and
// the narrow sum lets the compiler add many values per instruction.
uint64_t sumOfValues(const uint16_t* p, int64_t n)
{
    constexpr int64_t kRun = 65536;
    uint64_t sum = 0;
    for (int64_t start = 0; start < n; start += kRun) {
        const int64_t end = std::min(n, start + kRun);
        uint32_t runSum = 0;
        for (int64_t i = start; i < end; ++i)
            runSum += p[i];
        sum += runSum;
    }
    return sum;
}

// Counts one row into bins sized for every 16-bit value, when no bin can reach
// its limit in this computation: a bare increment per pixel, which is what
// bounds the pass. Values above the maximum land past the visible bins.
void binRow(uint32_t* bins, const uint16_t* p, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        ++bins[p[i]];
}

// Sum of the values counted in all 65536 working bins.
uint64_t sumOfBins(const uint32_t* bins)
{
    uint64_t sum = 0;
    for (uint32_t v = 0; v < kWorkingBins; ++v)
        sum += static_cast<uint64_t>(v) * bins[v];
    return sum;
}
} // namespace

PixelDistribution::PixelDistribution(const RawImage* image) : mImage(image)
{
    if (!image)
        throw FileErrorException(".\\Image\\PixelDistribution");
    mBinCount = static_cast<uint32_t>(image->maxValue()) + 1;
    // Room for every 16-bit value: see binRow.
    mBins.reset(new uint32_t[kWorkingBins]());
}

PixelDistribution::~PixelDistribution() = default;

void PixelDistribution::compute()
{
    compute(PixelRect{0, mImage->height() - 1, mImage->width() - 1, 0});
}

void PixelDistribution::compute(const PixelRect& rect)
{
    uint32_t* const bins = mBins.get();
    std::memset(bins, 0, sizeof(uint32_t) * kWorkingBins);
    mMean = 0;
    mComputed = true;

    const RawImageConstClaim claim(*mImage);
    const PixelRect r = rect.clippedTo(mImage->size());
    if (r.isEmpty() || !claim.data())
        return;
    const int32_t width = r.width();
    const int64_t count = static_cast<int64_t>(width) * r.height();
    uint64_t sum = 0;
    if (count >= static_cast<int64_t>(kFullBin)) {
        // Enough pixels to fill a bin: count with the limit test.
        for (int32_t y = r.top; y <= r.bottom; ++y)
            sum += static_cast<uint64_t>(addPixels(claim.row(y) + r.left, width));
    } else {
        // Blocks of rows count into bins of their own, added up under a lock:
        // sums of counts do not depend on the order.
        std::mutex merge;
        // No more blocks than threads, even where the machine is quiet.
        const int64_t blockPixels = std::max(kLeastPixelsPerBlock, lightPassPixelsPerBlock());
        const int32_t threads = analysisThreadLimit();
        const int32_t blockRows = static_cast<int32_t>(
            std::max<int64_t>({1, blockPixels / width, (int64_t{r.height()} + threads - 1) / threads}));
        parallelRows(r.height(), blockRows, [&](int32_t firstRow, int32_t endRow) {
            if (firstRow == 0 && endRow == r.height()) {
                for (int32_t y = r.top; y <= r.bottom; ++y)
                    binRow(bins, claim.row(y) + r.left, width);
                return;
            }
            std::unique_ptr<uint32_t[]> own(new uint32_t[kWorkingBins]());
            for (int32_t y = r.top + firstRow; y < r.top + endRow; ++y)
                binRow(own.get(), claim.row(y) + r.left, width);
            std::lock_guard<std::mutex> lock(merge);
            for (uint32_t v = 0; v < kWorkingBins; ++v)
                bins[v] += own[v];
        });
        // From the bins when that is shorter than a second pass over the pixels.
        if (count >= static_cast<int64_t>(kWorkingBins)) {
            sum = sumOfBins(bins);
        } else {
            for (int32_t y = r.top; y <= r.bottom; ++y)
                sum += sumOfValues(claim.row(y) + r.left, width);
        }
    }
    mMean = static_cast<uint32_t>(roundedQuotient(sum, static_cast<uint64_t>(count)));
}

void PixelDistribution::clear()
{
    std::memset(mBins.get(), 0, sizeof(uint32_t) * mBinCount);
    mComputed = true;
}

int64_t PixelDistribution::addPixels(const uint16_t* values, int64_t n)
{
    if (!values || n <= 0)
        return 0;
    uint32_t* const bins = mBins.get();
    const uint32_t binCount = mBinCount;
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t v = values[i];
        if (v < binCount)
            bins[v] += bins[v] != kFullBin;
    }
    return static_cast<int64_t>(sumOfValues(values, n));
}

uint64_t PixelDistribution::total() const
{
    const uint32_t* bins = mBins.get();
    uint64_t t = 0;
    for (uint32_t v = 0; v < mBinCount; ++v)
        t += bins[v];
    return t;
}

void PixelDistribution::ensureComputed()
{
    if (!mComputed)
        compute();
}

uint16_t PixelDistribution::statistic(int kind)
{
    ensureComputed();
    const uint32_t* bins = mBins.get();
    // The stored mean counts values above the maximum too, so it may lie past
    // the last bin.
    const uint32_t top = std::min(mMean, mBinCount - 1);
    switch (kind) {
    case MostFrequentValue: {
        uint32_t best = 0;
        uint32_t bestCount = 0;
        for (uint32_t v = 0; v <= top; ++v) {
            if (bins[v] > bestCount) {
                bestCount = bins[v];
                best = v;
            }
        }
        return static_cast<uint16_t>(best);
    }
    case DarkMean: {
        uint64_t n = 0;
        uint64_t s = 0;
        for (uint32_t v = 0; v <= top; ++v) {
            n += bins[v];
            s += static_cast<uint64_t>(v) * bins[v];
        }
        if (n == 0)
            return static_cast<uint16_t>(std::min<uint32_t>(mMean, 65535));
        return static_cast<uint16_t>(roundedQuotient(s, n));
    }
    case PercentileValue: {
        const uint64_t t = roundCount(mPercentile * static_cast<double>(total()));
        uint64_t cumulative = 0;
        for (uint32_t v = 0; v < mBinCount; ++v) {
            cumulative += bins[v];
            if (cumulative > t)
                return static_cast<uint16_t>(v == 0 ? 0 : v - 1);
        }
        return 0;
    }
    default:
        return 0;
    }
}

uint16_t PixelDistribution::lowValue(double fraction)
{
    ensureComputed();
    const uint64_t t = roundCount((fraction > 0.0 ? fraction : mLowClip) * static_cast<double>(total()));
    const uint32_t* bins = mBins.get();
    uint64_t cumulative = 0;
    for (uint32_t v = 0; v < mBinCount; ++v) {
        cumulative += bins[v];
        if (cumulative >= t)
            return static_cast<uint16_t>(v);
    }
    return 0;
}

uint16_t PixelDistribution::highValue(double fraction)
{
    ensureComputed();
    const uint64_t t = roundCount((fraction > 0.0 ? fraction : mHighClip) * static_cast<double>(total()));
    const uint32_t* bins = mBins.get();
    uint64_t cumulative = 0;
    for (uint32_t v = mBinCount; v-- > 0;) {
        cumulative += bins[v];
        if (cumulative >= t)
            return static_cast<uint16_t>(v);
    }
    return 0;
}

uint64_t PixelDistribution::countAround(uint16_t value, double fraction)
{
    const double range = static_cast<double>(highValue(0.0)) - static_cast<double>(lowValue(0.0));
    const double e = fraction * range;
    const double lower = std::trunc(value - e);
    const double upper = std::trunc(value + e);
    if (!(upper >= lower) || upper < 0.0 || lower > static_cast<double>(mBinCount - 1))
        return 0;
    const uint32_t first = lower > 0.0 ? static_cast<uint32_t>(lower) : 0;
    const uint32_t last = upper < static_cast<double>(mBinCount - 1) ? static_cast<uint32_t>(upper) : mBinCount - 1;
    const uint32_t* bins = mBins.get();
    uint64_t sum = 0;
    for (uint32_t v = first; v <= last; ++v)
        sum += bins[v];
    return sum;
}

uint16_t PixelDistribution::meanBin() const
{
    const uint32_t* bins = mBins.get();
    uint64_t n = 0;
    uint64_t s = 0;
    for (uint32_t v = 0; v < mBinCount; ++v) {
        n += bins[v];
        s += static_cast<uint64_t>(v) * bins[v];
    }
    return n == 0 ? 0 : static_cast<uint16_t>(roundedQuotient(s, n));
}

bool PixelDistribution::resample(uint32_t* destination, int32_t n, float lowFraction, float highFraction) const
{
    if (!mComputed || mBinCount == 0 || !destination || n <= 0)
        return false;
    const uint32_t* bins = mBins.get();
    const int32_t lastBin = static_cast<int32_t>(mBinCount - 1);
    const float top = static_cast<float>(lastBin);
    const int32_t first = roundToInt(unitClamped(lowFraction) * top);
    const int32_t last = roundToInt(unitClamped(highFraction) * top);
    const int32_t span = last - first;
    auto binIndex = [lastBin](int32_t i) { return std::max(0, std::min(i, lastBin)); };

    if (n >= span + 1) {
        // Stretch: several display bins may show the same value.
        const float step = n > 1 ? static_cast<float>(span) / static_cast<float>(n - 1) : 0.0f;
        for (int32_t i = 0; i < n; ++i)
            destination[i] = bins[binIndex(first + roundToInt(step * static_cast<float>(i)))];
        return true;
    }
    const float step = static_cast<float>(span) / static_cast<float>(n);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t a = binIndex(first + roundToInt(step * static_cast<float>(i)));
        const int32_t b = i == n - 1 ? last : binIndex(first + roundToInt(step * static_cast<float>(i + 1)));
        if (a >= b) {
            destination[i] = bins[a];
            continue;
        }
        uint64_t sum = 0;
        for (int32_t v = a; v < b; ++v)
            sum += bins[v];
        destination[i] = static_cast<uint32_t>(std::min<uint64_t>(sum, kFullBin));
    }
    return true;
}

} // namespace OstrelNative
