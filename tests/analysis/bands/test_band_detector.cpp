#include "bands/BandDetector.h"
#include "curves/CurveFitting.h"
#include "image/PeakMap.h"
#include "profiles/LaneTrace.h"
#include "profiles/ProfileBandFinder.h"
#include "image/RawImage.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"

#include "AllocationCeiling.h"
#include "ImageFixtures.h"
#include "SyntheticGel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace OstrelNative;

namespace {

struct TestBand
{
    double row;          // at the lane's centre
    double height;       // above the background
    double slope = 0.0;  // rows per column across the lane; positive lowers the right end
};

struct TestLane
{
    double centre;
    std::vector<TestBand> bands;
};

struct GelSpec
{
    int32_t width = 240;
    int32_t height = 300;
    double background = 3000.0;
    int32_t laneWidth = 40;     // of the bands drawn; the lanes placed are a little narrower
    double noise = 0.0;
    unsigned seed = 1;
    uint16_t maxValue = 65535;
    double gain = 1.0;          // scales background and bands alike
    std::vector<TestLane> lanes;
};

// A gel of Gaussian bands (spread 3 rows) across the lanes on a flat
// background, with optional seeded noise.
std::unique_ptr<RawImage> gelImage(const GelSpec& g)
{
    auto image = createRawImage(ImageSize{g.width, g.height}, g.maxValue);
    std::mt19937 rng(g.seed);
    std::normal_distribution<double> gauss(0.0, g.noise > 0.0 ? g.noise : 1.0);
    RawImageClaim claim(*image);
    for (int32_t y = 0; y < g.height; ++y) {
        uint16_t* row = claim.row(y);
        for (int32_t x = 0; x < g.width; ++x) {
            double v = g.background;
            for (const TestLane& lane : g.lanes) {
                if (std::fabs(x - lane.centre) > 0.5 * g.laneWidth)
                    continue;
                for (const TestBand& b : lane.bands) {
                    const double d = y - (b.row + b.slope * (x - lane.centre));
                    v += b.height * std::exp(-d * d / 18.0);
                }
            }
            v *= g.gain;
            if (g.noise > 0.0)
                v += gauss(rng);
            row[x] = static_cast<uint16_t>(std::clamp(std::round(v), 0.0, double(g.maxValue)));
        }
    }
    return image;
}

// A frame over rows 20 to 280 of the gel with one straight lane, 36 pixels
// wide, on the centre of every test lane.
LaneFrame gelFrame(const GelSpec& g, float top = 20.0f, float bottom = 280.0f)
{
    LaneFrame frame(RectF(0.0f, top, static_cast<float>(g.width), bottom));
    for (std::size_t i = 0; i < g.lanes.size(); ++i) {
        const double t = g.lanes[i].centre / g.width;
        frame.addLane(static_cast<int32_t>(i), t, t, 36);
    }
    return frame;
}

std::vector<double> peakRows(const Lane& lane)
{
    std::vector<double> rows;
    for (const auto& b : lane.bands())
        rows.push_back(b->peakPoint().y);
    return rows;
}

// Every expected row found within 2 rows, and nothing else.
void expectBandsAt(const Lane& lane, const std::vector<double>& expected)
{
    const std::vector<double> found = peakRows(lane);
    ASSERT_EQ(found.size(), expected.size()) << "lane " << lane.id();
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_NEAR(found[i], expected[i], 2.0) << "lane " << lane.id() << " band " << i;
    for (const auto& b : lane.bands()) {
        EXPECT_LT(b->topPoint().y, b->peakPoint().y);
        EXPECT_GT(b->bottomPoint().y, b->peakPoint().y);
    }
}

GelSpec threeLaneGel()
{
    GelSpec g;
    g.noise = 150.0;
    g.lanes = {{60, {{60, 20000}, {110, 12000}, {170, 6000}, {230, 3000}}},
               {120, {{80, 20000}, {150, 800}}},
               {180, {{90, 15000}, {140, 15000}, {200, 9000}}}};
    return g;
}

} // namespace

