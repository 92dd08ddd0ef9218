/*
 * Checks background subtraction on images whose right answer is known or can be worked out again
 * from the pixels: a noisy slope with spots, flat, saturated and tiny images, and images with
 * pits. Most tests take a BkgdSubtract through computeSamplePoints, buildBackgroundImage and
 * buildSubtractedImage in that order, then compare source, background and result pixel by pixel.
 * Each stage leaves its outcome in the object for the next, and asking for a result before there
 * is a background throws. The remaining tests cover the in-place run, pit filling, refused input
 * and progress reports.
 */
#include "background/BkgdSubtract.h"
#include "system/Exception.h"
#include "ImageFixtures.h"
#include "image/RawImage.h"
#include "RecordingProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using namespace OstrelNative;
using LumistoTest::filledImage;
using LumistoTest::imageFromRows;
using LumistoTest::pixels;

namespace {

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 180;
// Lies below the 65535 that pixels can hold, yet far above the brightest unsaturated spot at about
// 7300, so the clipped spot alone reaches it.
constexpr uint16_t kCeiling = 60000;
constexpr double kSpotHeight = 6000.0;

struct Spot
{
    int32_t x;
    int32_t y;
};
const Spot kSpots[] = {{60, 50}, {170, 60}, {100, 130}, {200, 140}};
// Kept out of kSpots because its pixels are checked against the new ceiling, not against the
// height a normal spot must keep.
const Spot kSaturated = {40, 140};

// Rises from 1000 at the top left to 1000 + 0.8 x 239 + 0.5 x 179 = 1280.7 at the bottom right.
double gradient(int32_t x, int32_t y)
{
    return 1000.0 + 0.8 * x + 0.5 * y;
}

// A smooth gradient with a little noise, four Gaussian spots and one spot
// clipped at the sensor's ceiling.
std::unique_ptr<RawImage> gradientWithSpots()
{
    auto image = createRawImage(ImageSize{kWidth, kHeight}, 65535);
    image->setDataCeiling(kCeiling);
    // The seed is fixed, so repeated calls return identical images; the comparison of run with the
    // separate stages depends on that.
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 3.0);
    RawImageClaim claim(*image);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            double v = gradient(x, y) + noise(rng);
            for (const Spot& s : kSpots) {
                const double d2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
                // The spread is 2 pixels: the full 6000 at the centre, about 3640 two pixels away
                // and practically nothing at 15.
                v += kSpotHeight * std::exp(-d2 / (2.0 * 2.0 * 2.0));
            }
            // A disc of radius 3 is set outright, replacing slope and noise, so its pixels are
            // above the ceiling whatever was computed before.
            if ((x - kSaturated.x) * (x - kSaturated.x) + (y - kSaturated.y) * (y - kSaturated.y) <= 9)
                v = 65535.0;
            // Clamping before the cast keeps a large value from wrapping. No lower clamp is
            // needed, as the slope starts at 1000 and the noise has a spread of only 3.
            claim.setPixel(x, y, static_cast<uint16_t>(std::lround(std::min(v, 65535.0))));
        }
    }
    return image;
}

// Squared distances avoid a root, and the limit itself counts as near. The saturated spot is
// tested along with the four others.
bool nearSpot(int32_t x, int32_t y, int32_t distance)
{
    auto near = [&](const Spot& s) {
        return (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y) <= distance * distance;
    };
    return near(kSaturated) || std::any_of(std::begin(kSpots), std::end(kSpots), near);
}

// Both limits are exclusive and apply to pixels that are below the ceiling and not near a spot.
struct MethodCase
{
    int32_t method;
    int32_t radius;
    double meanResidue; // mean |source - background| away from the spots
    double maxResidue;
};

std::string methodName(int32_t method)
{
    return "method " + std::to_string(method);
}

} // namespace

