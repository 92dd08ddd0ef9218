/*
 * Checks the neighbourhood filters of ImageFilters: the Gaussian blur, the square-window filters
 * and the k-nearest-neighbour mean. Small images are built from explicit, flat or seeded random
 * pixels, filtered, and read back as vectors for comparison. The blur is held against an
 * independent implementation in referenceBlur, and the square-window filters share one table that
 * pairs each with its progress text. Filters return a new image and leave the source as it was, or
 * return null when the size, the arguments or the source do not allow a result.
 */
#include "image/ImageFilters.h"
#include "image/RawImage.h"

#include "RecordingProgress.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace OstrelNative;

namespace {

std::unique_ptr<RawImage> makeImage(int width, int height, const std::vector<uint16_t>& pixels,
                                    uint16_t maxValue = 65535)
{
    return LumistoTest::imageFromPixels(width, height, pixels, maxValue);
}

std::unique_ptr<RawImage> flatImage(int width, int height, uint16_t value)
{
    return makeImage(width, height, std::vector<uint16_t>(static_cast<std::size_t>(width * height), value));
}

std::vector<uint16_t> pixelsOf(const RawImage& image)
{
    return LumistoTest::pixels(image);
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same pixels on each
// platform and a failure can be repeated. The mask keeps the low 16 bits, so values cover the full
// range whatever maximum the image is given.
std::vector<uint16_t> randomPixels(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint16_t> pixels(static_cast<std::size_t>(count));
    for (auto& p : pixels)
        p = static_cast<uint16_t>(rng() & 0xffff);
    return pixels;
}

// The blur as a line filter over rows, then over columns, each line copied
// into a buffer with mirrored margins; sums in double, in tap order.
std::vector<uint16_t> referenceBlur(const std::vector<uint16_t>& pixels, int width, int height, int c)
{
    // The window reaches c pixels to each side of the centre. With c = 0 the weight loop does not
    // run, which avoids the division by c and leaves a single weight of 1.
    const int taps = 2 * c + 1;
    std::vector<double> w(static_cast<std::size_t>(taps));
    w[static_cast<std::size_t>(c)] = 1.0;
    for (int j = 1; j <= c; ++j) {
        // The outermost tap lies at three standard deviations whatever the radius. For c = 3 the
        // weights before scaling are 1, 0.607, 0.135 and 0.011.
        const double z = 3.0 * j / c;
        w[static_cast<std::size_t>(c - j)] = w[static_cast<std::size_t>(c + j)] = std::exp(-0.5 * z * z);
    }
    // Scaling the weights to a sum of 1 keeps a flat line at its value.
    double total = 0;
    for (double x : w)
        total += x;
    for (double& x : w)
        x /= total;
    auto filterLine = [&](std::vector<uint16_t>& line) {
        const int n = static_cast<int>(line.size());
        std::vector<uint16_t> buffer(static_cast<std::size_t>(n + 2 * c));
        for (int i = 0; i < n; ++i)
            buffer[static_cast<std::size_t>(c + i)] = line[static_cast<std::size_t>(i)];
        // Mirrors around the edge pixel without repeating it: the first pixel left of the line is
        // line[1], not line[0]. The farthest read is line[c], so the line needs at least c + 1
        // pixels.
        for (int m = 0; m < c; ++m) {
            buffer[static_cast<std::size_t>(c - 1 - m)] = line[static_cast<std::size_t>(1 + m)];
            buffer[static_cast<std::size_t>(c + n + m)] = line[static_cast<std::size_t>(n - 2 - m)];
        }
        for (int i = 0; i < n; ++i) {
            // Floating-point addition depends on its order, so summing in another order could tip
            // a value across a rounding boundary and break the exact comparison.
            double sum = 0.0;
            for (int t = 0; t < taps; ++t)
                sum += w[static_cast<std::size_t>(t)] * buffer[static_cast<std::size_t>(i + t)];
            line[static_cast<std::size_t>(i)] = static_cast<uint16_t>(sum + 0.5);
        }
    };
    std::vector<uint16_t> image = pixels;
    std::vector<uint16_t> line;
    for (int y = 0; y < height; ++y) {
        line.assign(image.begin() + y * width, image.begin() + (y + 1) * width);
        filterLine(line);
        std::copy(line.begin(), line.end(), image.begin() + y * width);
    }
    // Columns start from the rounded row results, not from exact sums; this matters for the last
    // digit.
    for (int x = 0; x < width; ++x) {
        line.clear();
        for (int y = 0; y < height; ++y)
            line.push_back(image[static_cast<std::size_t>(y * width + x)]);
        filterLine(line);
        for (int y = 0; y < height; ++y)
            image[static_cast<std::size_t>(y * width + x)] = line[static_cast<std::size_t>(y)];
    }
    return image;
}

using SquareFilter = std::unique_ptr<RawImage> (ImageFilters::*)(int32_t, ProgressIndicator*);

// Each entry pairs a filter that takes a window size and a progress indicator with the exact text
// it must report. A filter added here gets all the checks of the shared test below.
const struct {
    SquareFilter filter;
    const wchar_t* label;
} kSquareFilters[] = {
    {&ImageFilters::weightedMean, L"Progress of Weighted Mean"},
    {&ImageFilters::outOfRangePixel, L"Progress of ORPA"},
    {&ImageFilters::median, L"Progress of Median"},
    {&ImageFilters::maximum, L"Progress of Maximum"},
    {&ImageFilters::minimum, L"Progress of Minimum"},
    {&ImageFilters::midValue, L"Progress of Mid Value"},
    {&ImageFilters::powerMean, L"Progress of Power Mean"},
    {&ImageFilters::contraHarmonicMean, L"Progress of Contra Mean"},
    {&ImageFilters::adaptive, L"Progress of Adaptive"},
};

// Pixels that differ from the source lie at least `frame` pixels inside.
int innermostChangeDistance(const RawImage& source, const RawImage& result)
{
    const auto a = pixelsOf(source), b = pixelsOf(result);
    const int w = source.width(), h = source.height();
    // Images without any difference return this huge value, which matches no expected frame, so a
    // filter that changes nothing fails the frame test.
    int nearest = 1 << 30;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (a[static_cast<std::size_t>(y * w + x)] != b[static_cast<std::size_t>(y * w + x)])
                nearest = std::min({nearest, x, y, w - 1 - x, h - 1 - y});
    return nearest;
}

} // namespace

// Rows first, then columns, each pass rounded: a single bright pixel spreads
// unevenly between the row and the column through it.
TEST(ImageFilters, GaussianBlurOfSinglePixel)
{
    std::vector<uint16_t> pixels(81, 0);
    pixels[4 * 9 + 4] = 10000;
    const auto source = makeImage(9, 9, pixels);
    const auto blurred = ImageFilters(source.get()).gaussianBlur(3);
    ASSERT_TRUE(blurred);
    const auto out = pixelsOf(*blurred);
    auto at = [&](int x, int y) { return out[static_cast<std::size_t>(y * 9 + x)]; };
    // The row pass leaves 10000 x 0.39905 = 3990.503, rounded to 3991, and the column pass 3991 x
    // 0.39905 = 1592.6, so 1593. Without the rounding in between it would be 1592.
    EXPECT_EQ(at(4, 4), 1593);
    EXPECT_EQ(at(3, 4), 966);
    EXPECT_EQ(at(5, 4), 966);
    EXPECT_EQ(at(4, 3), 966);
    EXPECT_EQ(at(4, 5), 966);
    // Two pixels down, the rounded 3991 x 0.054006 = 215.54 gives 216. Two pixels along the row,
    // 540.06 is first rounded to 540, and 540 x 0.39905 = 215.48 gives 215.
    EXPECT_EQ(at(4, 2), 216);   // down the column through the pixel
    EXPECT_EQ(at(2, 4), 215);   // along its row
    EXPECT_EQ(at(3, 3), 586);
    EXPECT_EQ(at(1, 1), 0);
    long long total = 0;
    for (uint16_t v : out)
        total += v;
    // Rounding does not preserve the sum exactly: 10000 goes in and 10003 comes out.
    EXPECT_EQ(total, 10003);
    EXPECT_TRUE(blurred->isModified());
    EXPECT_EQ(pixelsOf(*source), pixels);

    std::vector<uint16_t> saturated(77, 0);
    saturated[3 * 11 + 5] = 65535;
    const auto out2 = pixelsOf(*ImageFilters(makeImage(11, 7, saturated).get()).gaussianBlur(2));
    EXPECT_EQ(out2[3 * 11 + 5], 23456);
    EXPECT_EQ(out2[3 * 11 + 4], 7615);
    EXPECT_EQ(out2[1 * 11 + 3], 3);
    long long total2 = 0;
    for (uint16_t v : out2)
        total2 += v;
    EXPECT_EQ(total2, 65540);
}

TEST(ImageFilters, GaussianBlurMirrorsEdgesLikeTheLineFilter)
{
    // The first case is the largest radius a 4-pixel side allows, where the mirror reaches right
    // across to the opposite edge; the last is a single column with no blur at all.
    const struct { int width, height, radius; } cases[] = {
        {4, 4, 3}, {37, 23, 1}, {37, 23, 2}, {37, 23, 5}, {9, 30, 8}, {64, 3, 2}, {1, 5, 0}};
    unsigned seed = 40;
    for (const auto& c : cases) {
        const auto pixels = randomPixels(c.width * c.height, ++seed);
        // The source is a temporary that is gone after this statement, so the result must own its
        // pixels to be read below.
        const auto result = ImageFilters(makeImage(c.width, c.height, pixels).get()).gaussianBlur(c.radius);
        ASSERT_TRUE(result) << c.width << "x" << c.height << " r=" << c.radius;
        EXPECT_EQ(pixelsOf(*result), referenceBlur(pixels, c.width, c.height, c.radius))
            << c.width << "x" << c.height << " r=" << c.radius;
    }
}

TEST(ImageFilters, GaussianBlurLimitsAndFlatImage)
{
    // Each side must be longer than the radius, since mirroring reads that many pixels beyond the
    // edge one: 3 is refused at radius 3, while 4 is accepted.
    EXPECT_FALSE(ImageFilters(flatImage(3, 20, 5).get()).gaussianBlur(3));
    EXPECT_FALSE(ImageFilters(flatImage(20, 3, 5).get()).gaussianBlur(3));
    EXPECT_FALSE(ImageFilters(flatImage(20, 20, 5).get()).gaussianBlur(-1));
    EXPECT_TRUE(ImageFilters(flatImage(4, 4, 5).get()).gaussianBlur(3));
    const auto pixels = randomPixels(48, 3);
    EXPECT_EQ(pixelsOf(*ImageFilters(makeImage(8, 6, pixels).get()).gaussianBlur(0)), pixels);
    for (uint16_t v : {0, 1, 777, 65535})
        for (int r : {1, 3, 9}) {
            const auto flat = ImageFilters(flatImage(31, 20, v).get()).gaussianBlur(r);
            EXPECT_EQ(pixelsOf(*flat), pixelsOf(*flatImage(31, 20, v))) << v << " r=" << r;
        }
}

TEST(ImageFilters, SquareWindowFiltersThroughTheFilterBase)
{
    const auto pixels = randomPixels(30 * 24, 12);
    const auto source = makeImage(30, 24, pixels, 4095);
    for (const auto& f : kSquareFilters) {
        ImageFilters filters(source.get());
        RecordingProgress progress;
        // The table holds member function pointers, so the call needs the object and the .*
        // operator, in parentheses because a call binds more tightly.
        const auto result = (filters.*f.filter)(5, &progress);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->size(), source->size());
        EXPECT_EQ(result->maxValue(), 4095);
        EXPECT_TRUE(result->isModified());
        EXPECT_EQ(pixelsOf(*source), pixels);
        EXPECT_EQ(progress.texts, std::vector<std::wstring>{f.label});
        EXPECT_EQ(progress.starts, 1);
        EXPECT_EQ(progress.finishes, 1);
        // Window 5: 7 blocks of 7 rows on 24 - 4 = 20 rows? (20 / 7 = 2 blocks.)
        EXPECT_EQ(progress.fractions, std::vector<double>{0.0});
        // Sizes 4 and 11 filter with 3 x 3.
        EXPECT_EQ(pixelsOf(*(filters.*f.filter)(4, nullptr)), pixelsOf(*(filters.*f.filter)(3, nullptr)));
        EXPECT_EQ(pixelsOf(*(filters.*f.filter)(11, nullptr)), pixelsOf(*(filters.*f.filter)(3, nullptr)));
        // The filter base needs 10 rows and columns.
        EXPECT_FALSE((ImageFilters(flatImage(100, 9, 1).get()).*f.filter)(3, nullptr));
        EXPECT_FALSE((ImageFilters(flatImage(9, 100, 1).get()).*f.filter)(3, nullptr));
    }
}

