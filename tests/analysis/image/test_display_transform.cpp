/*
 * Checks how ImageTransform turns 16-bit pixel values into display bytes under two cut fractions,
 * a gamma, an inversion and a saturation ceiling. Grey levels run from 0 to 254, and 255 is kept
 * for values that reach the ceiling while highlighting is on. The helpers build a small image with
 * a given maximum, polarity and ceiling, derive a transform from it and replace its parameters;
 * the tests then compare single display values or whole output buffers. Later tests cover the
 * setters, copying, and the two ways of writing output: a plain block of bytes, or one channel of
 * a buffer with four bytes per pixel.
 */
#include "image/ImageTransform.h"
#include "image/RawImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace OstrelNative;

namespace {
using ValueDisplay = std::vector<std::pair<uint16_t, int>>;

// An image described as asked, its pixels counted by the caller's layout.
std::unique_ptr<RawImage> describedImage(int32_t w, int32_t h, uint16_t maxValue, bool zeroIsBlack,
                                         uint16_t ceiling, const std::function<uint16_t(int64_t)>& valueAt)
{
    auto image = createRawImage(ImageSize{w, h}, maxValue);
    image->setZeroIsBlack(zeroIsBlack);
    image->setDataCeiling(ceiling);
    // The claim gives write access to the pixels. It is declared after the image, so on return it
    // goes out of scope while the image, by then handed to the return value, still exists.
    RawImageClaim claim(*image);
    for (int64_t i = 0; i < claim.pixelCount(); ++i)
        claim.data()[i] = valueAt(i);
    return image;
}

// The image only carries its maximum, polarity and ceiling into the transform, so a single pixel
// is enough. It is destroyed on return while the transform lives on, so the transform has to hold
// whatever displayValue needs.
ImageTransform transformWith(uint16_t maxValue, bool zeroIsBlack, uint16_t ceiling, const ImageTransformParameters& p)
{
    auto image = describedImage(1, 1, maxValue, zeroIsBlack, ceiling, [](int64_t) { return uint16_t(0); });
    ImageTransform t(*image);
    // Must follow construction, which picks an automatic range from the pixels; this call replaces
    // that range with the one under test.
    t.setParameters(p);
    return t;
}

ImageTransformParameters params(float low, float high, double gamma = 1.0, bool invert = false, bool highlight = true)
{
    ImageTransformParameters p;
    p.lowFraction = low;
    p.highFraction = high;
    p.gamma = gamma;
    p.invert = invert;
    p.highlightSaturated = highlight;
    return p;
}

// 10000 pixels: 5 at 0, 10 at 100, 10 at 4000, 5 at 4095, the rest at 2000.
uint16_t tailedValue(int64_t i)
{
    if (i < 5)
        return 0;
    if (i < 15)
        return 100;
    // The narrower range has to be tested first: with the two tests swapped, i = 9995 would
    // already match 9985 and give 4000, leaving no pixel at 4095.
    if (i >= 9995)
        return 4095;
    if (i >= 9985)
        return 4000;
    return 2000;
}
} // namespace

