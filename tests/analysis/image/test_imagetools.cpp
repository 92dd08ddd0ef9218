/*
 * Checks whole-image operations by comparing pixels listed row by row with hand-worked or recorded
 * results. Flips, the half turn and inversion change the image behind the tool and mark it
 * modified, while quarter turns, crops and free rotations return a new image and leave the source
 * alone. Free rotation also takes the physical width and height, writes the new physical size to a
 * two-element array and can report progress. An empty result means the request was refused.
 */
#include "image/ImageTools.h"
#include "image/RawImage.h"

#include "RecordingProgress.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace OstrelNative;

namespace {

std::unique_ptr<RawImage> makeImage(int width, int height, const std::vector<uint16_t>& pixels,
                                    uint16_t maxValue = 65535)
{
    return LumistoTest::imageFromPixels(width, height, pixels, maxValue);
}

std::vector<uint16_t> pixelsOf(const RawImage& image)
{
    return LumistoTest::pixels(image);
}

// 7 x 5 with value 1000 + 100 y + 10 x.
std::unique_ptr<RawImage> gradient()
{
    std::vector<uint16_t> pixels;
    // Row by row, so pixel (x, y) has index 7 * y + x. The largest column term, 60, is below the
    // row step of 100, so all values differ and a misplaced pixel shows.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            pixels.push_back(static_cast<uint16_t>(1000 + 100 * y + 10 * x));
    return makeImage(7, 5, pixels);
}

} // namespace