// A filter leaves a frame of source pixels where its window would cross the edge, so the nearest
// change to an edge gives the frame width. Random 16-bit pixels make it very unlikely that
// filtering happens to leave the whole innermost ring unchanged.
TEST(ImageFilters, SquareWindowFramesFollowTheWindow)
{
    const auto source = makeImage(40, 40, randomPixels(1600, 13));
    for (int size : {3, 5, 7, 9}) {
        const auto median = ImageFilters(source.get()).median(size, nullptr);
        EXPECT_EQ(innermostChangeDistance(*source, *median), (size - 1) / 2) << size;
    }
    // The adaptive filter's frame is not simply half the window: sizes 3 and 5 leave one pixel
    // more, 7 and 9 exactly half.
    const struct { int size, frame; } adaptive[] = {{3, 2}, {5, 3}, {7, 3}, {9, 4}};
    for (const auto& a : adaptive) {
        const auto result = ImageFilters(source.get()).adaptive(a.size, nullptr);
        EXPECT_EQ(innermostChangeDistance(*source, *result), a.frame) << a.size;
    }
}

TEST(ImageFilters, KNearestNeighbour)
{
    const int w = 9, h = 8;
    const auto pixels = randomPixels(w * h, 14);
    const auto source = makeImage(w, h, pixels);
    auto at = [&](const std::vector<uint16_t>& p, int x, int y) { return p[static_cast<std::size_t>(y * w + x)]; };

    // k = 1: the reference value is its own nearest neighbour inside the image.
    const auto one = pixelsOf(*ImageFilters(source.get()).kNearestNeighbour(3, 1));
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
            EXPECT_EQ(at(one, x, y), at(pixels, x, y));
    // At the corner the window holds 4 values; the reference is the pixel below.
    EXPECT_EQ(at(one, 0, 0), at(pixels, 0, 1));

    // k = size x size: the window mean.
    RecordingProgress progress;
    const auto all = pixelsOf(*ImageFilters(source.get()).kNearestNeighbour(3, 9, &progress));
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            unsigned sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += at(pixels, x + dx, y + dy);
            // The mean is truncated, not rounded: a sum of 17 over 9 pixels would give 1.
            EXPECT_EQ(at(all, x, y), sum / 9);
        }
    EXPECT_EQ(progress.texts, std::vector<std::wstring>{L"Filter Imager"});
    EXPECT_EQ(progress.starts, 1);
    // Unlike the square-window filters, this one starts the indicator but does not finish it.
    EXPECT_EQ(progress.finishes, 0);
    // The image has only 9 columns, so just column 0 reports, once for each of its 8 pixels.
    EXPECT_EQ(progress.fractions, std::vector<double>(h, 0.0));
    EXPECT_EQ(pixelsOf(*source), pixels);

    // Three near values and one far: k = 3 of a 2-pixel-high corner window.
    const auto corner = makeImage(3, 3, {10, 12, 90, 11, 1000, 80, 70, 60, 50});
    // The corner window holds 10, 12, 11 and 1000, and the reference is the 11 below the corner.
    // The three values nearest to it are 11, 10 and 12, so 1000 stays out and the mean is 11.
    EXPECT_EQ(pixelsOf(*ImageFilters(corner.get()).kNearestNeighbour(3, 3))[0], (10 + 12 + 11) / 3);
}

