#include "detection/LaneDetector.h"

#include "detection/GelAreaFinder.h"
#include "ImageFixtures.h"
#include "RecordingProgress.h"
#include "SyntheticGel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace OstrelNative;
using LumistoTest::SyntheticGel;
using LumistoTest::SyntheticGelOptions;

namespace {

// Method 0 over the middle rows, as the document's fallback runs it.
LaneFrame detect(const RawImage& image, bool useGelArea = false, bool wholeImage = false, int32_t maxLanes = 30,
                 ProgressIndicator* progress = nullptr, int32_t method = LaneDetector::BandObjects)
{
    return LaneDetector().detectLanes(image, useGelArea, wholeImage, 120.0f, 90.0f, maxLanes, method, false,
                                      progress);
}

// Every lane's centre at half its length lies within tolerance of the true
// centre line at that row; lanes come from left to right.
void expectLanesMatch(const LaneFrame& frame, const SyntheticGel& gel, float tolerance)
{
    ASSERT_EQ(frame.lanes().size(), gel.laneCentres.size());
    float previous = -1e9f;
    for (std::size_t i = 0; i < frame.lanes().size(); ++i) {
        const FloatPoint middle = frame.lanes()[i]->pointAt(0.5, Lane::CentreLine);
        EXPECT_NEAR(middle.x, gel.laneCentreAt(i, middle.y), tolerance) << "lane " << i;
        EXPECT_GT(middle.x, previous);
        previous = middle.x;
    }
}

LaneCandidate candidate(std::initializer_list<FloatPoint> points, float width)
{
    LaneCandidate c;
    c.points.assign(points.begin(), points.end());
    c.width = width;
    return c;
}

} // namespace