TEST(BandDetectorTest, SensitivityBecomesFinderSettings)
{
    struct Case
    {
        uint16_t maxValue;
        int32_t mode;
        int32_t custom;
        int32_t sensitivity;
        float finderSensitivity;
        int sizeScale;
    };
    const Case cases[] = {
        {65535, BandDetector::LowSensitivity, 50, 25, 5.0f, 7},
        {65535, BandDetector::HighSensitivity, 50, 75, 15.0f, 5},
        {65535, BandDetector::CustomSensitivity, 50, 50, 10.0f, 7},
        {65535, BandDetector::CustomSensitivity, 51, 51, 10.2f, 5},
        {65535, 7, 100, 100, 20.0f, 5}, // any other mode is custom
        {4097, BandDetector::LowSensitivity, 50, 25, 5.0f, 7},
        {4096, BandDetector::LowSensitivity, 50, 25, 148.176f, 7},
        {4095, BandDetector::HighSensitivity, 50, 75, 1557.376f, 5},
        {4095, BandDetector::CustomSensitivity, 50, 50, 601.526f, 7},
    };
    for (const Case& c : cases) {
        auto image = LumistoTest::filledImage(20, 20, 100, c.maxValue);
        BandDetector detector(*image);
        detector.setSensitivityMode(c.mode);
        detector.setSensitivity(c.custom);
        EXPECT_EQ(detector.sensitivity(), c.sensitivity) << c.maxValue << " mode " << c.mode;
        EXPECT_NEAR(detector.parameters().sensitivity, c.finderSensitivity, 1e-3f) << c.maxValue << " mode " << c.mode;
        EXPECT_EQ(detector.parameters().sizeScale, c.sizeScale) << c.maxValue << " mode " << c.mode;
    }
}

TEST(BandDetectorTest, CustomValueWaitsForCustomMode)
{
    auto image = LumistoTest::filledImage(20, 20, 100);
    BandDetector detector(*image);
    EXPECT_EQ(detector.sensitivityMode(), BandDetector::LowSensitivity);
    EXPECT_EQ(detector.customSensitivity(), 50);
    detector.setSensitivity(90);
    EXPECT_EQ(detector.sensitivity(), 25);
    EXPECT_NEAR(detector.parameters().sensitivity, 5.0f, 1e-6f);
    EXPECT_EQ(detector.parameters().sizeScale, 7);
    detector.setSensitivityMode(BandDetector::CustomSensitivity);
    detector.updateParameters();
    EXPECT_EQ(detector.sensitivity(), 90);
    EXPECT_NEAR(detector.parameters().sensitivity, 18.0f, 1e-5f);
    EXPECT_EQ(detector.parameters().sizeScale, 5);
}

TEST(BandDetectorTest, FindsEveryBandOfEveryLane)
{
    const GelSpec g = threeLaneGel();
    auto image = gelImage(g);
    LaneFrame frame = gelFrame(g);
    BandDetector detector(*image, &frame);
    // The brightest lane sample (a band peak over the background) is lifted
    // to the image's maximum value.
    EXPECT_GT(detector.profileScale(), 2.5);
    EXPECT_LT(detector.profileScale(), 3.2);

    // The default (low) sensitivity misses the faint band of the second lane.
    const std::vector<std::vector<double>> low{{60, 110, 170, 230}, {80}, {90, 140, 200}};
    for (std::size_t i = 0; i < 3; ++i) {
        Lane& lane = *frame.lanes()[i];
        EXPECT_TRUE(detector.detectBands(lane, false));
        expectBandsAt(lane, low[i]);
        for (const auto& b : lane.bands()) {
            EXPECT_EQ(b->id(), -1);
            EXPECT_EQ(b->angle(), 0.0);
        }
    }

    // Detecting again replaces the bands; high sensitivity finds the faint one.
    detector.setSensitivityMode(BandDetector::HighSensitivity);
    Lane& second = *frame.lanes()[1];
    EXPECT_TRUE(detector.detectBands(second, false));
    expectBandsAt(second, {80, 150});
}

TEST(BandDetectorTest, LowerSensitivityFindsFewer)
{
    GelSpec g;
    g.width = 120;
    g.noise = 150.0;
    g.lanes = {{60, {{50, 20000}, {100, 6000}, {150, 2000}, {200, 900}, {250, 500}}}};
    auto image = gelImage(g);
    LaneFrame frame = gelFrame(g);
    BandDetector detector(*image, &frame);
    detector.setSensitivityMode(BandDetector::CustomSensitivity);
    // The weakest bands go first as the sensitivity drops.
    const std::vector<double> all{50, 100, 150, 200, 250};
    const std::pair<int32_t, std::size_t> cases[] = {{100, 5}, {75, 5}, {50, 4}, {25, 3}, {10, 2}, {5, 1}};
    for (const auto& [sensitivity, count] : cases) {
        detector.setSensitivity(sensitivity);
        Lane lane(*frame.lanes()[0]);
        EXPECT_TRUE(detector.detectBands(lane, false));
        SCOPED_TRACE(sensitivity);
        expectBandsAt(lane, std::vector<double>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)));
    }
}

