/*
 * Joins band peaks of neighbouring pixel columns into runs, turns long runs into rectangles, and
 * separates out rectangles of unusual width. findObjects builds the peak map and starts growObject
 * at labels that are still positive. The sign of a label is shared state: negative means a run has
 * taken the peak, while the absolute value still leads to its band. A run may be cut at gaps
 * before its pieces become rectangles in image coordinates. Filtering is a separate second stage,
 * in which analyseSizes must run before filter because it sets the width range that filter
 * applies.
 */
#include "bands/BandObjects.h"

#include "system/Exception.h"
#include "profiles/ProfileBackground.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace OstrelNative {

namespace {

// A run must be longer than this many columns to become an object.
constexpr int32_t kMinimumRun = 40;
// Peaks this close to the region's top or bottom never seed a run.
constexpr int32_t kEdgeRows = 5;
// A run whose intensity stands less than this above its background has a gap.
constexpr int32_t kGapLevel = 10;

uint16_t objectWidth(const PixelRect& r)
{
    // Both edge columns count, so left 10 and right 59 give 50. The 64-bit difference cannot
    // overflow, and an inverted rectangle gives 0.
    const int64_t w = static_cast<int64_t>(r.right) - r.left + 1;
    return static_cast<uint16_t>(std::min<int64_t>(65535, std::max<int64_t>(0, w)));
}

} // namespace

// Finder ---------------------------------------------------------------------

BandObjectsFinder::BandObjectsFinder(const RawImage* image) : mImage(image), mPeakMap(image) {}

BandObjectsFinder::~BandObjectsFinder() = default;

bool BandObjectsFinder::findObjects(const PixelRect& region)
{
    mObjects.clear();
    if (!mImage)
        return false;
    // The peak map reads the region clipped to the image; its coordinates
    // start at the clipped region's corner.
    mRegion = region.clippedTo(mImage->size());
    if (!mPeakMap.build(region, PeakMap::Columns, true, true))
        return false;

    const int32_t columns = static_cast<int32_t>(mPeakMap.columns());
    const int32_t rows = static_cast<int32_t>(mPeakMap.rows());
    // Columns are scanned left to right because runs grow only to the right; a run is thus seeded
    // at its leftmost free peak. The test reads the labels as growObject leaves them, so peaks
    // taken by earlier runs are passed over.
    for (int32_t x = 0; x < columns; ++x)
        for (int32_t y = kEdgeRows; y < rows - kEdgeRows; ++y)
            if (mPeakMap.label(x, y) > 0)
                growObject(x, y);
    return true;
}

// Follows one peak per column to the right until a column has none within two rows of the last.
// Peaks are taken even when the run proves too short, so its remainder cannot seed another run.
void BandObjectsFinder::growObject(int32_t x, int32_t y)
{
    // Labels are made negative as runs take them.
    auto take = [this](int32_t px, int32_t py) { mPeakMap.setLabel(px, py, -std::abs(mPeakMap.label(px, py))); };

    take(x, y);
    std::vector<IntPoint> run{IntPoint{x, y}};
    int32_t c = y;
    const int32_t columns = static_cast<int32_t>(mPeakMap.columns());
    const int32_t rows = static_cast<int32_t>(mPeakMap.rows());
    // Nearer rows are tried first, and at equal distance the smaller row wins. Unlike the same
    // row, these rows accept only peaks that are still free.
    static const int32_t offsets[4] = {-1, 1, -2, 2};
    for (int32_t next = x + 1; next < columns; ++next) {
        int32_t row = -1;
        // A run may pass through a peak another run already took at the same
        // row, but that peak stays taken: it must not seed a run of its own.
        if (mPeakMap.label(next, c) != 0) {
            row = c;
        } else {
            for (int32_t d : offsets) {
                const int32_t candidate = c + d;
                if (candidate >= 0 && candidate < rows && mPeakMap.label(next, candidate) > 0) {
                    row = candidate;
                    break;
                }
            }
        }
        if (row < 0)
            break;
        take(next, row);
        run.push_back(IntPoint{next, row});
        c = row;
    }

    if (static_cast<int32_t>(run.size()) <= kMinimumRun)
        return;
    // The run has exactly one point per column, so column minus x is the index into it. With x =
    // 10, gaps at 60, 61 and 62 and last = 120, the pieces are 10..59 and 62..120: each gap column
    // moves d on, and pieces between adjacent gaps are too short to keep.
    const int32_t last = run.back().x;
    int32_t d = x;
    if (mSplitAtGaps) {
        for (int32_t g : findGaps(run)) {
            if (g - d > kMinimumRun)
                addObject(run, static_cast<std::size_t>(d - x), static_cast<std::size_t>(g - x), d, g - 1);
            d = g;
        }
    }
    if (last - d > kMinimumRun)
        addObject(run, static_cast<std::size_t>(d - x), static_cast<std::size_t>(last - x), d, last);
}