// The comparison figures below come from the slope: its mean rise is 0.8 x 119.5 + 0.5 x 89.5 =
// 140.35, its largest 280.7. A method must stay well under them to show that it follows the slope
// instead of taking away one level.
TEST(BkgdSubtract, EveryMethodFollowsTheGradientAndKeepsTheSpots)
{
    // A flat background at the image's darkest level would leave a mean
    // residue of about 140 and a largest one of about 280. The minimum-based
    // methods sit under the noise and, rank leveling most, under the slope.
    const MethodCase cases[] = {
        {BkgdSubtract::FloatingBall, 33, 6, 30},    {BkgdSubtract::QuickRollerBall, 33, 20, 40},
        {BkgdSubtract::SlowRollerBall, 33, 20, 40}, {BkgdSubtract::BiDiskPoints, 33, 15, 60},
        {BkgdSubtract::RankLeveling, 33, 45, 65},   {BkgdSubtract::FloatingSquare, 15, 25, 45},
        {BkgdSubtract::BoxValues, 33, 18, 70},
    };
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(methodName(c.method));
        auto source = gradientWithSpots();
        const std::vector<uint16_t> original = pixels(*source);
        BkgdSubtract subtract(source.get(), nullptr);
        subtract.method = c.method;
        subtract.radius = c.radius;
        subtract.computeSamplePoints(false);
        subtract.buildBackgroundImage();
        subtract.buildSubtractedImage();
        ASSERT_TRUE(subtract.backgroundImage);
        ASSERT_TRUE(subtract.subtractedImage);
        // The three stages write to images of their own and must leave the source as it was; the
        // checks below also rely on this copy.
        EXPECT_EQ(pixels(*source), original);

        const std::vector<uint16_t> bg = pixels(*subtract.backgroundImage);
        const std::vector<uint16_t> out = pixels(*subtract.subtractedImage);
        double residueSum = 0.0, residueMax = 0.0;
        int64_t counted = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const size_t i = static_cast<size_t>(y) * kWidth + x;
                // A saturated pixel does not become a difference: it takes the new ceiling, so it
                // can still be told as saturated in the result. It also stays out of the residue,
                // having no true height.
                if (original[i] >= kCeiling) {
                    ASSERT_EQ(out[i], subtract.subtractedCeiling) << x << "," << y;
                    continue;
                }
                // Below the ceiling the result is the source minus the
                // background, or 0: it never wraps.
                ASSERT_EQ(out[i], bg[i] < original[i] ? original[i] - bg[i] : 0) << x << "," << y;
                // Close to a spot the source stands above the slope by the spot itself, which
                // would swamp the residue of the background.
                if (nearSpot(x, y, 15))
                    continue;
                // The absolute value also counts places where the background lies above the
                // source; the clipped result would show 0 there and hide the error.
                const double residue = std::abs(static_cast<double>(original[i]) - bg[i]);
                residueSum += residue;
                residueMax = std::max(residueMax, residue);
                ++counted;
            }
        }
        EXPECT_LT(residueSum / counted, c.meanResidue);
        EXPECT_LT(residueMax, c.maxResidue);
        // The centre must keep more than 4800 of its 6000. At (60, 50) the slope is 1073 and the
        // peak about 7073, so a background above roughly 2270 there, one that climbs into the
        // spot, fails.
        for (const Spot& s : kSpots) {
            const size_t i = static_cast<size_t>(s.y) * kWidth + s.x;
            EXPECT_GT(out[i], 0.8 * kSpotHeight) << s.x << "," << s.y;
        }
        // The ceiling drops along with the background taken away, and the result image must carry
        // the same value as the object, or later readers would miss its saturated pixels.
        EXPECT_LT(subtract.subtractedCeiling, kCeiling);
        EXPECT_EQ(subtract.subtractedImage->dataCeiling(), subtract.subtractedCeiling);
    }
}

TEST(BkgdSubtract, RunSubtractsInPlaceLikeTheTwoImageChain)
{
    // One method that works from sampled nodes and one that filters the image. The radius is not
    // set, so both chains use the same default.
    for (int32_t method : {BkgdSubtract::FloatingBall, BkgdSubtract::QuickRollerBall}) {
        SCOPED_TRACE(methodName(method));
        auto inPlace = gradientWithSpots();
        auto kept = gradientWithSpots();
        BkgdSubtract a(inPlace.get(), nullptr);
        a.method = method;
        a.run();
        // The result goes into the source, and neither intermediate image remains afterwards.
        EXPECT_FALSE(a.backgroundImage);
        EXPECT_FALSE(a.subtractedImage);

        BkgdSubtract b(kept.get(), nullptr);
        b.method = method;
        // Pit filling writes into the source, so it has to come before the stages that read from
        // it.
        b.fillPits(false);
        b.computeSamplePoints(false);
        b.buildBackgroundImage();
        b.buildSubtractedImage();
        EXPECT_EQ(pixels(*inPlace), pixels(*b.subtractedImage));
        // Besides the pixels, the in-place run must lower the image's own ceiling and mark the
        // image as modified.
        EXPECT_EQ(inPlace->dataCeiling(), b.subtractedCeiling);
        EXPECT_LT(inPlace->dataCeiling(), kCeiling);
        EXPECT_TRUE(inPlace->isModified());
    }
}

