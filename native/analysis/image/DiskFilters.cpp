#include "image/DiskFilters.h"

#include "system/ParallelRows.h"
#include "system/ProgressIndicator.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace OstrelNative {

namespace {

// Fewer rows than this are not worth another thread.
constexpr int32_t kRowsPerBlock = 16;

bool fitsDisk(const ImageBuffer16& source, int32_t radius)
{
    return radius >= 0 && !source.isEmpty() && source.rows > 2 * static_cast<int64_t>(radius)
        && source.cols > 2 * static_cast<int64_t>(radius);
}

// Three-way extremes of whole rows: out[x] = op(a[x], op(b[x], c[x])); out
// may be a. The hot loops of the disk minimum and maximum, built for AVX2
// as well where the compiler can pick at run time.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__)
#define LUMISTO_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define LUMISTO_ROW_KERNEL
#endif

LUMISTO_ROW_KERNEL
void minimumOfRows(const uint16_t* a, const uint16_t* __restrict b, const uint16_t* __restrict c, uint16_t* out,
                   int32_t count)
{
    for (int32_t x = 0; x < count; ++x) {
        const uint16_t bc = b[x] < c[x] ? b[x] : c[x];
        out[x] = a[x] < bc ? a[x] : bc;
    }
}

LUMISTO_ROW_KERNEL
void maximumOfRows(const uint16_t* a, const uint16_t* __restrict b, const uint16_t* __restrict c, uint16_t* out,
                   int32_t count)
{
    for (int32_t x = 0; x < count; ++x) {
        const uint16_t bc = b[x] > c[x] ? b[x] : c[x];
        out[x] = a[x] > bc ? a[x] : bc;
    }
}

// Disk minimum or maximum, one output row at a time. runs[j] is the
// column-wise extreme over the rows centre - j .. centre + j, each built from
// the previous one over `count` columns and then padded by `pad` repeated
// edge values on both sides; output pixel x combines the run of half-height
// h(m) at run columns x + r - m and x + r + m for m = 0..r.
class DiskExtreme
{
public:
    DiskExtreme(bool maximum, int32_t radius, int32_t count, int32_t pad)
        : mMaximum(maximum), mRadius(radius), mCount(count), mPad(pad), mLength(count + 2 * pad),
          mHalfHeights(diskHalfWidths(radius)),
          mRunBuffer((static_cast<std::size_t>(radius) + 1) * static_cast<std::size_t>(mLength)),
          mRuns(static_cast<std::size_t>(radius) + 1)
    {
        for (int32_t j = 0; j <= radius; ++j)
            mRuns[static_cast<std::size_t>(j)] = mRunBuffer.data() + static_cast<std::size_t>(j) * mLength;
    }

    // rows: the 2r + 1 source rows around the centre row, top to bottom.
    void filterRow(const uint16_t* const* rows, uint16_t* out, int32_t outCount)
    {
        const int32_t r = mRadius;
        const int32_t* h = mHalfHeights.data + r;
        auto combine = mMaximum ? maximumOfRows : minimumOfRows;
        std::memcpy(mRuns[0] + mPad, rows[r], sizeof(uint16_t) * static_cast<std::size_t>(mCount));
        pad(mRuns[0]);
        for (int32_t j = 1; j <= r; ++j) {
            combine(mRuns[static_cast<std::size_t>(j - 1)] + mPad, rows[r - j], rows[r + j],
                    mRuns[static_cast<std::size_t>(j)] + mPad, mCount);
            pad(mRuns[static_cast<std::size_t>(j)]);
        }
        std::memcpy(out, mRuns[static_cast<std::size_t>(h[0])] + r, sizeof(uint16_t) * static_cast<std::size_t>(outCount));
        for (int32_t m = 1; m <= r; ++m) {
            const uint16_t* run = mRuns[static_cast<std::size_t>(h[m])];
            combine(out, run + r - m, run + r + m, out, outCount);
        }
    }

private:
    void pad(uint16_t* run) const
    {
        std::fill(run, run + mPad, run[mPad]);
        std::fill(run + mPad + mCount, run + mLength, run[mPad + mCount - 1]);
    }