TEST(BandDetectorTest, FaintAndShallowImages)
{
    // The profile scale lifts a faint gel to the full range, so it shows the
    // same bands as a bright one. A 12-bit image takes the cubic sensitivity
    // rule, keener at low sensitivity: it also finds the faint band.
    struct Case
    {
        uint16_t maxValue;
        double gain;
        std::vector<double> secondLane;
    };
    const Case cases[] = {{65535, 1.0, {80}}, {65535, 0.125, {80}}, {4095, 0.0625, {80, 150}}};
    for (const Case& c : cases) {
        GelSpec g = threeLaneGel();
        g.noise = 0.0;
        g.maxValue = c.maxValue;
        g.gain = c.gain;
        auto image = gelImage(g);
        LaneFrame frame = gelFrame(g);
        BandDetector detector(*image, &frame);
        SCOPED_TRACE(testing::Message() << c.maxValue << " x" << c.gain);
        EXPECT_NEAR(detector.profileScale() * c.gain, c.maxValue / 23000.0, 0.1 * c.maxValue / 23000.0);
        const std::vector<std::vector<double>> expected{{60, 110, 170, 230}, c.secondLane, {90, 140, 200}};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(detector.detectBands(*frame.lanes()[i], false));
            expectBandsAt(*frame.lanes()[i], expected[i]);
        }
    }
}

TEST(BandDetectorTest, NewBandsTakeTheTiltsOfTheOldOnes)
{
    const GelSpec g = threeLaneGel();
    auto image = gelImage(g);
    LaneFrame frame = gelFrame(g);
    BandDetector detector(*image, &frame);
    Lane& lane = *frame.lanes()[0];

    // One old band is too few to interpolate between: every new band is level.
    lane.addBand(Band(7, 0.1, 0.2, 0.3, lane))->setAngle(0.3);
    EXPECT_TRUE(detector.detectBands(lane, false));
    ASSERT_EQ(lane.bands().size(), 4u);
    for (const auto& b : lane.bands())
        EXPECT_EQ(b->angle(), 0.0);

    // Two old bands tilted alike: new bands between them take that tilt,
    // those beyond them taper towards level at the lane's ends.
    lane.removeAllBands();
    lane.addBand(Band(1, 0.05, 0.1, 0.15, lane))->setAngle(0.04);
    lane.addBand(Band(2, 0.8, 0.9, 0.95, lane))->setAngle(0.04);
    EXPECT_TRUE(detector.detectBands(lane, false));
    expectBandsAt(lane, {60, 110, 170, 230});
    for (const auto& b : lane.bands()) {
        const double t = b->peakPosition();
        const double expected = t < 0.1 ? 0.04 * t / 0.1 : t > 0.9 ? 0.04 * (1.0 - t) / 0.1 : 0.04;
        EXPECT_NEAR(b->angle(), expected, 1e-9) << "at " << t;
    }
}

TEST(BandDetectorTest, DegenerateImagesHaveNoBands)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<RawImage> image;
        RectF frame;
        int32_t laneWidth;
        bool keenToo = true; // also at a high custom sensitivity
    };
    GelSpec noise;
    noise.noise = 300.0;
    noise.seed = 3;
    Case cases[] = {
        {"uniform", LumistoTest::filledImage(240, 300, 3000), RectF(0, 20, 240, 280), 36},
        {"saturated", LumistoTest::filledImage(240, 300, 65535), RectF(0, 20, 240, 280), 36},
        {"black", LumistoTest::filledImage(240, 300, 0), RectF(0, 20, 240, 280), 36},
        {"black 12-bit", LumistoTest::filledImage(240, 300, 0, 4095), RectF(0, 20, 240, 280), 36},
        // At high sensitivity the noise itself shows peaks.
        {"pure noise", gelImage(noise), RectF(0, 20, 240, 280), 36, false},
        {"10 x 10", LumistoTest::filledImage(10, 10, 500), RectF(0, 0, 10, 10), 6},
        {"10 x 10 wide lanes", LumistoTest::filledImage(10, 10, 500), RectF(0, 0, 10, 10), 30},
        {"1 x 1", LumistoTest::filledImage(1, 1, 500), RectF(0, 0, 1, 1), 1},
        {"lanes without height", LumistoTest::filledImage(240, 300, 3000), RectF(0, 50, 240, 50), 36},
        {"no pixel storage", std::make_unique<RawImage>(ImageSize{240, 300}, 65535, false), RectF(0, 20, 240, 280), 36},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaneFrame frame(c.frame);
        frame.addLane(1, 0.25, 0.25, c.laneWidth);
        frame.addLane(2, 0.75, 0.75, c.laneWidth);
        frame.addLane(3, 0.5, 0.5, 0); // no width
        BandDetector detector(*c.image, &frame);
        EXPECT_TRUE(std::isfinite(detector.profileScale()));
        EXPECT_GT(detector.profileScale(), 0.0);
        for (int32_t mode : {BandDetector::LowSensitivity, BandDetector::CustomSensitivity}) {
            if (mode == BandDetector::CustomSensitivity && !c.keenToo)
                continue;
            detector.setSensitivityMode(mode);
            detector.setSensitivity(90);
            for (const auto& lane : frame.lanes()) {
                for (bool tilts : {false, true}) {
                    std::vector<IntPoint> ridge;
                    EXPECT_FALSE(detector.detectBands(*lane, tilts, false, &ridge)) << "lane " << lane->id();
                    EXPECT_TRUE(lane->bands().empty()) << "lane " << lane->id();
                }
            }
        }
    }
}

