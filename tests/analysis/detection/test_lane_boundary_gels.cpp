// Lane detection by lane edges on synthetic gels: the edges the finder traces,
// the lanes the detector makes of them, and images where it must find nothing.
#include "detection/LaneBoundaryFinder.h"
#include "curves/Interpolate.h"
#include "detection/LaneDetector.h"

#include "RecordingProgress.h"
#include "SyntheticGel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace OstrelNative;
using LumistoTest::SyntheticGel;
using LumistoTest::SyntheticGelOptions;

namespace {

// Physical size: 0.2 mm per pixel, so lanes of 13 pixels or more are wide
// enough to count.
constexpr float kMmPerPixel = 0.2f;

LaneFrame detectByBoundaries(const RawImage& image, ProgressIndicator* progress = nullptr,
                             bool sizeEstimated = false, float mmPerPixel = kMmPerPixel,
                             const PeakSearchParameters* lanePeaks = nullptr, bool useGelArea = false,
                             bool wholeImage = false)
{
    return LaneDetector().detectLanes(image, useGelArea, wholeImage, mmPerPixel * image.width(),
                                      mmPerPixel * image.height(), 60, LaneDetector::LaneBoundaries, sizeEstimated,
                                      progress, nullptr, lanePeaks);
}

// The detector's search rectangle: every column, rows 0.2 to 0.8.
PixelRect searchRectOf(const RawImage& image)
{
    const int32_t a = static_cast<int32_t>(0.2 * image.height());
    const int32_t b = static_cast<int32_t>(0.8 * image.height());
    return PixelRect{0, std::max(a, b), image.width(), std::min(a, b)};
}

SyntheticGel gelWith(int32_t width, int32_t height, int lanes, std::vector<float> laneWidths,
                     std::vector<float> spacings, uint32_t seed)
{
    SyntheticGelOptions o;
    o.width = width;
    o.height = height;
    o.laneCount = lanes;
    o.laneWidths = std::move(laneWidths);
    o.laneSpacings = std::move(spacings);
    o.seed = seed;
    return LumistoTest::makeSyntheticGel(o);
}

// Lanes come from left to right, each centred within tolerance of the truth
// at its middle row.
void expectLanesMatch(const LaneFrame& frame, const SyntheticGel& gel, const std::vector<std::size_t>& truthIndex,
                      float tolerance)
{
    ASSERT_EQ(frame.lanes().size(), truthIndex.size());
    float previous = -1e9f;
    for (std::size_t i = 0; i < frame.lanes().size(); ++i) {
        const FloatPoint middle = frame.lanes()[i]->pointAt(0.5, Lane::CentreLine);
        EXPECT_NEAR(middle.x, gel.laneCentreAt(truthIndex[i], middle.y), tolerance) << "lane " << i;
        EXPECT_GT(middle.x, previous) << "lane " << i;
        previous = middle.x;
    }
}

std::vector<std::size_t> allLanes(const SyntheticGel& gel)
{
    std::vector<std::size_t> indices(gel.laneCentres.size());
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = i;
    return indices;
}

// Both traced edges of every full lane lie within tolerance of the true lane
// edges, in the order of the lanes.
void expectEdgesTraced(LaneBoundaryFinder& finder, const SyntheticGel& gel, float tolerance)
{
    const std::vector<FullLane>& lanes = finder.fullLanes();
    ASSERT_EQ(lanes.size(), gel.laneCentres.size());
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const float half = 0.5f * gel.laneWidths[i];
        const VRasterLine left = lanes[i].leftLine();
        const VRasterLine right = lanes[i].rightLine();
        EXPECT_EQ(left.side(), VRasterLine::LeftEdge);
        EXPECT_EQ(right.side(), VRasterLine::RightEdge);
        for (const FloatPoint& p : left.curve())
            EXPECT_NEAR(p.x, gel.laneCentreAt(i, p.y) - half, tolerance) << "lane " << i << " row " << p.y;
        for (const FloatPoint& p : right.curve())
            EXPECT_NEAR(p.x, gel.laneCentreAt(i, p.y) + half, tolerance) << "lane " << i << " row " << p.y;
        // The edges reach well beyond the search rows.
        EXPECT_LT(left.firstSegmentPoint().y, 0.2 * gel.image->height());
        EXPECT_GT(left.lastSegmentPoint().y, 0.8 * gel.image->height());
    }
}

