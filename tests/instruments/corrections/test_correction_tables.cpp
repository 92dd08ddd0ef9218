// Pixel tables of the correction images against values computed apart with
// numpy (correction_tables.py beside this file makes correction_tables.h).
#include "calibration/FlatFieldBlend.h"
#include "corrections/DarkCurrentImage.h"
#include "corrections/DeveloperSwitches.h"
#include "corrections/FlatFieldImage.h"

#include "correction_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace OstrelNative;

namespace {

// Copies pixelCount() values of two bytes from a pointer that carries no length. A table shorter
// than the image would be read past its end, so the image size must come from the constants that
// belong to the table.
template <class Image>
void fill(Image& image, const uint16_t* values)
{
    RawImageClaim claim(image);
    std::memcpy(claim.data(), values, static_cast<std::size_t>(image.pixelCount()) * 2);
}

std::vector<uint16_t> pixels(const RawImage& image)
{
    RawImageConstClaim claim(image);
    return std::vector<uint16_t>(claim.data(), claim.data() + image.pixelCount());
}

// Taking the array by reference keeps its length N, so a comparison with pixels() also fails when
// the number of values differs.
template <std::size_t N>
std::vector<uint16_t> expected(const uint16_t (&values)[N])
{
    return std::vector<uint16_t>(values, values + N);
}

} // namespace

TEST(CorrectionTables, FlatApplyMatchesNumpy)
{
    const ImageSize size{tables::kApplyWidth, tables::kApplyHeight};
    FlatFieldImage flat(size, 4095);
    fill(flat, tables::kApplyFlat);

    struct Case
    {
        uint16_t margin;
        uint16_t cap;
        std::vector<uint16_t> result;
    };
    // One flat serves both cases, so the second margin replaces the first and must change the mean
    // used by the next apply. The image is built again per case because apply writes into it.
    for (const Case& c : {Case{1, 0, expected(tables::kApplyMargin1Cap0)},
                          Case{0, 3000, expected(tables::kApplyMargin0Cap3000)}}) {
        SCOPED_TRACE(c.margin);
        flat.setMarginRows(c.margin);
        RawImage image(size, 4095);
        fill(image, tables::kApplyImage);
        flat.apply(image, 100, c.cap);
        EXPECT_EQ(pixels(image), c.result);
    }
}

TEST(CorrectionTables, DarkSubtractionMatchesNumpy)
{
    const ImageSize size{tables::kDarkWidth, tables::kDarkHeight};
    DarkCurrentReferenceImage dark(10000, size, 4095);
    fill(dark, tables::kDark);
    // Gives a fresh frame for each subtraction, since subtract overwrites the image it gets.
    auto image = [&] {
        auto result = std::make_unique<RawImage>(size, 4095);
        fill(*result, tables::kDarkImage);
        return result;
    };

    auto unscaled = image();
    dark.subtract(*unscaled);
    EXPECT_EQ(pixels(*unscaled), expected(tables::kDarkUnscaled));

    auto scaled = image();
    // The dark values are scaled by 2500 / 10000, a quarter.
    dark.subtract(*scaled, 2500);
    EXPECT_EQ(pixels(*scaled), expected(tables::kDarkScaled2500Of10000));

    // The offset is a developer switch; the numpy values with offset come from
    // the same switches the developer file gives.
    installDeveloperSwitches({true, {{"DRK_SUB_OFFSET", "50"}}});
    auto offset = image();
    dark.subtract(*offset);
    EXPECT_EQ(pixels(*offset), expected(tables::kDarkUnscaledOffset50));

    // The same dark pixels with an exposure time of 1000 are scaled up instead, by 3333 / 1000 =
    // 3.333.
    DarkCurrentReferenceImage shortDark(1000, size, 4095);
    fill(shortDark, tables::kDark);
    // Installing replaces the whole set, so the offset is now 7 and not 57.
    installDeveloperSwitches({true, {{"DRK_SUB_OFFSET", "7"}}});
    auto scaledUp = image();
    shortDark.subtract(*scaledUp, 3333);
    EXPECT_EQ(pixels(*scaledUp), expected(tables::kDarkScaled3333Of1000Offset7));
    // The switches outlive the test and would change later tests in the same process. The checks
    // above are EXPECTs, which do not leave the function when they fail, so this line is still
    // reached after a mismatch.
    installDeveloperSwitches({});
}

