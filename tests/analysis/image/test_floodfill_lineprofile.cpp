/*
 * Runs flood fills and line profiles on tiny images whose results can be counted by hand. A fill
 * repaints the region around a seed, returns how many pixels changed and can report their bounds.
 * A profile is empty until a row or column is extracted; length, values and mean then describe
 * that line.
 */
#include "image/FloodFill.h"
#include "image/ImageLineProfile.h"
#include "ImageFixtures.h"

#include <gtest/gtest.h>

using namespace OstrelNative;
using LumistoTest::imageFromRows;
using LumistoTest::pixels;

TEST(FloodFill, FillsFourConnectedRegionOnly)
{
    auto image = imageFromRows({
        {1, 1, 0, 0},
        {1, 0, 1, 0},
        {1, 1, 0, 1},
    });
    RawImageClaim claim(*image);
    FloodFill fill(claim, 4, 3);
    PixelRect r;
    EXPECT_EQ(fill.fill(0, 0, 7, &r), 5);
    // The rectangle reads left, bottom, right, top with inclusive edges: columns 0 to 1, rows 0 to
    // 2.
    EXPECT_EQ(r, (PixelRect{0, 2, 1, 0}));
    // Diagonal neighbours (2,1) and (3,2) stay untouched.
    EXPECT_EQ(pixels(*image), (std::vector<uint16_t>{7, 7, 0, 0, 7, 0, 1, 0, 7, 7, 0, 1}));
}

TEST(FloodFill, SameValueAndWholeImage)
{
    auto image = LumistoTest::filledImage(5, 4, 3);
    RawImageClaim claim(*image);
    FloodFill fill(claim, 5, 4);
    PixelRect r;
    EXPECT_EQ(fill.fill(2, 2, 3, &r), 0);
    // With nothing filled the bounds stay inverted: left is the width 5 and top the height 4,
    // while right and bottom are 0.
    EXPECT_EQ(r, (PixelRect{5, 0, 0, 4}));
    EXPECT_EQ(fill.fill(2, 2, 9, &r), 20);
    EXPECT_EQ(r, (PixelRect{0, 3, 4, 0}));
    EXPECT_EQ(fill.fill(-1, 0, 1, nullptr), 0); // a seed outside fills nothing
}

TEST(FloodFill, SnakeRegionNeedsManySeeds)
{
    auto image = imageFromRows({
        {0, 1, 0, 0, 0},
        {0, 1, 0, 1, 0},
        {0, 1, 0, 1, 0},
        {0, 0, 0, 1, 0},
    });
    RawImageClaim claim(*image);
    FloodFill fill(claim, 5, 4);
    // Twenty pixels minus the six ones of the two walls leave 14 connected zeros.
    EXPECT_EQ(fill.fill(0, 0, 5), 14);
}

TEST(ImageLineProfile, RowsColumnsAndTruncatedAverages)
{
    auto image = imageFromRows({
        {1, 2, 3},
        {1, 4, 3},
        {2, 9, 4},
        {8, 8, 8},
    });
    ImageLineProfile single(*image, 0);
    EXPECT_EQ(single.mean(), 0.0);
    ASSERT_TRUE(single.extractRow(1));
    EXPECT_EQ(single.length(), 3);
    EXPECT_EQ(single[1], 4);
    ASSERT_TRUE(single.extractColumn(2));
    EXPECT_EQ(single.length(), 4);
    EXPECT_EQ(single[3], 8);
    EXPECT_DOUBLE_EQ(single.mean(), 18.0 / 4);

    // Half width 1 averages three lines, so rows 0 and 3 are refused: each lacks a neighbour on
    // one side.
    ImageLineProfile three(*image, 1);
    EXPECT_FALSE(three.extractRow(0));
    EXPECT_EQ(three.length(), 0);
    EXPECT_FALSE(three.extractRow(3));
    ASSERT_TRUE(three.extractRow(1));
    EXPECT_EQ(three[0], 1); // (1 + 1 + 2) / 3 truncated
    EXPECT_EQ(three[1], 5);
    ASSERT_TRUE(three.extractColumn(1));
    EXPECT_EQ(three[2], 5); // (2 + 9 + 4) / 3

    ImageLineProfile seven(*image, 3);
    EXPECT_EQ(seven.halfWidth(), 3);
    for (int y = 0; y < 4; ++y)
        EXPECT_FALSE(seven.extractRow(y));
    // A half width of 5 is not kept; it falls back to 0, a single line.
    EXPECT_EQ(ImageLineProfile(*image, 5).halfWidth(), 0);
}