// Reads the intensity along the run's own path, not along a fixed row, and compares it with a
// rolling disk baseline. The result holds map columns in ascending order, which the splitting loop
// relies on. If there is no working image or the baseline fails, the list is empty and the run
// stays whole.
std::vector<int32_t> BandObjectsFinder::findGaps(const std::vector<IntPoint>& run) const
{
    std::vector<int32_t> gaps;
    const RawImage* work = mPeakMap.workingImage();
    const int32_t count = static_cast<int32_t>(run.size());
    if (!work || count <= 2 * kEdgeRows)
        return gaps;

    std::vector<uint16_t> profile(run.size()), background(run.size());
    {
        RawImageConstClaim claim(*work);
        for (std::size_t i = 0; i < run.size(); ++i)
            profile[i] = claim.row(run[i].y)[run[i].x];
    }
    const int32_t ceiling = static_cast<int32_t>(0.9 * work->maxValue());
    if (rollingDiskBaseline(background.data(), profile.data(), count, ceiling, mBackgroundRadius,
                            kRollingDiskProfileOptions) != 0)
        return gaps;
    // The first and last five points are never reported as gaps.
    for (int32_t i = kEdgeRows; i < count - kEdgeRows; ++i)
        if (static_cast<int32_t>(profile[static_cast<std::size_t>(i)]) - background[static_cast<std::size_t>(i)]
            < kGapLevel)
            gaps.push_back(run[static_cast<std::size_t>(i)].x);
    return gaps;
}

// Averages the steepest flanks of the bands behind points first up to, but not including, last.
// Rows are relative to the clipped region; both results are 0 if no point has a usable label.
void BandObjectsFinder::objectExtent(const std::vector<IntPoint>& run, std::size_t first, std::size_t last,
                                     int32_t& top, int32_t& bottom) const
{
    const std::vector<FoundBand>& bands = mPeakMap.foundBands();
    int64_t topSum = 0, bottomSum = 0, count = 0;
    for (std::size_t i = first; i < last && i < run.size(); ++i) {
        // Taken labels are negative, so the sign is dropped; labels count from 1, hence the - 1 in
        // the lookup.
        const int64_t label = std::llabs(static_cast<int64_t>(mPeakMap.label(run[i].x, run[i].y)));
        if (label < 1 || static_cast<std::size_t>(label) > bands.size())
            continue;
        const FoundBand& band = bands[static_cast<std::size_t>(label - 1)];
        // The peak bounds both flanks, so top never falls below the peak row nor bottom above it.
        topSum += std::min(band.steepestRise, band.peak);
        bottomSum += std::max(band.peak, band.steepestFall);
        ++count;
    }
    top = count ? static_cast<int32_t>(topSum / count) : 0;
    bottom = count ? static_cast<int32_t>(bottomSum / count) : 0;
}

void BandObjectsFinder::addObject(const std::vector<IntPoint>& run, std::size_t first, std::size_t last,
                                  int32_t left, int32_t right)
{
    int32_t top = 0, bottom = 0;
    objectExtent(run, first, last, top, bottom);
    mObjects.push_back(PixelRect{left + mRegion.left, bottom + mRegion.top, right + mRegion.left, top + mRegion.top});
}

// Size histogram -------------------------------------------------------------

SizeHistogram::SizeHistogram(uint16_t minimum, uint16_t maximum, uint32_t binCount)
    : mCounts(std::max<uint32_t>(1, binCount), 0),
      mMinimum(minimum),
      mMaximum(maximum),
      mBinWidth(static_cast<float>(maximum - minimum) / static_cast<float>(std::max<uint32_t>(1, binCount)))
{
}

uint32_t SizeHistogram::binOf(uint16_t value) const
{
    if (value < mMinimum || value > mMaximum)
        throw Exception(L"value out of range");
    // A histogram of one value has bins of no width: everything is in bin 0.
    const float position = mBinWidth > 0.0f ? static_cast<float>(value - mMinimum) / mBinWidth : 0.0f;
    uint32_t bin = static_cast<uint32_t>(position);
    // The maximum itself lands one past the end: for 40..90 in 25 bins of width 2, value 90 gives
    // 25 and is put in bin 24.
    if (bin == binCount())
        bin = binCount() - 1;
    if (bin >= binCount())
        throw Exception(L"index out of range");
    return bin;
}