// Shifts every row sideways by a parabola of the row, so that straight lanes
// become curves bowed by `bow` pixels at the middle row.
void bendRows(RawImage& image, float bow)
{
    const int32_t w = image.width();
    const int32_t h = image.height();
    std::vector<uint16_t> source(static_cast<std::size_t>(w));
    RawImageClaim claim(image);
    for (int32_t y = 0; y < h; ++y) {
        const float t = (2.0f * y - h) / static_cast<float>(h);
        const float shift = bow * (1.0f - t * t);
        uint16_t* row = claim.row(y);
        std::copy(row, row + w, source.begin());
        for (int32_t x = 0; x < w; ++x) {
            const float sx = std::clamp(x - shift, 0.0f, static_cast<float>(w - 1));
            const int32_t x0 = static_cast<int32_t>(sx);
            const int32_t x1 = std::min(x0 + 1, w - 1);
            const float f = sx - x0;
            row[x] = static_cast<uint16_t>(source[x0] + f * (source[x1] - source[x0]) + 0.5f);
        }
    }
}

} // namespace

TEST(LaneBoundaryGel, FinderTracesBothEdgesOfEveryLane)
{
    const SyntheticGel gel = gelWith(800, 600, 8, {}, {}, 3);
    LaneBoundaryFinder finder(*gel.image, kMmPerPixel * 800, kMmPerPixel * 600, 60, searchRectOf(*gel.image));
    RecordingProgress progress;
    ASSERT_TRUE(finder.run(&progress));
    EXPECT_EQ(progress.fractions, (std::vector<double>{0.3, 0.5, 0.6, 0.7, 0.8}));
    expectEdgesTraced(finder, gel, 3.0f);

    // The lanes are handed out left to right, with one common width 5 %
    // above the padded edge distance, and a typical width near the pitch.
    const std::vector<LaneCandidate> lanes = finder.lanes();
    ASSERT_EQ(lanes.size(), 8u);
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        EXPECT_NEAR(lanes[i].points[5].x, gel.laneCentres[i], 2.0f) << "lane " << i;
        EXPECT_NEAR(lanes[i].width, 1.05f * 1.2f * 60.0f, 3.0f);
    }
    EXPECT_NEAR(finder.typicalLaneWidth(), 90.0f, 4.0f);
    EXPECT_LT(finder.lanesTop(), 0.2f * 600);
    EXPECT_GT(finder.lanesBottom(), 0.8f * 600);
}

TEST(LaneBoundaryGel, AcceptanceNeedsFewEnoughWideEnoughExpandedLanes)
{
    const SyntheticGel gel = gelWith(800, 600, 8, {}, {}, 3);
    const PixelRect rect = searchRectOf(*gel.image);
    {
        // More lanes than allowed: the run fails with its lists filled.
        LaneBoundaryFinder finder(*gel.image, kMmPerPixel * 800, kMmPerPixel * 600, 7, rect);
        RecordingProgress progress;
        EXPECT_FALSE(finder.run(&progress));
        EXPECT_EQ(finder.fullLanes().size(), 8u);
        EXPECT_EQ(progress.fractions, (std::vector<double>{0.3, 0.5, 0.6, 0.7, 0.8}));
    }
    {
        // Without expansion there is no common width to check in millimetres.
        LaneBoundaryFinder finder(*gel.image, kMmPerPixel * 800, kMmPerPixel * 600, 60, rect);
        finder.laneExpansion = false;
        EXPECT_FALSE(finder.run(nullptr));
        finder.sizeEstimated = true;
        EXPECT_TRUE(finder.run(nullptr));
        EXPECT_EQ(finder.fullLanes().size(), 8u);
        EXPECT_EQ(finder.lanesTop(), FLT_MAX); // not expanded
    }
}

