/*
 * Checks flat-field and dark-current corrections on frames whose results can be worked out by
 * hand, and at the end on a random frame for independence from the thread count. Flats scale
 * pixels by the flat's mean over its own value, can be packed into a coarse byte grid and decoded
 * again, and can be bent by radial fall-off tables. Dark images are subtracted, either as they are
 * or scaled by exposure time. Both corrections work in place, so tests read the pixels back
 * afterwards and renew those they check again.
 */
#include "calibration/FlatFieldBlend.h"
#include "calibration/PendrelFlatCreator.h"
#include "corrections/DarkCurrentImage.h"
#include "corrections/DeveloperSwitches.h"
#include "corrections/FlatFieldImage.h"
#include "system/Exception.h"

#include "ThreadLimitScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace OstrelNative;

namespace {

std::unique_ptr<RawImage> uniform(const ImageSize& size, uint16_t maxValue, uint16_t value)
{
    // The claim is made on the heap object, which stays where it is when image is moved out on
    // return, so the claim still refers to a live image when it ends.
    auto image = std::make_unique<RawImage>(size, maxValue);
    RawImageClaim claim(*image);
    std::fill(claim.data(), claim.data() + image->pixelCount(), value);
    return image;
}

template <class Image>
void fillWith(Image& image, uint16_t value)
{
    RawImageClaim claim(image);
    std::fill(claim.data(), claim.data() + image.pixelCount(), value);
}

// Copies the pixels out, so the result stays usable after the claim has ended and the image has
// been changed again.
std::vector<uint16_t> pixelsOf(const RawImage& image)
{
    RawImageConstClaim claim(image);
    return std::vector<uint16_t>(claim.data(), claim.data() + image.pixelCount());
}

// The temporary claim ends with this statement, so none is left open when the next correction
// runs.
uint16_t at(const RawImage& image, int x, int y)
{
    return RawImageConstClaim(image).pixel(x, y);
}

void set(RawImage& image, int x, int y, uint16_t value)
{
    RawImageClaim(image).setPixel(x, y, value);
}

// Returns the message of a thrown Exception, or a placeholder that matches none of the expected
// messages, so a missing refusal shows up as a text difference.
std::wstring messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.wideMessage();
    }
    return L"(nothing thrown)";
}

// Developer switches for one test, always switched off again.
struct ScopedSwitches
{
    ScopedSwitches(bool mode, std::map<std::string, std::string> settings)
    {
        installDeveloperSwitches({mode, std::move(settings)});
    }
    // Installs the default set and not the one found at construction, so scopes must not be
    // nested: leaving the inner one would switch off the outer one too.
    ~ScopedSwitches() { installDeveloperSwitches({}); }
};

} // namespace

TEST(FlatFieldImage, ApplyScalesToTheMeanWithinThresholdAndCeiling)
{
    const ImageSize size{4, 2};
    FlatFieldImage flat(size, 4095);
    fillWith(flat, 1000);
    auto image = uniform(size, 4095, 500);
    // A flat with one value everywhere has that value as its mean, so the factor is 1 and the
    // image keeps its 500.
    flat.apply(*image, 0, 0);
    EXPECT_EQ(at(*image, 3, 1), 500);

    // Mean 1000: flat pixels of half and a quarter of it double and quadruple.
    set(flat, 0, 0, 500);
    set(flat, 1, 0, 250);
    set(flat, 2, 0, 0);
    // The changed pixels move the mean; put it back to 1000 exactly.
    set(flat, 0, 1, 1500);
    set(flat, 1, 1, 1750);
    set(flat, 2, 1, 2000);
    // The pixels are 500, 250, 0, 1000 and 1500, 1750, 2000, 1000, in sum 8000 over eight; the
    // zero pixel counts in the mean. The products expected below hold for a mean of 1000, so any
    // other value ends the test here.
    ASSERT_DOUBLE_EQ(flat.correctionMean(), 1000.0);
    image = uniform(size, 4095, 2000);
    set(*image, 3, 0, 100);   // at the threshold
    set(*image, 3, 1, 4095);  // at the ceiling
    flat.apply(*image, 100, 0);
    // 2000 * 1000 / 500 = 4000 stays below the maximum of 4095, while 2000 * 1000 / 250 = 8000
    // does not. A flat value of 0 has no quotient, so that pixel keeps its input.
    EXPECT_EQ(at(*image, 0, 0), 4000);
    EXPECT_EQ(at(*image, 1, 0), 4095);  // 8000 capped
    EXPECT_EQ(at(*image, 2, 0), 2000);  // flat 0: unchanged
    EXPECT_EQ(at(*image, 3, 0), 100);
    EXPECT_EQ(at(*image, 3, 1), 4095);
}