TEST(BandDetectorTest, BlackLaneBesideBrightOnesHasNoBands)
{
    // The lane over a black patch reads only zeros; the other lanes keep
    // their bands.
    GelSpec g = threeLaneGel();
    auto image = gelImage(g);
    {
        RawImageClaim claim(*image);
        for (int32_t y = 0; y < g.height; ++y)
            std::fill(claim.row(y) + 95, claim.row(y) + 146, uint16_t(0));
    }
    LaneFrame frame = gelFrame(g);
    BandDetector detector(*image, &frame);
    EXPECT_FALSE(detector.detectBands(*frame.lanes()[1], false));
    EXPECT_TRUE(frame.lanes()[1]->bands().empty());
    EXPECT_TRUE(detector.detectBands(*frame.lanes()[0], false));
    expectBandsAt(*frame.lanes()[0], {60, 110, 170, 230});

    // A frame whose every lane is black leaves the profiles unscaled.
    auto black = LumistoTest::filledImage(240, 300, 0);
    BandDetector onBlack(*black, &frame);
    EXPECT_EQ(onBlack.profileScale(), 1.0);
    // Without a frame there is nothing to scale by.
    EXPECT_EQ(BandDetector(*image).profileScale(), 1.0);
}

TEST(BandDetectorTest, LanesReachingBeyondTheImageAreReadInside)
{
    // The frame runs from 60 rows above the image to 80 rows below it: the
    // bands inside are found where they are, and the image's edges (where
    // the samples would drop to 0) make no band.
    GelSpec g = threeLaneGel();
    g.lanes[0].bands.push_back({20, 8000});
    auto image = gelImage(g);
    const LaneFrame reference = gelFrame(g);
    LaneFrame frame = gelFrame(g, -60.0f, 380.0f);
    // A lane with an end outside the frame's sides, and one wholly beside the image.
    frame.addLane(5, -0.2, 0.1, 36);
    frame.addLane(6, 1.5, 1.5, 36);
    BandDetector detector(*image, &frame);
    BandDetector inside(*image, &reference);
    EXPECT_DOUBLE_EQ(detector.profileScale(), inside.profileScale());

    EXPECT_TRUE(detector.detectBands(*frame.lanes()[0], true));
    expectBandsAt(*frame.lanes()[0], {20, 60, 110, 170, 230});
    // Positions are along the whole lane, not the part inside the image.
    const Band& band = *frame.lanes()[0]->bands()[1];
    EXPECT_NEAR(band.peakPosition(), (60.0 + 60.0) / 440.0, 2.0 / 440.0);
    EXPECT_TRUE(detector.detectBands(*frame.lanes()[2], false));
    expectBandsAt(*frame.lanes()[2], {90, 140, 200});

    Lane* beside = frame.lane(6);
    ASSERT_NE(beside, nullptr);
    EXPECT_FALSE(detector.detectBands(*beside, true));
    EXPECT_TRUE(beside->bands().empty());
    Lane* slanted = frame.lane(5);
    ASSERT_NE(slanted, nullptr);
    detector.detectBands(*slanted, true);
    for (const auto& b : slanted->bands()) {
        EXPECT_GE(b->peakPoint().y, 0.0f);
        EXPECT_LT(b->peakPoint().y, 300.0f);
    }
}

