// The background methods that share their work among threads (the filter
// methods, the sampling of the floating ball and square) and the subtraction
// give the same pixels and the same progress reports on one thread and on many.
#include "background/BkgdSubtract.h"
#include "image/RawImage.h"
#include "model/Geometry.h"
#include "system/ParallelRows.h"

#include "RecordingProgress.h"
#include "ImageFixtures.h"
#include "ThreadLimitScope.h"
#include "SyntheticGel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace OstrelNative;
using LumistoTest::SyntheticGelOptions;
using LumistoTest::ThreadLimitScope;
using LumistoTest::makeSyntheticGel;

namespace {

struct Outcome
{
    std::vector<uint16_t> background;
    std::vector<uint16_t> subtracted;
    std::vector<double> fractions;
};

Outcome subtract(const RawImage& gel, int32_t method, int32_t radius, int32_t threads,
                 MachineLoad load = MachineLoad::Busy)
{
    ThreadLimitScope limit(threads, load);
    std::unique_ptr<RawImage> image(new RawImage(gel, true));
    RecordingProgress progress;
    BkgdSubtract subtraction(image.get(), &progress);
    subtraction.method = method;
    subtraction.radius = radius;
    if (method == BkgdSubtract::FloatingBall || method == BkgdSubtract::FloatingSquare)
        subtraction.computeSamplePoints(false);
    subtraction.buildBackgroundImage();
    subtraction.buildSubtractedImage();
    return Outcome{LumistoTest::pixels(*subtraction.backgroundImage), LumistoTest::pixels(*subtraction.subtractedImage),
                   progress.fractions};
}

} // namespace

TEST(ParallelBackground, MethodsSameOnOneThreadAndOnMany)
{
    std::vector<std::unique_ptr<RawImage>> gels;
    SyntheticGelOptions large;
    large.width = 640;
    large.height = 480;
    gels.push_back(std::move(makeSyntheticGel(large).image));
    gels.push_back(std::move(makeSyntheticGel(LumistoTest::smallUnevenGelOptions()).image));

    const std::pair<int32_t, int32_t> methods[] = {
        {BkgdSubtract::QuickRollerBall, 12}, {BkgdSubtract::SlowRollerBall, 9}, {BkgdSubtract::RankLeveling, 8},
        {BkgdSubtract::FloatingBall, 6},     {BkgdSubtract::FloatingSquare, 6}};
    // On a busy machine the light passes share only images of millions of
    // pixels: a block of the quick roller ball there starts a step of the
    // pass, one of rank leveling a row after a step's start.
    SyntheticGelOptions shared;
    shared.width = 2048;
    shared.height = 1030;
    gels.push_back(std::move(makeSyntheticGel(shared).image));
    for (const auto& gel : gels) {
        for (const auto& m : methods) {
            if (gel->width() == shared.width && m.first != BkgdSubtract::QuickRollerBall
                && m.first != BkgdSubtract::RankLeveling)
                continue;
            SCOPED_TRACE("method " + std::to_string(m.first) + " on " + std::to_string(gel->width()) + " x "
                         + std::to_string(gel->height()));
            const Outcome single = subtract(*gel, m.first, m.second, 1);
            EXPECT_FALSE(single.fractions.empty());
            // A quiet machine shares light passes over smaller images, and
            // cuts more blocks than threads.
            for (MachineLoad load : {MachineLoad::Busy, MachineLoad::Quiet}) {
                const char* machine = load == MachineLoad::Quiet ? " (quiet)" : " (busy)";
                for (int32_t threads : {2, 3, 8}) {
                    const Outcome many = subtract(*gel, m.first, m.second, threads, load);
                    EXPECT_TRUE(many.background == single.background) << threads << " threads" << machine;
                    EXPECT_TRUE(many.subtracted == single.subtracted) << threads << " threads" << machine;
                    EXPECT_EQ(many.fractions, single.fractions) << threads << " threads" << machine;
                }
            }
        }
    }
}

namespace {

// Pit filling as one raster-order walk over every pixel, each test reading
// the pixels above and to the left as already filled.
std::vector<IntPoint> rasterOrderFill(RawImage& image)
{
    RawImageClaim claim(image);
    const int32_t w = image.width(), h = image.height();
    uint64_t count = 0, depth = 0;
    for (int32_t y = 1; y + 1 < h; ++y) {
        for (int32_t x = 1; x + 1 < w; ++x) {
            const uint16_t v = claim.row(y)[x], a = claim.row(y - 1)[x], l = claim.row(y)[x - 1],
                           r = claim.row(y)[x + 1], b = claim.row(y + 1)[x];
            if (v < a && v < l && v < r && v < b) {
                depth += (uint32_t{a} + l + r + b) / 4 - v;
                ++count;
            }
        }
    }
    std::vector<IntPoint> filled;
    if (count == 0)
        return filled;
    const int32_t t = std::min(65535, roundToInt(double(depth) / double(count)) * 3);
    for (int32_t y = 1; y + 1 < h; ++y) {
        for (int32_t x = 1; x + 1 < w; ++x) {
            const int32_t v = claim.row(y)[x], a = claim.row(y - 1)[x], l = claim.row(y)[x - 1],
                          r = claim.row(y)[x + 1], b = claim.row(y + 1)[x];
            if (std::min(std::min(a, l), std::min(r, b)) > t && v < a - t && v < l - t && v < r - t && v < b - t) {
                claim.row(y)[x] = static_cast<uint16_t>((a + l + r + b) / 4);
                filled.push_back(IntPoint{x, y});
            }
        }
    }
    return filled;
}

} // namespace

// Deep pits next to each other: filling one makes its right and lower
// neighbours pits too, across the rows where the threads' blocks meet.
TEST(ParallelBackground, PitFillingMatchesTheRasterOrderFill)
{
    constexpr int32_t kWidth = 300, kHeight = 200;
    std::mt19937 random(17);
    auto image = createRawImage(ImageSize{kWidth, kHeight}, 65535);
    {
        RawImageClaim claim(*image);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                claim.row(y)[x] = static_cast<uint16_t>(1000 + random() % 3);
        // A cluster: a pit with shallower pixels right of and below it.
        for (int i = 0; i < 150; ++i) {
            const int32_t x = 1 + static_cast<int32_t>(random() % (kWidth - 4));
            const int32_t y = 1 + static_cast<int32_t>(random() % (kHeight - 4));
            claim.row(y)[x] = static_cast<uint16_t>(random() % 50);
            claim.row(y)[x + 1] = static_cast<uint16_t>(450 + random() % 100);
            claim.row(y + 1)[x] = static_cast<uint16_t>(450 + random() % 100);
            if (random() % 2)
                claim.row(y + 1)[x + 1] = static_cast<uint16_t>(600 + random() % 100);
        }
    }
    std::unique_ptr<RawImage> expected(new RawImage(*image, true));
    const std::vector<IntPoint> expectedPits = rasterOrderFill(*expected);
    // Far more filled than placed: the neighbours became pits in turn.
    ASSERT_GT(expectedPits.size(), 200u);
    for (int32_t threads : {1, 2, 8}) {
        ThreadLimitScope limit(threads);
        std::unique_ptr<RawImage> copy(new RawImage(*image, true));
        BkgdSubtract subtraction(copy.get(), nullptr);
        subtraction.fillPits(true);
        EXPECT_TRUE(LumistoTest::pixels(*copy) == LumistoTest::pixels(*expected)) << threads << " threads";
        EXPECT_TRUE(subtraction.pits == expectedPits) << threads << " threads";
    }
}