TEST(LaneBoundaryGel, PassesAndStepsAsConfigured)
{
    const SyntheticGel gel = gelWith(800, 600, 8, {}, {}, 3);
    auto linesAfter = [&gel](int32_t method, std::vector<int32_t> order, float* sensitivity = nullptr) {
        LaneBoundaryFinder finder(*gel.image, kMmPerPixel * 800, kMmPerPixel * 600, 60, searchRectOf(*gel.image));
        finder.lineFindMethod = method;
        finder.executionOrder = std::move(order);
        EXPECT_TRUE(finder.findBoundaryLines());
        if (sensitivity)
            *sensitivity = finder.peakMap().sensitivity();
        return std::vector<VRasterLine>(finder.rasterLines().begin(), finder.rasterLines().end());
    };
    // This gel has enough short scraps to make the default method try less
    // sensitive passes; without iterating there is exactly one.
    float iterated = 0.0f;
    float single = 0.0f;
    const std::vector<VRasterLine> raw = linesAfter(LaneBoundaryFinder::LengthFraction, {}, &iterated);
    linesAfter(LaneBoundaryFinder::NoIterating, {}, &single);
    EXPECT_LT(iterated, 1000.0f);
    EXPECT_EQ(single, 1000.0f);

    // Exactly the steps asked for, in their order.
    const std::vector<VRasterLine> joined = linesAfter(LaneBoundaryFinder::LengthFraction, {0});
    const std::vector<VRasterLine> edgesOnly = linesAfter(LaneBoundaryFinder::LengthFraction, {2});
    const std::vector<VRasterLine> all = linesAfter(LaneBoundaryFinder::LengthFraction, {0, 1, 2});
    EXPECT_LT(joined.size(), raw.size());
    EXPECT_LT(edgesOnly.size(), raw.size());
    EXPECT_EQ(all.size(), 16u); // two edges for each of the eight lanes
    for (std::size_t i = 1; i < edgesOnly.size(); ++i)
        EXPECT_LE(edgesOnly[i - 1].meanPointX(), edgesOnly[i].meanPointX());
}