TEST(BandDetectorTest, LaneWidthFromAFileCostsNoMoreThanTheImage)
{
    // A document may store any lane width: the detector reads the samples
    // inside the image and keeps nothing per sample outside it. A lane a
    // little wider than the image still finds its band.
    GelSpec g;
    g.width = 90;
    g.height = 100;
    g.laneWidth = 90;
    g.lanes = {{45, {{50, 20000}}}};
    auto image = gelImage(g);
    const std::size_t imageBytes = 90 * 100 * 2;
    const int32_t widths[] = {100, 20000000, std::numeric_limits<int32_t>::max()};
    for (int32_t width : widths) {
        SCOPED_TRACE(width);
        LaneFrame frame(RectF(0.0f, 0.0f, 90.0f, 100.0f));
        frame.addLane(1, 0.5, 0.5, width);
        Lane& lane = *frame.lanes()[0];
        // All the work asks for some 25 times the image's own bytes, whatever
        // the width (with room to spare).
        AllocationCeiling ceiling(50 * imageBytes);
        BandDetector detector(*image, &frame);
        for (bool tilts : {false, true}) {
            const bool found = detector.detectBands(lane, tilts);
            if (width == 100) {
                EXPECT_TRUE(found);
                expectBandsAt(lane, {50});
            }
        }
        detector.detectStandardBands(lane, 3, 1.0, true, *image, 10.0f, 100);
        EXPECT_FALSE(ceiling.refused()) << "largest request " << ceiling.largest();
        EXPECT_LE(ceiling.largest(), 2u * imageBytes) << "no buffer is larger than the image";
        for (const auto& b : lane.bands()) {
            EXPECT_GE(b->peakPoint().y, 0.0f);
            EXPECT_LT(b->peakPoint().y, 100.0f);
        }
    }
}

TEST(BandDetectorTest, StandardLaneKeepsTheStrongestBands)
{
    GelSpec g;
    g.width = 120;
    g.noise = 100.0;
    // Six clear steps of a ladder of varying strength.
    g.lanes = {{60, {{40, 9000}, {80, 20000}, {120, 6000}, {160, 16000}, {200, 12000}, {240, 4000}}}};
    auto image = gelImage(g);
    LaneFrame frame = gelFrame(g);
    BandDetector detector(*image, &frame);

    struct Case
    {
        int32_t expected;
        std::vector<double> rows;
    };
    const Case cases[] = {
        {4, {40, 80, 160, 200}},
        {2, {80, 160}},
        {6, {40, 80, 120, 160, 200, 240}},
        {10, {40, 80, 120, 160, 200, 240}}, // fewer steps than the standard has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Lane lane(*frame.lanes()[0]);
        EXPECT_TRUE(detector.detectStandardBands(lane, c.expected, 0.0, false, *image, 80.0f, 300));
        expectBandsAt(lane, c.rows);
        // Measured on the lane's own profile, and left in position order.
        EXPECT_EQ(lane.profileLength(), 261);
        for (std::size_t i = 1; i < lane.bands().size(); ++i)
            EXPECT_LT(lane.bands()[i - 1]->peakPosition(), lane.bands()[i]->peakPosition());
        EXPECT_EQ(detector.sensitivityMode(), BandDetector::CustomSensitivity);
        EXPECT_EQ(detector.sensitivity(), 35);
        EXPECT_FALSE(detector.parameters().bandLimit);
    }
}

TEST(BandDetectorTest, StandardLaneDropsBandsOfLittleVolume)
{
    GelSpec g;
    g.width = 120;
    // Found at the sensitivity a poor gel asks for, but with well under
    // 1.5 % of the lane's band volume.
    g.lanes = {{60, {{50, 20000}, {100, 20000}, {150, 900}, {200, 20000}, {250, 20000}}}};
    auto image = gelImage(g);
    LaneFrame frame = gelFrame(g);
    BandDetector detector(*image, &frame);
    detector.setSensitivityMode(BandDetector::CustomSensitivity);
    detector.setSensitivity(40);
    Lane probe(*frame.lanes()[0]);
    detector.detectBands(probe, false);
    ASSERT_EQ(probe.bands().size(), 5u) << "the faint band must be found to be dropped";

    Lane lane(*frame.lanes()[0]);
    EXPECT_TRUE(detector.detectStandardBands(lane, 5, 0.3, true, *image, 80.0f, 300));
    EXPECT_EQ(detector.sensitivity(), 40);
    expectBandsAt(lane, {50, 100, 200, 250});
    double sum = 0.0;
    for (const auto& b : lane.bands())
        sum += b->bandPercentage();
    EXPECT_GT(sum, 97.0);
}

