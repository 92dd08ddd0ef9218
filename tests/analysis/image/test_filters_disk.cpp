/*
 * Checks the disk-shaped minimum, maximum, mean and median filters, mostly against a slow
 * reference that gathers and sorts the disk around each pixel. Tests enter at two levels: the
 * buffer functions return a result cropped by the radius on each side, while the image filters
 * return an image as large as their source. Random pixels from fixed seeds go through makeImage or
 * bufferOf into the filter and, as the same vector, into bruteForce, so both sides start from
 * equal input. The remaining tests use small arrays worked out by hand, flat or spiked areas, and
 * a recording progress object for reports and cancelling.
 */
#include "image/DiskFilters.h"
#include "image/ImageBuffer16.h"
#include "image/ImageFilters.h"
#include "image/RawImage.h"

#include "RecordingProgress.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace OstrelNative;

namespace {

enum class Kind { Minimum, Maximum, Mean, Median };

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Minimum: return "minimum";
    case Kind::Maximum: return "maximum";
    case Kind::Mean: return "mean";
    default: return "median";
    }
}

// Straight from the definition: every offset of the square that lies in the
// disk, pixels outside the image replaced by the nearest edge pixel.
std::vector<uint16_t> bruteForce(const std::vector<uint16_t>& pixels, int width, int height, int r, Kind kind)
{
    std::vector<uint16_t> out(pixels.size());
    std::vector<uint16_t> disk;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            disk.clear();
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    // The bound r * (r + 1) lies just under (r + 0.5) squared, so the disk is
                    // slightly fuller than one cut at r squared. With r = 1 a corner offset gives
                    // 1 + 1 = 2, which is not above 2, so the whole 3 x 3 square counts.
                    if (static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy
                        > static_cast<long long>(r) * (r + 1))
                        continue;
                    const int sx = std::min(std::max(x + dx, 0), width - 1);
                    const int sy = std::min(std::max(y + dy, 0), height - 1);
                    disk.push_back(pixels[static_cast<std::size_t>(sy * width + sx)]);
                }
            std::sort(disk.begin(), disk.end());
            uint16_t v = 0;
            switch (kind) {
            case Kind::Minimum: v = disk.front(); break;
            case Kind::Maximum: v = disk.back(); break;
            case Kind::Mean: {
                long long sum = 0;
                for (uint16_t d : disk)
                    sum += d;
                // The results are compared for exact equality, so the rounding matters:
                // multiplying by the reciprocal can land just below a whole number where a
                // division would hit it (49 * (1.0 / 49) is slightly under 1), and the cast then
                // drops a full grey level.
                v = static_cast<uint16_t>(static_cast<double>(sum) * (1.0 / static_cast<double>(disk.size())));
                break;
            }
            // The disk is its centre plus pairs of opposite offsets, so its size is odd and this
            // is the true middle: 37 pixels give index 38 / 2 - 1 = 18, with 18 values on either
            // side.
            case Kind::Median: v = disk[(disk.size() + 1) / 2 - 1]; break;
            }
            out[static_cast<std::size_t>(y * width + x)] = v;
        }
    return out;
}

std::unique_ptr<RawImage> makeImage(int width, int height, const std::vector<uint16_t>& pixels)
{
    auto image = createRawImage(ImageSize{width, height}, 4095);
    RawImageClaim claim(*image);
    if (!pixels.empty())
        std::memcpy(claim.data(), pixels.data(), pixels.size() * sizeof(uint16_t));
    // Cleared so that a modified flag seen on a filter result cannot simply have been carried over
    // from the source.
    image->setModified(false);
    return image;
}

std::vector<uint16_t> pixelsOf(const RawImage& image)
{
    return LumistoTest::pixels(image);
}

std::vector<uint16_t> randomPixels(int count, unsigned seed, int top = 65535)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, top);
    std::vector<uint16_t> pixels(static_cast<std::size_t>(count));
    for (auto& p : pixels)
        p = static_cast<uint16_t>(value(rng));
    return pixels;
}

