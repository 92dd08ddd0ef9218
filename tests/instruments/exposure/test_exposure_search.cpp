/*
 * Runs exposure searches over synthetic frames and compares each proposed exposure and finish flag
 * with expected values. The table test builds a fresh search per case through a factory and plays
 * scripted steps into it, so history carries from step to step but never from case to case. The
 * other tests cover frames that cannot be exposed any shorter and a loop that feeds each proposal
 * back in. All of them rely on step() changing the exposure argument in place.
 */
#include "exposure/NMAutoExposure.h"
#include "exposure/OBAutoExposure.h"
#include "image/RawImage.h"
#include "system/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace OstrelNative;

namespace {

constexpr uint16_t kMax = 4095;

// A frame of one value with `saturated` pixels at the maximum, laid row by row
// from (x0, y0) inside the rectangle x0..x1 (exclusive), so the measured region holds them.
std::unique_ptr<RawImage> frame(int w, int h, uint16_t value, int saturated = 0, int x0 = 0, int y0 = -1,
                                int x1 = -1)
{
    auto image = createRawImage(ImageSize{w, h}, kMax);
    RawImageClaim claim(*image);
    std::fill(claim.data(), claim.data() + image->pixelCount(), value);
    // A negative y0 starts the saturated run at half height and a negative x1 ends it at the right
    // edge. In a 100 x 100 frame, 100 saturated pixels fill row 50 and 600 fill rows 50 to 55.
    if (y0 < 0)
        y0 = h / 2;
    if (x1 < 0)
        x1 = w;
    for (int i = 0; i < saturated; ++i)
        claim.setPixel(x0 + i % (x1 - x0), y0 + i / (x1 - x0), kMax);
    return image;
}

// A gel of one value on a dark tray, as the Nimbra imager sees it: the search
// must measure the gel, not the frame.
std::unique_ptr<RawImage> gel(uint16_t value, int saturated = 0)
{
    const int w = 320, h = 240;
    auto image = frame(w, h, 50);
    RawImageClaim claim(*image);
    for (int y = 30; y < 210; ++y)
        for (int x = 40; x < 280; ++x)
            claim.setPixel(x, y, value);
    // The saturated run stays inside the gel: 100 pixels cover x 100 to 199 of row 100.
    for (int i = 0; i < saturated; ++i)
        claim.setPixel(100 + i % 100, 100 + i / 100, kMax);
    return image;
}

using Search = std::function<std::unique_ptr<AutoExposure>()>;

Search ob()
{
    // The first argument sets the target: 0.8 * 4095 = 3276, so a frame at 1000 taken at 200 ms
    // gives 200 * 3276 / 1000 = 655 ms.
    return [] { return std::make_unique<OBAutoExposure>(0.8, 0.001, kMax, 0.001, 0.05); };
}

Search nm(int mode)
{
    // Mode is captured by value because the lambda runs after nm() has returned. With 0.85 the
    // target is about 3481, which takes a gel at 1740 from 200 to 400 ms. With 0.95 it is about
    // 3890, only 0.8 % above 3860.
    return [mode] {
        return mode == 1 ? std::make_unique<NMAutoExposure>(0.95, 0.005, kMax, 0.0005, 0.01)
                         : std::make_unique<NMAutoExposure>(0.85, 0.00005, kMax, 0.0001, 0.005);
    };
}

struct Step
{
    // A function and not an image, because the braced lists copy their elements and a unique_ptr
    // cannot be copied.
    std::function<std::unique_ptr<RawImage>()> frame;
    uint32_t exposure;
    uint32_t next;    // the exposure afterwards
    bool finished;
};

struct Case
{
    std::string name;
    Search search;
    uint32_t ceiling;
    std::vector<Step> steps; // taken in turn by one search object
};

TEST(ExposureSearch, ProposesTheNextExposureOrFinishes)
{
    const std::vector<Case> cases = {
        {"uniform 1000 at 200 ms scales to the target", ob(), 10000,
         {{[] { return frame(100, 100, 1000); }, 200, 655, false}}},
        {"a frame too small for the high fraction measures its brightest pixel", ob(), 10000,
         {{[] { return frame(10, 10, 1000); }, 200, 655, false}}},
        {"on target within the tolerance", ob(), 10000, {{[] { return frame(100, 100, 3278); }, 200, 200, true}}},
        {"saturated, 1 % of the frame at the maximum", ob(), 10000,
         {{[] { return frame(100, 100, 1000, 100); }, 1000, 900, false}}},
        {"saturated, 6 %: never less than half", ob(), 10000,
         {{[] { return frame(100, 100, 1000, 600); }, 1000, 500, false}}},
        {"saturated at 2 ms goes to 1 ms", ob(), 10000, {{[] { return frame(100, 100, kMax); }, 2, 1, false}}},
        {"bright but unsaturated at 1 ms stays at 1 ms and ends", ob(), 10000,
         {{[] { return frame(100, 100, 4000); }, 1, 1, true}}},
        {"a dark frame goes to the ceiling, a second one ends there", ob(), 10000,
         {{[] { return frame(100, 100, 0); }, 200, 10000, false},
          {[] { return frame(100, 100, 0); }, 10000, 10000, true}}},
        {"a proposal above the ceiling is clamped", ob(), 1000,
         {{[] { return frame(100, 100, 100); }, 200, 1000, false}}},
        {"Nimbra default: the gel's 0.005 % point at 1740", nm(0), 10000, {{[] { return gel(1740); }, 200, 400, false}}},
        {"Nimbra default: the bright tray around the gel is not measured", nm(0), 10000,
         {{[] {
              auto image = gel(1740);
              RawImageClaim claim(*image);
              // Row 235 lies below the gel, which ends at row 209. If these 320 pixels at 3000
              // were measured, the proposal would be about 232 ms and not 400.
              for (int x = 0; x < 320; ++x)
                  claim.setPixel(x, 235, 3000);
              return image;
          },
           200, 400, false}}},
        {"Nimbra saturated at 40 ms steps 25 ms down", nm(0), 10000, {{[] { return gel(1740, 100); }, 40, 15, false}}},
        {"Nimbra faint mode, change under 1 % ends", nm(1), 10000, {{[] { return gel(3860); }, 200, 200, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto search = c.search();
        for (const Step& s : c.steps) {
            // Each step starts from its scripted exposure, not from the previous proposal; the
            // copy is needed because step() writes to it.
            uint32_t exposure = s.exposure;
            const auto image = s.frame();
            EXPECT_EQ(search->step(*image, exposure, c.ceiling), s.finished);
            EXPECT_EQ(exposure, s.next);
        }
    }
}

TEST(ExposureSearch, SaturatedAtTheShortestExposureFailsWithAClearText)
{
    for (uint32_t shortest : {1u, 0u}) {
        for (const Search& make : {ob(), nm(0)}) {
            auto search = make();
            uint32_t exposure = shortest;
            const auto image = frame(320, 240, kMax);
            // Caught by hand because the text of the exception is checked as well as its type.
            try {
                search->step(*image, exposure, 10000);
                ADD_FAILURE() << "no failure at " << shortest << " ms";
            } catch (const Exception& e) {
                EXPECT_EQ(e.wideMessage(), std::wstring(AutoExposure::tooBrightMessage()));
            }
            // The failed step must leave the caller's exposure as it was.
            EXPECT_EQ(exposure, shortest);
        }
    }
}

TEST(ExposureSearch, EndsAfterMoreThanThreeChangesOfDirection)
{
    // Frames that alternate between too dark and too bright make the search
    // swing; it stops instead of swinging for ever.
    auto search = ob()();
    uint32_t exposure = 200;
    int steps = 0;
    bool finished = false;
    // The exposure is carried over here: 1000 raises it from 200 to 655 ms, then 3900 lowers it to
    // 550. From the second step on each frame reverses the direction, so the fifth brings the
    // fourth reversal. The limit of 20 keeps a search that never finishes from hanging the test.
    while (!finished && steps < 20) {
        const auto image = frame(100, 100, steps % 2 == 0 ? 1000 : 3900);
        finished = search->step(*image, exposure, 10000);
        ++steps;
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(search->directionChanges(), 3);
    EXPECT_LE(steps, 6);
}

} // namespace