// Below the ceiling the expected level is ((value / maximum - low) / (high - low)) ^ gamma x 254,
// rounded. With cuts 0.25 and 0.75 and a maximum of 1000, value 251 gives 0.002 x 254 = 0.508, so
// 1. With gamma 0.5, value 10 gives 0.1 x 254 = 25.4, so 25. Inversion and zero-is-white each
// mirror the grey levels, and together they cancel out; 255 is not mirrored.
TEST(DisplayTransform, DisplayValuesForParameterSets)
{
    const struct {
        const char* name;
        uint16_t maxValue;
        bool zeroIsBlack;
        // The first value shown as 255. With a ceiling of 900, value 899 gives 228.3 and shows as
        // 228, while 900 jumps to 255. A ceiling of 1001 over a maximum of 1000 is not reached
        // even by 5000, which is looked up as 1000.
        uint16_t ceiling;
        // Cuts that meet or cross end up one step apart, with the high cut deciding: 0.8 and 0.3
        // act as 0.29 and 0.30, so 29 shows 0 and 30 shows 254. With both at 0 the high cut rises
        // to 0.01 instead, as the low one cannot go lower.
        ImageTransformParameters p;
        ValueDisplay expected;
    } cases[] = {
        {"defaults", 65535, true, 65535, params(0, 1),
         {{0, 0}, {16384, 64}, {32768, 127}, {65534, 254}, {65535, 255}}},
        {"highlight off", 65535, true, 65535, params(0, 1, 1.0, false, false), {{65534, 254}, {65535, 254}}},
        {"invert", 65535, true, 65535, params(0, 1, 1.0, true),
         {{0, 254}, {16384, 190}, {32768, 127}, {65534, 0}, {65535, 255}}},
        {"zero is white", 65535, false, 65535, params(0, 1),
         {{0, 254}, {16384, 190}, {32768, 127}, {65534, 0}, {65535, 255}}},
        {"zero is white, inverted", 65535, false, 65535, params(0, 1, 1.0, true),
         {{0, 0}, {16384, 64}, {65534, 254}, {65535, 255}}},
        {"equal cuts", 100, true, 100, params(0.5f, 0.5f), {{0, 0}, {49, 0}, {50, 254}, {99, 254}, {100, 255}}},
        {"both cuts 0", 100, true, 100, params(0, 0), {{0, 0}, {1, 254}, {99, 254}}},
        {"both cuts 1", 100, true, 100, params(1, 1), {{98, 0}, {99, 0}, {100, 255}}},
        {"crossed cuts", 100, true, 100, params(0.8f, 0.3f), {{29, 0}, {30, 254}}},
        {"narrow cuts", 1000, true, 1000, params(0.25f, 0.75f),
         {{250, 0}, {251, 1}, {500, 127}, {749, 253}, {750, 254}, {999, 254}}},
        {"gamma 0.5", 1000, true, 1000, params(0, 1, 0.5),
         {{0, 0}, {1, 8}, {10, 25}, {250, 127}, {500, 180}, {999, 254}, {1000, 255}}},
        {"gamma 2", 1000, true, 1000, params(0, 1, 2.0),
         {{1, 0}, {10, 0}, {250, 16}, {500, 64}, {999, 253}, {1000, 255}}},
        {"ceiling below maximum", 1000, true, 900, params(0, 1), {{899, 228}, {900, 255}, {1000, 255}}},
        {"ceiling above maximum", 1000, true, 1001, params(0, 1), {{1000, 254}, {5000, 254}}},
        // Fractions from a file outside 0..1 act as the nearest end.
        {"cuts outside 0..1", 1000, true, 1000, params(-0.5f, 3.0f), {{0, 0}, {500, 127}, {999, 254}}},
        {"NaN gamma", 1000, true, 1000, params(0, 1, std::nan("")), {{0, 0}, {500, 254}, {1000, 255}}},
    };
    for (const auto& c : cases) {
        const ImageTransform t = transformWith(c.maxValue, c.zeroIsBlack, c.ceiling, c.p);
        for (const auto& vd : c.expected)
            EXPECT_EQ(t.displayValue(vd.first), vd.second) << c.name << ", value " << vd.first;
    }
}

TEST(DisplayTransform, MaximumValueConstructorIsNeutral)
{
    const ImageTransform t(4095);
    EXPECT_EQ(t.lowFraction(), 0.0f);
    EXPECT_EQ(t.highFraction(), 1.0f);
    EXPECT_EQ(t.gamma(), 1.0);
    EXPECT_FALSE(t.invert());
    EXPECT_TRUE(t.highlightSaturated());
    EXPECT_TRUE(t.zeroIsBlack());
    EXPECT_EQ(t.dataCeiling(), 4095);
    EXPECT_EQ(t.displayValue(0), 0);
    // 2048 / 4095 x 254 = 127.03, which rounds to 127; 4094 still rounds to 254, so only the last
    // step switches to 255.
    EXPECT_EQ(t.displayValue(2048), 127);
    EXPECT_EQ(t.displayValue(4094), 254);
    EXPECT_EQ(t.displayValue(4095), 255);
}