TEST(LaneDetector, FindsLanesOfDifferentCountsWidthsAndSpacings)
{
    struct Case
    {
        const char* name;
        int width, height, lanes;
        std::vector<float> laneWidths, spacings;
    };
    const Case cases[] = {
        {"four wide lanes", 700, 500, 4, {70, 70, 70, 70}, {110, 110, 110}},
        {"eight lanes", 800, 600, 8, {50, 50, 50, 50, 50, 50, 50, 50}, {80, 80, 80, 80, 80, 80, 80}},
        {"twelve mixed lanes", 1000, 600, 12, {48, 56, 44, 52, 40, 56, 48, 44, 52, 56, 40, 48},
         {66, 64, 68, 66, 64, 68, 66, 64, 68, 66, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticGelOptions o;
        o.width = c.width;
        o.height = c.height;
        o.laneCount = c.lanes;
        o.laneWidths = c.laneWidths;
        o.laneSpacings = c.spacings;
        o.seed = static_cast<uint32_t>(c.lanes);
        const SyntheticGel gel = LumistoTest::makeSyntheticGel(o);
        const LaneFrame frame = detect(*gel.image);
        expectLanesMatch(frame, gel, 3.0f);
        // Each lane is a little narrower than its band objects.
        for (std::size_t i = 0; i < frame.lanes().size(); ++i)
            EXPECT_NEAR(frame.lanes()[i]->width(), 0.9f * (gel.laneWidths[i] + 14), 10) << "lane " << i;
    }
}

TEST(LaneDetector, GelInPartOfTheImage)
{
    // The gel reaches the image's right and bottom edges, so its area ends
    // one past the last column and row.
    SyntheticGelOptions o;
    o.width = 800;
    o.height = 600;
    o.gel = PixelRect{220, 599, 799, 120};
    o.outsideLevel = 300.0f;
    o.laneCount = 6;
    o.laneWidth = 50;
    o.laneSpacing = 85;
    o.seed = 5;
    const SyntheticGel gel = LumistoTest::makeSyntheticGel(o);
    const PixelRect area = GelAreaFinder(*gel.image).findGelArea(0);
    EXPECT_EQ(area.right, 800);

    RecordingProgress progress;
    const LaneFrame frame = detect(*gel.image, true, false, 30, &progress);
    expectLanesMatch(frame, gel, 3.0f);
    EXPECT_EQ(progress.fractions, (std::vector<double>{0.1, 0.3, 0.6, 0.9}));
    EXPECT_EQ(progress.starts + progress.finishes, 0);
    // The frame stays on the gel.
    EXPECT_GE(frame.topLeft().x, 220.0f - 1);
    EXPECT_GE(frame.topLeft().y, 120.0f);
    EXPECT_LE(frame.bottomRight().y, 599.0f);

    // The whole image wins over the gel area, whose search is then skipped.
    RecordingProgress whole;
    expectLanesMatch(detect(*gel.image, true, true, 30, &whole), gel, 3.0f);
    EXPECT_EQ(whole.fractions, (std::vector<double>{0.1, 0.6, 0.9}));
}

TEST(LaneDetector, SmilingAndRotatedGels)
{
    struct Case
    {
        const char* name;
        float smile, degrees;
    };
    const Case cases[] = {{"smile", 14.0f, 0.0f}, {"clockwise", 0.0f, 2.0f}, {"counter-clockwise", 0.0f, -2.0f},
                          {"both", 8.0f, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticGelOptions o;
        o.laneCount = 8;
        o.laneWidth = 50;
        o.laneSpacing = 80;
        o.smile = c.smile;
        o.rotationDegrees = c.degrees;
        o.seed = 21;
        const SyntheticGel gel = LumistoTest::makeSyntheticGel(o);
        expectLanesMatch(detect(*gel.image), gel, 5.0f);
    }
}

TEST(LaneDetector, MaximumLaneCount)
{
    SyntheticGelOptions o;
    o.laneCount = 8;
    o.laneWidth = 50;
    o.laneSpacing = 80;
    const SyntheticGel gel = LumistoTest::makeSyntheticGel(o);
    EXPECT_EQ(detect(*gel.image, false, false, 8).lanes().size(), 8u);

    RecordingProgress progress;
    const LaneFrame refused = detect(*gel.image, false, false, 7, &progress);
    EXPECT_TRUE(refused.lanes().empty());
    EXPECT_EQ(refused.topLeft(), FloatPoint(0, 0));
    EXPECT_EQ(refused.bottomRight(), FloatPoint(0, 0));
    EXPECT_EQ(progress.fractions.back(), 0.9);
}

TEST(LaneDetector, ImagesWithoutLanesGiveTheEmptyFrame)
{
    SyntheticGelOptions o;
    o.laneCount = 0;
    const SyntheticGel blank = LumistoTest::makeSyntheticGel(o);
    RecordingProgress progress;
    EXPECT_TRUE(detect(*blank.image, false, false, 30, &progress).lanes().empty());
    EXPECT_EQ(progress.fractions, (std::vector<double>{0.1}));

    // A uniform image has no gel area and nothing to stretch.
    auto uniform = LumistoTest::filledImage(400, 300, 2500);
    for (bool useGelArea : {false, true})
        for (bool wholeImage : {false, true})
            EXPECT_TRUE(detect(*uniform, useGelArea, wholeImage).lanes().empty());

    // Tiny and empty images: no lanes, no crash. (The gel area of a very
    // narrow image is searched on a copy enlarged to 640 columns, so the
    // tall sliver is searched without it.)
    struct Tiny
    {
        ImageSize size;
        bool withGelArea;
    };
    const Tiny tinies[] = {{{1, 1}, true}, {{3, 2}, true}, {{12, 12}, true}, {{40, 25}, true}, {{300, 1}, true},
                           {{1, 300}, false}};
    for (const Tiny& k : tinies) {
        const ImageSize& size = k.size;
        SyntheticGelOptions t;
        t.width = size.width;
        t.height = size.height;
        t.laneCount = 1;
        t.laneWidth = 4;
        const SyntheticGel tiny = LumistoTest::makeSyntheticGel(t);
        for (bool useGelArea : {false, k.withGelArea})
            EXPECT_TRUE(detect(*tiny.image, useGelArea, false).lanes().empty())
                << size.width << " x " << size.height;
    }
    RawImage empty(ImageSize{0, 0}, 65535);
    EXPECT_TRUE(detect(empty, true).lanes().empty());
}

TEST(LaneDetector, OtherMethodsFindNothing)
{
    SyntheticGelOptions o;
    o.laneCount = 6;
    o.laneWidth = 50;
    o.laneSpacing = 80;
    const SyntheticGel gel = LumistoTest::makeSyntheticGel(o);
    for (int32_t method : {2, -1}) {
        RecordingProgress progress;
        EXPECT_TRUE(detect(*gel.image, false, false, 30, &progress, method).lanes().empty());
        EXPECT_EQ(progress.fractions, (std::vector<double>{0.1}));
    }
    // The document falls back to band objects.
    EXPECT_EQ(detect(*gel.image).lanes().size(), 6u);
}

TEST(LaneDetector, SmoothingFitsEndsAndMiddlesAcrossLanes)
{
    LaneDetector detector;
    // Three lanes with one middle point pushed 3 pixels out of line: the fit
    // over the lane index (a parabola through three points) keeps them; a
    // fourth lane makes it a least-squares fit that pulls the stray point in.
    std::vector<LaneCandidate> lanes{
        candidate({FloatPoint(100, 10), FloatPoint(100, 50), FloatPoint(100, 90)}, 40),
        candidate({FloatPoint(200, 12), FloatPoint(203, 50), FloatPoint(200, 88)}, 40),
        candidate({FloatPoint(300, 10), FloatPoint(300, 50), FloatPoint(300, 90)}, 40),
        candidate({FloatPoint(400, 10), FloatPoint(400, 52), FloatPoint(400, 90)}, 40),
    };
    const std::vector<LaneCandidate> smooth = detector.smoothLanes(lanes);
    ASSERT_EQ(smooth.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(smooth[i].points.size(), 3u);
        EXPECT_EQ(smooth[i].points[0].y, lanes[i].points.front().y);
        EXPECT_EQ(smooth[i].points[1].y, lanes[i].points[1].y);
        EXPECT_EQ(smooth[i].points[2].y, lanes[i].points.back().y);
        EXPECT_FLOAT_EQ(smooth[i].width, 40.0f);
    }
    EXPECT_NEAR(smooth[1].points[1].x, 201.65, 0.01); // least squares over four lanes
    EXPECT_NEAR(smooth[0].points[0].x, 100.0, 1e-3);

    // Fewer than three lanes keep their own positions.
    const std::vector<LaneCandidate> two = detector.smoothLanes({lanes[0], lanes[1]});
    EXPECT_EQ(two[1].points[1].x, 203.0f);
}

TEST(LaneDetector, FrameFromCandidates)
{
    LaneDetector detector;
    // A builder-inserted lane (width 0) gets the mean of the others.
    std::vector<LaneCandidate> lanes{
        candidate({FloatPoint(100, 20), FloatPoint(101, 60), FloatPoint(102, 100)}, 40),
        candidate({FloatPoint(150, 25), FloatPoint(151, 60), FloatPoint(152, 95)}, 0),
        candidate({FloatPoint(200, 22), FloatPoint(201, 60), FloatPoint(202, 104)}, 44),
    };
    const LaneFrame frame = detector.makeLaneFrame(lanes);
    // Widened by three quarters of the mean width (42), spanning exactly the
    // highest to the lowest end point.
    EXPECT_EQ(frame.topLeft(), FloatPoint(68, 20));       // trunc(100 - 31.5)
    EXPECT_EQ(frame.bottomRight(), FloatPoint(233, 104)); // trunc(202 + 31.5)
    ASSERT_EQ(frame.lanes().size(), 3u);
    EXPECT_EQ(frame.lanes()[0]->width(), 36);
    EXPECT_EQ(frame.lanes()[1]->width(), 38); // 42 * 0.9 = 37.8
    EXPECT_EQ(frame.lanes()[2]->width(), 40); // 39.6
    for (const auto& lane : frame.lanes())
        EXPECT_EQ(lane->centreLinePoints().count(), 1);
    EXPECT_NEAR(frame.lanes()[0]->topEnd().x, 100.0f, 1e-3);
    EXPECT_NEAR(frame.lanes()[2]->bottomEnd().x, 202.0f, 1e-3);

    // Unsmoothed candidates bring every interior point (that the control
    // point spacing allows).
    const LaneFrame bench = detector.makeLaneFrame(
        {candidate({FloatPoint(100, 0), FloatPoint(103, 30), FloatPoint(104, 60), FloatPoint(100, 90)}, 30)});
    ASSERT_EQ(bench.lanes().size(), 1u);
    EXPECT_EQ(bench.lanes()[0]->centreLinePoints().count(), 2);

    // Nothing with a width: the empty frame.
    EXPECT_TRUE(detector.makeLaneFrame({}).lanes().empty());
    EXPECT_TRUE(detector.makeLaneFrame({candidate({FloatPoint(1, 1), FloatPoint(1, 9)}, 0)}).lanes().empty());
}