// The threshold comes from the mean depth of the pits: 5 x 2 + 90 = 100 over 6 pits is 16.7,
// rounded to 17 and tripled to 51. The pit of depth 90 exceeds it and is filled; those of depth 2
// stay.
TEST(BkgdSubtract, FillsOnlyPitsFarDeeperThanTheTypicalOne)
{
    // Five pits 2 deep and one 90 deep: threshold round(100 / 6) x 3 = 51.
    auto pitted = [] {
        auto image = filledImage(9, 7, 100);
        RawImageClaim claim(*image);
        for (const IntPoint& p : {IntPoint{1, 1}, IntPoint{4, 1}, IntPoint{7, 1}, IntPoint{1, 5}, IntPoint{7, 5}})
            claim.setPixel(p.x, p.y, 98);
        claim.setPixel(4, 4, 10);
        return image;
    };
    auto image = pitted();
    std::vector<uint16_t> expected = pixels(*image);
    // Row 4, column 4 in an image 9 wide. The filled pit takes the level of its surroundings, 100.
    expected[4 * 9 + 4] = 100;
    BkgdSubtract subtract(image.get(), nullptr);
    subtract.fillPits(true);
    EXPECT_EQ(pixels(*image), expected);
    ASSERT_EQ(subtract.pits.size(), 1u);
    EXPECT_EQ(subtract.pits[0], (IntPoint{4, 4}));

    // What is left are the typical pits: nothing to fill, and the list empties.
    subtract.fillPits(true);
    // With the deep pit gone the mean depth is 10 / 5 = 2 and the threshold 6, which no remaining
    // pit passes.
    EXPECT_EQ(pixels(*image), expected);
    EXPECT_TRUE(subtract.pits.empty());

    auto unlisted = pitted();
    BkgdSubtract quiet(unlisted.get(), nullptr);
    // A leftover entry shows that filling without a list still empties it, and that the pit filled
    // in this call is not recorded.
    quiet.pits.push_back(IntPoint{0, 0});
    quiet.fillPits(false);
    EXPECT_EQ(pixels(*unlisted), expected);
    EXPECT_TRUE(quiet.pits.empty());
}

TEST(BkgdSubtract, PitFillingLeavesImagesWithoutOutstandingPitsAlone)
{
    // Three ways to have nothing to fill. A lone pit cannot be deeper than three times its own
    // depth; 3 x 65535 is 196605, which in 16 bits would turn into 65533 and let the pit be
    // filled. In two rows each pixel lies on the border. The two equal neighbours of value 4 are
    // not lower than each other.
    const struct
    {
        const char* name;
        std::unique_ptr<RawImage> image;
    } cases[] = {
        // A single pit is its own typical depth, however deep; three times
        // the depth of 65535 must not wrap to a small threshold.
        {"one full-range pit", imageFromRows({{65535, 65535, 65535}, {65535, 0, 65535}, {65535, 65535, 65535}})},
        {"two rows", imageFromRows({{100, 100, 100, 100}, {100, 0, 0, 100}})},
        {"no strict minimum", imageFromRows({{5, 5, 5, 5}, {5, 4, 4, 5}, {5, 5, 5, 5}})},
    };
    // Taken by reference because a case owns its image and cannot be copied.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint16_t> before = pixels(*c.image);
        BkgdSubtract subtract(c.image.get(), nullptr);
        subtract.fillPits(true);
        EXPECT_EQ(pixels(*c.image), before);
        EXPECT_TRUE(subtract.pits.empty());
    }
}

