// The background methods that share their work among threads (the filter
// methods, the sampling of the floating ball and square) and the subtraction
// give the same pixels and the same progress reports on one thread and on many.
#include "background/BkgdSubtract.h"
#include "image/RawImage.h"
#include "system/ParallelRows.h"

#include "RecordingProgress.h"
#include "ImageFixtures.h"
#include "ThreadLimitScope.h"
#include "SyntheticGel.h"

#include <gtest/gtest.h>

#include <memory>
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

Outcome subtract(const RawImage& gel, int32_t method, int32_t radius, int32_t threads)
{
    ThreadLimitScope limit(threads);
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
    for (const auto& gel : gels) {
        for (const auto& m : methods) {
            SCOPED_TRACE("method " + std::to_string(m.first) + " on " + std::to_string(gel->width()) + " x "
                         + std::to_string(gel->height()));
            const Outcome single = subtract(*gel, m.first, m.second, 1);
            EXPECT_FALSE(single.fractions.empty());
            for (int32_t threads : {3, 8}) {
                const Outcome many = subtract(*gel, m.first, m.second, threads);
                EXPECT_TRUE(many.background == single.background) << threads << " threads";
                EXPECT_TRUE(many.subtracted == single.subtracted) << threads << " threads";
                EXPECT_EQ(many.fractions, single.fractions) << threads << " threads";
            }
        }
    }
}