std::unique_ptr<RawImage> circular(const RawImage& image, Kind kind, int r)
{
    ImageFilters filters(&image);
    switch (kind) {
    case Kind::Minimum: return filters.minimumCircular(r);
    case Kind::Maximum: return filters.maximumCircular(r);
    case Kind::Mean: return filters.meanCircular(r);
    default: return filters.medianCircular(r);
    }
}

ImageBuffer16 bufferOf(int rows, int cols, const std::vector<uint16_t>& pixels)
{
    ImageBuffer16 buffer(rows, cols);
    // One copy for all rows is right only while the buffer's stride equals cols; pixels must not
    // hold more than rows * cols values.
    std::memcpy(buffer.data, pixels.data(), pixels.size() * sizeof(uint16_t));
    return buffer;
}

} // namespace

TEST(DiskFilters, DiskHalfWidthsAndPixelCounts)
{
    // The last two radii straddle the 16-bit limit: 143 gives 64665 pixels, 144 gives 65601, more
    // than a 16-bit counter can hold.
    const struct { int r; long long count; } cases[] = {
        {0, 1}, {1, 9}, {2, 21}, {3, 37}, {4, 69}, {5, 97}, {10, 349}, {15, 749}, {33, 3521}, {143, 64665},
        {144, 65601}};
    for (const auto& c : cases)
        EXPECT_EQ(diskPixelCount(diskHalfWidths(c.r)), c.count) << c.r;
    const IntBuffer r3 = diskHalfWidths(3);
    const std::vector<int> widths(r3.data, r3.data + r3.count);
    // For r = 3 the bound is 12: at dy = 3 there is room for dx * dx <= 3, so half-width 1; at dy
    // = 2 for 8, so 2; at dy = 1 and 0 for 3. The row widths 3 + 5 + 7 + 7 + 7 + 5 + 3 add up to
    // the 37 above.
    EXPECT_EQ(widths, (std::vector<int>{1, 2, 3, 3, 3, 2, 1}));
}

