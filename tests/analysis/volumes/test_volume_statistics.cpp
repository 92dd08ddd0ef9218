#include "image/RawImage.h"
#include "volumes/Volume.h"
#include "volumes/VolumeStatistics.h"
#include "ImageFixtures.h"
#include "VolumeFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace OstrelNative;
using LumistoTest::rectangleVolume;

namespace {

// Pixels (x0..x0+w-1, y0..y0+h-1) of an image of the background value set to `value`.
std::unique_ptr<RawImage> squareOnBackground(int32_t size, uint16_t background, int32_t x0, int32_t y0,
                                             int32_t w, int32_t h, uint16_t value)
{
    auto image = LumistoTest::filledImage(size, size, background);
    RawImageClaim claim(*image);
    for (int32_t y = y0; y < y0 + h; ++y)
        for (int32_t x = x0; x < x0 + w; ++x)
            claim.setPixel(x, y, value);
    return image;
}

// The rectangle volume over pixels (x0..x0+w-1, y0..y0+h-1).
Volume over(int32_t x0, int32_t y0, int32_t w, int32_t h)
{
    return rectangleVolume(x0, y0 + h, w, h, 0.0);
}

Volume measured(const RawImage& image, Volume v)
{
    measureVolume(v, RawImageConstClaim(image));
    return v;
}

} // namespace

TEST(VolumeStatistics, SquareOnAKnownBackground)
{
    const auto image = squareOnBackground(9, 10, 3, 3, 3, 3, 100);
    const Volume v = measured(*image, over(3, 3, 3, 3));
    EXPECT_TRUE(v.statisticsValid());
    EXPECT_EQ(v.volume(), 900.0);
    EXPECT_EQ(v.pixelCount(), 9u);
    EXPECT_EQ(v.minimum(), 100.0);
    EXPECT_EQ(v.maximum(), 100.0);
    EXPECT_EQ(v.standardDeviation(), 0.0);
    EXPECT_EQ(v.borderPixelCount(), 16u);
    EXPECT_EQ(v.borderSum(), 160.0);
    EXPECT_EQ(v.meanBorderValue(), 10.0);
}

TEST(VolumeStatistics, ExtremesAndPopulationDeviation)
{
    const auto image = LumistoTest::imageFromRows({
        {7, 7, 7, 7, 7},
        {7, 100, 50, 60, 7},
        {7, 7, 7, 7, 7},
    });
    const Volume v = measured(*image, over(1, 1, 3, 1));
    EXPECT_EQ(v.volume(), 210.0);
    EXPECT_EQ(v.minimum(), 50.0);
    EXPECT_EQ(v.maximum(), 100.0);
    // Mean 70, squared deviations 900 + 400 + 100.
    EXPECT_NEAR(v.standardDeviation(), std::sqrt(1400.0 / 3.0), 1e-12);
    EXPECT_EQ(v.borderPixelCount(), 12u);
    EXPECT_EQ(v.meanBorderValue(), 7.0);
}

TEST(VolumeStatistics, ClippedByTheImageEdges)
{
    const auto image = LumistoTest::filledImage(6, 4, 20);
    // The whole image: no ring pixel is left inside it.
    const Volume whole = measured(*image, over(0, 0, 6, 4));
    EXPECT_EQ(whole.pixelCount(), 24u);
    EXPECT_EQ(whole.borderPixelCount(), 0u);
    EXPECT_EQ(whole.meanBorderValue(), -1.0);

    // Hanging over the left and top edges: only the pixels inside count.
    const Volume corner = measured(*image, over(-2, -2, 4, 4));
    EXPECT_EQ(corner.pixelCount(), 4u);
    EXPECT_EQ(corner.volume(), 80.0);
    EXPECT_EQ(corner.borderPixelCount(), 5u);

    // Entirely outside: nothing inside, the deviation of nothing is 0.
    const Volume outside = measured(*image, over(50, 50, 3, 3));
    EXPECT_EQ(outside.pixelCount(), 0u);
    EXPECT_EQ(outside.volume(), 0.0);
    EXPECT_EQ(outside.minimum(), 65535.0);
    EXPECT_EQ(outside.maximum(), 0.0);
    EXPECT_EQ(outside.standardDeviation(), 0.0);
}

TEST(VolumeStatistics, SumsBeyondThirtyTwoBits)
{
    // 300 x 300 saturated pixels sum to 5.9e9, past what 32 bits hold.
    const auto image = LumistoTest::filledImage(302, 302, 65535);
    const Volume v = measured(*image, over(1, 1, 300, 300));
    EXPECT_EQ(v.pixelCount(), 90000u);
    EXPECT_EQ(v.volume(), 90000.0 * 65535.0);
    EXPECT_EQ(v.standardDeviation(), 0.0);
    EXPECT_EQ(v.borderSum(), 1204.0 * 65535.0);
}
