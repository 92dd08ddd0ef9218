// Sample finders of the grid background methods. See BackgroundSamplers.h.
#include "background/BackgroundSamplers.h"

#include "system/Exception.h"
#include "image/ImageLineProfile.h"
#include "image/PixelDistribution.h"
#include "image/RawImage.h"
#include "system/ProgressIndicator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace OstrelNative {

namespace {

// Marks a position the disk does not touch. A touched position whose profile value is itself 65535
// reads the same and yields no point.
constexpr uint16_t kNoPoint = 65535;

// Both tests throw before any pixel is read. The slots and box edges were laid out from the size
// given at construction, so an image of another size would be indexed by the wrong limits.
void checkSize(const RawImage& image, const ImageSize& expected)
{
    if (image.size() != expected)
        throw Exception(L"Image size does not match the background grid");
    if (!image.accessorData())
        throw Exception(L"Image has no pixel storage");
}

// Half-disk heights floor(sqrt(r^2 - d^2)) for d = 0..r.
std::vector<int32_t> diskHeights(int32_t radius)
{
    // Radius 5 gives 5, 4, 4, 4, 3, 0: the roots are cut down, not rounded, and the entry at the
    // radius itself is 0.
    std::vector<int32_t> heights(static_cast<size_t>(radius) + 1);
    // The product is formed in double because an int32_t square overflows from radius 46341 on.
    const double r2 = static_cast<double>(radius) * radius;
    for (int32_t d = 0; d <= radius; ++d)
        heights[static_cast<size_t>(d)] = static_cast<int32_t>(std::sqrt(r2 - static_cast<double>(d) * d));
    return heights;
}

// A grey-scale opening of the profile by the half-disk: the disk's top is
// pushed up until it touches, then the highest disk top over each position is
// the opening there. The opening never exceeds the profile; where it equals
// it, the disk touches and the position is a background point.
void markDiskContacts(const uint16_t* profile, int32_t length, const std::vector<int32_t>& heights,
                      uint16_t* markers, int32_t* eroded)
{
    // Offsets beyond length - 1 never land inside the line, so the clamp shortens the loops
    // without changing the disk's shape.
    const int32_t r = std::min(static_cast<int32_t>(heights.size()) - 1, length - 1);
    const int32_t* h = heights.data();
    for (int32_t q = 0; q < length; ++q) {
        // Near the ends only the part of the disk over the line counts, so positions outside the
        // line never hold the disk down.
        const int32_t lo = std::max(-r, -q), hi = std::min(r, length - 1 - q);
        int32_t low = std::numeric_limits<int32_t>::max();
        // The least gap between profile and disk is the highest level the disk's base can take
        // when centred at q. With heights 1, 0 the profile 10 10 30 10 10 gives 9 9 10 9 9.
        for (int32_t d = lo; d <= hi; ++d)
            low = std::min(low, static_cast<int32_t>(profile[q + d]) - h[d < 0 ? -d : d]);
        eroded[q] = low;
    }
    // This pass needs the complete eroded line, since a position may be covered by disks centred
    // on either side of it. In the example the tops reach 10 10 11 10 10, so the 30 gets no point
    // and the four tens do.
    for (int32_t p = 0; p < length; ++p) {
        const int32_t lo = std::max(-r, -p), hi = std::min(r, length - 1 - p);
        int32_t high = std::numeric_limits<int32_t>::min();
        for (int32_t d = lo; d <= hi; ++d)
            high = std::max(high, eroded[p + d] + h[d < 0 ? -d : d]);
        // The comparison amounts to equality, because both passes use the same symmetric heights
        // and clipping, which keeps the opening at or below the profile.
        markers[p] = high >= static_cast<int32_t>(profile[p]) ? profile[p] : kNoPoint;
    }
}

} // namespace