TEST(CorrectionTables, SubsampledDecodeMatchesNumpy)
{
    const ImageSize size{tables::kDecodeWidth, tables::kDecodeHeight};
    // sizeof passes the exact byte count, because the decoder refuses a length that does not fit
    // the size and the step of 8.
    SubsampledFlatFieldImage flat(size, 65535, tables::kDecodeData, sizeof tables::kDecodeData, 8);
    EXPECT_EQ(pixels(flat), expected(tables::kDecoded));
    EXPECT_EQ(flat.marginRows(), 50);
    EXPECT_EQ(flat.maxValue(), 65535);

    // The frame the 9 x 9 mean leaves alone shows the bilinear levels
    // themselves: grid points decode to minimum + byte * scale.
    const std::vector<uint16_t> before = expected(tables::kDecodeBeforeSmoothing);
    const std::vector<uint16_t> after = pixels(flat);
    // An index without a row offset reads row 0, which lies inside the frame that the mean leaves
    // alone.
    for (int x = 0; x < size.width; ++x)
        EXPECT_EQ(after[x], before[x]) << x;
}

TEST(CorrectionTables, SubsampledEncodeMatchesNumpy)
{
    const ImageSize size{tables::kDecodeWidth, tables::kDecodeHeight};
    FlatFieldImage flat(size, 4095);
    fill(flat, tables::kEncodeFlat);
    uint8_t data[sizeof tables::kEncoded] = {};
    // The buffer takes its length from the table. It must equal the computed size, or
    // toSubsampledData would refuse it with an exception.
    ASSERT_EQ(FlatFieldImage::subsampledDataSize(size, 8), static_cast<int64_t>(sizeof data));
    // Encoding smooths the flat in place and packs the smoothed pixels, so the flat differs after
    // the call and a second encoding would start from smoothed values.
    flat.toSubsampledData(8, data, sizeof data);
    EXPECT_EQ(std::vector<uint8_t>(data, data + sizeof data),
              std::vector<uint8_t>(tables::kEncoded, tables::kEncoded + sizeof tables::kEncoded));
    // The flat keeps the smoothing it was encoded from.
    EXPECT_EQ(pixels(flat), expected(tables::kEncodeSmoothed));
}

TEST(CorrectionTables, ZoomBlendMatchesNumpy)
{
    const ImageSize size{tables::kBlendWidth, tables::kBlendHeight};
    FlatFieldImage lower(size, 4095);
    FlatFieldImage upper(size, 4095);
    fill(lower, tables::kBlendLower);
    fill(upper, tables::kBlendUpper);

    struct Case
    {
        double zoom;
        int16_t bracket;
        std::vector<uint16_t> result;
    };
    // 41.0 and 45.0 share bracket 5 and differ by weight, while 53.7 falls in bracket 4.
    // blendFlats gets the weight and not the bracket, so picking the two flats is up to its
    // caller.
    for (const Case& c : {Case{41.0, 5, expected(tables::kBlendZoom41)}, Case{45.0, 5, expected(tables::kBlendZoom45)},
                          Case{53.7, 4, expected(tables::kBlendZoom53_7)}}) {
        SCOPED_TRACE(c.zoom);
        const FlatZoomStep step = flatZoomStep(c.zoom);
        EXPECT_EQ(step.bracket, c.bracket);
        EXPECT_EQ(pixels(*blendFlats(lower, upper, step.weight)), c.result);
    }
}

TEST(CorrectionTables, BinningMatchesNumpy)
{
    FlatFieldImage flat(ImageSize{tables::kBinWidth, tables::kBinHeight}, 65535);
    fill(flat, tables::kBinFlat);

    const auto two = binFlat(flat, 2);
    EXPECT_EQ(two->size(), (ImageSize{3, 2}));
    EXPECT_EQ(pixels(*two), expected(tables::kBinned2));
    // Incomplete blocks are dropped. Two rows at factor 2 mean a flat of 4 or 5 rows, so factor 3
    // yields one row and leaves the remaining rows out.
    const auto three = binFlat(flat, 3);
    EXPECT_EQ(three->size(), (ImageSize{2, 1}));
    EXPECT_EQ(pixels(*three), expected(tables::kBinned3));
    // Binning averages instead of adding up, so the source's maximum value still holds for the
    // result.
    EXPECT_EQ(three->maxValue(), 65535);
    EXPECT_EQ(pixels(*binFlat(flat, 1)), expected(tables::kBinFlat));
}
