// Background estimation and subtraction. See BkgdSubtract.h.
#include "background/BkgdSubtract.h"

#include "background/BackgroundInterpolator.h"
#include "background/BackgroundSamplers.h"
#include "background/BkgdSubtractFilters.h"
#include "system/Exception.h"
#include "system/ParallelRows.h"
#include "image/PixelDistribution.h"
#include "image/RawImage.h"
#include "system/ProgressIndicator.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

namespace OstrelNative {

namespace {

// Cell size of the sample grid: a tenth of the method radius, 3 to 10 pixels.
int32_t cellSizeFor(int32_t radius)
{
    // Radius 50 gives 5, radius 20 gives 3 instead of 2, and radius 200 gives 10.
    return std::max(3, std::min(radius / 10, 10));
}

// These methods go through the node grid: computeSamplePoints() builds an interpolator for them
// and buildBackgroundImage() refuses to work without it. A new grid method must be added here and
// to the switch there.
bool isGridMethod(int32_t method)
{
    return method == BkgdSubtract::FloatingBall || method == BkgdSubtract::BiDiskPoints ||
           method == BkgdSubtract::FloatingSquare || method == BkgdSubtract::BoxValues;
}

} // namespace

// Width and height are read once here and bound every later loop, so the image must keep its size
// while this object works on it.
BkgdSubtract::BkgdSubtract(RawImage* sourceImage, ProgressIndicator* progressSink)
    : image(sourceImage), progress(progressSink), width(0), height(0)
{
    if (!image)
        throw Exception(L"Null image pointer.");
    if (!image->accessorData())
        throw Exception(L"Image has no pixel storage");
    width = image->width();
    height = image->height();
}

BkgdSubtract::~BkgdSubtract() = default;

void BkgdSubtract::clearBackgroundImage()
{
    backgroundImage.reset();
}

void BkgdSubtract::clearSubtractedImage()
{
    subtractedImage.reset();
}

void BkgdSubtract::fillPits(bool keepList)
{
    pits.clear();
    // The border pixels lack one of the four neighbours and are never filled. An image without
    // inner pixels ends here, before height - 2 is used as a row count.
    if (height <= 2 || width <= 2)
        return;
    RawImageClaim claim(*image);

    // The typical depth of a strict local minimum sets how deep a pit must be
    // to count as a defect rather than noise. Sums of counts do not depend on
    // how the rows are shared out.
    uint64_t pitCount = 0, depthSum = 0;
    std::mutex merge;
    // Row 0 of the parallel range is image row 1. Each block counts into its own variables and
    // takes the lock once, at its end.
    parallelRows(height - 2, lightPassRows(width, 32), [&](int32_t firstRow, int32_t endRow) {
        uint64_t count = 0, sum = 0;
        for (int32_t y = 1 + firstRow; y < 1 + endRow; ++y) {
            const uint16_t* up = claim.row(y - 1);
            const uint16_t* line = claim.row(y);
            const uint16_t* down = claim.row(y + 1);
            for (int32_t x = 1; x + 1 < width; ++x) {
                const uint16_t v = line[x];
                if (v < up[x] && v < line[x - 1] && v < line[x + 1] && v < down[x]) {
                    // All four neighbours are at least v + 1, so even the truncated mean is above
                    // v and the unsigned difference cannot wrap.
                    const uint32_t mean = (uint32_t{up[x]} + line[x - 1] + line[x + 1] + down[x]) / 4;
                    sum += mean - v;
                    ++count;
                }
            }
        }
        std::lock_guard<std::mutex> lock(merge);
        pitCount += count;
        depthSum += sum;
    });
    // Without a local minimum there is no mean depth, and dividing by the count would fail.
    if (pitCount == 0)
        return;
    // Three times the rounded mean depth: 400 minima with a depth sum of 2000 give 5 and so a
    // threshold of 15.
    const int32_t threshold =
        std::min(65535, roundToInt(static_cast<double>(depthSum) / static_cast<double>(pitCount)) * 3);

    // The pits are filled in raster order, each test reading the pixels above
    // and to the left as already filled. A pixel whose upper and left
    // neighbours were not filled sees the original image, so the pixels that
    // are pits in the original image are found first on all threads; the
    // walk in raster order then tests only those and the right and lower
    // neighbours of the pixels it fills.
    auto filledAt = [&](int32_t x, int32_t y, uint16_t* line) {
        const int32_t v = line[x];
        const int32_t a = claim.row(y - 1)[x], l = line[x - 1], r = line[x + 1], b = claim.row(y + 1)[x];
        return std::min(std::min(a, l), std::min(r, b)) > threshold && v < a - threshold && v < l - threshold &&
               v < r - threshold && v < b - threshold;
    };
    // One list per image row: a row belongs to a single block, so appending needs no lock, and x
    // rises within a list, as the merge below requires.
    std::vector<std::vector<int32_t>> candidates(static_cast<std::size_t>(height));
    // This pass must not write pixels, because other threads read the rows next to their own.
    parallelRows(height - 2, lightPassRows(width, 32), [&](int32_t firstRow, int32_t endRow) {
        for (int32_t y = 1 + firstRow; y < 1 + endRow; ++y) {
            uint16_t* line = claim.row(y);
            std::vector<int32_t>& row = candidates[static_cast<std::size_t>(y)];
            for (int32_t x = 1; x + 1 < width; ++x) {
                if (filledAt(x, y, line))
                    row.push_back(x);
            }
        }
    });

    std::vector<IntPoint> filled;
    std::vector<int32_t> above, here, tests;
    for (int32_t y = 1; y + 1 < height; ++y) {
        const std::vector<int32_t>& original = candidates[static_cast<std::size_t>(y)];
        // When both lists are empty, above is already right for the next row and needs no update.
        if (original.empty() && above.empty())
            continue;
        tests.clear();
        // Tests the original pits of this row and the pixels below those just filled; a fill
        // raises a pixel, which can turn its lower neighbour into a pit. Both lists are sorted,
        // and unique() removes columns found in both.
        std::merge(original.begin(), original.end(), above.begin(), above.end(), std::back_inserter(tests));
        tests.erase(std::unique(tests.begin(), tests.end()), tests.end());
        here.clear();
        uint16_t* line = claim.row(y);
        std::size_t i = 0;
        int32_t right = -1; // the right neighbour of the last pixel filled
        for (;;) {
            int32_t x;
            // Takes the smaller of the next listed column and the pending right neighbour, which
            // keeps raster order. With columns 4 and 9 listed, filling 4 makes 5 pending, and 5 is
            // tested before 9. If both are the same column, the pending one is cleared so that it
            // is tested once.
            if (i < tests.size() && (right < 0 || tests[i] <= right)) {
                x = tests[i++];
                if (x == right)
                    right = -1;
            } else if (right >= 0) {
                x = right;
                right = -1;
            } else {
                break;
            }
            // The pending column can be the last one of the image, which has no right neighbour.
            if (x < 1 || x + 1 >= width || !filledAt(x, y, line))
                continue;
            const int32_t a = claim.row(y - 1)[x], l = line[x - 1], r = line[x + 1], b = claim.row(y + 1)[x];
            // The mean is written in place, so the tests to the right and in the next row already
            // see it.
            line[x] = static_cast<uint16_t>((a + l + r + b) / 4);
            filled.push_back(IntPoint{x, y});
            here.push_back(x);
            right = x + 1;
        }
        above.swap(here);
    }
    if (!filled.empty())
        image->setModified(true);
    if (keepList)
        pits = filled;
}

// Builds the sampler of the current method, or all four samplers when all is set, then feeds the
// current method's sampler to a new node grid. Methods without a grid stop before that.
void BkgdSubtract::computeSamplePoints(bool all)
{
    const ImageSize size{width, height};
    // Box values alone keep this size, since their branch sets none.
    int32_t cellSize = 10;
    if (all || method == FloatingSquare) {
        floatingSquare.reset(new FloatingSquareBackground(radius));
        cellSize = cellSizeFor(radius);
    }
    if (all || method == FloatingBall) {
        // The ball is as tall as the value under which 90 % of the pixels lie.
        PixelDistribution distribution(image);
        distribution.compute();
        distribution.setLowClip(0.9);
        // No two pixels of the image are further apart along an axis than the larger side less
        // one, so the height table needs no larger reach.
        floatingBall.reset(
            new FloatingBallBackground(radius, distribution.lowValue(0.0), std::max(width, height) - 1));
        cellSize = cellSizeFor(radius);
    }
    if (all || method == BoxValues) {
        boxValues.reset(new BoxBackgroundValues(boxColumns, boxRows, size));
        boxValues->compute(*image, boxPercentile, progress);
    }
    if (all || method == BiDiskPoints) {
        diskPoints.reset(new DiskBackgroundPoints(size));
        diskPoints->compute(*image, diskLineWidthCode, diskRadius, progress);
        cellSize = cellSizeFor(diskRadius);
    }
    if (!isGridMethod(method))
        return;

    // A grid that fails half-way is not kept.
    interpolator.reset();
    std::unique_ptr<BackgroundInterpolator> grid(new BackgroundInterpolator(size, cellSize));
    // The filter switches must be set before finish(), which does the smoothing.
    grid->setMedianFilter(medianFilterSamples);
    grid->setMeanFilter(meanFilterSamples);
    // Each case uses the sampler built above under the same method test, so the pointer is set
    // even when all is false.
    switch (method) {
    case FloatingBall:
        grid->sampleFloatingBall(*image, *floatingBall, progress);
        break;
    case BiDiskPoints:
        grid->mergeDiskPoints(*image, *diskPoints, progress);
        break;
    case FloatingSquare:
        grid->sampleFloatingSquare(*image, *floatingSquare, progress);
        break;
    case BoxValues:
        grid->mergeBoxRuns(*image, *boxValues, progress);
        break;
    }
    grid->finish(*image, progress);
    interpolator = std::move(grid);
}

void BkgdSubtract::buildBackgroundImage()
{
    backgroundImage.reset();
    std::unique_ptr<RawImage> background = createRawImage(ImageSize{width, height}, 65535);
    // The filter works in place on the buffer it is given, so the source is copied into the new
    // image first and stays unchanged.
    if (method == QuickRollerBall || method == SlowRollerBall || method == RankLeveling) {
        RawImageClaim out(*background);
        {
            RawImageConstClaim source(*image);
            parallelRows(height, lightPassRows(width), [&](int32_t firstRow, int32_t endRow) {
                for (int32_t y = firstRow; y < endRow; ++y)
                    std::memcpy(out.row(y), source.row(y), sizeof(uint16_t) * static_cast<size_t>(width));
            });
        }
        // The filter takes the row count before the column count.
        BackgroundImageFilter filter(out.data(), static_cast<uint32_t>(height), static_cast<uint32_t>(width));
        filter.progressLabel = L"Calculate Bkgd Image";
        filter.progressIndicator = progress;
        if (method == QuickRollerBall)
            filter.mFastRollerBall(radius);
        else if (method == SlowRollerBall)
            filter.mRollerBall(radius);
        else
            filter.mMinimum2RCircle(radius);
    } else if (isGridMethod(method)) {
        if (!interpolator)
            throw Exception(L"Background sample points have not been computed");
        interpolator->buildImage(*background, progress);
    } else {
        // No method: nothing to take away.
        RawImageClaim out(*background);
        // With a background of 0 the subtraction leaves pixels below the ceiling as they are.
        std::fill(out.data(), out.data() + out.pixelCount(), uint16_t{0});
    }
    background->setModified(true);
    // The member is set only after the image is complete; an exception on the way leaves no
    // background image.
    backgroundImage = std::move(background);
}

void BkgdSubtract::buildSubtractedImage()
{
    subtractedImage.reset();
    std::unique_ptr<RawImage> result = createRawImage(ImageSize{width, height}, 65535);
    subtractInto(*result);
    // subtractInto() computes subtractedCeiling, so it has to run before this line.
    result->setDataCeiling(subtractedCeiling);
    result->setModified(true);
    subtractedImage = std::move(result);
}

// Overwrites the source pixels and lowers the image's ceiling, so a further subtraction starts
// from the lowered one.
void BkgdSubtract::subtractFromImage()
{
    subtractInto(*image);
    image->setDataCeiling(subtractedCeiling);
    image->setModified(true);
}

void BkgdSubtract::subtractInto(RawImage& destination)
{
    if (!backgroundImage)
        throw Exception(L"No background image");
    // The result's ceiling drops by the background under most of the image.
    PixelDistribution distribution(backgroundImage.get());
    distribution.compute();
    const uint16_t typicalBackground = distribution.statistic(PixelDistribution::PercentileValue);
    sourceCeiling = image->dataCeiling();
    // A ceiling of 65000 over a typical background of 300 becomes 64700; the test keeps the
    // unsigned result from wrapping below 0.
    subtractedCeiling = sourceCeiling > typicalBackground ? static_cast<uint16_t>(sourceCeiling - typicalBackground)
                                                          : uint16_t{0};

    // The write claim comes first: the destination may be the source.
    RawImageClaim out(destination);
    RawImageConstClaim source(*image);
    RawImageConstClaim background(*backgroundImage);
    const uint16_t ceiling = sourceCeiling, newCeiling = subtractedCeiling;
    // Each pixel depends on its own source and background values only.
    parallelRows(height, 32, [&](int32_t firstRow, int32_t endRow) {
        for (int32_t y = firstRow; y < endRow; ++y) {
            const uint16_t* s = source.row(y);
            const uint16_t* b = background.row(y);
            uint16_t* o = out.row(y);
            for (int32_t x = 0; x < width; ++x) {
                const uint16_t v = s[x], under = b[x];
                // Pixels at or above the old ceiling go to the new one whatever their background,
                // so they stay marked as saturated. With ceilings 65000 and 64700 and a background
                // of 300, 65000 becomes 64700, 500 becomes 200 and 250 becomes 0.
                o[x] = v >= ceiling ? newCeiling : under < v ? static_cast<uint16_t>(v - under) : uint16_t{0};
            }
        }
    });
}

// Pits are filled first so that these dark defects do not pull the samples down. The result goes
// into the source image itself, and a failure after fillPits() leaves the filled pixels in it.
void BkgdSubtract::run()
{
    try {
        clearBackgroundImage();
        clearSubtractedImage();
        fillPits(false);
        computeSamplePoints(false);
        buildBackgroundImage();
        subtractFromImage();
        clearBackgroundImage();
    } catch (const Exception& e) {
        throw Exception(e.wideMessage());
    }
}

} // namespace OstrelNative