// mReach is computed from mRadius, so mRadius has to stay declared before it in the class; members
// are initialised in declaration order.
FloatingBallBackground::FloatingBallBackground(int32_t radius, uint16_t height, int32_t reach)
    : mRadius(static_cast<uint32_t>(std::max(radius, 0))), mBallHeight(height),
      mReach(reach < 0 ? mRadius : std::min(mRadius, static_cast<uint32_t>(reach)))
{
    const uint64_t rows = static_cast<uint64_t>(mReach) + 1;
    const uint64_t span = 2 * static_cast<uint64_t>(mReach) + 1;
    try {
        // The table size is worked out in 64 bits and tested before the cast to size_t. The
        // bad_alloc thrown here and whatever the vectors throw end in the same handler, so callers
        // see one Exception type.
        if (rows * span > mHeights.max_size())
            throw std::bad_alloc();
        mHeights.assign(static_cast<size_t>(rows * span), 0);
        mChords.assign(static_cast<size_t>(rows), 0);
    } catch (const std::exception&) {
        throw Exception(L"failure in dynamic allocation in FloatingBallBackground");
    }
    const double n = mRadius;
    const double n2 = n * n;
    for (uint32_t dy = 0; dy <= mReach; ++dy) {
        const double dy2 = static_cast<double>(dy) * dy;
        // Points at dx = 0 in the middle of the row, so that both signs of dx can be indexed from
        // it.
        uint16_t* centre = &mHeights[rowStart(static_cast<int32_t>(dy)) + mReach];
        for (uint32_t dx = 0; dx <= mReach; ++dx) {
            const double d2 = static_cast<double>(dx) * dx + dy2;
            // Offsets on or outside the circle keep the 0 from assign(). Radius 10 and height 100
            // give 80 at (6, 0), as sqrt(100 - 36) = 8, and 0 at (6, 8). With radius 0 the test
            // never holds, so the division by n is not reached.
            if (d2 < n2)
                centre[dx] = centre[-static_cast<int64_t>(dx)] =
                    static_cast<uint16_t>(std::lround(std::sqrt(n2 - d2) * height / n));
        }
        // The chord is the rounded half-width of the circle in this row: radius 10 gives 8 at dy =
        // 6. The row at dy = radius keeps 0, and large values are capped to fit uint16_t.
        if (dy < mRadius)
            mChords[dy] = static_cast<uint16_t>(std::min(std::lround(std::sqrt(n2 - dy2)), 65535L));
    }
}

