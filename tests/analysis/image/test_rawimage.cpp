/*
 * Checks a 16-bit image container through small images with hand-computable results. Pixel storage
 * sits behind an accessor that can be swapped, and code reaches pixels through scoped claims: a
 * const claim reads whatever storage is there, while a write claim first makes sure the storage is
 * writable. Other cases cover byte order, statistics, copying and window sampling. Coordinates
 * outside the image get substitute values instead of failing, and the substitute depends on the
 * method.
 */
#include "system/Exception.h"
#include "image/RawImage.h"
#include "ImageFixtures.h"

#include <gtest/gtest.h>

using namespace OstrelNative;
using LumistoTest::imageFromRows;
using LumistoTest::pixels;

namespace {
// A read-only storage whose writable copy is a memory storage with the same values.
class ReadOnlyAccessor : public RawImageAccessor
{
public:
    ReadOnlyAccessor(int32_t w, int32_t h, std::vector<uint16_t> values)
        : RawImageAccessor(w, h), mValues(std::move(values)) {}
    // The base signature hands out a mutable pointer even for read-only storage, so writers have
    // to ask isWritable() first.
    uint16_t* data() const override { return const_cast<uint16_t*>(mValues.data()); }
    bool isWritable() const override { return false; }
    RawImageAccessor* writableCopy() override
    {
        // The caller receives a new object. The copy below writes as many values as mValues holds,
        // so that count must not exceed width times height.
        auto* copy = new RawImageMemoryAccessor(mWidth, mHeight);
        std::copy(mValues.begin(), mValues.end(), copy->data());
        return copy;
    }

private:
    std::vector<uint16_t> mValues;
};
} // namespace

TEST(RawImage, FlagsFollowChanges)
{
    RawImage image(ImageSize{4, 3}, 4095);
    EXPECT_EQ(image.dataCeiling(), 4095);
    EXPECT_TRUE(image.zeroIsBlack());
    // Setting the values the image already has does not count as a change.
    image.setMaxValue(4095);
    image.setZeroIsBlack(true);
    EXPECT_FALSE(image.isModified());
    image.setDataCeiling(4000);
    EXPECT_TRUE(image.isModified());
    image.resetFlags();
    EXPECT_FALSE(image.isModified());
}

TEST(RawImage, SwapBytesOnceAndNativeOrder)
{
    auto image = imageFromRows({{0x0102, 0xA0B0}});
    // Declaring the order opposite to the host's makes the swap necessary on either kind of
    // machine.
    image->setLittleEndian(!hostIsLittleEndian());
    EXPECT_FALSE(image->isNativeByteOrder());
    image->swapBytes();
    EXPECT_TRUE(image->isNativeByteOrder());
    EXPECT_EQ(pixels(*image), (std::vector<uint16_t>{0x0201, 0xB0A0}));
    image->swapBytes(); // already swapped: nothing
    EXPECT_EQ(pixels(*image), (std::vector<uint16_t>{0x0201, 0xB0A0}));
}

TEST(RawImage, WriteClaimReplacesReadOnlyStorage)
{
    RawImage image(ImageSize{2, 2}, 65535, false);
    auto* readOnly = new ReadOnlyAccessor(2, 2, {1, 2, 3, 4});
    image.setAccessor(readOnly);
    {
        RawImageConstClaim read(image);
        EXPECT_EQ(image.accessor(), readOnly);
        EXPECT_EQ(read.pixel(1, 1), 4);
    }
    {
        RawImageClaim write(image);
        // From here readOnly is only compared as an address and not dereferenced, because the
        // claim has replaced that storage.
        EXPECT_NE(image.accessor(), readOnly);
        EXPECT_TRUE(image.accessor()->isWritable());
        write.setPixel(0, 0, 9);
        write.setPixel(2, 0, 7);  // outside: ignored
        write.setPixel(-1, 0, 7); // outside: ignored
    }
    EXPECT_EQ(pixels(image), (std::vector<uint16_t>{9, 2, 3, 4}));
    // The 3 x 2 storage does not match the 2 x 2 image, so it is refused.
    EXPECT_THROW(image.setAccessor(new RawImageMemoryAccessor(3, 2)), Exception);
}

