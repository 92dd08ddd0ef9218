/*
 * Erosion, dilation, mean and median of 16-bit images over a disk-shaped neighbourhood. A result
 * pixel exists only where the whole disk lies inside the source, so the result loses radius rows
 * and columns on each side, and a source too small for one disk gives an empty result. Erosion and
 * dilation combine column extremes prepared per row; mean and median slide the disk along the row
 * and update a sum or a histogram with the pixels that leave and enter. The output is built in a
 * local buffer and swapped in last, so the source stays intact while it is read, even if result is
 * the same image.
 */
#include "Image/DiskFilters.h"

#include "ProgressIndicator.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace OstrelNative {

namespace {

// The strict comparison leaves at least one output row and column: radius 2 needs 5 rows, and 5 -
// 4 = 1. The doubling is done in 64 bits so that a huge radius cannot overflow.
bool fitsDisk(const ImageBuffer16& source, int32_t radius)
{
    return radius >= 0 && !source.isEmpty() && source.rows > 2 * static_cast<int64_t>(radius)
        && source.cols > 2 * static_cast<int64_t>(radius);
}

struct MinOp
{
    static uint16_t apply(uint16_t a, uint16_t b) { return a < b ? a : b; }
};

struct MaxOp
{
    static uint16_t apply(uint16_t a, uint16_t b) { return a > b ? a : b; }
};

// Per centre row: runs[j] is the column-wise extreme over rows centre - j ..
// centre + j, each built from the previous one; the result pixel combines the
// run of half-height h(m) at columns x - m and x + m for m = 0..r.
template <class Op>
void diskExtreme(const ImageBuffer16& source, ImageBuffer16& result, int32_t r)
{
    if (!fitsDisk(source, r)) {
        result.clear();
        return;
    }
    const IntBuffer halfHeights = diskHalfWidths(r);
    const int32_t* h = halfHeights.data + r;   // h[m] for m = -r..r
    const int32_t outRows = source.rows - 2 * r;
    const int32_t outCols = source.cols - 2 * r;
    const int32_t cols = source.cols;
    ImageBuffer16 out(outRows, outCols);
    // Run 0 is the source row itself, so r rows of storage are enough; the extra element keeps the
    // buffer non-empty for r = 0.
    std::vector<uint16_t> runBuffer(static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + 1);
    std::vector<const uint16_t*> runs(static_cast<std::size_t>(r) + 1);

    for (int32_t y = 0; y < outRows; ++y) {
        const int32_t centre = y + r;
        runs[0] = source.row(centre);
        for (int32_t j = 1; j <= r; ++j) {
            const uint16_t* __restrict previous = runs[j - 1];
            const uint16_t* __restrict up = source.row(centre - j);
            const uint16_t* __restrict down = source.row(centre + j);
            uint16_t* __restrict run = runBuffer.data() + static_cast<std::size_t>(j - 1) * cols;
            // Run j spans 2 * j + 1 rows but costs two operations per column, because run j - 1
            // already covers the inner rows.
            for (int32_t x = 0; x < cols; ++x)
                run[x] = Op::apply(previous[x], Op::apply(up[x], down[x]));
            runs[j] = run;
        }
        uint16_t* __restrict o = out.row(y);
        // The disk's middle column starts the result row. Result column 0 has its centre at source
        // column r, hence the offset.
        std::memcpy(o, runs[h[0]] + r, sizeof(uint16_t) * static_cast<std::size_t>(outCols));
        for (int32_t m = 1; m <= r; ++m) {
            // Both pointers stay inside the row: at m = r, left starts at column 0 and right ends
            // at 2 * r + outCols - 1 = cols - 1.
            const uint16_t* __restrict left = runs[h[m]] + r - m;
            const uint16_t* __restrict right = runs[h[m]] + r + m;
            for (int32_t x = 0; x < outCols; ++x)
                o[x] = Op::apply(o[x], Op::apply(left[x], right[x]));
        }
    }
    result.swap(out);
}

// Ends of the disk's row spans for one centre row, at result column 0: when
// the disk moves from column x - 1 to x, each span loses first[x - 1] and
// gains last[x].
class DiskSpans
{
public:
    // halfWidths points at the middle entry and is indexed from -radius to radius. The table is
    // not copied, so it must outlive this object.
    DiskSpans(const int32_t* halfWidths, int32_t radius)
        : mHalfWidths(halfWidths), mRadius(radius),
          mFirst(static_cast<std::size_t>(2 * radius + 1)), mLast(static_cast<std::size_t>(2 * radius + 1))
    {
    }

    // Must run for each result row before the spans are used. The vectors keep their size, so
    // pointers taken earlier from first() and last() stay valid and see the new row.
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
    // The four levels lie back to back in one array, starting at 0, 16, 272 and 4368.
    LevelHistogram() : mCounts(16 + 256 + 4096 + 65536, 0) {}