// Finds the lowest difference of pixel and ball height, since a ball raised from below meets that
// pixel first. Rows are visited outwards from the point; a point outside the image is returned
// unchanged.
IntPoint FloatingBallBackground::findContact(const RawImageConstClaim& image, const IntPoint& point) const
{
    const int32_t w = image.width(), h = image.height();
    const int32_t x = point.x, y = point.y;
    if (x < 0 || y < 0 || x >= w || y >= h)
        return point;
    const uint16_t* pixels = image.data();
    IntPoint contact = point;
    // The point itself, under the top of the ball, sets the score to beat, so a flat image leaves
    // the contact where it started.
    int32_t best = static_cast<int32_t>(pixels[static_cast<size_t>(y) * w + x]) - height(0, 0);

    // The search visits the centre column first, then outwards, left before
    // right, and only a strictly lower score moves the contact. So a row moves
    // it only when its lowest score beats the best so far, and then to the
    // first pixel of that score in the visiting order.
    auto scanRow = [&](int32_t row, int32_t dy) {
        const uint16_t* line = pixels + static_cast<size_t>(row) * w + x;
        const uint16_t* heights = &mHeights[rowStart(dy) + mReach];
        // The outermost pixel of the chord is left out: a chord of 8 searches 7 pixels to each
        // side. The table holds no more than mReach to each side, hence the second limit.
        const int32_t chord = std::max(0, static_cast<int32_t>(mChords[static_cast<size_t>(dy)]) - 1);
        const int32_t reach = std::min(chord, static_cast<int32_t>(mReach));
        const int32_t left = std::min(reach, x);
        const int32_t right = std::min(reach, w - 1 - x);
        // The first pass finds only the lowest score of the row. Offset 0 is inside the range even
        // at an image edge, so a score is always found.
        int32_t lowest = std::numeric_limits<int32_t>::max();
        for (int32_t d = -left; d <= right; ++d)
            lowest = std::min(lowest, static_cast<int32_t>(line[d]) - static_cast<int32_t>(heights[d]));
        if (lowest >= best)
            return;
        best = lowest;
        if (static_cast<int32_t>(line[0]) - heights[0] == lowest) {
            contact = IntPoint{x, row};
            return;
        }
        // The loop needs no end condition: the lowest score came from an offset between -left and
        // right and is not at 0, so one of the two tests must meet it.
        for (int32_t k = 1;; ++k) {
            if (k <= left && static_cast<int32_t>(line[-k]) - heights[-k] == lowest) {
                contact = IntPoint{x - k, row};
                return;
            }
            if (k <= right && static_cast<int32_t>(line[k]) - heights[k] == lowest) {
                contact = IntPoint{x + k, row};
                return;
            }
        }
    };

    scanRow(y, 0);
    // The row at distance radius has a chord of 0 and is not searched. Signed 64-bit arithmetic
    // turns radius 0 into -1, so the loop does not run, and mReach keeps dy inside the tables.
    const int64_t rowReach = std::min<int64_t>(static_cast<int64_t>(mRadius) - 1, mReach);
    for (int32_t g = 1; g <= rowReach; ++g) {
        const bool above = y - g >= 0, below = y + g < h;
        if (!above && !below)
            break;
        // The upper row goes first, so on equal scores it wins over the lower row at the same
        // distance.
        if (above)
            scanRow(y - g, g);
        if (below)
            scanRow(y + g, g);
    }
    return contact;
}

FloatingSquareBackground::FloatingSquareBackground(int32_t halfSize) : mHalfSize(std::max(halfSize, 0)) {}

// Scans the clipped square in raster order. The point's own value is the starting minimum and only
// a darker pixel replaces it, so ties keep the point, or else the first darkest pixel from the top
// left.
IntPoint FloatingSquareBackground::findContact(const RawImageConstClaim& image, const IntPoint& point) const
{
    const int32_t w = image.width(), h = image.height();
    if (point.x < 0 || point.y < 0 || point.x >= w || point.y >= h)
        return point;
    // The window is computed in 64 bits because a large half-size added to the coordinate could
    // overflow int32_t before the clipping.
    const int32_t x0 = static_cast<int32_t>(std::max<int64_t>(int64_t{point.x} - mHalfSize, 0));
    const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(int64_t{point.x} + mHalfSize, w - 1));
    const int32_t y0 = static_cast<int32_t>(std::max<int64_t>(int64_t{point.y} - mHalfSize, 0));
    const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(int64_t{point.y} + mHalfSize, h - 1));
    IntPoint contact = point;
    uint16_t darkest = image.row(point.y)[point.x];
    for (int32_t yy = y0; yy <= y1; ++yy) {
        const uint16_t* line = image.row(yy);
        for (int32_t xx = x0; xx <= x1; ++xx) {
            if (line[xx] < darkest) {
                darkest = line[xx];
                contact = IntPoint{xx, yy};
            }
        }
    }
    return contact;
}

// Slot counts come from integer division: a width of 23 gives 4 column slots. Negative sizes count
// as 0 and give no slots.
DiskBackgroundPoints::DiskBackgroundPoints(const ImageSize& size)
    : mWidth(std::max(size.width, 0)), mHeight(std::max(size.height, 0)),
      mColumnSlots(mWidth / kLineStep), mRowSlots(mHeight / kLineStep)
{
}