uint16_t SizeHistogram::binLower(uint32_t bin) const
{
    return static_cast<uint16_t>(mMinimum + static_cast<int32_t>(mBinWidth * static_cast<float>(bin)));
}

uint16_t SizeHistogram::binUpper(uint32_t bin) const
{
    // The upper edge is also the lower edge of the next bin, apart from float rounding.
    return static_cast<uint16_t>(mMinimum + static_cast<int32_t>(mBinWidth + static_cast<float>(bin) * mBinWidth));
}

void SizeHistogram::add(uint16_t value)
{
    // binOf throws for a value out of range before any count changes.
    uint32_t& count = mCounts[binOf(value)];
    ++count;
    mLargestCount = std::max(mLargestCount, count);
}

// Filter ---------------------------------------------------------------------

BandObjectsFilter::BandObjectsFilter() = default;
BandObjectsFilter::~BandObjectsFilter() = default;

// Returns the middle of the accepted width range, or 0 when there are no objects or all remaining
// widths are equal. In those cases the range stays 0..0, which makes filter reject nothing.
uint16_t BandObjectsFilter::analyseSizes(const std::vector<PixelRect>& objects)
{
    mAcceptedMinimum = 0;
    mAcceptedMaximum = 0;
    mHistogram.reset();
    if (objects.empty())
        return 0;
    std::vector<uint16_t> widths;
    widths.reserve(objects.size());
    for (const PixelRect& r : objects)
        widths.push_back(objectWidth(r));
    std::sort(widths.begin(), widths.end());

    // Objects that span several lanes are far wider than the rest.
    const int32_t median = widths[widths.size() / 2];
    const int32_t cap = std::min<int32_t>(widths.back(), 4 * median);
    widths.erase(std::upper_bound(widths.begin(), widths.end(), cap), widths.end());
    if (widths.empty())
        return 0;

    const uint16_t lo = widths.front(), hi = widths.back();
    if (lo == hi)
        return 0;
    // Below a spread of 26 each bin is one pixel wide; from there on 25 wider bins are used.
    const uint32_t bins = hi - lo < 26 ? static_cast<uint32_t>(hi - lo) : 25u;
    mHistogram = std::make_unique<SizeHistogram>(lo, hi, bins);
    for (uint16_t w : widths)
        mHistogram->add(w);

    // The first fullest bin is taken, so a tie goes to the smaller width.
    uint32_t mode = 0;
    while (mode < mHistogram->binCount() && mHistogram->count(mode) != mHistogram->largestCount())
        ++mode;
    const int32_t centre = (mHistogram->binLower(mode) + mHistogram->binUpper(mode)) / 2;
    // The range is 30 % either side of the mode, held within lo..hi so that binOf cannot throw,
    // then widened to whole bins. For widths 40..90 with mode bin 10 (60..62), centre is 61, low
    // 42 and high 79; the bins' edges make that 42..80, and 61 is returned.
    const uint16_t low = static_cast<uint16_t>(std::max<int32_t>(lo, static_cast<int32_t>(0.7f * centre)));
    const uint16_t high = static_cast<uint16_t>(std::min<int32_t>(hi, static_cast<int32_t>(1.3f * centre)));
    mAcceptedMinimum = mHistogram->binLower(mHistogram->binOf(low));
    mAcceptedMaximum = mHistogram->binUpper(mHistogram->binOf(high));
    return static_cast<uint16_t>((mAcceptedMinimum + mAcceptedMaximum) / 2);
}

// Leaves the accepted objects in the caller's vector and returns the rejected ones, both in their
// original order.
std::vector<PixelRect> BandObjectsFilter::filter(std::vector<PixelRect>& objects) const
{
    std::vector<PixelRect> rejected;
    if (mAcceptedMinimum == 0 || mAcceptedMaximum == 0)
        return rejected;
    std::vector<PixelRect> kept;
    for (const PixelRect& r : objects) {
        const uint16_t w = objectWidth(r);
        (w >= mAcceptedMinimum && w <= mAcceptedMaximum ? kept : rejected).push_back(r);
    }
    objects.swap(kept);
    return rejected;
}

} // namespace OstrelNative
