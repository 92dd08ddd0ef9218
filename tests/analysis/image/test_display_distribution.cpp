#include "system/Exception.h"
#include "image/PixelDistribution.h"
#include "image/RawImage.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace OstrelNative;

namespace {
std::unique_ptr<RawImage> imageOf(int32_t w, int32_t h, uint16_t maxValue, const std::vector<uint16_t>& values)
{
    auto image = createRawImage(ImageSize{w, h}, maxValue);
    RawImageClaim claim(*image);
    for (int64_t i = 0; i < claim.pixelCount(); ++i)
        claim.data()[i] = values[static_cast<std::size_t>(i) % values.size()];
    return image;
}

std::vector<uint32_t> binsOf(const PixelDistribution& d)
{
    return std::vector<uint32_t>(d.bins(), d.bins() + d.binCount());
}
} // namespace

TEST(DisplayDistribution, EightPixelImage)
{
    auto image = imageOf(4, 2, 9, {0, 0, 1, 1, 1, 2, 9, 9});
    PixelDistribution d(image.get());
    EXPECT_FALSE(d.isComputed());
    // Statistics compute the whole image on first use.
    EXPECT_EQ(d.statistic(PixelDistribution::MostFrequentValue), 1);
    EXPECT_TRUE(d.isComputed());
    EXPECT_EQ(binsOf(d), (std::vector<uint32_t>{2, 3, 1, 0, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(d.mean(), 3u);                                // round(23 / 8)
    EXPECT_EQ(d.statistic(PixelDistribution::DarkMean), 1); // round(5 / 6) over 0..3
    EXPECT_EQ(d.lowValue(0.25), 0);
    EXPECT_EQ(d.highValue(0.25), 9);
    EXPECT_EQ(d.lowValue(0.5), 1);   // t = 4: 2 + 3 reaches it at 1
    EXPECT_EQ(d.highValue(0.5), 1);  // from the top: 2, 2, ..., 3 at 2, 6 at 1
    EXPECT_EQ(d.meanBin(), 3);
    EXPECT_EQ(d.binOfMean(2), 3u);
    EXPECT_EQ(d.statistic(7), 0);
}

TEST(DisplayDistribution, PercentileAnswersOneBelowTheValueReached)
{
    // 100 pixels of 7: t = round(0.05 x 100) = 5, exceeded first at 7.
    auto flat = imageOf(10, 10, 255, {7});
    PixelDistribution d(flat.get());
    EXPECT_EQ(d.statistic(PixelDistribution::PercentileValue), 6);

    // Values 0..99 once each: the count exceeds 5 at value 5, so 4 comes out,
    // one below the value under which 5 % of the pixels lie.
    std::vector<uint16_t> ramp(100);
    std::iota(ramp.begin(), ramp.end(), uint16_t(0));
    auto rampImage = imageOf(10, 10, 255, ramp);
    PixelDistribution r(rampImage.get());
    EXPECT_EQ(r.statistic(PixelDistribution::PercentileValue), 4);
    r.setPercentile(0.5);
    EXPECT_EQ(r.statistic(PixelDistribution::PercentileValue), 49);
    // Exceeded already at value 0: 0, not -1.
    r.setPercentile(0.001);
    EXPECT_EQ(r.statistic(PixelDistribution::PercentileValue), 0);
    // Never exceeded.
    r.setPercentile(2.0);
    EXPECT_EQ(r.statistic(PixelDistribution::PercentileValue), 0);
}

TEST(DisplayDistribution, ClippedEnds)
{
    // 1000 pixels: 5 at 0, 10 at 100, 970 at 2000, 10 at 4000, 5 at 4095.
    std::vector<uint16_t> values(1000, 2000);
    std::fill(values.begin(), values.begin() + 5, 0);
    std::fill(values.begin() + 5, values.begin() + 15, 100);
    std::fill(values.end() - 15, values.end() - 5, 4000);
    std::fill(values.end() - 5, values.end(), 4095);
    auto image = imageOf(50, 20, 4095, values);
    PixelDistribution d(image.get());
    d.compute();
    EXPECT_EQ(d.lowValue(0.01), 100);   // t = 10
    EXPECT_EQ(d.highValue(0.01), 4000);
    EXPECT_EQ(d.lowValue(0.005), 0);    // t = 5 reached at 0
    EXPECT_EQ(d.highValue(0.005), 4095);
    // Fraction 0 takes the clip fractions (default 0.01).
    EXPECT_EQ(d.lowValue(), 100);
    d.setLowClip(0.5);
    d.setHighClip(0.99);
    EXPECT_EQ(d.lowValue(), 2000);
    EXPECT_EQ(d.highValue(), 100);
    // Never reached: 0 both ways.
    EXPECT_EQ(d.lowValue(1.5), 0);
    EXPECT_EQ(d.highValue(1.5), 0);
}

TEST(DisplayDistribution, FewPixelsGiveTheFullRange)
{
    // 40 pixels with the default clips: t = round(0.4) = 0.
    auto image = imageOf(8, 5, 1000, {300, 500, 700});
    PixelDistribution d(image.get());
    EXPECT_EQ(d.lowValue(), 0);
    EXPECT_EQ(d.highValue(), 1000);
}

TEST(DisplayDistribution, RectanglesAreClippedToTheImage)
{
    // Column x holds x, row y adds 10 x y.
    std::vector<uint16_t> values;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            values.push_back(static_cast<uint16_t>(x + 10 * y));
    auto image = imageOf(5, 4, 100, values);
    PixelDistribution d(image.get());

    d.compute(PixelRect{3, 10, 99, 2});   // columns 3..4, rows 2..3
    std::vector<uint32_t> expected(101, 0);
    for (int v : {23, 24, 33, 34})
        expected[v] = 1;
    EXPECT_EQ(binsOf(d), expected);
    EXPECT_EQ(d.mean(), 29u);   // 114 / 4 = 28.5

    d.compute(PixelRect{-5, 0, 1, -3});   // columns 0..1 of row 0
    EXPECT_EQ(d.mean(), 1u);   // 0.5 rounds away from zero
    EXPECT_EQ(std::accumulate(d.bins(), d.bins() + d.binCount(), 0u), 2u);

    d.compute(PixelRect{0, 1, 4, 2});   // bottom above top
    EXPECT_TRUE(d.isComputed());
    EXPECT_EQ(d.mean(), 0u);
    EXPECT_EQ(std::accumulate(d.bins(), d.bins() + d.binCount(), 0u), 0u);
    EXPECT_EQ(d.statistic(PixelDistribution::MostFrequentValue), 0);
    EXPECT_EQ(d.statistic(PixelDistribution::DarkMean), 0);
    EXPECT_EQ(d.lowValue(), 0);
    EXPECT_EQ(d.highValue(), 100);
}

TEST(DisplayDistribution, ValuesAboveTheMaximumCountInTheMeanOnly)
{
    // Half the pixels lie above the maximum 99; the mean (150) lies past the
    // last bin, and the statistics over 0..mean stop at the last bin.
    auto image = imageOf(4, 1, 99, {50, 50, 250, 250});
    PixelDistribution d(image.get());
    d.compute();
    EXPECT_EQ(d.binCount(), 100u);
    EXPECT_EQ(d.bins()[50], 2u);
    EXPECT_EQ(std::accumulate(d.bins(), d.bins() + d.binCount(), 0u), 2u);
    EXPECT_EQ(d.mean(), 150u);
    EXPECT_EQ(d.statistic(PixelDistribution::MostFrequentValue), 50);
    EXPECT_EQ(d.statistic(PixelDistribution::DarkMean), 50);

    // The same on an image large enough to take its sum from the bins.
    auto large = imageOf(256, 256, 99, {50, 250});
    PixelDistribution l(large.get());
    l.compute();
    EXPECT_EQ(l.mean(), 150u);
    EXPECT_EQ(l.bins()[50], 32768u);
    EXPECT_EQ(std::accumulate(l.bins(), l.bins() + l.binCount(), 0u), 32768u);
    EXPECT_EQ(l.highValue(), 50);
}

TEST(DisplayDistribution, SumsDoNotWrapOnWideRows)
{
    // A row of 40000 full-scale values sums past the 32-bit range.
    std::vector<uint16_t> row(40000, 65535);
    PixelDistribution d(imageOf(1, 1, 65535, {0}).get());
    EXPECT_EQ(d.addPixels(row.data(), static_cast<int64_t>(row.size())), 40000LL * 65535);

    auto wide = imageOf(40000, 2, 65535, {65535});
    PixelDistribution w(wide.get());
    w.compute();
    EXPECT_EQ(w.mean(), 65535u);
    EXPECT_EQ(w.bins()[65535], 80000u);
}

TEST(DisplayDistribution, ClearAndAddPixelsStopAtAFullBin)
{
    auto image = imageOf(2, 2, 15, {1});
    PixelDistribution d(image.get());
    d.clear();
    EXPECT_TRUE(d.isComputed());
    d.bins()[3] = 4294967295u;
    const uint16_t values[] = {3, 3, 4, 20};
    EXPECT_EQ(d.addPixels(values, 4), 30);
    EXPECT_EQ(d.bins()[3], 4294967295u);
    EXPECT_EQ(d.bins()[4], 1u);
    // A cleared distribution counts as computed: no recount of the image.
    EXPECT_EQ(d.lowValue(0.5), 3);
    EXPECT_EQ(d.bins()[1], 0u);
}

TEST(DisplayDistribution, CountAroundIsLimitedToTheHistogram)
{
    // Values 0..9, ten pixels each (100 pixels, max 9): the default clips
    // give t = 1, low value 0 and high value 9.
    std::vector<uint16_t> values;
    for (int v = 0; v < 10; ++v)
        values.insert(values.end(), 10, static_cast<uint16_t>(v));
    auto image = imageOf(10, 10, 9, values);
    PixelDistribution d(image.get());
    EXPECT_EQ(d.countAround(5, 0.1), 20u);   // e = 0.9: 4.1..5.9 truncates to 4..5
    EXPECT_EQ(d.countAround(5, 0.0), 10u);
    EXPECT_EQ(d.countAround(0, 0.5), 50u);   // -4.5..4.5 -> 0..4
    EXPECT_EQ(d.countAround(9, 0.5), 60u);   // 4.5..13.5 -> 4..9
    EXPECT_EQ(d.countAround(60000, 0.1), 0u);
    EXPECT_EQ(d.countAround(5, -1.0), 0u);   // upper end below lower end
}

TEST(DisplayDistribution, ResampleStretchesAndSums)
{
    // Bins 0..9 hold 1..10 pixels.
    std::vector<uint16_t> values;
    for (int v = 0; v < 10; ++v)
        values.insert(values.end(), static_cast<std::size_t>(v + 1), static_cast<uint16_t>(v));
    auto image = imageOf(55, 1, 9, values);
    PixelDistribution d(image.get());
    uint32_t out[20];
    std::fill(std::begin(out), std::end(out), 77u);
    EXPECT_FALSE(d.resample(out, 5, 0.0f, 1.0f));   // not computed
    EXPECT_EQ(out[0], 77u);
    d.compute();

    // Fewer display bins than values: sums of the covered values.
    ASSERT_TRUE(d.resample(out, 3, 0.0f, 1.0f));   // first 0, last 9, span 9: 0..2, 3..5, 6..8
    EXPECT_EQ(out[0], 1u + 2 + 3);
    EXPECT_EQ(out[1], 4u + 5 + 6);
    EXPECT_EQ(out[2], 7u + 8 + 9);   // the last bin stops before value 9

    // More display bins than values: stretched copies.
    ASSERT_TRUE(d.resample(out, 19, 0.0f, 1.0f));
    EXPECT_EQ(out[0], 1u);
    EXPECT_EQ(out[1], 2u);   // round(0.5) = 1
    EXPECT_EQ(out[2], 2u);
    EXPECT_EQ(out[18], 10u);

    // A part of the range, and one display bin over a single value.
    ASSERT_TRUE(d.resample(out, 4, 0.5f, 0.8f));   // values 5 (4.5 rounds up) to 7
    EXPECT_EQ(out[0], 6u);
    EXPECT_EQ(out[3], 8u);
    ASSERT_TRUE(d.resample(out, 1, 0.3f, 0.3f));
    EXPECT_EQ(out[0], 4u);
    // Fractions outside 0..1 stay on the histogram.
    ASSERT_TRUE(d.resample(out, 2, -4.0f, 9.0f));
    EXPECT_EQ(out[0], 1u + 2 + 3 + 4 + 5);   // round(4.5) = 5: values 0..4
    EXPECT_EQ(out[0] + out[1], 1u + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9);
}

TEST(DisplayDistribution, NullImageThrows)
{
    try {
        PixelDistribution d(nullptr);
        FAIL() << "no exception";
    } catch (const FileErrorException& e) {
        EXPECT_EQ(e.wideMessage(), L".\\Image\\PixelDistribution");
    }
}