TEST(DisplayTransform, AutomaticRange)
{
    const struct {
        const char* name;
        uint16_t maxValue;
        bool zeroIsBlack;
        // The order is left, bottom, right, top, with inclusive edges and rows counted downwards,
        // so the whole 100 x 100 image is {0, 99, 99, 0}.
        PixelRect region;
        // A plain function pointer, which also takes the lambda of the flat case because that
        // lambda captures nothing.
        uint16_t (*valueAt)(int64_t);
        float low, high;
        ValueDisplay expected;
    } cases[] = {
        // t = round(0.001 x 10000) = 10: 5 + 10 pixels reach it at 100 from
        // below, 5 + 10 at 4000 from above.
        {"tails", 4095, true, PixelRect{0, 99, 99, 0}, tailedValue, 100.0f / 4095, 4000.0f / 4095,
         {{0, 0}, {100, 0}, {101, 0}, {2050, 127}, {3999, 254}, {4000, 254}, {4094, 254}, {4095, 255}}},
        {"tails, zero is white", 4095, false, PixelRect{0, 99, 99, 0}, tailedValue, 100.0f / 4095, 4000.0f / 4095,
         {{100, 254}, {2050, 127}, {4000, 0}, {4095, 255}}},
        // One value everywhere: the high cut pushes the low one a step down.
        {"flat", 1000, true, PixelRect{0, 99, 99, 0}, [](int64_t) { return uint16_t(500); }, 0.499f, 0.5f,
         {{499, 0}, {500, 254}, {999, 254}, {1000, 255}}},
        // 400 pixels: t = 0, the whole range save the top step.
        {"small region", 4095, true, PixelRect{40, 59, 59, 40}, tailedValue, 0.0f, 4094.0f / 4095,
         {{0, 0}, {4094, 254}, {4095, 255}}},
        // Clipped to the image the region keeps 100 pixels: t = 0 again.
        {"region outside", 4095, true, PixelRect{-50, 9, 9, -50}, tailedValue, 0.0f, 4094.0f / 4095, {}},
    };
    for (const auto& c : cases) {
        auto image = describedImage(100, 100, c.maxValue, c.zeroIsBlack, c.maxValue, c.valueAt);
        // Cases that span the whole image go through the constructor without a region, the others
        // through the one that takes it, so the table exercises both.
        const bool whole = c.region == PixelRect{0, 99, 99, 0};
        const ImageTransform t = whole ? ImageTransform(*image) : ImageTransform(*image, c.region);
        EXPECT_FLOAT_EQ(t.lowFraction(), c.low) << c.name;
        EXPECT_FLOAT_EQ(t.highFraction(), c.high) << c.name;
        EXPECT_EQ(t.gamma(), 1.0);
        EXPECT_FALSE(t.invert());
        EXPECT_TRUE(t.highlightSaturated());
        EXPECT_EQ(t.zeroIsBlack(), c.zeroIsBlack);
        // An empty list is allowed: the case outside the image checks only its cuts.
        for (const auto& vd : c.expected)
            EXPECT_EQ(t.displayValue(vd.first), vd.second) << c.name << ", value " << vd.first;
    }
}