    bool mMaximum;
    int32_t mRadius;
    int32_t mCount;
    int32_t mPad;
    int32_t mLength;
    IntBuffer mHalfHeights;
    std::vector<uint16_t> mRunBuffer;
    std::vector<uint16_t*> mRuns;
};

void diskExtreme(bool maximum, const ImageBuffer16& source, ImageBuffer16& result, int32_t r)
{
    if (!fitsDisk(source, r)) {
        result.clear();
        return;
    }
    const int32_t outRows = source.rows - 2 * r;
    const int32_t outCols = source.cols - 2 * r;
    ImageBuffer16 out(outRows, outCols);
    // Each block of rows has its own run buffers; a row's value does not
    // depend on the block it falls in.
    parallelRows(outRows, lightPassRows(outCols, kRowsPerBlock), [&](int32_t firstRow, int32_t endRow) {
        DiskExtreme filter(maximum, r, source.cols, 0);
        std::vector<const uint16_t*> rows(static_cast<std::size_t>(2 * r + 1));
        for (int32_t y = firstRow; y < endRow; ++y) {
            for (int32_t d = 0; d <= 2 * r; ++d)
                rows[static_cast<std::size_t>(d)] = source.row(y + d);
            filter.filterRow(rows.data(), out.row(y), outCols);
        }
    });
    result.swap(out);
}

void diskExtremeSameSize(bool maximum, const uint16_t* source, int32_t sourceStride, int32_t width, int32_t height,
                         uint16_t* result, int32_t resultStride, int32_t r)
{
    if (width <= 0 || height <= 0 || r < 0)
        return;
    parallelRows(height, lightPassRows(width, kRowsPerBlock), [&](int32_t firstRow, int32_t endRow) {
        DiskExtreme filter(maximum, r, width, r);
        std::vector<const uint16_t*> rows(static_cast<std::size_t>(2 * r + 1));
        for (int32_t y = firstRow; y < endRow; ++y) {
            // Rows above and below the image repeat its first and last row.
            for (int32_t d = -r; d <= r; ++d) {
                const int32_t sy = std::min(std::max(y + d, 0), height - 1);
                rows[static_cast<std::size_t>(d + r)] = source + static_cast<int64_t>(sy) * sourceStride;
            }
            filter.filterRow(rows.data(), result + static_cast<int64_t>(y) * resultStride, width);
        }
    });
}

// Ends of the disk's row spans for one centre row, at result column 0: when
// the disk moves from column x - 1 to x, each span loses first[x - 1] and
// gains last[x].
class DiskSpans
{
public:
    DiskSpans(const int32_t* halfWidths, int32_t radius)
        : mHalfWidths(halfWidths), mRadius(radius),
          mFirst(static_cast<std::size_t>(2 * radius + 1)), mLast(static_cast<std::size_t>(2 * radius + 1))
    {
    }

    void moveTo(const ImageBuffer16& source, int32_t y)
    {
        for (int32_t d = -mRadius; d <= mRadius; ++d) {
            const uint16_t* line = source.row(y + mRadius + d) + mRadius;
            mFirst[static_cast<std::size_t>(d + mRadius)] = line - mHalfWidths[d];
            mLast[static_cast<std::size_t>(d + mRadius)] = line + mHalfWidths[d];
        }
    }

    std::size_t count() const { return mFirst.size(); }
    const uint16_t* const* first() const { return mFirst.data(); }
    const uint16_t* const* last() const { return mLast.data(); }

private:
    const int32_t* mHalfWidths;
    int32_t mRadius;
    std::vector<const uint16_t*> mFirst;
    std::vector<const uint16_t*> mLast;
};

// Counts of the values on four levels of ever finer bins (v / 4096, v / 256,
// v / 16, v), so that the g-th smallest value is found in at most 4 x 16 steps.
// 32-bit counters: a disk may hold more than 65535 pixels.
class LevelHistogram
{
public:
    LevelHistogram() : mCounts(16 + 256 + 4096 + 65536, 0) {}

    void add(uint16_t v)
    {
        uint32_t* c = mCounts.data();
        ++c[v >> 12];
        ++c[16 + (v >> 8)];
        ++c[16 + 256 + (v >> 4)];
        ++c[16 + 256 + 4096 + v];
    }

    void remove(uint16_t v)
    {
        uint32_t* c = mCounts.data();
        --c[v >> 12];
        --c[16 + (v >> 8)];
        --c[16 + 256 + (v >> 4)];
        --c[16 + 256 + 4096 + v];
    }

    // Smallest v whose cumulative count reaches g (g >= 1, g <= total).
    uint16_t rank(uint32_t g) const
    {
        const uint32_t* level = mCounts.data();
        const uint32_t* next[4] = {level, level + 16, level + 16 + 256, level + 16 + 256 + 4096};
        uint32_t bin = 0;
        for (int l = 0; l < 4; ++l) {
            const uint32_t* counts = next[l] + bin * 16;
            uint32_t i = 0;
            while (i < 15 && counts[i] < g) {
                g -= counts[i];
                ++i;
            }
            bin = bin * 16 + i;
        }
        return static_cast<uint16_t>(bin);
    }

private:
    std::vector<uint32_t> mCounts;
};

} // namespace

void erode16(const ImageBuffer16& source, ImageBuffer16& result, int32_t radius)
{
    diskExtreme(false, source, result, radius);
}

void dilate16(const ImageBuffer16& source, ImageBuffer16& result, int32_t radius)
{
    diskExtreme(true, source, result, radius);
}

