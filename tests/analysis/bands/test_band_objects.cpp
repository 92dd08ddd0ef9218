#include "bands/BandObjects.h"
#include "detection/LaneDetector.h"

#include "system/Exception.h"
#include "ImageFixtures.h"
#include "SyntheticGel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace OstrelNative;

namespace {

// The settings the lane detector searches with.
void detectorSettings(BandObjectsFinder& finder)
{
    LaneDetector::applyBandObjectSettings(finder);
}

// A horizontal Gaussian ridge at row 30 over columns [x0, x0 + length), on a
// flat floor, with sharp ends.
std::unique_ptr<RawImage> ridgeImage(int x0, int length)
{
    auto image = createRawImage(ImageSize{120, 60}, 65535);
    RawImageClaim c(*image);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool on = x >= x0 && x < x0 + length;
            c.setPixel(x, y, static_cast<uint16_t>(1000 + (on ? 20000 * std::exp(-(y - 30) * (y - 30) / 8.0) : 0)));
        }
    return image;
}

PixelRect widthRect(int left, int width)
{
    return PixelRect{left, 20, left + width - 1, 10};
}

class ExposedFinder : public BandObjectsFinder
{
public:
    using BandObjectsFinder::BandObjectsFinder;
    using BandObjectsFinder::growObject;
};

} // namespace

TEST(BandObjectsFinder, ObjectsOfASyntheticGelRegion)
{
    LumistoTest::SyntheticGelOptions o;
    o.laneCount = 3;
    o.laneWidth = 60;
    o.laneSpacing = 110;
    o.laneBody = 0;
    o.bandsPerLane = 3;
    o.seed = 11;
    const LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(o);

    BandObjectsFinder finder(gel.image.get());
    detectorSettings(finder);
    // Right and bottom one past the image, as the gel area gives them.
    ASSERT_TRUE(finder.findObjects(PixelRect{150, o.height, o.width, 0}));
    const std::vector<PixelRect> objects = finder.objects();
    ASSERT_EQ(objects.size(), 9u);

    std::vector<std::vector<int>> matched(3, std::vector<int>(3, 0));
    for (const PixelRect& r : objects) {
        // Image coordinates; the circular mean widens a band by up to its radius.
        std::size_t lane = 0;
        for (std::size_t i = 1; i < 3; ++i)
            if (std::fabs(gel.laneCentres[i] - 0.5f * (r.left + r.right))
                < std::fabs(gel.laneCentres[lane] - 0.5f * (r.left + r.right)))
                lane = i;
        EXPECT_NEAR(0.5f * (r.left + r.right), gel.laneCentres[lane], 3.0f);
        EXPECT_GE(r.width(), 60);
        EXPECT_LE(r.width(), 60 + 2 * 11);
        EXPECT_LE(r.top, r.bottom);
        EXPECT_LE(r.height(), 16);
        for (std::size_t b = 0; b < 3; ++b)
            if (gel.bandRows[lane][b] >= r.top - 1 && gel.bandRows[lane][b] <= r.bottom + 1)
                ++matched[lane][b];
    }
    for (const auto& lane : matched)
        for (int count : lane)
            EXPECT_EQ(count, 1);

    // A region without any of it inside the image finds nothing.
    EXPECT_FALSE(finder.findObjects(PixelRect{900, 900, 950, 800}));
    EXPECT_TRUE(finder.objects().empty());
}

TEST(BandObjectsFinder, RunsMustBeLongerThanFortyColumns)
{
    for (int length : {41, 42}) {
        auto image = ridgeImage(20, length);
        BandObjectsFinder finder(image.get());
        finder.setSplitAtGaps(false);
        ASSERT_TRUE(finder.findObjects(PixelRect{0, 59, 119, 0}));
        const std::vector<PixelRect> objects = finder.objects();
        if (length == 41) {
            EXPECT_TRUE(objects.empty());
        } else {
            ASSERT_EQ(objects.size(), 1u);
            EXPECT_EQ(objects[0].left, 20);
            EXPECT_EQ(objects[0].right, 61);
            EXPECT_LT(objects[0].top, 30);
            EXPECT_GT(objects[0].bottom, 30);
        }
    }

    // A peak within five rows of the region's top never seeds a run.
    auto image = ridgeImage(10, 80);
    BandObjectsFinder finder(image.get());
    finder.setSplitAtGaps(false);
    ASSERT_TRUE(finder.findObjects(PixelRect{0, 59, 119, 12}));
    EXPECT_EQ(finder.objects().size(), 1u);
    ASSERT_TRUE(finder.findObjects(PixelRect{0, 59, 119, 27}));
    EXPECT_TRUE(finder.objects().empty());
}