TEST(FlatFieldImage, MismatchedImagesAreRefusedUnchanged)
{
    FlatFieldImage flat(ImageSize{4, 4}, 4095);
    fillWith(flat, 1000);
    // One extra row is enough for a refusal. Depth is compared by maximum value, so an image with
    // 65535 does not match a flat with 4095 although both store 16-bit pixels.
    auto wrongSize = uniform(ImageSize{4, 5}, 4095, 700);
    EXPECT_EQ(messageOf([&] { flat.apply(*wrongSize, 0, 0); }),
              L"Could not flat field the image because its size is incorrect.");
    auto wrongDepth = uniform(ImageSize{4, 4}, 65535, 700);
    EXPECT_EQ(messageOf([&] { flat.apply(*wrongDepth, 0, 0); }),
              L"Could not flat field the image because its bit depth is incorrect.");
    EXPECT_EQ(at(*wrongSize, 0, 0), 700);
    EXPECT_EQ(at(*wrongDepth, 0, 0), 700);
}

TEST(FlatFieldImage, SubsampledFlatLeavesItsMarginRowsOutOfTheMean)
{
    SubsampledFlatFieldImage flat(ImageSize{1392, 1040}, 4095);
    EXPECT_EQ(flat.marginRows(), 50);
    fillWith(flat, 1000);
    {
        // These are the first and last rows of the two 50-row margins. If row 49 were counted, the
        // mean would be (940 * 1000 + 4000) / 941, about 1003.2, so a margin that is one row short
        // is noticed.
        RawImageClaim claim(flat);
        for (int y : {0, 49, 990, 1039})
            std::fill(claim.row(y), claim.row(y) + 1392, 4000);
    }
    EXPECT_DOUBLE_EQ(flat.correctionMean(), 1000.0);
    // Margins wider than the flat leave every row in.
    FlatFieldImage small(ImageSize{2, 3}, 4095);
    fillWith(small, 8);
    // Two margins of 2 ask for four rows and the flat has three, so leaving them out would leave
    // nothing to average.
    small.setMarginRows(2);
    EXPECT_DOUBLE_EQ(small.correctionMean(), 8.0);
}

TEST(FlatFieldImage, SubsampledDataSizesAreChecked)
{
    const ImageSize sensor{1392, 1040};
    // The grid has a point every 8 pixels and a closing one per axis, after a 4-byte header: (1392
    // / 8 + 1) * (1040 / 8 + 1) + 4 = 175 * 131 + 4 = 22929.
    EXPECT_EQ(FlatFieldImage::subsampledDataSize(sensor, 8), 22929);
    const ImageSize size{64, 48};
    const int64_t bytes = FlatFieldImage::subsampledDataSize(size, 8);
    ASSERT_EQ(bytes, 7 * 9 + 4);
    FlatFieldImage flat(size, 4095);
    fillWith(flat, 1000);
    std::vector<uint8_t> data(static_cast<std::size_t>(bytes));
    // The length must match exactly: with 67 bytes needed, both 66 and 68 are refused.
    EXPECT_EQ(messageOf([&] { flat.toSubsampledData(8, data.data(), bytes - 1); }), L"Error in subsampled data size.");
    EXPECT_EQ(messageOf([&] { flat.toSubsampledData(8, data.data(), bytes + 1); }), L"Error in subsampled data size.");

    // One level everywhere has no range: every grid byte is 0 and decodes
    // back to that level.
    flat.toSubsampledData(8, data.data(), bytes);
    // The header is two 16-bit values, low byte first: the maximum, then the minimum.
    EXPECT_EQ(data[0] | data[1] << 8, 1000);
    EXPECT_EQ(data[2] | data[3] << 8, 1000);
    EXPECT_TRUE(std::all_of(data.begin() + 4, data.end(), [](uint8_t b) { return b == 0; }));
    // The header holds the two levels and no bit depth, so the maximum value of the decoded flat
    // has to be passed in.
    SubsampledFlatFieldImage decoded(size, 65535, data.data(), bytes, 8);
    EXPECT_EQ(at(decoded, 30, 20), 1000);

    // Decoding checks the length too, and refuses missing data. With a step of 1 the grid would
    // need 65 * 49 points, which 67 bytes cannot hold.
    EXPECT_EQ(messageOf([&] { SubsampledFlatFieldImage(size, 65535, data.data(), bytes - 1, 8); }),
              L"Error in subsampled data size.");
    EXPECT_EQ(messageOf([&] { SubsampledFlatFieldImage(size, 65535, nullptr, bytes, 8); }),
              L"Error in subsampled data size.");
    EXPECT_EQ(messageOf([&] { SubsampledFlatFieldImage(size, 65535, data.data(), bytes, 1); }),
              L"Error in subsampled data size.");
}

