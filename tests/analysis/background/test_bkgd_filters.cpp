/*
 * Runs the quick, slow and rank background filters on small generated images and checks what they
 * do to the pixels. Most tests build a Buffer, pass it with a radius through filtered(), and
 * compare the returned pixels with another run, a plain median, the input or a known flat floor,
 * so no reference images are stored. The remaining tests watch the progress reports of a run and
 * the size check in the filter's constructor.
 */
#include "background/BkgdSubtractFilters.h"
#include "system/Exception.h"
#include "RecordingProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace OstrelNative;

namespace {

// Row-major image. Brace initialisation takes rows before columns, while noisy() takes columns
// first and at() takes x before y: noisy(20, 16, 5) and Buffer{16, 20, ...} have the same shape.
// Swapping them keeps the pixel count, so only the positions would go wrong.
struct Buffer
{
    int32_t rows;
    int32_t cols;
    std::vector<uint16_t> pixels;
    uint16_t& at(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * cols + x]; }
};

// The same seed gives the same pixels on every run with one standard library. The distribution's
// algorithm is left to the library, so tests should not rely on particular values.
Buffer noisy(int32_t cols, int32_t rows, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, 5000);
    Buffer b{rows, cols, std::vector<uint16_t>(static_cast<size_t>(rows) * cols)};
    for (uint16_t& v : b.pixels)
        v = static_cast<uint16_t>(value(rng));
    return b;
}

using FilterCall = std::function<void(BackgroundImageFilter&, int32_t)>;

const FilterCall kQuick = [](BackgroundImageFilter& f, int32_t r) { f.mFastRollerBall(r); };
const FilterCall kSlow = [](BackgroundImageFilter& f, int32_t r) { f.mRollerBall(r); };
const FilterCall kRank = [](BackgroundImageFilter& f, int32_t r) { f.mMinimum2RCircle(r); };

// The filter writes into the buffer it is given. Taking b by value keeps the caller's image
// intact, so one source can serve several runs.
std::vector<uint16_t> filtered(Buffer b, const FilterCall& call, int32_t radius, ProgressIndicator* progress = nullptr)
{
    BackgroundImageFilter filter(b.pixels.data(), static_cast<uint32_t>(b.rows), static_cast<uint32_t>(b.cols));
    filter.progressLabel = L"Calculate Bkgd Image";
    filter.progressIndicator = progress;
    call(filter, radius);
    return b.pixels;
}

} // namespace