TEST(BkgdSubtract, DegenerateImagesGiveSoundResults)
{
    const int32_t methods[] = {0, 1, 2, 3, 4, 5, 6};
    for (int32_t method : methods) {
        SCOPED_TRACE(methodName(method));
        // Methods 1, 2 and 4 filter the image itself; the others build a surface from a grid of
        // nodes. This decides below how exact the result must be and whether a tiny image is
        // accepted.
        const bool filter = method == 1 || method == 2 || method == 4;
        {
            // 100 x 100 gives the boxes' grid of 10-pixel cells its 10 x 10 nodes.
            // Flat below the ceiling: filters give the image back; grid
            // surfaces may be a grey value off between nodes. Boxes find no
            // pixel below their percentile and take nothing away.
            auto flat = filledImage(100, 100, 500);
            BkgdSubtract subtract(flat.get(), nullptr);
            subtract.method = method;
            subtract.computeSamplePoints(false);
            subtract.buildBackgroundImage();
            subtract.buildSubtractedImage();
            for (uint16_t b : pixels(*subtract.backgroundImage)) {
                if (filter) {
                    ASSERT_EQ(b, 500);
                } else if (method != BkgdSubtract::BoxValues) {
                    ASSERT_NEAR(b, 500, 2);
                }
            }
            // The allowed rest mirrors the background check: nothing for filters, up to 2 for grid
            // surfaces, and the full 500 for boxes, which take nothing away.
            for (uint16_t v : pixels(*subtract.subtractedImage))
                ASSERT_LE(v, filter ? 0 : method == BkgdSubtract::BoxValues ? 500 : 2);
        }
        {
            // All saturated: the background stays at the top without
            // wrapping, and every result pixel is the new ceiling. The line
            // markers of the bi-disk method cannot carry 65535 and boxes find
            // nothing below their percentile: both leave the background at 0.
            auto saturated = filledImage(100, 100, 65535);
            BkgdSubtract subtract(saturated.get(), nullptr);
            subtract.method = method;
            subtract.computeSamplePoints(false);
            subtract.buildBackgroundImage();
            subtract.buildSubtractedImage();
            const bool sampled = method != BkgdSubtract::BoxValues && method != BkgdSubtract::BiDiskPoints;
            for (uint16_t b : pixels(*subtract.backgroundImage))
                ASSERT_EQ(b, sampled ? 65535 : 0);
            // One below the background's percentile value.
            EXPECT_EQ(subtract.subtractedCeiling, sampled ? 1 : 65535);
            // Each source pixel is at the ceiling and so becomes the new one: 65535 - 65534 = 1
            // where the background is at the top, and an unchanged 65535 where it is 0.
            for (uint16_t v : pixels(*subtract.subtractedImage))
                ASSERT_EQ(v, subtract.subtractedCeiling);
        }
        {
            // 10 x 10: the filters take it; a grid of 3 x 3 nodes cannot be
            // smoothed, and without smoothing it is painted.
            auto tiny = filledImage(10, 10, 700);
            {
                // The claim is given up at the end of this scope, before the subtraction uses the
                // image.
                RawImageClaim claim(*tiny);
                claim.setPixel(4, 5, 9000);
            }
            BkgdSubtract subtract(tiny.get(), nullptr);
            subtract.method = method;
            if (filter) {
                subtract.computeSamplePoints(false);
                subtract.buildBackgroundImage();
            } else {
                // Caught by hand because the message matters too: it shows that the smoothing
                // refused the grid and not some other step. The failure line is reached only if
                // nothing was thrown.
                try {
                    subtract.computeSamplePoints(false);
                    ADD_FAILURE() << "smoothing a 3 x 3 grid";
                } catch (const Exception& e) {
                    EXPECT_EQ(e.wideMessage(), L"Rows must be >= 10");
                }
                // A failed sampling leaves no interpolator behind, so building the background
                // throws as well instead of drawing from a half-finished grid.
                EXPECT_FALSE(subtract.interpolator);
                EXPECT_THROW(subtract.buildBackgroundImage(), Exception);
                // The same object works again once smoothing is off: the earlier failure leaves no
                // lasting state.
                subtract.medianFilterSamples = false;
                subtract.computeSamplePoints(false);
                subtract.buildBackgroundImage();
            }
            subtract.buildSubtractedImage();
            const std::vector<uint16_t> out = pixels(*subtract.subtractedImage);
            const std::vector<uint16_t> in = pixels(*tiny);
            // A difference that wrapped below 0 would come out near 65535, so this bound catches
            // wrapping as well as a result brighter than its source.
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_LE(out[i], in[i]);
        }
    }
}