void DiskBackgroundPoints::compute(const RawImage& image, int32_t lineWidthCode, int32_t diskRadius,
                                   ProgressIndicator* progress)
{
    // The check comes before the clearing, so a rejected image leaves the points of an earlier
    // call in place.
    checkSize(image, ImageSize{mWidth, mHeight});
    mColumns.clear();
    mRows.clear();
    if (progress) {
        progress->setText(L"Calculate Disk Background Points");
        progress->start();
    }
    const int32_t longest = std::max(mWidth, mHeight);
    if (longest > 0) {
        ImageLineProfile profile(image, lineWidthCode);
        const int32_t hw = profile.halfWidth();
        // Disks wider than the longest line touch the same points as one
        // that just spans it.
        const std::vector<int32_t> heights = diskHeights(std::min(std::max(diskRadius, 0), longest));
        // Both buffers are sized for the longer side and shared by all columns and rows; a scan
        // uses only the first length entries.
        std::vector<uint16_t> markers(static_cast<size_t>(longest));
        std::vector<int32_t> eroded(static_cast<size_t>(longest));
        const double total = static_cast<double>(mWidth) + mHeight;

        // Works on the samples currently held by profile, so extractColumn() or extractRow() must
        // have succeeded just before.
        auto scan = [&](int32_t length, std::vector<Line>& slots, int32_t capacity) {
            markDiskContacts(profile.samples(), length, heights, markers.data(), eroded.data());
            Line line;
            for (int32_t i = 0; i < length; ++i) {
                if (markers[static_cast<size_t>(i)] != kNoPoint) {
                    line.positions.push_back(i);
                    line.values.push_back(markers[static_cast<size_t>(i)]);
                }
            }
            // A line without points takes no slot and the next one moves up. Lines found after the
            // slots are full are dropped.
            if (!line.positions.empty() && static_cast<int32_t>(slots.size()) < capacity)
                slots.push_back(std::move(line));
        };

        // The limits leave hw columns on either side for the averaging. With hw = 2 and width 23
        // the columns 2, 7, 12 and 17 are scanned; an image narrower than 2 * hw + 1 has none.
        for (int32_t x = hw; x <= mWidth - hw - 1; x += kLineStep) {
            if (progress)
                progress->setProgress(x / total);
            if (profile.extractColumn(x))
                scan(mHeight, mColumns, mColumnSlots);
        }
        for (int32_t y = hw; y <= mHeight - hw - 1; y += kLineStep) {
            // Columns fill the first part of the progress range, so rows start from mWidth.
            if (progress)
                progress->setProgress((y + mWidth) / total);
            if (profile.extractRow(y))
                scan(mWidth, mRows, mRowSlots);
        }
    }
    if (progress)
        progress->finish();
}

BoxBackgroundValues::BoxBackgroundValues(int32_t boxColumns, int32_t boxRows, const ImageSize& size)
    : mBoxColumns(std::max(boxColumns, 0)), mBoxRows(std::max(boxRows, 0)),
      mSize{std::max(size.width, 0), std::max(size.height, 0)}
{
    if (mBoxColumns == 0 || mBoxRows == 0 || mSize.width == 0 || mSize.height == 0) {
        mBoxColumns = mBoxRows = 0;
        return;
    }
    // More boxes than pixels only repeat edge lines; cap the grid there.
    mBoxColumns = std::min(mBoxColumns, mSize.width);
    mBoxRows = std::min(mBoxRows, mSize.height);

    // Returns count + 1 edges. An extent of 100 in 3 boxes gives 0, 33, 67, 99; since the
    // rectangles are inclusive, neighbouring boxes share the line on their common edge.
    auto edges = [](int32_t extent, int32_t count) {
        std::vector<int32_t> e(static_cast<size_t>(count) + 1);
        const double step = static_cast<double>(extent) / count;
        for (int32_t j = 0; j < count; ++j)
            e[static_cast<size_t>(j)] = std::min(roundToInt(step * j), extent - 1);
        e[static_cast<size_t>(count)] = extent - 1;
        return e;
    };
    const std::vector<int32_t> ex = edges(mSize.width, mBoxColumns);
    const std::vector<int32_t> ey = edges(mSize.height, mBoxRows);
    mBoxes.resize(static_cast<size_t>(mBoxColumns) * static_cast<size_t>(mBoxRows));
    for (int32_t i = 0; i < mBoxRows; ++i) {
        for (int32_t j = 0; j < mBoxColumns; ++j) {
            PixelRect& rect = mBoxes[static_cast<size_t>(j) + static_cast<size_t>(mBoxColumns) * i].rect;
            rect.left = ex[static_cast<size_t>(j)];
            rect.right = ex[static_cast<size_t>(j) + 1];
            rect.top = ey[static_cast<size_t>(i)];
            rect.bottom = ey[static_cast<size_t>(i) + 1];
        }
    }
}