TEST(DiskFilters, ExtendImageBorderRepeatsEdgesAndCorners)
{
    const ImageBuffer16 source = bufferOf(2, 3, {1, 2, 3, 4, 5, 6});
    ImageBuffer16 grown;
    extendImageBorder(source, grown, 2);
    ASSERT_EQ(grown.rows, 6);
    ASSERT_EQ(grown.cols, 7);
    EXPECT_EQ(grown.stride, 7);
    const std::vector<uint16_t> expected = {
        1, 1, 1, 2, 3, 3, 3,
        1, 1, 1, 2, 3, 3, 3,
        1, 1, 1, 2, 3, 3, 3,
        4, 4, 4, 5, 6, 6, 6,
        4, 4, 4, 5, 6, 6, 6,
        4, 4, 4, 5, 6, 6, 6};
    EXPECT_EQ(std::vector<uint16_t>(grown.data, grown.data + 42), expected);

    // In place and with n = 0 (a copy).
    ImageBuffer16 same = bufferOf(2, 3, {1, 2, 3, 4, 5, 6});
    // Source and destination are one object here, so the function may not resize or overwrite the
    // destination before it is done reading the source.
    extendImageBorder(same, same, 0);
    EXPECT_EQ(std::vector<uint16_t>(same.data, same.data + 6), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
    extendImageBorder(same, same, 1);
    EXPECT_EQ(same.rows, 4);
    EXPECT_EQ(same.row(3)[4], 6);
}

TEST(DiskFilters, CropByRadiusAndEmptyWhenTooSmall)
{
    const ImageBuffer16 source = bufferOf(5, 5, randomPixels(25, 3));
    ImageBuffer16 result;
    meanFilterDisk(source, result, 1);
    EXPECT_EQ(result.rows, 3);
    EXPECT_EQ(result.cols, 3);
    EXPECT_EQ(result.stride, 3);
    // The result still has the 3 x 3 size of the previous call and must be resized to 5 x 5; a
    // disk of radius 0 is the pixel itself, so the input comes back.
    erode16(source, result, 0);
    EXPECT_EQ(std::vector<uint16_t>(result.data, result.data + 25),
              std::vector<uint16_t>(source.data, source.data + 25));
    // Not larger than 2r: nothing to compute.
    for (auto filter : {erode16, dilate16, meanFilterDisk}) {
        // Starts with a size of its own, so that an empty buffer afterwards proves the filter
        // cleared it. With r = 3 a 5 x 5 source would need more than 6 rows.
        ImageBuffer16 tooSmall(3, 3);
        filter(source, tooSmall, 3);
        EXPECT_TRUE(tooSmall.isEmpty());
    }
    // An empty result is still a success for the median; false is what it returns when cancelled.
    EXPECT_TRUE(medianFilterDisk(source, result, 3));
    EXPECT_TRUE(result.isEmpty());
}

// Every disk filter against the definition, through the image filters (which
// grow the source by r first), for images larger and smaller than the disk.
TEST(DiskFilters, MatchBruteForceOverTheDisk)
{
    const struct { int width, height, radius; } cases[] = {
        {1, 1, 3}, {2, 3, 1}, {5, 4, 3}, {4, 7, 6}, {17, 13, 1}, {17, 13, 2}, {23, 19, 5}, {40, 9, 7}};
    unsigned seed = 11;
    for (const auto& c : cases)
        for (Kind kind : {Kind::Minimum, Kind::Maximum, Kind::Mean, Kind::Median}) {
            const auto pixels = randomPixels(c.width * c.height, ++seed);
            const auto source = makeImage(c.width, c.height, pixels);
            const auto result = circular(*source, kind, c.radius);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->size(), source->size());
            EXPECT_TRUE(result->isModified());
            // The random pixels go up to 65535, above this maximum, so the value must come from
            // the source image and not from the pixels.
            EXPECT_EQ(result->maxValue(), 4095);
            EXPECT_EQ(pixelsOf(*source), pixels);
            EXPECT_EQ(pixelsOf(*result), bruteForce(pixels, c.width, c.height, c.radius, kind))
                << kindName(kind) << " " << c.width << "x" << c.height << " r=" << c.radius;
        }
}

TEST(DiskFilters, RadiusZeroCopiesAndMedianRemovesSpike)
{
    const auto pixels = randomPixels(30, 5);
    const auto source = makeImage(6, 5, pixels);
    EXPECT_EQ(pixelsOf(*ImageFilters(source.get()).meanCircular(0)), pixels);

    std::vector<uint16_t> flat(25, 100);
    // Index 12 is the centre of the 5 x 5 image, away from the edges, so clamping never repeats
    // it. A disk of 9 pixels holds the spike at most once, and the fifth smallest value stays 100.
    flat[12] = 3000;
    const auto spike = makeImage(5, 5, flat);
    EXPECT_EQ(pixelsOf(*ImageFilters(spike.get()).medianCircular(1)), std::vector<uint16_t>(25, 100));
    // A negative radius yields a null image.
    EXPECT_FALSE(ImageFilters(spike.get()).maximumCircular(-1));
}

