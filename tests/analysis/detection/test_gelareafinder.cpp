#include "detection/GelAreaFinder.h"
#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace OstrelNative;

namespace {
// A dark field with a brighter gel rectangle; optionally a very bright band of
// rows (the wells) at the gel's top.
std::unique_ptr<RawImage> gelImage(int w, int h, PixelRect gel, int wellRows = 0)
{
    auto image = createRawImage(ImageSize{w, h}, 65535);
    RawImageClaim c(*image);
    for (int y = 0; y < h; ++y) {
        uint16_t* row = c.row(y);
        for (int x = 0; x < w; ++x) {
            uint16_t v = static_cast<uint16_t>(1000 + (x * 7 + y * 3) % 50);
            if (gel.contains(x, y))
                v = static_cast<uint16_t>(y < gel.top + wellRows ? 60000 : 20000 + (x % 13) * 10);
            row[x] = v;
        }
    }
    return image;
}
} // namespace

TEST(GelAreaFinder, WholeWindowReachesOnePastTheImage)
{
    auto image = gelImage(700, 500, PixelRect{0, 499, 699, 0});
    const PixelRect r = GelAreaFinder(*image).findBySums(100, 100, 0, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_NEAR(r.right, 700, 1);
    EXPECT_NEAR(r.bottom, 500, 1);
}

TEST(GelAreaFinder, PresetsDifferOnlyInTheBrightEndCut)
{
    auto image = gelImage(1392, 1040, PixelRect{100, 1000, 1300, 100}, 60);
    GelAreaFinder finder(*image);
    const PixelRect p0 = finder.findGelArea(0);
    const PixelRect p1 = finder.findGelArea(1);
    EXPECT_EQ(p0.left, p1.left);
    EXPECT_EQ(p0.right, p1.right);
    EXPECT_EQ(p0.bottom, p1.bottom);
    EXPECT_GT(p1.top, p0.top); // the wells at the top are the brighter end
    // The window is 95 % of the columns and 75 % of the rows.
    EXPECT_NEAR(p0.right - p0.left, 0.95 * 1392, 4);
    EXPECT_GE(p0.top, 100);
    EXPECT_EQ(finder.findGelArea(7), (PixelRect{0, 0, 0, 0}));
}

TEST(GelAreaFinder, VarianceAndThresholdFindTheGel)
{
    auto image = gelImage(1000, 800, PixelRect{200, 650, 800, 150});
    GelAreaFinder finder(*image);
    const PixelRect v = finder.findByVariance(false);
    EXPECT_NEAR(v.left, 200, 4);
    EXPECT_NEAR(v.right, 800, 4);
    EXPECT_NEAR(v.top, 150, 4);
    EXPECT_NEAR(v.bottom, 650, 4);
    const PixelRect t = finder.findByThreshold(10);
    EXPECT_NEAR(t.left, 200, 4);
    EXPECT_LE(t.bottom - t.top, v.bottom - v.top);
    EXPECT_GE(t.top, v.top);
}

TEST(GelAreaFinder, DegenerateImagesGiveNoArea)
{
    auto uniform = LumistoTest::filledImage(300, 200, 1234);
    GelAreaFinder u(*uniform);
    EXPECT_EQ(u.findGelArea(0), (PixelRect{0, 0, 0, 0}));
    EXPECT_EQ(u.findByVariance(true), (PixelRect{0, 0, 0, 0}));
    EXPECT_EQ(u.findByThreshold(5), (PixelRect{0, 0, 0, 0}));
    EXPECT_EQ(u.workingImage(), nullptr);

    RawImage empty(ImageSize{0, 0}, 65535);
    EXPECT_EQ(GelAreaFinder(empty).findGelArea(0), (PixelRect{0, 0, 0, 0}));

    // A tiny image is enlarged for the working copy; results stay in its pixels.
    auto tiny = gelImage(10, 10, PixelRect{2, 8, 7, 2});
    const PixelRect r = GelAreaFinder(*tiny).findGelArea(0);
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, 10);
    EXPECT_LE(r.bottom, 10);
    const PixelRect vb = GelAreaFinder(*tiny).findByVariance(true);
    EXPECT_LE(vb.right, 10);
}

TEST(GelAreaFinder, NarrowTallImagesKeepTheWorkingCopySmall)
{
    auto image = gelImage(2, 40000, PixelRect{0, 30000, 1, 10000});
    GelAreaFinder finder(*image);
    auto work = finder.workingImage();
    ASSERT_NE(work, nullptr);
    EXPECT_LE(work->height(), 16384);
    // A two-pixel-wide gel is no real gel; the search only has to stay sane.
    const PixelRect r = finder.findGelArea(0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.top, r.bottom);
}