TEST(BandDetectorTest, StandardSensitivityFollowsGelQuality)
{
    auto image = LumistoTest::filledImage(100, 100, 1000);
    LaneFrame frame(RectF(0, 0, 100, 100));
    frame.addLane(1, 0.5, 0.5, 20);
    BandDetector detector(*image, &frame);
    const std::pair<double, int32_t> cases[] = {{0.0, 40}, {0.49, 40}, {0.5, 35}, {0.99, 35}, {1.0, 25}, {3.0, 25}};
    for (const auto& [quality, sensitivity] : cases) {
        Lane lane(*frame.lanes()[0]);
        EXPECT_FALSE(detector.detectStandardBands(lane, 5, quality, true, *image, 50.0f, 100));
        EXPECT_EQ(detector.sensitivity(), sensitivity) << quality;
    }
    Lane lane(*frame.lanes()[0]);
    detector.detectStandardBands(lane, 5, 0.1, false, *image, 50.0f, 100);
    EXPECT_EQ(detector.sensitivity(), 35);
}

TEST(BandDetectorTest, MeasuresBandTilts)
{
    // Rows per column across the lane; positive lowers the right end.
    for (double slope : {0.2, -0.2, 0.1, -0.05, 0.0}) {
        SCOPED_TRACE(slope);
        GelSpec g;
        g.width = 120;
        g.noise = 150.0;
        g.lanes = {{60, {{60, 20000, slope}, {120, 15000, slope}, {180, 12000, slope}, {240, 9000, slope}}}};
        auto image = gelImage(g);
        LaneFrame frame = gelFrame(g);
        BandDetector detector(*image, &frame);
        Lane& lane = *frame.lanes()[0];
        std::vector<IntPoint> ridge;
        EXPECT_TRUE(detector.detectBands(lane, true, false, &ridge));
        expectBandsAt(lane, {60, 120, 180, 240});
        for (const auto& b : lane.bands()) {
            EXPECT_NEAR(b->angle(), std::atan(slope), 0.03) << "band at " << b->peakPoint().y;
            if (slope != 0.0) {
                EXPECT_EQ(b->angle() > 0.0, slope > 0.0);
            }
        }
        // The flags of the last call do not hold up the next one.
        std::vector<double> angles;
        for (const auto& b : lane.bands())
            angles.push_back(b->angle());
        EXPECT_TRUE(detector.detectBands(lane, true));
        ASSERT_EQ(lane.bands().size(), angles.size());
        for (std::size_t i = 0; i < angles.size(); ++i)
            EXPECT_DOUBLE_EQ(lane.bands()[i]->angle(), angles[i]);

        // The ridges followed lie across the lane, on the bands.
        ASSERT_GE(ridge.size(), 4u * 29u);
        for (const IntPoint& p : ridge) {
            EXPECT_GE(p.x, 60 - 18);
            EXPECT_LE(p.x, 60 + 18);
            const double d = std::min({std::fabs(p.y - 60 - slope * (p.x - 60)), std::fabs(p.y - 120 - slope * (p.x - 60)),
                                       std::fabs(p.y - 180 - slope * (p.x - 60)), std::fabs(p.y - 240 - slope * (p.x - 60))});
            EXPECT_LE(d, 2.0) << p.x << ", " << p.y;
        }
    }
}

TEST(BandDetectorTest, TiltsOfTwoBandsInOppositeSenses)
{
    // With fewer than three bands the tilts are not evened out, and the
    // profile follows each band's own tilt.
    GelSpec g;
    g.width = 120;
    g.lanes = {{60, {{90, 15000, 0.25}, {190, 15000, -0.25}}}};
    auto image = gelImage(g);
    LaneFrame frame = gelFrame(g);
    BandDetector detector(*image, &frame);
    Lane tilted(*frame.lanes()[0]);
    Lane level(*frame.lanes()[0]);
    EXPECT_TRUE(detector.detectBands(tilted, true));
    EXPECT_TRUE(detector.detectBands(level, false));
    expectBandsAt(tilted, {90, 190});
    expectBandsAt(level, {90, 190});
    ASSERT_EQ(tilted.bands().size(), 2u);
    EXPECT_NEAR(tilted.bands()[0]->angle(), std::atan(0.25), 0.03);
    EXPECT_NEAR(tilted.bands()[1]->angle(), -std::atan(0.25), 0.03);
    // Read along their tilt the bands are sharper than read along the rows.
    for (std::size_t i = 0; i < 2; ++i) {
        const Band& t = *tilted.bands()[i];
        const Band& l = *level.bands()[i];
        EXPECT_LT(t.bottomPoint().y - t.topPoint().y, l.bottomPoint().y - l.topPoint().y) << i;
    }
}