// Even windows span 2 (size / 2) + 1 pixels; k of 0 leaves nothing to average.
TEST(ImageFilters, KNearestNeighbourOddArguments)
{
    const auto pixels = randomPixels(12 * 11, 15);
    const auto source = makeImage(12, 11, pixels);
    ImageFilters filters(source.get());
    EXPECT_FALSE(filters.kNearestNeighbour(3, 0));
    EXPECT_FALSE(filters.kNearestNeighbour(0, 3));
    // 2 x (4 / 2) + 1 = 5, so size 4 must act like size 5. Near the edges fewer than 25 values are
    // collected, and then all of them are averaged.
    const auto even = filters.kNearestNeighbour(4, 25);
    ASSERT_TRUE(even);
    EXPECT_EQ(pixelsOf(*even), pixelsOf(*filters.kNearestNeighbour(5, 25)));
    // A window larger than the image collects all of it.
    const auto wide = pixelsOf(*filters.kNearestNeighbour(101, 1000));
    long long sum = 0;
    for (uint16_t p : pixels)
        sum += p;
    // 12 x 11 = 132 pixels: k = 1000 is limited to the values found, so each result is the
    // truncated mean of the whole image.
    EXPECT_EQ(wide, std::vector<uint16_t>(pixels.size(), static_cast<uint16_t>(sum / 132)));
}

// Every pixel of columns 0, 46, 92, ... reports the column's fraction.
TEST(ImageFilters, KNearestNeighbourProgressEvery46Columns)
{
    RecordingProgress progress;
    const auto source = flatImage(100, 3, 7);
    ImageFilters(source.get()).kNearestNeighbour(3, 2, &progress);
    // Three rows give three equal reports per column, and column 46 of 100 reports 46 / 100 =
    // 0.46.
    EXPECT_EQ(progress.fractions, (std::vector<double>{0.0, 0.0, 0.0, 0.46, 0.46, 0.46, 0.92, 0.92, 0.92}));
}

TEST(ImageFilters, ImageWithoutStorageGivesNoResult)
{
    // At 20 x 20 the image meets the size limits checked in the tests above, so the null results
    // come from the missing pixel storage and not from its dimensions.
    const RawImage bare(ImageSize{20, 20}, 4095, false);
    ImageFilters filters(&bare);
    EXPECT_FALSE(filters.minimumCircular(2));
    EXPECT_FALSE(filters.meanCircular(2));
    EXPECT_FALSE(filters.gaussianBlur(2));
    EXPECT_FALSE(filters.median(3));
    EXPECT_FALSE(filters.kNearestNeighbour(3, 2));
}