TEST(ImageTools, FlipsAndHalfTurnInPlace)
{
    const struct {
        const char* name;
        // A pointer to member lets one loop drive all three in-place operations; the name
        // identifies the failing case in the output.
        bool (ImageTools::*operation)();
        int width, height;
        std::vector<uint16_t> before, after;
    } cases[] = {
        {"vertical", &ImageTools::flipVertical, 3, 2, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
        {"vertical odd", &ImageTools::flipVertical, 2, 3, {1, 2, 3, 4, 5, 6}, {5, 6, 3, 4, 1, 2}},
        {"vertical one row", &ImageTools::flipVertical, 3, 1, {1, 2, 3}, {1, 2, 3}},
        {"horizontal", &ImageTools::flipHorizontal, 3, 2, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {"horizontal one column", &ImageTools::flipHorizontal, 1, 3, {1, 2, 3}, {1, 2, 3}},
        {"half turn", &ImageTools::rotate180, 3, 2, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}},
        {"half turn odd", &ImageTools::rotate180, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const auto& c : cases) {
        auto image = makeImage(c.width, c.height, c.before);
        ImageTools tools(image.get());
        EXPECT_TRUE((tools.*c.operation)()) << c.name;
        EXPECT_EQ(pixelsOf(*image), c.after) << c.name;
        // The flag is set even where the pixels come out the same, as when flipping a single row
        // vertically.
        EXPECT_TRUE(image->isModified()) << c.name;
        EXPECT_EQ(image->width(), c.width);
    }
}

TEST(ImageTools, InvertWrapsAboveTheMaximum)
{
    auto image = makeImage(4, 1, {0, 4095, 5000, 1}, 4095);
    EXPECT_TRUE(ImageTools(image.get()).invert());
    // Each pixel becomes maximum minus value in 16 bits: 4095 - 5000 = -905, which wraps to 65536
    // - 905 = 64631.
    EXPECT_EQ(pixelsOf(*image), (std::vector<uint16_t>{4095, 0, 64631, 4094}));
    EXPECT_TRUE(image->isModified());
}

TEST(ImageTools, QuarterTurns)
{
    const auto image = makeImage(3, 2, {1, 2, 3, 4, 5, 6}, 999);
    ImageTools tools(image.get());
    const auto left = tools.rotateLeft();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->width(), 2);
    EXPECT_EQ(left->height(), 3);
    // Counter-clockwise: the last source column (3, 6) becomes the first row. Turning right
    // instead starts with the first column read upwards (4, 1).
    EXPECT_EQ(pixelsOf(*left), (std::vector<uint16_t>{3, 6, 2, 5, 1, 4}));
    EXPECT_TRUE(left->isModified());
    EXPECT_EQ(left->maxValue(), 999);
    const auto right = tools.rotateRight();
    ASSERT_TRUE(right);
    EXPECT_EQ(pixelsOf(*right), (std::vector<uint16_t>{4, 1, 5, 2, 6, 3}));
    EXPECT_EQ(pixelsOf(*image), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(image->isModified());

    // Four left turns give the source back; left then right as well.
    const auto source = gradient();
    // The tool works on a raw pointer, so the image must outlive the call. Reassigning turned is
    // fine because the old image is released only after the new one has been returned.
    auto turned = ImageTools(source.get()).rotateLeft();
    for (int i = 0; i < 3; ++i)
        turned = ImageTools(turned.get()).rotateLeft();
    EXPECT_EQ(pixelsOf(*turned), pixelsOf(*source));
    EXPECT_EQ(pixelsOf(*ImageTools(ImageTools(source.get()).rotateLeft().get()).rotateRight()), pixelsOf(*source));
}

TEST(ImageTools, CropClipsToTheImage)
{
    const auto source = gradient();   // 7 x 5
    ImageTools tools(source.get());
    // Arguments are left, bottom, right, top, with rows counted downwards and both edges included,
    // so 0, 4, 6, 0 is the full 7 x 5 image.
    const auto whole = tools.crop(0, 4, 6, 0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(pixelsOf(*whole), pixelsOf(*source));
    EXPECT_FALSE(whole->isModified());

    const auto corner = tools.crop(5, 4, 6, 3);
    ASSERT_TRUE(corner);
    EXPECT_EQ(pixelsOf(*corner), (std::vector<uint16_t>{1350, 1360, 1450, 1460}));

    // Right and bottom one past the image (an exclusive edge) are clipped.
    const auto exclusive = tools.crop(5, 5, 7, 3);
    ASSERT_TRUE(exclusive);
    EXPECT_EQ(pixelsOf(*exclusive), pixelsOf(*corner));
    const auto past = tools.crop(-3, 100, 1, -2);
    ASSERT_TRUE(past);
    EXPECT_EQ(past->width(), 2);
    EXPECT_EQ(past->height(), 5);
    // Clipping leaves columns 0 to 1 and rows 0 to 4. Index 9 is the last of these ten pixels,
    // column 1 of row 4: 1000 + 400 + 10.
    EXPECT_EQ(pixelsOf(*past)[9], 1410);

    // Nothing inside, or corners out of order: refused.
    EXPECT_FALSE(tools.crop(7, 4, 9, 0));
    EXPECT_FALSE(tools.crop(0, -1, 6, -5));
    EXPECT_FALSE(tools.crop(4, 4, 2, 0));
    // Here the top, 3, lies below the bottom, 1; the line before has left and right swapped.
    EXPECT_FALSE(tools.crop(0, 1, 6, 3));
}

TEST(ImageTools, RotateByZeroKeepsTheImage)
{
    const auto source = gradient();
    float out[2] = {0, 0};
    // A physical size of 3.5 by 2.5 makes each pixel 0.5 wide and high; at angle zero it must come
    // back unchanged.
    const auto result = ImageTools(source.get()).rotate(0.0, 3.5f, 2.5f, out);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), source->size());
    EXPECT_EQ(pixelsOf(*result), pixelsOf(*source));
    EXPECT_FLOAT_EQ(out[0], 3.5f);
    EXPECT_FLOAT_EQ(out[1], 2.5f);
    EXPECT_FALSE(result->isModified());
}

TEST(ImageTools, RotateByRightAngle)
{
    // The cosine of M_PI / 2 is tiny but not exactly zero in floating point. On a large image this
    // checks that the remainder adds no extra row or column.
    const auto big = makeImage(1000, 800, std::vector<uint16_t>(800000, 1));
    float out[2] = {0, 0};
    const auto turned = ImageTools(big.get()).rotate(M_PI / 2, 1000.0f, 800.0f, out);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width(), 800);
    EXPECT_EQ(turned->height(), 1000);
    EXPECT_FLOAT_EQ(out[0], 800.0f);
    EXPECT_FLOAT_EQ(out[1], 1000.0f);

    // With odd sides the turn lands on the pixel grid: a left quarter turn.
    const auto source = gradient();
    const auto rotated = ImageTools(source.get()).rotate(M_PI / 2, 7.0f, 5.0f, out);
    EXPECT_EQ(pixelsOf(*rotated), pixelsOf(*ImageTools(source.get()).rotateLeft()));
}