    void add(uint16_t v)
    {
        uint32_t* c = mCounts.data();
        ++c[v >> 12];
        ++c[16 + (v >> 8)];
        ++c[16 + 256 + (v >> 4)];
        ++c[16 + 256 + 4096 + v];
    }

    // Takes back an earlier add of the same value; without one the unsigned counters would wrap
    // around.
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
        // Each level narrows the search to 16 bins of the next, and g becomes the rank within the
        // chosen bin. For the values 5, 20 and 300 with g = 2, the first two levels choose bin 0,
        // the third skips the 5 and chooses bin 1 with g = 1, and the last gives 16 + 4 = 20.
        const uint32_t* level = mCounts.data();
        const uint32_t* next[4] = {level, level + 16, level + 16 + 256, level + 16 + 256 + 4096};
        uint32_t bin = 0;
        for (int l = 0; l < 4; ++l) {
            const uint32_t* counts = next[l] + bin * 16;
            uint32_t i = 0;
            // The last bin needs no test: the level above already showed that the rank lies within
            // these 16.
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
    diskExtreme<MinOp>(source, result, radius);
}

void dilate16(const ImageBuffer16& source, ImageBuffer16& result, int32_t radius)
{
    diskExtreme<MaxOp>(source, result, radius);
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
    DiskSpans disk(h, r);
    const std::size_t spanCount = disk.count();
    const uint16_t* const* first = disk.first();
    const uint16_t* const* last = disk.last();

    for (int32_t y = 0; y < outRows; ++y) {
        disk.moveTo(source, y);
        // 64-bit: a large disk over bright pixels passes 2^31.
        int64_t sum = 0;
        for (std::size_t s = 0; s < spanCount; ++s)
            for (const uint16_t* p = first[s]; p <= last[s]; ++p)
                sum += *p;
        uint16_t* o = out.row(y);
        o[0] = static_cast<uint16_t>(static_cast<double>(sum) * scale);
        for (int32_t x = 1; x < outCols; ++x) {
            // Moving one column costs one step per disk row instead of a new sum over the disk.
            // The step is signed: 900 leaving and 400 entering change the sum by -500.
            for (std::size_t s = 0; s < spanCount; ++s)
                sum += static_cast<int32_t>(last[s][x]) - static_cast<int32_t>(first[s][x - 1]);
            o[x] = static_cast<uint16_t>(static_cast<double>(sum) * scale);
        }
    }
    result.swap(out);
}

// False means cancelled; a source too small for the disk is a success with an empty result.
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
    // Rank of the middle value, counted from 1: 13 pixels give g = 7, with six ranks on either
    // side.
    const uint32_t g = static_cast<uint32_t>((diskPixelCount(halfWidths) + 1) / 2);
    const int32_t outRows = source.rows - 2 * r;
    const int32_t outCols = source.cols - 2 * r;
    ImageBuffer16 out(outRows, outCols);
    // One histogram serves all rows, so it has to be empty again whenever a row starts.
    LevelHistogram histogram;
    DiskSpans disk(h, r);
    const std::size_t spanCount = disk.count();
    const uint16_t* const* first = disk.first();
    const uint16_t* const* last = disk.last();

    for (int32_t y = 0; y < outRows; ++y) {
        if (progress && y % 200 == 0) {
            progress->setProgress(static_cast<double>(y) / outRows);
            if (progress->isCancelled()) {
                // Rows from here on were never filtered: no partial result.
                result.clear();
                return false;
            }
        }
        disk.moveTo(source, y);
        for (std::size_t s = 0; s < spanCount; ++s)
            for (const uint16_t* p = first[s]; p <= last[s]; ++p)
                histogram.add(*p);
        uint16_t* o = out.row(y);
        o[0] = histogram.rank(g);
        for (int32_t x = 1; x < outCols; ++x) {
            // The rank is asked for after all spans have moved, when the histogram again holds
            // exactly one disk of pixels and g is within its total.
            for (std::size_t s = 0; s < spanCount; ++s) {
                histogram.remove(first[s][x - 1]);
                histogram.add(last[s][x]);
            }
            o[x] = histogram.rank(g);
        }
        // Empty the histogram for the next row by taking the last disk out.
        const int32_t end = outCols - 1;
        // The last disk's spans are the starting ones shifted by outCols - 1. Removing its pixels
        // touches just the counters in use, where a reset would write all 69,904.
        for (std::size_t s = 0; s < spanCount; ++s)
            for (const uint16_t* p = first[s] + end; p <= last[s] + end; ++p)
                histogram.remove(*p);
    }
    result.swap(out);
    return true;
}

} // namespace OstrelNative