// A disk of more than 65535 equal pixels: over a saturated area its sum passes
// 2^31, and the count of its one value passes 16 bits.
TEST(DiskFilters, LargeDiskOnFlatAreaDoesNotOverflow)
{
    // 144 is the smallest radius whose disk passes 65535 pixels. At 65535 each, its 65601 pixels
    // sum to 4299161535, beyond even an unsigned 32-bit total.
    for (int r : {144, 150}) {
        for (uint16_t value : {65535, 40000, 0}) {
            const auto flat = makeImage(3, 2, std::vector<uint16_t>(6, value));
            for (Kind kind : {Kind::Mean, Kind::Median})
                EXPECT_EQ(pixelsOf(*circular(*flat, kind, r)), std::vector<uint16_t>(6, value))
                    << kindName(kind) << " of " << value << " r=" << r;
        }

        // One dark corner, repeated over a quarter of the grown image.
        std::vector<uint16_t> pixels(6, 65535);
        pixels[0] = 0;
        const auto source = makeImage(3, 2, pixels);
        for (Kind kind : {Kind::Mean, Kind::Median})
            EXPECT_EQ(pixelsOf(*circular(*source, kind, r)), bruteForce(pixels, 3, 2, r, kind))
                << kindName(kind) << " r=" << r;
    }
}

TEST(DiskFilters, MedianReportsProgressEvery200Rows)
{
    const int rows = 452, cols = 8, r = 1;
    const ImageBuffer16 source = bufferOf(rows, cols, randomPixels(rows * cols, 9));
    RecordingProgress progress;
    ImageBuffer16 result;
    EXPECT_TRUE(medianFilterDisk(source, result, r, &progress));
    const double outRows = rows - 2 * r;
    // 452 rows less one at the top and bottom leave 450 output rows, so reports at rows 0, 200 and
    // 400 give 0, 200 / 450 and 400 / 450.
    EXPECT_EQ(progress.fractions, (std::vector<double>{0.0, 200 / outRows, 400 / outRows}));
    EXPECT_EQ(progress.cancelQuestions, 3);
    // The buffer function reports fractions but neither starts nor finishes the progress; that is
    // left to its caller.
    EXPECT_EQ(progress.starts, 0);
    EXPECT_EQ(progress.finishes, 0);
    EXPECT_EQ(result.rows, rows - 2);
}

// A cancelled median says so and hands back no half-filtered rows.
TEST(DiskFilters, CancelledMedianReportsCancelAndLeavesNoResult)
{
    const ImageBuffer16 source = bufferOf(452, 8, randomPixels(452 * 8, 10));
    for (int cancelFrom : {1, 2}) {
        RecordingProgress progress(cancelFrom);
        ImageBuffer16 result(4, 4);
        EXPECT_FALSE(medianFilterDisk(source, result, 1, &progress));
        EXPECT_TRUE(result.isEmpty());
        EXPECT_EQ(result.data, nullptr);
        // The median stops at the report where it learns of the cancel: one fraction for 1, two
        // for 2, and the report at row 400 is never reached.
        EXPECT_EQ(progress.fractions.size(), static_cast<std::size_t>(cancelFrom));
    }
}

TEST(DiskFilters, ErodeAndDilateOnUnextendedBuffer)
{
    const int rows = 12, cols = 15, r = 2;
    const auto pixels = randomPixels(rows * cols, 21);
    const ImageBuffer16 source = bufferOf(rows, cols, pixels);
    ImageBuffer16 eroded, dilated;
    erode16(source, eroded, r);
    dilate16(source, dilated, r);
    ASSERT_EQ(eroded.rows, rows - 2 * r);
    ASSERT_EQ(eroded.cols, cols - 2 * r);
    // Inside the frame the clamped reference equals the cropped result.
    const auto lo = bruteForce(pixels, cols, rows, r, Kind::Minimum);
    const auto hi = bruteForce(pixels, cols, rows, r, Kind::Maximum);
    for (int y = 0; y < eroded.rows; ++y)
        for (int x = 0; x < eroded.cols; ++x) {
            // Result pixel (0, 0) belongs to source pixel (2, 2), index 2 * 15 + 2 = 32, the first
            // whose disk needs no clamping.
            EXPECT_EQ(eroded.row(y)[x], lo[static_cast<std::size_t>((y + r) * cols + x + r)]);
            EXPECT_EQ(dilated.row(y)[x], hi[static_cast<std::size_t>((y + r) * cols + x + r)]);
        }
}