TEST(RawImage, ClaimsNestAndCount)
{
    auto image = imageFromRows({{1}});
    EXPECT_EQ(image->claimCount(), 0);
    {
        RawImageConstClaim a(*image);
        RawImageClaim b(*image);
        EXPECT_EQ(image->claimCount(), 2);
        { RawImageConstClaim c(*image); EXPECT_EQ(image->claimCount(), 3); }
        EXPECT_EQ(image->claimCount(), 2);
    }
    EXPECT_EQ(image->claimCount(), 0);
}

TEST(RawImage, MinMaxMeanAndCopies)
{
    auto image = imageFromRows({{5, 9, 2}, {7, 7, 7}}, 100);
    uint16_t lo, hi;
    image->minMax(lo, hi);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 9);
    // The sum is 5 + 9 + 2 + 7 + 7 + 7 = 37 over six pixels.
    EXPECT_DOUBLE_EQ(image->mean(), 37.0 / 6);

    auto above = imageFromRows({{200, 300}}, 100);
    above->minMax(lo, hi);
    EXPECT_EQ(lo, 100); // the running minimum starts at the maximum value
    EXPECT_EQ(hi, 300);

    RawImage copy(*image, true);
    EXPECT_EQ(pixels(copy), pixels(*image));
    EXPECT_EQ(copy.maxValue(), 100);
    RawImage resized(*image, true, 2, 2);
    EXPECT_EQ(resized.size(), (ImageSize{2, 2}));

    RawImage target(ImageSize{3, 2}, 100);
    target.copyPixels(*image);
    EXPECT_EQ(pixels(target), pixels(*image));
    EXPECT_THROW(resized.copyPixels(*image), Exception);
}

TEST(RawImage, OutsideCoordinatesGiveSubstitutes)
{
    auto image = imageFromRows({{11, 12}, {13, 14}});
    RawImageConstClaim c(*image);
    EXPECT_EQ(c.pixel(5, 0), 11);
    // The substitute is the image's first pixel, not the nearest one: clamping x would have given
    // 13.
    EXPECT_EQ(c.pixel(-1, 1), 11);
    EXPECT_EQ(c.row(9), c.row(0));
    uint16_t buf[4] = {0, 0, 0, 0};
    image->accessor()->copyRow(buf, 4, 1);
    EXPECT_EQ(buf[0], 13);
    EXPECT_EQ(buf[1], 14);
    EXPECT_EQ(buf[2], 0);
    // Unlike pixel(), the median gives 0 when its centre lies outside.
    EXPECT_EQ(c.medianPixel(2, 0, 1), 0);
}

TEST(RawImage, Sampling)
{
    auto image = imageFromRows({
        {9, 1, 2, 3, 4},
        {5, 6, 7, 8, 9},
        {1, 1, 1, 1, 1},
        {2, 3, 0, 3, 2},
        {4, 4, 4, 4, 4},
    });
    RawImageConstClaim c(*image);
    EXPECT_FLOAT_EQ(c.interpolatedPixel(0.5f, 0.0f), 5.0f);
    EXPECT_FLOAT_EQ(c.interpolatedPixel(0.5f, 0.5f), (9 + 1 + 5 + 6) / 4.0f);
    EXPECT_FLOAT_EQ(c.interpolatedPixel(4.5f, 1.0f), 9.0f); // last column used twice
    EXPECT_FLOAT_EQ(c.interpolatedPixel(4.5f, 4.5f), 4.0f);

    // Corner: the 3 x 3 block at the corner {9,1,2,5,6,7,1,1,1} -> median 2.
    EXPECT_EQ(c.medianPixel(0, 0, 1), 2);
    EXPECT_EQ(c.medianPixel(4, 4, 1), 2); // {1,1,1,0,3,2,4,4,4}
    EXPECT_EQ(c.medianPixel(2, 2, 7), 1); // any other code: the pixel itself
    // In sorted order the 25 values are one 0, six 1s, three 2s and three 3s, so the 13th is 3.
    EXPECT_EQ(c.medianPixel(0, 0, 2), 3); // whole image is the 5 x 5 window

    EXPECT_EQ(c.minimumPixel(2, 2, 2), 0);
    EXPECT_EQ(c.minimumPixel(0, 0, 1), 1);
    // The minimum clips its window to the image, here {3, 4, 8, 9}. The median shifts its window
    // inwards instead; a shifted block would reach the row of ones and give 1.
    EXPECT_EQ(c.minimumPixel(4, 0, 1), 3);
}