TEST(FlatFieldImage, GridBytesSpanTheHeaderRange)
{
    // A 16 x 16 flat has a 3 x 3 grid; bytes 0 in the top row and 255 below
    // give the header's minimum and maximum at the grid points the 9 x 9 mean
    // leaves alone (its 4-pixel frame).
    std::vector<uint8_t> data = {4000 & 255, 4000 >> 8, 1000 & 255, 1000 >> 8, 0, 0, 0, 255, 255, 255, 255, 255, 255};
    // A byte decodes to minimum + byte * (maximum - minimum) / 255, so 0 gives 1000 and 255 gives
    // 4000.
    SubsampledFlatFieldImage flat(ImageSize{16, 16}, 4095, data.data(), static_cast<int64_t>(data.size()), 8);
    // Grid rows lie at y = 0, 8 and 16. Row 15 is interpolated between the last two, both 255, so
    // nothing of the top row is mixed into it.
    EXPECT_EQ(at(flat, 0, 0), 1000);
    EXPECT_EQ(at(flat, 15, 0), 1000);
    EXPECT_EQ(at(flat, 0, 15), 4000);
    EXPECT_EQ(at(flat, 8, 15), 4000);
}

TEST(FlatFieldImage, SmoothingKeepsTheSizeAndOpeningRemovesSmallBrightDefects)
{
    const ImageSize size{40, 30};
    FlatFieldImage flat(size, 4095);
    fillWith(flat, 2000);
    set(flat, 20, 15, 4095);
    set(flat, 21, 15, 4095);
    // An opening takes minima and then maxima over a neighbourhood, so a bright spot smaller than
    // that vanishes completely. A mean alone would spread the spot and leave the pixel above 2000.
    flat.smoothWithOpening();
    EXPECT_EQ(flat.size(), size);
    EXPECT_EQ(at(flat, 20, 15), 2000);

    set(flat, 20, 15, 2000 + 37 * 1000);  // beyond a 16-bit pixel would wrap; stays inside
    // The opening left the surroundings at 2000, so the mean is (36 * 2000 + 39000) / 37 = 3000.
    // The sum of 111000 needs more than 16 bits while it is added up.
    flat.smooth();
    EXPECT_EQ(flat.size(), size);
    // The mean over the 37-pixel disk of radius 3 spreads the step out.
    EXPECT_EQ(at(flat, 20, 15), 2000 + 1000);
}