TEST(BandObjectsFinder, RunsAcrossNeighbouringLanesSplitAtTheGap)
{
    // Two lanes 8 pixels apart with a band on the same row: the circular
    // mean bridges the gap, so one run crosses both lanes; its intensity
    // meets its background in the gap.
    LumistoTest::SyntheticGelOptions o;
    o.width = 300;
    o.height = 120;
    o.laneCount = 2;
    o.laneWidth = 60;
    o.laneSpacing = 68;
    o.laneBody = 0;
    o.bandRows = {60.0f};
    o.bandHeight = 20000.0f;
    o.seed = 3;
    const LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(o);

    BandObjectsFinder finder(gel.image.get());
    detectorSettings(finder);
    finder.setSplitAtGaps(false);
    ASSERT_TRUE(finder.findObjects(PixelRect{0, 119, 299, 0}));
    ASSERT_EQ(finder.objects().size(), 1u);
    EXPECT_GT(finder.objects()[0].width(), 120);

    finder.setSplitAtGaps(true);
    ASSERT_TRUE(finder.findObjects(PixelRect{0, 119, 299, 0}));
    const std::vector<PixelRect> split = finder.objects();
    ASSERT_EQ(split.size(), 2u);
    const float gap = 0.5f * (gel.laneCentres[0] + gel.laneCentres[1]);
    EXPECT_LT(split[0].right, gap + 3);
    EXPECT_GT(split[1].left, gap - 3);
}

TEST(BandObjectsFinder, TakenPeaksStayTakenWhenARunPassesThem)
{
    auto blank = LumistoTest::filledImage(150, 40, 500);
    ExposedFinder finder(blank.get());
    ASSERT_TRUE(finder.findObjects(PixelRect{0, 39, 149, 0}));
    PeakMap& map = finder.peakMap();
    // Row 20 holds peaks from column 0 to 99; an earlier run took those from
    // column 50 on.
    for (int x = 0; x < 100; ++x)
        map.setLabel(x, 20, x < 50 ? 1 : -1);
    finder.growObject(0, 20);
    for (int x = 0; x < 100; ++x)
        EXPECT_LT(map.label(x, 20), 0) << "column " << x;
    EXPECT_EQ(map.label(100, 20), 0);
}

TEST(SizeHistogram, BinsAndRange)
{
    SizeHistogram h(10, 22, 12);
    EXPECT_EQ(h.binOf(10), 0u);
    EXPECT_EQ(h.binOf(21), 11u);
    EXPECT_EQ(h.binOf(22), 11u); // the top value joins the last bin
    EXPECT_EQ(h.binLower(11), 21);
    EXPECT_EQ(h.binUpper(11), 22);
    EXPECT_THROW(h.binOf(9), Exception);
    EXPECT_THROW(h.binOf(23), Exception);
    try {
        h.binOf(23);
    } catch (const Exception& e) {
        EXPECT_EQ(e.wideMessage(), L"value out of range");
    }
}

TEST(BandObjectsFilter, KeepsTheTypicalWidth)
{
    // 100 is more than four medians (21) and goes before the histogram; the
    // accepted range is 14 to 22 around the fullest bin.
    BandObjectsFilter filter;
    std::vector<PixelRect> objects{widthRect(0, 10), widthRect(50, 20), widthRect(100, 21), widthRect(150, 22),
                                   widthRect(200, 100)};
    EXPECT_EQ(filter.analyseSizes(objects), 18);
    ASSERT_NE(filter.histogram(), nullptr);
    EXPECT_EQ(filter.histogram()->maximum(), 22);
    EXPECT_EQ(filter.acceptedMinimum(), 14);
    EXPECT_EQ(filter.acceptedMaximum(), 22);
    const std::vector<PixelRect> rejected = filter.filter(objects);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].width(), 20);
    EXPECT_EQ(objects[2].width(), 22);
    ASSERT_EQ(rejected.size(), 2u);
    EXPECT_EQ(rejected[0].width(), 10);
    EXPECT_EQ(rejected[1].width(), 100);
}

TEST(BandObjectsFilter, DropsNarrowSpecks)
{
    // Band objects of lanes about 80 wide, and specks just long enough to be
    // objects: below 0.7 of the typical width they go.
    BandObjectsFilter filter;
    std::vector<PixelRect> objects;
    const int widths[] = {78, 80, 81, 82, 79, 80, 84, 77, 42, 46, 80, 50, 83, 81};
    for (int i = 0; i < 14; ++i)
        objects.push_back(widthRect(i * 100, widths[i]));
    const uint16_t typical = filter.analyseSizes(objects);
    EXPECT_GE(typical, 66);
    EXPECT_LE(typical, 70);
    EXPECT_EQ(filter.acceptedMinimum(), 53);
    EXPECT_EQ(filter.acceptedMaximum(), 84);
    const std::vector<PixelRect> rejected = filter.filter(objects);
    EXPECT_EQ(objects.size(), 11u);
    ASSERT_EQ(rejected.size(), 3u);
    for (const PixelRect& r : rejected)
        EXPECT_LE(r.width(), 50);
}

TEST(BandObjectsFilter, NothingToTellKeepsEverything)
{
    BandObjectsFilter filter;
    std::vector<PixelRect> none;
    EXPECT_EQ(filter.analyseSizes(none), 0);
    std::vector<PixelRect> equal{widthRect(0, 50), widthRect(100, 50), widthRect(200, 50)};
    EXPECT_EQ(filter.analyseSizes(equal), 0);
    EXPECT_EQ(filter.histogram(), nullptr);
    EXPECT_TRUE(filter.filter(equal).empty());
    EXPECT_EQ(equal.size(), 3u);
}