// The calls build on one another, each starting from the cuts the previous one left, so inserting
// or moving a call changes the later expectations. With a maximum of 100 one step is 0.01.
TEST(DisplayTransform, SettersClampAndPushTheOtherCut)
{
    ImageTransform t(100);
    t.setHighFraction(0.5f);
    t.setLowFraction(0.6f);   // reaches the high cut: high = low + 1/100
    EXPECT_FLOAT_EQ(t.lowFraction(), 0.6f);
    EXPECT_FLOAT_EQ(t.highFraction(), 0.61f);
    EXPECT_EQ(t.displayValue(60), 0);
    EXPECT_EQ(t.displayValue(61), 254);

    t.setHighFraction(0.2f);   // below the low cut: low = high - 1/100
    EXPECT_FLOAT_EQ(t.highFraction(), 0.2f);
    EXPECT_FLOAT_EQ(t.lowFraction(), 0.19f);
    t.setLowFraction(-1.0f);
    t.setHighFraction(2.0f);
    EXPECT_EQ(t.lowFraction(), 0.0f);
    EXPECT_EQ(t.highFraction(), 1.0f);

    t.setLowValue(100);   // the maximum: one step below it, high stays 1
    EXPECT_FLOAT_EQ(t.lowFraction(), 0.99f);
    EXPECT_EQ(t.highFraction(), 1.0f);
    // The low cut stands at 0.99 here, so the new high cut of 0.01 also pushes it one step down,
    // to 0.
    t.setHighValue(0);    // never below one step
    EXPECT_FLOAT_EQ(t.highFraction(), 0.01f);
    EXPECT_EQ(t.lowFraction(), 0.0f);
    t.setHighValue(30);
    t.setLowValue(50);    // above the high cut: high = 51/100
    EXPECT_FLOAT_EQ(t.lowFraction(), 0.5f);
    EXPECT_FLOAT_EQ(t.highFraction(), 0.51f);
    t.setHighValue(20);   // below the low cut: low = 19/100
    EXPECT_FLOAT_EQ(t.highFraction(), 0.2f);
    EXPECT_FLOAT_EQ(t.lowFraction(), 0.19f);

    // Gamma is held within 0.25 to 4, and a NaN is stored as the lower end.
    const struct { double in, stored; } gammas[] = {{0.1, 0.25}, {10.0, 4.0}, {2.0, 2.0}, {std::nan(""), 0.25}};
    for (const auto& g : gammas) {
        t.setGamma(g.in);
        EXPECT_EQ(t.gamma(), g.stored) << g.in;
    }

    // Puts the cuts back to the full range and gamma to 1 before inversion is checked; the cuts
    // are still 0.19 and 0.2 at this point.
    t.setParameters(params(0, 1));
    t.setInvert(true);
    EXPECT_EQ(t.displayValue(0), 254);
    // The maximum counts as saturated and would stay 255 despite the inversion; without
    // highlighting it is the brightest grey, 254, which inverts to 0.
    t.setHighlightSaturated(false);
    EXPECT_EQ(t.displayValue(100), 0);
}

TEST(DisplayTransform, MaximumZeroDoesNotDivideByZero)
{
    ImageTransform t(0);
    t.setLowValue(0);
    t.setHighValue(0);
    t.setLowFraction(0.5f);
    t.setHighFraction(0.5f);
    EXPECT_TRUE(std::isfinite(t.lowFraction()));
    EXPECT_TRUE(std::isfinite(t.highFraction()));
    // With a maximum of 0 the ceiling is 0 too, so value 0 is already saturated, and 7 is looked
    // up as the maximum.
    EXPECT_EQ(t.displayValue(0), 255);
    EXPECT_EQ(t.displayValue(7), 255);
}

TEST(DisplayTransform, ValuesAboveTheMaximumShowAsTheMaximum)
{
    // A 12-bit image may still hold larger values; they must not read past
    // the table's 4096 display entries.
    ImageTransform t(4095);
    const uint16_t source[] = {0, 4095, 4096, 40000, 65535};
    uint8_t out[5] = {};
    t.apply(source, 5, 1, out, 5, 1);
    EXPECT_EQ(std::vector<int>(out, out + 5), (std::vector<int>{0, 255, 255, 255, 255}));
    t.setHighlightSaturated(false);
    EXPECT_EQ(t.displayValue(65535), 254);
    t.setInvert(true);
    EXPECT_EQ(t.displayValue(50000), 0);
}

TEST(DisplayTransform, CopiesOwnTheirTables)
{
    ImageTransform a(1000);
    ImageTransform b(a);
    ImageTransform c(10);
    // The target starts with a maximum of 10, so assignment has to replace the table and its size
    // as well; otherwise looking up 1000 would not give 255.
    c = a;
    a.setInvert(true);
    EXPECT_EQ(a.displayValue(0), 254);
    EXPECT_EQ(b.displayValue(0), 0);
    EXPECT_EQ(c.displayValue(0), 0);
    EXPECT_EQ(c.maxValue(), 1000);
    EXPECT_EQ(c.displayValue(1000), 255);
    c = c;
    EXPECT_EQ(c.displayValue(500), 127);
}