TEST(SplinedFlatFieldImage, FallOffBendsTheBaseRadially)
{
    // Wide enough that the corners lie past the last control point.
    const ImageSize size{1800, 40};
    auto base = uniform(size, 4095, 1000);
    PendrelFlatCreator creator;

    // Zeros reproduce the base; so do the trays without a table.
    for (int tray : {1, 3}) {
        const auto copy = creator.createTrayFlat(tray, size, 4095, *base);
        EXPECT_EQ(at(*copy, 0, 0), 1000);
        EXPECT_EQ(at(*copy, 900, 20), 1000);
    }
    EXPECT_EQ(at(*creator.createApplicationFlat(2000, 0, size, 4095, *base), 5, 5), 1000);

    // Krypton ends at -180 %: past 867.553 pixels from the centre every pixel
    // is 2.8 times the base; the centre pixel keeps its value.
    const auto krypton = creator.createApplicationFlat(22, 0, size, 4095, *base);
    // Pixel (0, 0) is about 900.2 pixels from the centre at (900, 20). Beyond the last control
    // point its value is held and not extrapolated, so both corners get 1 + 180 / 100 = 2.8 times
    // the base.
    EXPECT_EQ(at(*krypton, 0, 0), 2800);
    EXPECT_EQ(at(*krypton, 1799, 39), 2800);
    EXPECT_EQ(at(*krypton, 900, 20), 1000);
    // Between the control points the natural spline passes through them:
    // 61.1656 pixels right of the centre gives -3 %.
    EXPECT_NEAR(at(*krypton, 961, 20), 1030, 1);

    // The wanted size is given separately from the base image and the two have to agree; here 1800
    // x 40 is asked for from a 10 x 10 base.
    auto wrong = uniform(ImageSize{10, 10}, 4095, 1000);
    EXPECT_EQ(messageOf([&] { creator.createTrayFlat(0, size, 4095, *wrong); }),
              L"Could not build the flat field because the source image's size is incorrect.");
}

TEST(PendrelFlatCreator, TablesFollowApplicationAndTray)
{
    // Application 1 has the same percentages for trays 0 to 3. Application 3 below depends on the
    // tray: its second point is 1.0 with tray 2 and negative with tray 0.
    const auto ethidium = PendrelFlatCreator::applicationFalloff(1, 0);
    for (int tray : {1, 2, 3}) {
        const auto other = PendrelFlatCreator::applicationFalloff(1, tray);
        // The loop indexes both tables by the size of one, so unequal sizes have to end the test
        // first.
        ASSERT_EQ(other.size(), ethidium.size());
        for (std::size_t i = 0; i < other.size(); ++i)
            EXPECT_EQ(other[i].y, ethidium[i].y);
    }
    const auto safeBlue = PendrelFlatCreator::applicationFalloff(3, 2);
    // x is the distance from the centre in pixels and y the percentage. Index 14, read here and
    // for other tables below, is the last of the 15 points.
    ASSERT_EQ(safeBlue.size(), 15u);
    EXPECT_EQ(safeBlue[0].x, 0.0f);
    EXPECT_EQ(safeBlue[0].y, 0.0f);
    EXPECT_EQ(safeBlue[14].x, 867.553f);
    EXPECT_EQ((std::vector<float>{safeBlue[1].y, safeBlue[2].y, safeBlue[3].y, safeBlue[4].y}),
              (std::vector<float>{1.0f, 1.4f, 1.5f, 1.0f}));
    EXPECT_LT(PendrelFlatCreator::applicationFalloff(3, 0)[1].y, 0.0f);
    EXPECT_EQ(PendrelFlatCreator::applicationFalloff(43, 0)[14].y, -85.0f);
    EXPECT_EQ(PendrelFlatCreator::applicationFalloff(44, 2)[14].y, -85.0f);
    EXPECT_EQ(PendrelFlatCreator::trayFalloff(2)[1].y, 0.63f);
    EXPECT_EQ(PendrelFlatCreator::trayFalloff(0)[14].y, -57.13f);
    // Combinations without a fall-off of their own get percentages of zero, which is why they
    // reproduce the base in the fall-off test above.
    for (const auto& table : {PendrelFlatCreator::applicationFalloff(7, 0), PendrelFlatCreator::applicationFalloff(2000, 2),
                              PendrelFlatCreator::trayFalloff(1), PendrelFlatCreator::trayFalloff(3)})
        for (const FloatPoint& p : table)
            EXPECT_EQ(p.y, 0.0f);
}