void BoxBackgroundValues::compute(const RawImage& image, float fraction, ProgressIndicator* progress)
{
    checkSize(image, mSize);
    if (progress) {
        progress->setText(L"Calculate Box Background Values");
        progress->start();
    }
    if (!mBoxes.empty()) {
        PixelDistribution distribution(&image);
        // A negative or NaN fraction fails the comparison and becomes 0; values above 1 are cut to
        // 1.
        distribution.setPercentile(fraction >= 0.0f ? std::min(fraction, 1.0f) : 0.0f);
        RawImageConstClaim claim(image);
        const int32_t w = mSize.width;
        std::vector<uint16_t> column;
        for (int32_t i = 0; i < mBoxRows; ++i) {
            if (progress)
                progress->setProgress(static_cast<double>(i) / mBoxRows);
            for (int32_t j = 0; j < mBoxColumns; ++j) {
                Box& box = mBoxes[static_cast<size_t>(j) + static_cast<size_t>(mBoxColumns) * i];
                // Earlier results are dropped first, so compute() can be repeated, and an empty
                // box ends with value 0 and no runs.
                box.runs.clear();
                box.value = 0;
                if (box.rect.isEmpty())
                    continue;
                distribution.compute(box.rect);
                box.value = distribution.statistic(PixelDistribution::PercentileValue);

                // Each column of the box, averaged with its neighbours inside
                // the image, split into stretches below the box value.
                const int32_t rows = box.rect.height();
                column.resize(static_cast<size_t>(rows));
                for (int32_t x = box.rect.left; x <= box.rect.right; ++x) {
                    // The neighbours may lie outside the box but not outside the image, so a
                    // column at the image edge is averaged over fewer columns and count follows.
                    const int32_t c0 = std::max(x - 1, 0), c1 = std::min(x + 1, w - 1);
                    const uint32_t count = static_cast<uint32_t>(c1 - c0 + 1);
                    for (int32_t r = 0; r < rows; ++r) {
                        const uint16_t* line = claim.row(box.rect.top + r);
                        uint32_t sum = 0;
                        for (int32_t c = c0; c <= c1; ++c)
                            sum += line[c];
                        column[static_cast<size_t>(r)] = static_cast<uint16_t>(sum / count);
                    }
                    int32_t r = 0;
                    while (r < rows) {
                        // Equal values do not count as dark, so a box value of 0 gives no runs.
                        if (column[static_cast<size_t>(r)] >= box.value) {
                            ++r;
                            continue;
                        }
                        // With box value 50 the column 60, 40, 44, 55 gives one run over its
                        // second and third rows with value 42. The entry at r is known to be dark,
                        // so the run has at least one row and n is not 0.
                        const int32_t first = r;
                        uint64_t sum = 0;
                        for (; r < rows && column[static_cast<size_t>(r)] < box.value; ++r)
                            sum += column[static_cast<size_t>(r)];
                        const uint64_t n = static_cast<uint64_t>(r - first);
                        box.runs.push_back(DarkRun{x, box.rect.top + first, box.rect.top + r - 1,
                                                   static_cast<uint16_t>(sum / n)});
                    }
                }
            }
        }
    }
    if (progress)
        progress->finish();
}

} // namespace OstrelNative