TEST(BandDetectorTest, SmilingGel)
{
    // Bands run lower towards the gel's middle: lanes left of the middle
    // tilt down to the right, lanes right of it up to the right.
    LumistoTest::SyntheticGelOptions o;
    o.smile = 20.0f;
    o.seed = 5;
    const LumistoTest::SyntheticGel g = LumistoTest::makeSyntheticGel(o);
    LaneFrame frame(RectF(0.0f, 10.0f, static_cast<float>(o.width), static_cast<float>(o.height - 10)));
    for (std::size_t i = 0; i < g.laneCentres.size(); ++i) {
        const double t = g.laneCentres[i] / o.width;
        frame.addLane(static_cast<int32_t>(i), t, t, static_cast<int32_t>(g.laneWidths[i]) - 6);
    }
    BandDetector detector(*g.image, &frame);
    const float halfGel = 0.5f * (g.gel.right - g.gel.left);
    const float middle = 0.5f * (g.gel.left + g.gel.right);
    for (std::size_t i = 0; i < g.laneCentres.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "lane " << i);
        const double t = (g.laneCentres[i] - middle) / halfGel;
        const double shift = o.smile * (1.0 - t * t);
        const double slope = -2.0 * o.smile * t / halfGel;
        std::vector<double> rows;
        for (float r : g.bandRows[i])
            rows.push_back(r + shift);
        Lane& lane = *frame.lanes()[i];
        EXPECT_TRUE(detector.detectBands(lane, true));
        expectBandsAt(lane, rows);
        for (const auto& b : lane.bands())
            EXPECT_NEAR(b->angle(), std::atan(slope), 0.02) << "band at " << b->peakPoint().y;
    }
}