TEST(DarkCurrentImage, FoldsNegativeDifferencesAndKeepsSaturatedPixels)
{
    const ImageSize size{3, 1};
    DarkCurrentReferenceImage dark(10000, size, 4095);
    {
        RawImageClaim claim(dark);
        claim.data()[0] = 120;
        claim.data()[1] = 3000;
        claim.data()[2] = 400;
    }
    auto image = uniform(size, 4095, 0);
    set(*image, 0, 0, 100);
    set(*image, 1, 0, 4095);
    set(*image, 2, 0, 1000);
    // 100 - 120 = -20 is folded to 20. The pixel at 4095 counts as saturated and stays, although
    // its dark value is 3000. The last one gives 1000 - 400 = 600.
    dark.subtract(*image);
    EXPECT_EQ(at(*image, 0, 0), 20);
    EXPECT_EQ(at(*image, 1, 0), 4095);
    EXPECT_EQ(at(*image, 2, 0), 600);

    set(*image, 2, 0, 1000);
    // 2500 / 10000 scales the dark by 0.25, so 400 takes off 100. The pixel was set to 1000 again
    // because the first subtraction had left 600 in it.
    dark.subtract(*image, 2500);
    EXPECT_EQ(at(*image, 2, 0), 900);
    // Subtracting for another exposure leaves the reference's own time alone, so the next scale is
    // again measured from 10000.
    EXPECT_EQ(dark.exposureTime(), 10000u);

    // A scaled-up fold would pass 16 bits; it stops at the maximum value.
    set(*image, 1, 0, 10);
    // 200000 / 10000 = 20 turns the dark value 3000 into 60000, and 10 - 60000 folds to 59990, far
    // above the maximum of 4095.
    dark.subtract(*image, 200000);
    EXPECT_EQ(at(*image, 1, 0), 4095);
}