TEST(LaneBoundaryGel, DetectorFindsFourToTwelveLanesOfVariousWidths)
{
    struct Case
    {
        const char* name;
        int width, height, lanes;
        std::vector<float> laneWidths, spacings;
    };
    const Case cases[] = {
        {"four wide lanes", 700, 500, 4, {80, 80, 80, 80}, {120, 120, 120}},
        {"eight lanes", 800, 600, 8, {50, 50, 50, 50, 50, 50, 50, 50}, {80, 80, 80, 80, 80, 80, 80}},
        {"six mixed lanes", 900, 600, 6, {46, 60, 52, 70, 56, 64}, {110, 110, 110, 110, 110}},
        {"twelve narrow lanes", 1000, 600, 12, {40, 44, 40, 44, 40, 44, 40, 44, 40, 44, 40, 44},
         {70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SyntheticGel gel =
            gelWith(c.width, c.height, c.lanes, c.laneWidths, c.spacings, static_cast<uint32_t>(c.lanes + 20));
        const LaneFrame frame = detectByBoundaries(*gel.image);
        expectLanesMatch(frame, gel, allLanes(gel), 3.0f);

        LaneBoundaryFinder finder(*gel.image, kMmPerPixel * c.width, kMmPerPixel * c.height, 60,
                                  searchRectOf(*gel.image));
        ASSERT_TRUE(finder.run(nullptr));
        expectEdgesTraced(finder, gel, 3.0f);
    }
}

TEST(LaneBoundaryGel, TouchingLanesAndAMissingLane)
{
    {
        // Lanes 58 wide on a pitch of 60: their two-pixel soft edges meet.
        SCOPED_TRACE("touching lanes");
        const SyntheticGel gel =
            gelWith(800, 600, 8, std::vector<float>(8, 58.0f), {60, 60, 60, 60, 60, 60, 60}, 5);
        const LaneFrame frame = detectByBoundaries(*gel.image);
        expectLanesMatch(frame, gel, allLanes(gel), 4.0f);
    }
    {
        // Seven lanes on a pitch of 90 with the fourth position empty: the
        // lane builder puts a lane where the pitch says one belongs.
        SCOPED_TRACE("missing lane");
        const SyntheticGel gel = gelWith(900, 600, 7, {}, {90, 90, 180, 90, 90, 90}, 6);
        const LaneFrame frame = detectByBoundaries(*gel.image);
        ASSERT_EQ(frame.lanes().size(), 8u);
        const std::vector<std::size_t> truth{0, 1, 2, 3, 3, 4, 5, 6};
        for (std::size_t i = 0; i < frame.lanes().size(); ++i) {
            const FloatPoint middle = frame.lanes()[i]->pointAt(0.5, Lane::CentreLine);
            const float expected = i == 3 ? gel.laneCentres[2] + 90.0f : gel.laneCentres[truth[i]];
            EXPECT_NEAR(middle.x, expected, 4.0f) << "lane " << i;
        }
    }
}

TEST(LaneBoundaryGel, SlightlyCurvedLanesAreFollowed)
{
    SyntheticGel gel = gelWith(800, 600, 8, {}, {}, 8);
    bendRows(*gel.image, 8.0f);
    LaneBoundaryFinder finder(*gel.image, kMmPerPixel * 800, kMmPerPixel * 600, 60, searchRectOf(*gel.image));
    finder.laneSideRegression = EInterpolateQuadratic;
    ASSERT_TRUE(finder.run(nullptr));
    ASSERT_EQ(finder.fullLanes().size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const VRasterLine left = finder.fullLanes()[i].leftLine();
        for (const FloatPoint& p : left.curve()) {
            const float t = (2.0f * p.y - 600.0f) / 600.0f;
            EXPECT_NEAR(p.x, gel.laneCentres[i] - 30.0f + 8.0f * (1.0f - t * t), 3.0f) << "lane " << i;
        }
    }

    const LaneFrame frame = detectByBoundaries(*gel.image);
    ASSERT_EQ(frame.lanes().size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const FloatPoint middle = frame.lanes()[i]->pointAt(0.5, Lane::CentreLine);
        const float t = (2.0f * middle.y - 600.0f) / 600.0f;
        EXPECT_NEAR(middle.x, gel.laneCentres[i] + 8.0f * (1.0f - t * t), 4.0f) << "lane " << i;
    }
}

TEST(LaneBoundaryGel, WhenEdgesFindNothingBandObjectsStillDo)
{
    // The caller tries lane edges first and falls back to band objects. At
    // 0.02 mm per pixel the 50-pixel lanes are 1 mm wide: no lane edges.
    const SyntheticGel gel = gelWith(800, 600, 6, {}, {}, 9);
    RecordingProgress progress;
    const LaneFrame edges = detectByBoundaries(*gel.image, &progress, false, 0.02f);
    EXPECT_TRUE(edges.lanes().empty());
    // The run got to its width check before it failed.
    EXPECT_EQ(progress.fractions, (std::vector<double>{0.1, 0.3, 0.5, 0.6, 0.7, 0.8}));

    const LaneFrame objects = LaneDetector().detectLanes(*gel.image, false, false, 0.02f * 800, 0.02f * 600, 60,
                                                         LaneDetector::BandObjects, false, nullptr);
    EXPECT_EQ(objects.lanes().size(), 6u);

    // With the size only estimated the same lanes count.
    EXPECT_EQ(detectByBoundaries(*gel.image, nullptr, true, 0.02f).lanes().size(), 6u);
}

TEST(LaneBoundaryGel, SearchRowsIgnoreTheGelAreaFlags)
{
    SyntheticGelOptions o;
    o.width = 800;
    o.height = 600;
    o.laneCount = 6;
    o.gel = PixelRect{150, 560, 700, 40};
    o.seed = 12;
    const SyntheticGel gel = LumistoTest::makeSyntheticGel(o);
    const LaneFrame plain = detectByBoundaries(*gel.image);
    ASSERT_EQ(plain.lanes().size(), 6u);
    for (bool useGelArea : {false, true}) {
        for (bool wholeImage : {false, true}) {
            const LaneFrame other =
                detectByBoundaries(*gel.image, nullptr, false, kMmPerPixel, nullptr, useGelArea, wholeImage);
            ASSERT_EQ(other.lanes().size(), plain.lanes().size());
            for (std::size_t i = 0; i < plain.lanes().size(); ++i)
                EXPECT_EQ(other.lanes()[i]->pointAt(0.5, Lane::CentreLine),
                          plain.lanes()[i]->pointAt(0.5, Lane::CentreLine));
        }
    }
}

TEST(LaneBoundaryGel, PeakSearchRecordsReachTheFinder)
{
    const SyntheticGel gel = gelWith(800, 600, 6, {}, {}, 13);
    const LaneFrame defaults = detectByBoundaries(*gel.image);
    ASSERT_EQ(defaults.lanes().size(), 6u);

    // The finder's own lane peak settings, given explicitly, change nothing.
    LaneBoundaryFinder reference(*gel.image, 1.0f, 1.0f, 1, PixelRect{});
    const PeakSearchParameters own = reference.lanePeakParameters;
    const LaneFrame same = detectByBoundaries(*gel.image, nullptr, false, kMmPerPixel, &own);
    ASSERT_EQ(same.lanes().size(), defaults.lanes().size());
    for (std::size_t i = 0; i < same.lanes().size(); ++i)
        EXPECT_EQ(same.lanes()[i]->topEnd(), defaults.lanes()[i]->topEnd());

    // A search that marks no edges finds no lanes.
    PeakSearchParameters deaf = own;
    deaf.sensitivity = 0.0f;
    deaf.noiseFilter = 60000.0f;
    EXPECT_TRUE(detectByBoundaries(*gel.image, nullptr, false, kMmPerPixel, &deaf).lanes().empty());
}

TEST(LaneBoundaryGel, DegenerateImagesGiveNoInventedLanes)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<RawImage> image;
        std::size_t mostLanes;
    };
    std::vector<Case> cases;
    auto uniform = [](int32_t w, int32_t h, uint16_t v) {
        std::unique_ptr<RawImage> image = createRawImage(ImageSize{w, h}, 65535);
        RawImageClaim claim(*image);
        for (int32_t y = 0; y < h; ++y)
            std::fill(claim.row(y), claim.row(y) + w, v);
        return image;
    };
    cases.push_back({"uniform", uniform(400, 300, 5000), 0});
    cases.push_back({"black", uniform(400, 300, 0), 0});
    for (const ImageSize s : {ImageSize{1, 1}, ImageSize{3, 3}, ImageSize{16, 16}, ImageSize{1, 300},
                              ImageSize{300, 1}, ImageSize{25, 12}})
        cases.push_back({"tiny", uniform(s.width, s.height, 3000), 0});
    // Noise on a camera frame: its traces stay far shorter than a tenth of
    // the image height.
    for (uint32_t seed : {1u, 2u}) {
        SyntheticGelOptions o;
        o.width = 1392;
        o.height = 1040;
        o.laneCount = 0;
        o.seed = seed;
        cases.push_back({"noise only", LumistoTest::makeSyntheticGel(o).image, 0});
    }
    {
        SyntheticGelOptions o;
        o.width = 1392;
        o.height = 1040;
        o.laneCount = 1;
        o.laneWidth = 80.0f;
        cases.push_back({"one lane", LumistoTest::makeSyntheticGel(o).image, 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingProgress progress;
        const LaneFrame frame = detectByBoundaries(*c.image, &progress);
        EXPECT_LE(frame.lanes().size(), c.mostLanes);
        ASSERT_FALSE(progress.fractions.empty());
        EXPECT_EQ(progress.fractions.front(), 0.1);
        for (const auto& lane : frame.lanes())
            EXPECT_NEAR(lane->pointAt(0.5, Lane::CentreLine).x, 696.0f, 4.0f); // the one lane's centre
    }
}