void erodeRepeatingEdges(const uint16_t* source, int32_t sourceStride, int32_t width, int32_t height,
                         uint16_t* result, int32_t resultStride, int32_t radius)
{
    diskExtremeSameSize(false, source, sourceStride, width, height, result, resultStride, radius);
}

void dilateRepeatingEdges(const uint16_t* source, int32_t sourceStride, int32_t width, int32_t height,
                          uint16_t* result, int32_t resultStride, int32_t radius)
{
    diskExtremeSameSize(true, source, sourceStride, width, height, result, resultStride, radius);
}

void meanFilterDisk(const ImageBuffer16& source, ImageBuffer16& result, int32_t radius)
{
    if (!fitsDisk(source, radius)) {
        result.clear();
        return;
    }
    const int32_t r = radius;
    const IntBuffer halfWidths = diskHalfWidths(r);
    const int32_t* h = halfWidths.data + r;
    const double scale = 1.0 / static_cast<double>(diskPixelCount(halfWidths));
    const int32_t outRows = source.rows - 2 * r;
    const int32_t outCols = source.cols - 2 * r;
    ImageBuffer16 out(outRows, outCols);
    // Every row starts its sums afresh, so blocks of rows are independent.
    parallelRows(outRows, kRowsPerBlock, [&](int32_t firstRow, int32_t endRow) {
        DiskSpans disk(h, r);
        const std::size_t spanCount = disk.count();
        const uint16_t* const* first = disk.first();
        const uint16_t* const* last = disk.last();
        for (int32_t y = firstRow; y < endRow; ++y) {
            disk.moveTo(source, y);
            // 64-bit: a large disk over bright pixels passes 2^31.
            int64_t sum = 0;
            for (std::size_t s = 0; s < spanCount; ++s)
                for (const uint16_t* p = first[s]; p <= last[s]; ++p)
                    sum += *p;
            uint16_t* o = out.row(y);
            o[0] = static_cast<uint16_t>(static_cast<double>(sum) * scale);
            for (int32_t x = 1; x < outCols; ++x) {
                for (std::size_t s = 0; s < spanCount; ++s)
                    sum += static_cast<int32_t>(last[s][x]) - static_cast<int32_t>(first[s][x - 1]);
                o[x] = static_cast<uint16_t>(static_cast<double>(sum) * scale);
            }
        }
    });
    result.swap(out);
}

bool medianFilterDisk(const ImageBuffer16& source, ImageBuffer16& result, int32_t radius,
                      ProgressIndicator* progress)
{
    if (!fitsDisk(source, radius)) {
        result.clear();
        return true;
    }
    const int32_t r = radius;
    const IntBuffer halfWidths = diskHalfWidths(r);
    const int32_t* h = halfWidths.data + r;
    const uint32_t g = static_cast<uint32_t>((diskPixelCount(halfWidths) + 1) / 2);
    const int32_t outRows = source.rows - 2 * r;
    const int32_t outCols = source.cols - 2 * r;
    ImageBuffer16 out(outRows, outCols);
    // Every row starts from an empty histogram, so blocks of rows are
    // independent. Progress and the cancel question stay on this thread, every
    // 200 rows as before; the rows between run on all threads.
    const int32_t step = progress ? 200 : outRows;
    for (int32_t stepFirst = 0; stepFirst < outRows; stepFirst += step) {
        if (progress) {
            progress->setProgress(static_cast<double>(stepFirst) / outRows);
            if (progress->isCancelled()) {
                // Rows from here on were never filtered: no partial result.
                result.clear();
                return false;
            }
        }
        const int32_t stepRows = std::min(step, outRows - stepFirst);
        parallelRows(stepRows, kRowsPerBlock, [&](int32_t firstRow, int32_t endRow) {
            LevelHistogram histogram;
            DiskSpans disk(h, r);
            const std::size_t spanCount = disk.count();
            const uint16_t* const* first = disk.first();
            const uint16_t* const* last = disk.last();
            for (int32_t y = stepFirst + firstRow; y < stepFirst + endRow; ++y) {
                disk.moveTo(source, y);
                for (std::size_t s = 0; s < spanCount; ++s)
                    for (const uint16_t* p = first[s]; p <= last[s]; ++p)
                        histogram.add(*p);
                uint16_t* o = out.row(y);
                o[0] = histogram.rank(g);
                for (int32_t x = 1; x < outCols; ++x) {
                    for (std::size_t s = 0; s < spanCount; ++s) {
                        histogram.remove(first[s][x - 1]);
                        histogram.add(last[s][x]);
                    }
                    o[x] = histogram.rank(g);
                }
                // Empty the histogram for the next row by taking the last disk out.
                const int32_t end = outCols - 1;
                for (std::size_t s = 0; s < spanCount; ++s)
                    for (const uint16_t* p = first[s] + end; p <= last[s] + end; ++p)
                        histogram.remove(*p);
            }
        });
    }
    result.swap(out);
    return true;
}

} // namespace OstrelNative