TEST(DarkCurrentImage, DeveloperSwitchesCountOnlyInDeveloperMode)
{
    const ImageSize size{1, 1};
    DarkCurrentImage dark(size, 4095);
    fillWith(dark, 120);
    struct Case
    {
        const char* name;
        bool mode;
        std::map<std::string, std::string> settings;
        uint16_t result;
    };
    // Without switches the result is 100 - 120, folded to 20. An offset of 50 is added before the
    // fold, 100 - 120 + 50 = 30; added afterwards it would give 70. Text that is not wholly a
    // number, such as 5x, and a value past 16 bits are ignored, so those results stay at 20.
    const std::vector<Case> cases = {
        {"nothing set", true, {}, 20},
        {"no dark", true, {{"NO_DARK", "1"}}, 100},
        {"no dark 0", true, {{"NO_DARK", "0"}}, 20},
        {"no dark not a number", true, {{"NO_DARK", "abc"}}, 20},
        {"offset 50", true, {{"DRK_SUB_OFFSET", "50"}}, 30},
        {"offset past 16 bits", true, {{"DRK_SUB_OFFSET", "65536"}}, 20},
        {"offset not a number", true, {{"DRK_SUB_OFFSET", "5x"}}, 20},
        {"no dark outside developer mode", false, {{"NO_DARK", "1"}}, 20},
        {"offset outside developer mode", false, {{"DRK_SUB_OFFSET", "50"}}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so a case's switches are cleared before the next case installs
        // its own.
        ScopedSwitches switches(c.mode, c.settings);
        auto image = uniform(size, 4095, 100);
        dark.subtract(*image);
        EXPECT_EQ(at(*image, 0, 0), c.result);
    }
    ScopedSwitches mode(false, {{"NO_FLAT", "1"}});
    EXPECT_EQ(developerSwitch("NO_FLAT"), "");
}

TEST(DarkCurrentImage, MismatchesAreRefusedBeforeAnyPixelChanges)
{
    DarkCurrentReferenceImage dark(1000, ImageSize{2, 2}, 4095);
    fillWith(dark, 10);
    auto wrongSize = uniform(ImageSize{2, 3}, 4095, 500);
    // Both forms of subtract check the size. Without that, the third row of the image would have
    // no dark pixels to take off.
    EXPECT_EQ(messageOf([&] { dark.subtract(*wrongSize); }),
              L"Could not dark subtract image because it's size is incorrect.");
    EXPECT_EQ(messageOf([&] { dark.subtract(*wrongSize, 500); }),
              L"Could not dark subtract image because it's size is incorrect.");
    auto wrongDepth = uniform(ImageSize{2, 2}, 65535, 500);
    EXPECT_EQ(messageOf([&] { dark.subtract(*wrongDepth); }),
              L"Could not dark subtract image because it's bit depth is incorrect.");
    EXPECT_EQ(at(*wrongSize, 1, 2), 500);
    EXPECT_EQ(at(*wrongDepth, 1, 1), 500);

    // The scale divides by the reference's exposure time, so a time of 0 has to be refused before
    // any pixel is computed.
    DarkCurrentReferenceImage noTime(0, ImageSize{2, 2}, 4095);
    fillWith(noTime, 10);
    auto image = uniform(ImageSize{2, 2}, 4095, 500);
    EXPECT_EQ(messageOf([&] { noTime.subtract(*image, 500); }),
              L"Could not dark subtract image because the dark reference has no exposure time.");
    EXPECT_EQ(at(*image, 0, 0), 500);
}

// The corrections share rows among the analysis threads: a frame large enough
// to be split gives the same pixels on one thread and on many, and 2 x 2
// binning the floored mean of every block.
TEST(ParallelCorrections, SameOnOneThreadAndOnMany)
{
    // Both sides are odd, so the rows do not divide evenly among 2 or 8 threads, and 2 x 2 binning
    // gives 150 x 206 and drops the last column and row.
    const ImageSize size{301, 413};
    std::mt19937 random(23);
    auto randomFill = [&](RawImage& image, int low, int high) {
        RawImageClaim claim(image);
        std::uniform_int_distribution<int> value(low, high);
        for (int64_t i = 0; i < image.pixelCount(); ++i)
            claim.data()[i] = static_cast<uint16_t>(value(random));
    };
    FlatFieldImage lower(size, 4095), upper(size, 4095);
    // The range starts at 0 so that flat pixels which cannot be divided by can occur as well.
    randomFill(lower, 0, 4095);
    randomFill(upper, 1500, 3000);
    DarkCurrentReferenceImage dark(1000, size, 4095);
    randomFill(dark, 50, 400);
    RawImage frame(size, 4095);
    randomFill(frame, 0, 4095);

    auto run = [&](int32_t threads) {
        LumistoTest::ThreadLimitScope limit(threads);
        std::vector<std::vector<uint16_t>> out;
        // A run starts from its own copy of frame, because the three corrections change the image
        // in place, each working on the result of the one before.
        auto image = std::make_unique<RawImage>(frame, true);
        lower.apply(*image, 100, 0);
        out.push_back(pixelsOf(*image));
        dark.subtract(*image);
        out.push_back(pixelsOf(*image));
        dark.subtract(*image, 370);
        out.push_back(pixelsOf(*image));
        out.push_back(pixelsOf(*blendFlats(lower, upper, 0.3)));
        out.push_back(pixelsOf(*binFlat(lower, 2)));
        out.push_back(pixelsOf(*binFlat(lower, 3)));
        return out;
    };
    const auto single = run(1);
    for (int32_t threads : {2, 8})
        EXPECT_TRUE(run(threads) == single) << threads << " threads";

    // Index 4 is the fifth result pushed in run, the 2 x 2 binning. Inserting a step before it
    // there would shift this index.
    const std::vector<uint16_t>& binned = single[4];
    RawImageConstClaim flat(lower);
    const int32_t w = size.width / 2;
    ASSERT_EQ(binned.size(), static_cast<std::size_t>(w) * (size.height / 2));
    for (int32_t y = 0; y < size.height / 2; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The division below drops the remainder: 1, 2, 2 and 2 add up to 7 and give 1. The
            // last block ends at column 299 and row 411, inside the flat.
            const uint32_t sum = uint32_t{flat.pixel(2 * x, 2 * y)} + flat.pixel(2 * x + 1, 2 * y)
                                 + flat.pixel(2 * x, 2 * y + 1) + flat.pixel(2 * x + 1, 2 * y + 1);
            ASSERT_EQ(binned[static_cast<std::size_t>(y) * w + x], sum / 4) << x << ", " << y;
        }
    }
}