TEST(DisplayTransform, ApplyCoversTheSmallerBlock)
{
    // With a maximum of 254, value / 254 x 254 gives the value back, so the output bytes show
    // directly which source pixel was read.
    ImageTransform t(254);   // display value = value below the maximum
    // Source 5 x 2 into a destination 3 x 3: columns 0..2 of rows 0..1.
    const uint16_t source[] = {1, 2, 3, 4, 5,
                               6, 7, 8, 9, 10};
    // The filler 0xAA occurs in no source value, so a byte written outside the common block would
    // show.
    std::vector<uint8_t> dst(9, 0xAA);
    t.apply(source, 5, 2, dst.data(), 3, 3);
    EXPECT_EQ(dst, (std::vector<uint8_t>{1, 2, 3, 6, 7, 8, 0xAA, 0xAA, 0xAA}));
    // Source narrower than the destination, odd width for the tail loop.
    std::vector<uint8_t> wide(2 * 7, 0xAA);
    t.apply(source, 5, 2, wide.data(), 7, 2);
    EXPECT_EQ(wide, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0xAA, 0xAA, 6, 7, 8, 9, 10, 0xAA, 0xAA}));
}

TEST(DisplayTransform, ApplyToChannelWritesOneByteAndClearsAround)
{
    ImageTransform t(254);
    const int32_t linePixels = 7, height = 5, bytesPerLine = 4 * linePixels;
    std::vector<uint8_t> image(static_cast<std::size_t>(bytesPerLine * height), 0x11);
    // Columns 2..4 of rows 1..2; channel 0 is the red byte, byte 2 of each pixel.
    const uint16_t source[] = {10, 11, 12,
                               20, 21, 22};
    // Inside the rectangle the channel byte takes the display value, outside it is set to 0, and
    // the other three bytes of each pixel keep their 0x11.
    t.applyToChannel(source, PixelRect{2, 2, 4, 1}, image.data(), bytesPerLine, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < linePixels; ++x) {
            const uint8_t* px = &image[static_cast<std::size_t>(y * bytesPerLine + 4 * x)];
            const bool inside = y >= 1 && y <= 2 && x >= 2 && x <= 4;
            // The source is packed at the width of the rectangle: pixel (4, 2) reads index 1 x 3 +
            // 2 = 5, which is 22.
            const int expected = inside ? source[(y - 1) * 3 + (x - 2)] : 0;
            EXPECT_EQ(px[2], expected) << x << "," << y;
            EXPECT_EQ(px[0], 0x11);
            EXPECT_EQ(px[1], 0x11);
            EXPECT_EQ(px[3], 0x11);
        }
    }

    // A rectangle past the right and bottom edges writes only what lies
    // inside; the blue channel is byte 0.
    std::vector<uint8_t> small(static_cast<std::size_t>(bytesPerLine * height), 0x11);
    const uint16_t block[] = {1, 2, 3, 4,
                              5, 6, 7, 8,
                              9, 10, 11, 12,
                              13, 14, 15, 16};
    // The rectangle covers columns 5..8 and rows 3..6 of a 7 x 5 image, so only columns 5 and 6 of
    // rows 3 and 4 are written. The source still advances by its full 4 values a row, which is why
    // (5, 4) shows 5 and not 3.
    t.applyToChannel(block, PixelRect{5, 6, 8, 3}, small.data(), bytesPerLine, height, 2);
    auto blue = [&](int x, int y) { return small[static_cast<std::size_t>(y * bytesPerLine + 4 * x)]; };
    EXPECT_EQ(blue(5, 3), 1);
    EXPECT_EQ(blue(6, 3), 2);
    EXPECT_EQ(blue(5, 4), 5);
    EXPECT_EQ(blue(6, 4), 6);
    EXPECT_EQ(blue(4, 3), 0);
    EXPECT_EQ(blue(0, 0), 0);
    EXPECT_EQ(blue(6, 2), 0);

    // Channel 1 is byte 1 of each pixel; the blue value checked afterwards shows that clearing
    // leaves the neighbouring byte alone.
    ImageTransform::clearChannel(small.data(), bytesPerLine, height, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < linePixels; ++x)
            ASSERT_EQ(small[static_cast<std::size_t>(y * bytesPerLine + 4 * x + 1)], 0);
    EXPECT_EQ(blue(6, 4), 6);
}