TEST(BandDetectorTest, TiltsFollowTheirStepByStepRules)
{
    // Lanes of tilted bands on noisy gels, some reaching past the image's
    // sides: the peaks marked in every pixel column across the lane, the
    // ridges followed from the centre line, the bands made from them and
    // their evened-out tilts, all as worked out here one after the other, over the
    // whole lane width and a flag map of the whole image.
    std::mt19937 rng(149);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int bandsCompared = 0;
    for (int trial = 0; trial < 24; ++trial) {
        GelSpec g;
        g.width = 200;
        g.height = 260;
        g.noise = 50.0 + unit(rng) * 250.0;
        g.seed = static_cast<unsigned>(trial + 1);
        for (double centre : {30.0, 100.0, 170.0}) {
            TestLane lane{centre, {}};
            for (double row = 30 + unit(rng) * 20; row < 235; row += 18 + unit(rng) * 30)
                lane.bands.push_back({row, 2000 + unit(rng) * 18000, (unit(rng) - 0.5) * 0.5});
            g.lanes.push_back(lane);
        }
        auto image = gelImage(g);
        LaneFrame frame(RectF(0.0f, 8.0f, static_cast<float>(g.width), 250.0f));
        for (std::size_t i = 0; i < g.lanes.size(); ++i) {
            const double t = g.lanes[i].centre / g.width;
            // The outer lanes are wider than the room beside them.
            frame.addLane(static_cast<int32_t>(i), t, t + (unit(rng) - 0.5) * 0.05,
                          i == 1 ? 30 + static_cast<int32_t>(unit(rng) * 10) : 70 + static_cast<int32_t>(unit(rng) * 20));
        }
        BandDetector detector(*image, &frame);
        detector.setSensitivity(static_cast<int32_t>(20 + unit(rng) * 70));

        for (const auto& lanePtr : frame.lanes()) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", lane " << lanePtr->id());
            Lane level(*lanePtr);
            level.removeAllBands();
            int32_t first = 0, last = -1;
            laneRowRange(level, first, last);
            ASSERT_GE(first, 0);
            ASSERT_LT(last, g.height);
            const int32_t h = last - first + 1;
            const int32_t w = level.width();

            // Peaks down every column across the lane, marked in a map of
            // the whole image.
            PeakMap flags(image.get());
            ASSERT_TRUE(flags.allocFlagMap());
            {
                std::vector<std::vector<uint16_t>> columns(static_cast<std::size_t>(w),
                                                           std::vector<uint16_t>(static_cast<std::size_t>(h)));
                const LaneTrace trace(*image);
                const RawImageConstClaim claim(*image);
                for (int32_t y = first; y <= last; ++y) {
                    const std::vector<uint16_t> samples = trace.rowSamples(level, y, claim);
                    ASSERT_EQ(samples.size(), static_cast<std::size_t>(w));
                    for (int32_t k = 0; k < w; ++k) {
                        int32_t sum = samples[k], n = 1;
                        if (k > 0) {
                            sum += samples[k - 1];
                            ++n;
                        }
                        if (k + 1 < w) {
                            sum += samples[k + 1];
                            ++n;
                        }
                        // A column brighter than the brightest lane trace
                        // the scale was taken from stays at the top value.
                        columns[k][y - first] = static_cast<uint16_t>(
                            std::min(65535.0, std::trunc((sum / n) * detector.profileScale())));
                    }
                }
                for (int32_t k = 0; k < w; ++k) {
                    const FoundBandListPtr found =
                        find_bands_by_slope(columns[k].data(), h, detector.parameters(), detector.scale());
                    if (!found)
                        continue;
                    for (const FoundBand& b : found->bands) {
                        const int32_t yp = first + b.peak;
                        const int32_t x = roundToInt(level.centreLine().evaluate(yp) - 0.5 * w + k);
                        if (x >= 0 && x < g.width && yp >= 0 && yp < g.height)
                            flags.setFlags(x, yp, PeakMap::ColumnPeak);
                    }
                }
            }

            // Ridges from the centre line out to both edges, each long
            // enough one a narrow band with the fitted line's tilt.
            Lane expected(*lanePtr);
            expected.removeAllBands();
            std::vector<IntPoint> expectedRidges;
            auto position = [&expected](int32_t y) {
                return expected.relativePosition(FloatPoint(0.0f, static_cast<float>(y)));
            };
            for (int32_t y = first; y <= last; ++y) {
                const int32_t x = roundToInt(expected.centreLine().evaluate(y));
                if (x < 0 || x >= g.width || !flags.hasFlags(x, y, PeakMap::ColumnPeak))
                    continue;
                std::vector<IntPoint> ridge = flags.traceRidge({x, y}, x - w / 2, -1, 0, PeakMap::ColumnPeak, 2, 2);
                const std::vector<IntPoint> right =
                    flags.traceRidge({x, y}, x + w / 2, 1, 0, PeakMap::ColumnPeak, 2, 2);
                if (!right.empty())
                    ridge.insert(ridge.end(), right.begin() + 1, right.end());
                std::vector<double> xs, ys;
                for (const IntPoint& p : ridge) {
                    flags.markVisited(p.x, p.y);
                    expectedRidges.push_back(p);
                    xs.push_back(p.x);
                    ys.push_back(p.y);
                }
                double a = 0, b = 0, r2 = 0;
                if (ridge.size() >= 0.8 * w && linearFit(xs.data(), ys.data(), static_cast<int>(xs.size()), a, b, r2, false))
                    expected.addBand(Band(-1, position(std::max(first, y - 2)), position(y), position(std::min(last, y + 2)),
                                          expected))
                        ->setAngle(std::atan(b));
            }
            auto& bands = expected.bands();
            std::stable_sort(bands.begin(), bands.end(),
                             [](const auto& l, const auto& r) { return l->peakPosition() < r->peakPosition(); });
            std::vector<double> angles;
            for (const auto& b : bands)
                angles.push_back(b->angle());
            const std::size_t n = bands.size();
            if (n >= 3)
                for (std::size_t i = 0; i < n; ++i)
                    bands[i]->setAngle(i == 0 ? (angles[0] + angles[1]) / 2
                                              : i + 1 == n ? (angles[n - 1] + angles[n - 2]) / 2
                                                           : (angles[i - 1] + angles[i] + angles[i + 1]) / 3);

            Lane measured(*lanePtr);
            std::vector<IntPoint> ridges;
            detector.findBandsInPeakMap(measured);
            detector.findTiltedBands(measured, &ridges);
            EXPECT_EQ(ridges, expectedRidges);
            ASSERT_EQ(measured.bands().size(), n);
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_EQ(measured.bands()[i]->topPosition(), bands[i]->topPosition()) << i;
                EXPECT_EQ(measured.bands()[i]->peakPosition(), bands[i]->peakPosition()) << i;
                EXPECT_EQ(measured.bands()[i]->bottomPosition(), bands[i]->bottomPosition()) << i;
                EXPECT_EQ(measured.bands()[i]->angle(), bands[i]->angle()) << i;
                ++bandsCompared;
            }
        }
    }
    EXPECT_GT(bandsCompared, 120);
}