TEST(BkgdSubtract, CeilingDoesNotWrapWhenTheBackgroundLiesAboveIt)
{
    // Every pixel is above a ceiling of 100 and the background is about 500.
    auto image = filledImage(20, 20, 500);
    // Taking about 500 from a ceiling of 100 in 16 bits would give some 65136; the new ceiling
    // must stop at 0 instead.
    image->setDataCeiling(100);
    BkgdSubtract subtract(image.get(), nullptr);
    subtract.method = BkgdSubtract::QuickRollerBall;
    // The quick rolling ball reads the image directly, so no sample points are computed first.
    subtract.buildBackgroundImage();
    subtract.buildSubtractedImage();
    EXPECT_EQ(subtract.sourceCeiling, 100);
    EXPECT_EQ(subtract.subtractedCeiling, 0);
    // All pixels are at or above the ceiling of 100, so each takes the new ceiling, which is 0.
    for (uint16_t v : pixels(*subtract.subtractedImage))
        ASSERT_EQ(v, 0);
}

TEST(BkgdSubtract, RefusesToWorkWithoutItsInputs)
{
    EXPECT_THROW(BkgdSubtract(nullptr, nullptr), Exception);
    // The last argument leaves this image without pixel storage: it has a size but nothing to
    // read, and is refused like a null pointer.
    RawImage described(ImageSize{20, 20}, 65535, false);
    EXPECT_THROW(BkgdSubtract(&described, nullptr), Exception);
    auto image = filledImage(20, 20, 500);
    BkgdSubtract subtract(image.get(), nullptr);
    // The refused calls run on one object on purpose: none of them may leave a background behind
    // or keep the later build from working.
    EXPECT_THROW(subtract.buildSubtractedImage(), Exception);
    EXPECT_THROW(subtract.subtractFromImage(), Exception);
    EXPECT_THROW(subtract.buildBackgroundImage(), Exception); // floating ball without sample points
    EXPECT_FALSE(subtract.backgroundImage);
    // An unknown method number does not throw; it yields a background of zeros, which would leave
    // the image unchanged when subtracted.
    subtract.method = 9; // no such method: nothing to take away
    subtract.buildBackgroundImage();
    for (uint16_t b : pixels(*subtract.backgroundImage))
        ASSERT_EQ(b, 0);
}

TEST(BkgdSubtract, ReportsProgressOfEveryStage)
{
    const struct
    {
        int32_t method;
        // Texts that must turn up somewhere among those reported. Their order is not checked, and
        // further texts are allowed.
        std::vector<std::wstring> texts;
    } cases[] = {
        {BkgdSubtract::FloatingBall, {L"Calculating Background"}},
        {BkgdSubtract::BiDiskPoints, {L"Calculate Disk Background Points", L"Calculating Background"}},
        {BkgdSubtract::BoxValues, {L"Calculate Box Background Values", L"Calculating Background"}},
        {BkgdSubtract::QuickRollerBall, {L"Filtering", L"Calculate Bkgd Image"}},
        {BkgdSubtract::SlowRollerBall, {L"Calculate Bkgd Image"}},
        {BkgdSubtract::RankLeveling, {L"Progress of Median"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(methodName(c.method));
        auto image = gradientWithSpots();
        // Declared before the subtraction that holds its address, so it is destroyed after it.
        RecordingProgress progress;
        BkgdSubtract subtract(image.get(), &progress);
        subtract.method = c.method;
        subtract.computeSamplePoints(false);
        subtract.buildBackgroundImage();
        for (const std::wstring& text : c.texts)
            EXPECT_NE(std::find(progress.texts.begin(), progress.texts.end(), text), progress.texts.end());
        // Each stage that starts must also finish, whatever number of stages a method has.
        EXPECT_EQ(progress.starts, progress.finishes);
        // More than two reports are required, so a bar that shows merely its beginning and its end
        // does not pass.
        EXPECT_GT(progress.fractions.size(), 2u);
        for (double f : progress.fractions) {
            EXPECT_GE(f, 0.0);
            EXPECT_LE(f, 1.0);
        }
        EXPECT_EQ(progress.cancelQuestions, 0);
    }
}