TEST(ImageTools, RotateByAnOddAngle)
{
    const auto source = gradient();
    float out[2] = {0, 0};
    const auto result = ImageTools(source.get()).rotate(0.5, 7.0f, 5.0f, out);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->width(), 9);
    ASSERT_EQ(result->height(), 7);
    EXPECT_FLOAT_EQ(out[0], 9.0f);
    EXPECT_FLOAT_EQ(out[1], 7.0f);
    const auto p = pixelsOf(*result);
    // Row-major lookup in the 9 pixel wide result.
    auto at = [&](int x, int y) { return p[static_cast<std::size_t>(y * 9 + x)]; };
    // Column 4, row 3 is the middle of the 9 x 7 result and maps to the source centre (3, 2): 1000
    // + 200 + 30 = 1230.
    EXPECT_EQ(at(4, 3), 1230);   // the centre stays
    EXPECT_EQ(std::vector<uint16_t>(p.begin(), p.begin() + 9), (std::vector<uint16_t>{0, 0, 0, 0, 384, 892, 881, 0, 0}));
    EXPECT_EQ(at(0, 4), 11);     // fading over one pixel past the edge
    EXPECT_EQ(at(8, 2), 14);
    EXPECT_EQ(at(8, 6), 0);

    // Pixels twice as wide as high.
    const auto wide = ImageTools(source.get()).rotate(0.3, 14.0f, 5.0f, out);
    ASSERT_TRUE(wide);
    ASSERT_EQ(wide->width(), 9);
    ASSERT_EQ(wide->height(), 9);
    // The pixel shape changes with the angle: 16.022985 / 9 is about 1.78 wide and 9.310063 / 9
    // about 1.03 high, no longer 2 by 1.
    EXPECT_FLOAT_EQ(out[0], 16.022985f);
    EXPECT_FLOAT_EQ(out[1], 9.310063f);
    const auto q = pixelsOf(*wide);
    // Indexes 36 to 44 are row 4, the middle one. Inside the source the values rise by 61 per
    // pixel through the centre value 1230; the two end values are faded by the edge.
    EXPECT_EQ(std::vector<uint16_t>(q.begin() + 36, q.begin() + 45),
              (std::vector<uint16_t>{536, 1047, 1108, 1169, 1230, 1291, 1352, 1413, 782}));

    // A negative angle turns the other way.
    const auto back = pixelsOf(*ImageTools(source.get()).rotate(-0.5, 7.0f, 5.0f, out));
    EXPECT_EQ(std::vector<uint16_t>(back.begin(), back.begin() + 9),
              (std::vector<uint16_t>{0, 0, 833, 852, 373, 0, 0, 0, 0}));
}

TEST(ImageTools, RotateProgressEvery50RowsFromTheBottom)
{
    const auto source = makeImage(30, 120, std::vector<uint16_t>(3600, 9));
    RecordingProgress progress;
    float out[2];
    const auto result = ImageTools(source.get()).rotate(0.0, 30.0f, 120.0f, out, &progress);
    ASSERT_TRUE(result);
    // Rows run from 119 down to 0, with a report at rows 100, 50 and 0, when 20, 70 and 120 rows
    // are done.
    EXPECT_EQ(progress.fractions, (std::vector<double>{20.0 / 120, 70.0 / 120, 1.0}));
    // Rotation reports fractions only; it neither starts nor finishes the progress and does not
    // ask about cancelling.
    EXPECT_EQ(progress.starts, 0);
    EXPECT_EQ(progress.finishes, 0);
    EXPECT_EQ(progress.cancelQuestions, 0);
}

// Pixel sizes come from the physical size and divide the geometry.
TEST(ImageTools, RotateRefusesSizesWithoutPixels)
{
    const auto source = gradient();
    float out[2] = {-1, -1};
    EXPECT_FALSE(ImageTools(source.get()).rotate(0.4, 0.0f, 5.0f, out));
    EXPECT_FALSE(ImageTools(source.get()).rotate(0.4, 7.0f, -1.0f, out));
    // NaN compares false with everything, so a plain test for zero or less would let it through.
    EXPECT_FALSE(ImageTools(source.get()).rotate(0.4, std::nanf(""), 5.0f, out));
    // A refusal leaves the caller's output value as it was.
    EXPECT_FLOAT_EQ(out[0], -1);
}

TEST(ImageTools, ImageWithoutStorage)
{
    // The image has a size but no pixel storage. In-place operations then succeed with nothing to
    // change, while those that must build a new image return none.
    RawImage bare(ImageSize{4, 3}, 4095, false);
    ImageTools tools(&bare);
    EXPECT_TRUE(tools.flipVertical());
    EXPECT_TRUE(tools.flipHorizontal());
    EXPECT_TRUE(tools.rotate180());
    EXPECT_TRUE(tools.invert());
    EXPECT_FALSE(tools.rotateLeft());
    EXPECT_FALSE(tools.crop(0, 2, 3, 0));
    float out[2];
    EXPECT_FALSE(tools.rotate(0.2, 4.0f, 3.0f, out));
}