TEST(BkgdSubtractFilters, RadiiOutsideTheRangeActLikeTheNearestOneAllowed)
{
    const Buffer source = noisy(40, 30, 3);
    const struct
    {
        const char* name;
        const FilterCall& call;
        int32_t radius;
        int32_t same;
        int32_t different;
    } cases[] = {
        // The quick ball runs radius / 3 passes, at least one, at most 66.
        {"quick 2", kQuick, 2, 5, 6},
        {"quick 500", kQuick, 500, 200, 9},
        // The slow ball's window is the radius clamped to 3..200, made odd.
        {"slow 2", kSlow, 2, 3, 5},
        {"slow 4", kSlow, 4, 5, 3},
        {"slow 500", kSlow, 500, 201, 199},
        // Rank leveling runs radius / 2 passes; on 30 x 40 pixels nothing
        // changes after 70 of them, which is where huge radii stop.
        {"rank 0", kRank, 0, 1, 2},
        {"rank 5", kRank, 5, 4, 6},
        {"rank 138", kRank, 138, 140, 4},
        {"rank 2000000000", kRank, 2000000000, 140, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint16_t> result = filtered(source, c.call, c.radius);
        EXPECT_EQ(result, filtered(source, c.call, c.same));
        // Without this check, a filter that ignored its radius would pass the comparison above.
        // For "quick 2", radii 2 and 5 both give one pass, but 6 gives two.
        EXPECT_NE(result, filtered(source, c.call, c.different));
    }
}

TEST(BkgdSubtractFilters, RankLevelingWithoutPassesIsTheMedianWithMirroredBorder)
{
    const Buffer source = noisy(20, 16, 5);
    Buffer median = source;
    // Edits median in place; the arguments after the pixels are rows, then columns.
    DovraImageFilter(median.pixels.data(), 16, 20).mMedian(1, L"");
    // Radius 1 gives 1 / 2 = 0 passes, which leaves just the median and its border handling.
    Buffer result{16, 20, filtered(source, kRank, 1)};
    for (int32_t y = 3; y <= 12; ++y)
        for (int32_t x = 2; x <= 17; ++x)
            ASSERT_EQ(result.at(x, y), median.at(x, y)) << x << "," << y;
    // Row 2 - k takes row 3 + k, column 1 - k takes column 2 + k.
    for (int32_t x = 0; x < 20; ++x) {
        EXPECT_EQ(result.at(x, 0), result.at(x, 5));
        EXPECT_EQ(result.at(x, 2), result.at(x, 3));
        EXPECT_EQ(result.at(x, 15), result.at(x, 10));
    }
    for (int32_t y = 0; y < 16; ++y) {
        EXPECT_EQ(result.at(0, y), result.at(3, y));
        // The right side mirrors differently from the left: column 0 equals column 3, which
        // repeats the edge column 2, while column 19 equals 15, two steps either side of column
        // 17.
        EXPECT_EQ(result.at(19, y), result.at(15, y));
    }
}

TEST(BkgdSubtractFilters, EveryFilterRemovesASpotAndKeepsAFlatFloor)
{
    Buffer spot{40, 50, std::vector<uint16_t>(40 * 50, 1000)};
    for (int32_t y = 19; y <= 21; ++y)
        for (int32_t x = 24; x <= 26; ++x)
            spot.at(x, y) = 9000;
    const struct
    {
        const char* name;
        const FilterCall& call;
    } cases[] = {{"quick", kQuick}, {"slow", kSlow}, {"rank", kRank}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer result{40, 50, filtered(spot, c.call, 33)};
        EXPECT_LE(result.at(25, 20), 1002);
        EXPECT_GE(result.at(25, 20), 1000);
        EXPECT_EQ(result.at(5, 5), 1000);
        EXPECT_EQ(result.at(45, 35), 1000);
    }
}

TEST(BkgdSubtractFilters, SlowRollerBallStaysUnderTheImage)
{
    // The first and last rows and columns are replaced by their neighbours
    // before the ball rolls; everywhere else the ball stays under the pixel.
    const Buffer source = noisy(30, 25, 9);
    Buffer result{25, 30, filtered(source, kSlow, 9)};
    // at() is not const, so reading the source needs a copy that is not const.
    Buffer input = source;
    for (int32_t y = 1; y < 24; ++y)
        for (int32_t x = 1; x < 29; ++x)
            ASSERT_LE(result.at(x, y), input.at(x, y)) << x << "," << y;
}

TEST(BkgdSubtractFilters, ProgressCountsPassesAndBlocks)
{
    const Buffer source = noisy(60, 120, 2);
    const struct
    {
        const char* name;
        const FilterCall& call;
        // Only the end of the report list is compared, so a filter may report other fractions
        // first.
        std::vector<double> lastFractions;
        std::wstring lastText;
        // Rows that leave this out run with 33: 33 / 3 = 11 quick passes, 33 / 2 = 16 rank passes.
        int32_t radius = 33;
    } cases[] = {
        {"quick: 11 passes", kQuick, {1 / 11.0, 2 / 11.0, 3 / 11.0, 4 / 11.0, 5 / 11.0, 6 / 11.0, 7 / 11.0,
                                      8 / 11.0, 9 / 11.0, 10 / 11.0, 1.0}, L"Calculate Bkgd Image"},
        {"quick: at most 66 passes", kQuick, {64 / 66.0, 65 / 66.0, 1.0}, L"Calculate Bkgd Image", 500},
        {"slow: ball 16, blocks of 50 rows", kSlow, {0.0, 1 / 3.0, 2 / 3.0}, L"Calculate Bkgd Image"},
        {"rank: 16 passes", kRank, {13 / 16.0, 14 / 16.0, 15 / 16.0, 1.0}, L"Progress of Median"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingProgress progress;
        filtered(source, c.call, c.radius, &progress);
        // Has to stop the test on failure, since the subtraction below would otherwise step before
        // the start of the list.
        ASSERT_GE(progress.fractions.size(), c.lastFractions.size());
        const std::vector<double> tail(progress.fractions.end() - static_cast<long>(c.lastFractions.size()),
                                       progress.fractions.end());
        for (size_t i = 0; i < tail.size(); ++i)
            EXPECT_DOUBLE_EQ(tail[i], c.lastFractions[i]);
        ASSERT_FALSE(progress.texts.empty());
        EXPECT_EQ(progress.texts.back(), c.lastText);
        // Every progress run that was started must also be finished.
        EXPECT_EQ(progress.starts, progress.finishes);
    }
}

TEST(BkgdSubtractFilters, TooSmallBuffersAreRefusedByTheFilterObject)
{
    std::vector<uint16_t> pixels(9 * 20, 100);
    try {
        BackgroundImageFilter filter(pixels.data(), 9, 20);
        // Reached only if the constructor does not throw.
        ADD_FAILURE() << "9 rows accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.wideMessage(), L"Rows must be >= 10");
    }
}
