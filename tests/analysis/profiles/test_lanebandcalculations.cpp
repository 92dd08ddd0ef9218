#include "profiles/LaneBandCalculations.h"

#include "AllocationCeiling.h"
#include "ImageFixtures.h"
#include "profiles/LaneTrace.h"
#include "profiles/ProfileBackground.h"
#include "system/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace OstrelNative;

namespace {

// A 200 x 129 gel on a floor of 100: a block band of 1100 on rows 30-39, a
// peaked band 300, 600, 900, 600, 300 on rows 80-84 and a small bump of 400
// on rows 110-112 that no band covers. One lane of width 20 down x = 100
// covers rows 0 to 128, so sample k is row k, and a band position t lies at
// y = 128 t exactly.
struct LaneVolumeTest : ::testing::Test
{
    std::unique_ptr<RawImage> image = createRawImage(ImageSize{200, 129}, 65535);
    LaneFrame frame{RectF(0, 0, 200, 128)};
    Lane* lane = nullptr;
    LaneBandCalculations calc;

    void SetUp() override
    {
        const uint16_t peaked[] = {300, 600, 900, 600, 300};
        RawImageClaim claim(*image);
        for (int32_t y = 0; y < 129; ++y) {
            uint16_t v = 100;
            if (y >= 30 && y <= 39)
                v = 1100;
            else if (y >= 80 && y <= 84)
                v = peaked[y - 80];
            else if (y >= 110 && y <= 112)
                v = 400;
            uint16_t* row = claim.row(y);
            std::fill(row, row + 200, v);
        }
        lane = frame.addLane(1, 0.5, 0.5, 20);
        addBand(1, 24, 32, 44); // the block band, with some floor either side
        addBand(2, 76, 84, 92); // the peaked band
        addBand(3, 50, 55, 60); // floor only
    }

    Band* addBand(int id, double topY, double peakY, double bottomY)
    {
        return lane->addBand(Band(id, topY / 128, peakY / 128, bottomY / 128, *lane));
    }
    Band& band(std::size_t i) { return *lane->bands()[i]; }

    // Setting 10 with 129 pixels over 32.25 mm gives a disk radius of 10.
    void profile(int32_t setting, float heightMm = 32.25f)
    {
        lane->setBackgroundSubtraction(setting);
        calc.computeLaneProfile(*lane, *image, heightMm, 129);
    }
};

std::vector<uint16_t> samplesOf(const uint16_t* p, int32_t n)
{
    return p ? std::vector<uint16_t>(p, p + n) : std::vector<uint16_t>();
}

} // namespace

TEST_F(LaneVolumeTest, VolumesWithoutBackground)
{
    profile(-1);
    ASSERT_EQ(lane->profileLength(), 129);
    EXPECT_EQ(lane->profile()[35], 1100);
    EXPECT_EQ(samplesOf(lane->backgroundProfile(), 129), std::vector<uint16_t>(129, 0));

    calc.computeBandVolumes(*lane);
    // Block: 11 floor samples of 100 and 10 of 1100. Samples from 850 up lie
    // on rows 30-39, whose centroid row 35 is position 36/129.
    EXPECT_EQ(band(0).intensity(), 12100u);
    EXPECT_EQ(bandVolume(band(0)), 242000u);
    EXPECT_DOUBLE_EQ(band(0).centroidPosition(), 36.0 / 129);
    EXPECT_DOUBLE_EQ(band(0).peakPosition(), 36.0 / 129);
    EXPECT_NEAR(band(0).peakPoint().y, 128.0 * 36 / 129, 1e-4);
    // Peaked: 12 floor samples and 2200 above it; only the 900 reaches the
    // threshold 700.
    EXPECT_EQ(band(1).intensity(), 3900u);
    EXPECT_DOUBLE_EQ(band(1).centroidPosition(), 83.0 / 129);
    EXPECT_DOUBLE_EQ(band(1).peakPosition(), 83.0 / 129);
    // Floor: every sample reaches the threshold; centroid row 55.
    EXPECT_EQ(band(2).intensity(), 1100u);
    EXPECT_DOUBLE_EQ(band(2).centroidPosition(), 56.0 / 129);

    // Shares: of the three bands (17100) and of the whole profile (26000).
    EXPECT_DOUBLE_EQ(band(0).bandPercentage(), 12100.0 / 17100 * 100);
    EXPECT_DOUBLE_EQ(band(1).bandPercentage(), 3900.0 / 17100 * 100);
    EXPECT_DOUBLE_EQ(band(0).lanePercentage(), 12100.0 / 26000 * 100);
    EXPECT_DOUBLE_EQ(band(1).lanePercentage(), 15.0);
}

TEST_F(LaneVolumeTest, VolumesAboveTheRollingDiskBackground)
{
    profile(10);
    // The disk bridges both bands and the bump: the background is the floor.
    EXPECT_EQ(samplesOf(lane->backgroundProfile(), 129), std::vector<uint16_t>(129, 100));

    calc.computeBandVolumes(*lane);
    EXPECT_EQ(band(0).intensity(), 10000u);
    EXPECT_EQ(bandVolume(band(0)), 200000u);
    EXPECT_DOUBLE_EQ(band(0).centroidPosition(), 36.0 / 129);
    EXPECT_EQ(band(1).intensity(), 2200u);
    EXPECT_DOUBLE_EQ(band(1).centroidPosition(), 83.0 / 129);
    // Nothing above the background: intensity 0, centroid at the band's
    // first sample (row 50).
    EXPECT_EQ(band(2).intensity(), 0u);
    EXPECT_DOUBLE_EQ(band(2).centroidPosition(), 51.0 / 129);
    EXPECT_DOUBLE_EQ(band(2).peakPosition(), 51.0 / 129);

    // The bump counts for the lane (13100) but belongs to no band (12200).
    EXPECT_DOUBLE_EQ(band(0).bandPercentage(), 10000.0 / 12200 * 100);
    EXPECT_DOUBLE_EQ(band(0).lanePercentage(), 10000.0 / 13100 * 100);
    EXPECT_DOUBLE_EQ(band(2).bandPercentage(), 0.0);
}

TEST_F(LaneVolumeTest, BackgroundRadiusAndCeiling)
{
    // The radius is trunc(setting x pixels / millimetres / 4), here 7; the
    // ceiling is 90 % of the image's maximum value.
    profile(7);
    std::vector<uint16_t> expected(129);
    ASSERT_EQ(rollingDiskBaseline(expected.data(), lane->profile(), 129, 58981, 7, kRollingDiskProfileOptions), 0);
    EXPECT_EQ(samplesOf(lane->backgroundProfile(), 129), expected);

    // Height 0 mm: radius 2, too small to bridge the block band, whose top
    // becomes background.
    profile(10, 0.0f);
    EXPECT_EQ(lane->backgroundProfile()[35], 1100);
    // With a maximum value of 1000 the block lies above the ceiling (900)
    // and the background is drawn under it again.
    image->setMaxValue(1000);
    profile(10, 0.0f);
    EXPECT_EQ(lane->backgroundProfile()[35], 100);
}

TEST_F(LaneVolumeTest, BandsReachingPastTheProfile)
{
    // A band from above the lane's first row to below its last covers every
    // sample; one below the lane has none and keeps its peak.
    Band* whole = addBand(4, -20, 64, 150);
    Band* below = addBand(5, 140, 145, 150);
    profile(-1);
    calc.computeBandVolumes(*lane);
    EXPECT_EQ(whole->intensity(), 26000u);
    EXPECT_EQ(below->intensity(), 0u);
    EXPECT_DOUBLE_EQ(below->peakPosition(), 145.0 / 128);
    EXPECT_DOUBLE_EQ(below->lanePercentage(), 0.0);
}

TEST_F(LaneVolumeTest, CalculateNumbersProfilesAndMeasures)
{
    // Lanes added right to left are numbered left to right; bands from the top.
    Lane* right = frame.addLane(2, 0.8, 0.8, 20);
    Lane* left = frame.addLane(3, 0.2, 0.2, 20);
    right->addBand(Band(1, 0.6, 0.7, 0.8, *right));
    right->addBand(Band(2, 0.1, 0.2, 0.3, *right));
    std::vector<std::string> texts{"stale"};
    calc.calculate(frame, *image, 32.25f, 129, 0, false, 3, texts, "ng");

    ASSERT_EQ(frame.lanes().size(), 3u);
    EXPECT_EQ(frame.lanes()[0].get(), left);
    EXPECT_EQ(frame.lanes()[1].get(), lane);
    EXPECT_EQ(frame.lanes()[2].get(), right);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame.lanes()[i]->number(), i + 1);
    EXPECT_EQ(right->bands()[0]->id(), 2);
    EXPECT_EQ(right->bands()[0]->number(), 1);
    EXPECT_EQ(right->bands()[1]->number(), 2);
    // The middle lane's bands in peak order: block, floor, peaked.
    EXPECT_EQ(lane->bands()[0]->intensity(), 10000u);
    EXPECT_EQ(lane->bands()[1]->intensity(), 0u);
    EXPECT_EQ(lane->bands()[2]->intensity(), 2200u);
    EXPECT_EQ(lane->bands()[2]->number(), 3);
    EXPECT_EQ(left->profileLength(), 129);

    // No standards of any kind: empty texts, zero molecular weights.
    EXPECT_EQ(texts, std::vector<std::string>(4));
    EXPECT_TRUE(frame.standardPoints().empty());
    EXPECT_EQ(lane->bands()[0]->mwValue(), 0.0);
    EXPECT_TRUE(lane->mwRegressionEquation().empty());

    EXPECT_EQ(calc.bandAt(1, 2, frame), lane->bands()[2].get());
    EXPECT_EQ(calc.bandAt(1, 3, frame), nullptr);
    EXPECT_EQ(calc.bandAt(3, 0, frame), nullptr);
    EXPECT_EQ(calc.bandAt(0, 0, frame), nullptr); // the left lane has no bands
}

// ---------------------------------------------------------------- molecular weights

namespace {

Standard ladder(const std::vector<float>& values)
{
    Standard s(L"Ladder", Standard::ProteinStandard, Standard::UnitsKDa);
    for (float v : values)
        s.addValue({L"", v, false});
    return s;
}

// Adds bands with the given peaks (each 0.04 either side) and marks the lane
// as a standard lane with the values when there are any.
Lane* addLane(LaneFrame& frame, int id, double top, const std::vector<double>& peaks,
              const std::vector<float>& values = {})
{
    Lane* lane = frame.addLane(id, top, top, 10);
    int bandId = 0;
    for (double p : peaks)
        lane->addBand(Band(++bandId, p - 0.04, p, p + 0.04, *lane));
    if (!values.empty())
        lane->applyStandard(ladder(values));
    return lane;
}

} // namespace

TEST(MolecularWeightTest, SampleLaneReadsTheStandardCurve)
{
    // Linear semi-log fit of log10 {100, 50, 25, 15} at 0.2 .. 0.8:
    // y = -1.38637810924847 x + 2.26143937264017, r^2 = 0.995130854748971.
    LaneFrame frame(RectF(0, 0, 600, 100));
    Lane* standard = addLane(frame, 1, 0.1, {0.2, 0.4, 0.6, 0.8}, {100, 50, 25, 15});
    Lane* sample = addLane(frame, 2, 0.3, {0.5, 0.1, 0.9, 0.3});
    LaneBandCalculations calc;
    calc.computeMolecularWeights(frame);

    EXPECT_EQ(sample->mwRegressionEquation(), "y = -1.39 * x + 2.26");
    EXPECT_EQ(sample->mwRSquaredText(), "0.995131");
    EXPECT_EQ(standard->mwRegressionEquation(), sample->mwRegressionEquation());
    const auto& bands = sample->bands();
    EXPECT_NEAR(bands[0]->mwValue(), 37.0041402246143, 1e-9);
    EXPECT_FALSE(bands[0]->isOutsideRange());
    EXPECT_NEAR(bands[1]->mwValue(), 132.678808182220, 1e-9); // above the top standard
    EXPECT_TRUE(bands[1]->isOutsideRange());
    EXPECT_NEAR(bands[2]->mwValue(), 10.3204604602894, 1e-9); // below the lowest
    EXPECT_TRUE(bands[2]->isOutsideRange());
    EXPECT_NEAR(bands[3]->mwValue(), 70.0690032953914, 1e-9);
    EXPECT_FALSE(bands[3]->isOutsideRange());
    // Standard bands keep their values.
    EXPECT_EQ(standard->bands()[1]->mwValue(), 50.0);

    // One standard lane: every lane takes its positions unchanged.
    const std::vector<StandardPoint> points = frame.standardPoints();
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0].value, 100.0);
    EXPECT_EQ(points[3].value, 15.0);
    EXPECT_EQ(points[2].positions, (std::vector<double>{0.6, 0.6}));
}

TEST(MolecularWeightTest, CurveFailuresBecomeLaneTexts)
{
    const struct
    {
        int method;
        std::vector<float> values;
        const char* text;
    } cases[] = {
        // Logistic needs five standards.
        {2, {100, 50, 25, 15}, "Too few data points for selected regression method"},
        // Point to point needs the values to fall monotonically.
        {1, {100, 50, 60, 15}, "The data must be monotonic to use the selected regression method"},
    };
    for (const auto& c : cases) {
        LaneFrame frame(RectF(0, 0, 600, 100));
        frame.setRegressionMethod(c.method);
        addLane(frame, 1, 0.1, {0.2, 0.4, 0.6, 0.8}, c.values);
        Lane* sample = addLane(frame, 2, 0.3, {0.5});
        sample->bands()[0]->setOutsideRange(true);
        sample->setMwRSquaredText("old");
        LaneBandCalculations().computeMolecularWeights(frame);
        EXPECT_EQ(sample->mwRegressionEquation(), c.text) << c.method;
        EXPECT_EQ(sample->mwRSquaredText(), "");
        EXPECT_EQ(sample->bands()[0]->mwValue(), 0.0);
        EXPECT_FALSE(sample->bands()[0]->isOutsideRange());
    }
}

TEST(MolecularWeightTest, StandardBandsMatchedAcrossLanes)
{
    // Standard lanes 1 and 4 of lanes 0 to 5; lane 4 lacks the value 50, so
    // only the rows 250, 150, 100 and 75 are used.
    LaneFrame frame(RectF(0, 0, 600, 100));
    const std::vector<double> firstPeaks{0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    const std::vector<double> lastPeaks{0.13, 0.25, 0.36, 0.49, 0.7};
    addLane(frame, 0, 0.05, {});
    addLane(frame, 1, 0.2, firstPeaks, {250, 150, 100, 75, 50, 37});
    addLane(frame, 2, 0.4, {0.3});
    addLane(frame, 3, 0.6, {});
    addLane(frame, 4, 0.8, lastPeaks, {250, 150, 100, 75, 37});
    addLane(frame, 5, 0.95, {});
    LaneBandCalculations calc;

    const std::vector<MatchedRow> rows = calc.matchBandRows(frame);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3], (MatchedRow{{1, 3}, {4, 3}}));

    const std::vector<StandardPoint> points = calc.matchBands(frame);
    ASSERT_EQ(points.size(), 4u);
    for (std::size_t r = 0; r < 4; ++r) {
        const std::vector<double>& p = points[r].positions;
        ASSERT_EQ(p.size(), 6u);
        const double a = firstPeaks[r];
        const double b = lastPeaks[r];
        EXPECT_DOUBLE_EQ(p[0], a);
        EXPECT_DOUBLE_EQ(p[1], a);
        EXPECT_NEAR(p[2], a + (b - a) / 3, 1e-12);
        EXPECT_NEAR(p[3], a + 2 * (b - a) / 3, 1e-12);
        EXPECT_DOUBLE_EQ(p[4], b);
        EXPECT_DOUBLE_EQ(p[5], b);
    }
    EXPECT_EQ(points[1].value, 150.0);

    // A later standard lane without the first value matches nothing; a frame
    // without standard lanes has no rows at all.
    LaneFrame none(RectF(0, 0, 600, 100));
    addLane(none, 1, 0.2, {0.2, 0.4}, {100, 50});
    addLane(none, 2, 0.6, {0.3}, {75});
    addLane(none, 3, 0.9, {0.5});
    EXPECT_TRUE(calc.matchBandRows(none).empty());
    calc.computeMolecularWeights(none);
    EXPECT_TRUE(none.standardPoints().empty());
    EXPECT_EQ(none.lanes()[2]->bands()[0]->mwValue(), 0.0);
    EXPECT_TRUE(none.lanes()[2]->mwRegressionEquation().empty());
    EXPECT_TRUE(calc.matchBandRows(LaneFrame(RectF(0, 0, 600, 100))).empty());

    // Two standard lanes on one rail position: the lane between them takes
    // the first one's positions rather than dividing by zero.
    LaneFrame stacked(RectF(0, 0, 600, 100));
    addLane(stacked, 1, 0.5, {0.2, 0.4}, {100, 50});
    addLane(stacked, 2, 0.5, {0.3});
    addLane(stacked, 3, 0.5, {0.25, 0.45}, {100, 50});
    const std::vector<StandardPoint> same = calc.matchBands(stacked);
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0].positions, (std::vector<double>{0.2, 0.2, 0.25}));
}

// ---------------------------------------------------------------- quantities

namespace {

// One lane of width 10 whose bands have the given intensities; a band with a
// quantity above 0 is a quantity standard.
struct QuantityLane
{
    LaneFrame frame{RectF(0, 0, 600, 100)};
    Lane* lane = frame.addLane(1, 0.5, 0.5, 10);

    QuantityLane(const std::vector<uint32_t>& intensities, const std::vector<double>& quantities)
    {
        for (std::size_t i = 0; i < intensities.size(); ++i) {
            Band* b = lane->addBand(Band(int(i) + 1, 0.1 * i, 0.1 * i + 0.05, 0.1 * i + 0.09, *lane));
            b->setIntensity(intensities[i]);
            if (quantities[i] > 0) {
                b->setQuantityStandard(true);
                b->setQuantity(quantities[i]);
            }
        }
    }
    Band& band(std::size_t i) { return *lane->bands()[i]; }
};

} // namespace

TEST(QuantityTest, LinearCurveThroughTheStandards)
{
    // Standards at volumes 1000, 2000, 4000 with 10, 22 and 39 ng:
    // y = 0.0095 x + 1.5, r^2 = 0.991758241758242.
    QuantityLane q({100, 200, 400, 50, 300, 500}, {10, 22, 39, 0, 0, 0});
    q.band(4).setReferenceBand(true);
    std::vector<std::string> texts;
    LaneBandCalculations().computeQuantities(q.frame, 0, false, 3, texts, "ng");

    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Lane 1 Band 5");
    EXPECT_EQ(texts[1], "Lane 1 Band 1 Quantity 10.0 ng\nLane 1 Band 2 Quantity 22.0 ng\n"
                        "Lane 1 Band 3 Quantity 39.0 ng");
    EXPECT_EQ(texts[2], "y = 0.0095 * x + 1.5");
    EXPECT_EQ(texts[3], "0.991758");

    EXPECT_NEAR(q.band(3).quantity(), 6.25, 1e-9); // below the smallest standard
    EXPECT_TRUE(q.band(3).isQuantityOutsideRange());
    EXPECT_NEAR(q.band(4).quantity(), 30.0, 1e-9);
    EXPECT_FALSE(q.band(4).isQuantityOutsideRange());
    EXPECT_NEAR(q.band(5).quantity(), 49.0, 1e-9); // above the largest
    EXPECT_TRUE(q.band(5).isQuantityOutsideRange());
    EXPECT_EQ(q.band(1).quantity(), 22.0); // standards keep what the user entered

    // Relative to the reference band's volume 3000.
    EXPECT_DOUBLE_EQ(q.band(4).relativeQuantity(), 1.0);
    EXPECT_DOUBLE_EQ(q.band(0).relativeQuantity(), 1000.0 / 3000);
    EXPECT_DOUBLE_EQ(q.band(5).relativeQuantity(), 5000.0 / 3000);
}

TEST(QuantityTest, OneStandardThroughTheOrigin)
{
    QuantityLane q({100, 50, 0}, {10, 0, 0});
    std::vector<std::string> texts;
    LaneBandCalculations().computeQuantities(q.frame, 0, true, 3, texts, "ug");
    EXPECT_EQ(texts[0], "");
    EXPECT_EQ(texts[1], "Lane 1 Band 1 Quantity 10.0 ug");
    EXPECT_EQ(texts[2], "y = 0.01 * x");
    EXPECT_EQ(texts[3], "1"); // an ordinary line through the standard and the origin
    EXPECT_NEAR(q.band(1).quantity(), 5.0, 1e-12);
    EXPECT_FALSE(q.band(1).isQuantityOutsideRange());
    // Volume 0 reads 0: at most the smallest standard, but the curve runs
    // through the origin.
    EXPECT_NEAR(q.band(2).quantity(), 0.0, 1e-12);
    EXPECT_FALSE(q.band(2).isQuantityOutsideRange());
    EXPECT_EQ(q.band(1).relativeQuantity(), 0.0); // no reference band

    // Two standards through the origin: slope sum(xy) / sum(x^2) = 0.0109,
    // without a fit quality.
    QuantityLane two({100, 300, 200}, {10, 33, 0});
    LaneBandCalculations().computeQuantities(two.frame, 0, true, 3, texts, "ug");
    EXPECT_EQ(texts[2], "y = 0.0109 * x");
    EXPECT_EQ(texts[3], "Not available for this regression method");
    EXPECT_NEAR(two.band(2).quantity(), 21.8, 1e-12);
    EXPECT_FALSE(two.band(2).isQuantityOutsideRange());
}

TEST(QuantityTest, CurveFailures)
{
    const struct
    {
        int method;
        std::vector<uint32_t> intensities;
        std::vector<double> quantities;
        const char* equation;
        double otherQuantity;
    } cases[] = {
        // A line from (1000, 10) to (2000, 30) reads volume 200 as -6: -1.
        {0, {100, 200, 20}, {10, 30, 0}, "y = 0.02 * x - 10", -1.0},
        // Too few standards: no curve, the other band keeps 0.
        {2, {100, 200, 20}, {10, 30, 0}, "Too few data points for selected regression method", 0.0},
        // A curve that cannot be fitted cannot be read: -1.
        {1, {100, 200, 300, 20}, {10, 30, 20, 0}, "The data must be monotonic to use the selected regression method",
         -1.0},
        // No standards at all: no text, the other band keeps 0.
        {0, {100, 20}, {0, 0}, "", 0.0},
    };
    for (const auto& c : cases) {
        QuantityLane q(c.intensities, c.quantities);
        q.band(q.lane->bands().size() - 1).setQuantityOutsideRange(true);
        std::vector<std::string> texts{"a", "b", "c", "d", "e"};
        LaneBandCalculations().computeQuantities(q.frame, c.method, false, 3, texts, "ng");
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[2], c.equation) << c.method;
        EXPECT_EQ(texts[0], "");
        const Band& other = q.band(q.lane->bands().size() - 1);
        EXPECT_EQ(other.quantity(), c.otherQuantity) << c.method;
        EXPECT_FALSE(other.isQuantityOutsideRange());
    }
}

TEST(QuantityTest, ReferenceBandNamesItsLaneAndBand)
{
    LaneFrame frame(RectF(0, 0, 600, 100));
    addLane(frame, 1, 0.2, {0.2});
    Lane* second = addLane(frame, 2, 0.6, {0.2, 0.4, 0.6});
    second->bands()[2]->setReferenceBand(true);
    std::vector<std::string> texts;
    LaneBandCalculations().computeQuantities(frame, 0, false, 0, texts, "");
    EXPECT_EQ(texts[0], "Lane 2 Band 3");
}

// ---------------------------------------------------------------- degenerate input

TEST(LaneBandDegenerateTest, EmptyAndSingleRowLanes)
{
    auto image = LumistoTest::filledImage(100, 50, 500);
    LaneBandCalculations calc;
    // Rails 0.6 pixels apart cover no row; rails on one row cover one.
    for (const RectF& rails : {RectF(0, 10.2f, 100, 10.8f), RectF(0, 10, 100, 10)}) {
        const bool oneRow = rails.y1 == rails.y2;
        LaneFrame frame(rails);
        Lane* lane = frame.addLane(1, 0.5, 0.5, 10);
        lane->addBand(Band(1, 0.0, 0.5, 1.0, *lane));
        lane->bands()[0]->setQuantityStandard(true);
        lane->bands()[0]->setQuantity(4.0);
        for (int32_t setting : {-1, 10}) {
            lane->setBackgroundSubtraction(setting);
            std::vector<std::string> texts;
            calc.calculate(frame, *image, 30.0f, 50, 0, true, 3, texts, "ng");
            const Band& band = *lane->bands()[0];
            EXPECT_EQ(lane->profileLength(), oneRow ? 1 : 0);
            // One row: without background the band holds it; with one, the
            // background is that row and nothing is left.
            EXPECT_EQ(band.intensity(), oneRow && setting == -1 ? 500u : 0u);
            EXPECT_DOUBLE_EQ(band.bandPercentage(), oneRow && setting == -1 ? 100.0 : 0.0);
            EXPECT_DOUBLE_EQ(band.lanePercentage(), oneRow && setting == -1 ? 100.0 : 0.0);
            EXPECT_GE(band.peakPosition(), 0.0);
            EXPECT_LE(band.peakPosition(), 1.0);
            ASSERT_EQ(texts.size(), 4u);
        }
    }

    // A frame without lanes.
    LaneFrame empty(RectF(0, 0, 100, 49));
    std::vector<std::string> texts;
    calc.calculate(empty, *image, 30.0f, 50, 0, false, 0, texts, "");
    EXPECT_EQ(texts, std::vector<std::string>(4));
}

TEST(LaneBandDegenerateTest, UniformImage)
{
    auto image = LumistoTest::filledImage(300, 200, 1234);
    LaneFrame frame(RectF(0, 0, 300, 199));
    Lane* lane = frame.addLane(1, 0.5, 0.5, 40);
    lane->addBand(Band(1, 0.2, 0.3, 0.4, *lane));
    lane->addBand(Band(2, 0.6, 0.7, 0.8, *lane));
    std::vector<std::string> texts;
    LaneBandCalculations().calculate(frame, *image, 40.0f, 200, 0, false, 0, texts, "");
    EXPECT_EQ(samplesOf(lane->backgroundProfile(), 200), std::vector<uint16_t>(200, 1234));
    for (const auto& band : lane->bands()) {
        EXPECT_EQ(band->intensity(), 0u);
        EXPECT_EQ(band->bandPercentage(), 0.0);
        EXPECT_EQ(band->lanePercentage(), 0.0);
    }
}

TEST(LaneBandDegenerateTest, SaturatedBandVolumesDoNotWrap)
{
    // A saturated lane 400 pixels wide; its band covers rows 30 to 270, so
    // its volume 241 x 65535 x 400 lies beyond 32 bits.
    auto image = LumistoTest::filledImage(500, 300, 65535);
    LaneFrame frame(RectF(0, 0, 500, 299));
    Lane* lane = frame.addLane(1, 0.5, 0.5, 400);
    lane->addBand(Band(1, 0.1, 0.5, 0.9, *lane));
    lane->addBand(Band(2, 0.95, 0.97, 0.99, *lane));
    lane->bands()[0]->setReferenceBand(true);
    std::vector<std::string> texts;
    LaneBandCalculations().calculate(frame, *image, 40.0f, 300, 0, false, 0, texts, "");

    const Band& big = *lane->bands()[0];
    const Band& small = *lane->bands()[1];
    EXPECT_EQ(big.intensity(), 241u * 65535u);
    EXPECT_EQ(bandVolume(big), 6317574000ull);
    EXPECT_EQ(bandVolume(small), 13ull * 65535 * 400);
    EXPECT_DOUBLE_EQ(small.relativeQuantity(), 13.0 / 241);
    EXPECT_DOUBLE_EQ(big.lanePercentage(), 241.0 / 300 * 100);
}

TEST(LaneBandDegenerateTest, IntensityBeyond32BitsSaturates)
{
    // 65600 saturated rows sum to more than 2^32: the stored intensity
    // saturates instead of wrapping, and the shares use the full sum.
    const int32_t rows = 65600;
    auto image = LumistoTest::filledImage(4, rows, 65535);
    LaneFrame frame(RectF(0, 0, 4, rows - 1));
    Lane* lane = frame.addLane(1, 0.5, 0.5, 2);
    lane->setBackgroundSubtraction(-1);
    lane->addBand(Band(1, -0.5, 0.5, 1.5, *lane));
    std::vector<std::string> texts;
    LaneBandCalculations().calculate(frame, *image, 40.0f, rows, 0, false, 0, texts, "");
    const Band& band = *lane->bands()[0];
    EXPECT_EQ(band.intensity(), std::numeric_limits<uint32_t>::max());
    EXPECT_DOUBLE_EQ(band.bandPercentage(), 100.0);
    EXPECT_DOUBLE_EQ(band.lanePercentage(), 100.0);
}

TEST(LaneBandDegenerateTest, FrameSpanFromAFileIsBoundedByTheImage)
{
    // A lane keeps one sample per row it covers, so that sample i is its row
    // i; a lane may overhang the image by the image's height (at least 1024
    // rows) and reads 0 there. A frame reaching farther, or beyond what rows
    // can count, is refused before anything is traced or changed.
    auto image = LumistoTest::filledImage(40, 30, 500);
    struct Case
    {
        float top, bottom;
        int32_t samples; // -1: refused
    };
    const Case cases[] = {
        {-1024.0f, 1053.0f, 2078},       // the farthest overhang measured
        {-1025.0f, 29.0f, -1},
        {0.0f, 1054.0f, -1},
        {-2e8f, 2e8f, -1},
        {-1e9f, 1e9f, -1},
        {-3e9f, 3e9f, -1},              // more rows than 32 bits count
        {0.0f, std::numeric_limits<float>::infinity(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " to " << c.bottom);
        LaneFrame frame(RectF(0.0f, c.top, 40.0f, c.bottom));
        Lane* lane = frame.addLane(1, 0.5, 0.5, 10);
        lane->addBand(Band(1, 0.4, 0.5, 0.6, *lane));
        const uint16_t earlier[] = {1, 2, 3};
        lane->setProfile(earlier, 3);
        std::vector<std::string> texts;
        // Room for a few hundred samples' worth per overhanging row at most.
        AllocationCeiling ceiling(2 * 1024 * 1024);
        if (c.samples < 0) {
            EXPECT_FALSE(LaneTrace::isTraceable(*lane, *image));
            try {
                LaneBandCalculations().calculate(frame, *image, 30.0f, 30, 0, false, 0, texts, "");
                ADD_FAILURE() << "not refused";
            } catch (const Exception& e) {
                EXPECT_NE(e.wideMessage().find(L"too far beyond the image"), std::wstring::npos);
            }
            EXPECT_THROW(LaneBandCalculations().computeLaneProfile(*lane, *image, 30.0f, 30), Exception);
            EXPECT_EQ(lane->profileLength(), 3) << "the lane is left as it was";
            EXPECT_EQ(lane->number(), -1);
            EXPECT_LE(ceiling.allocated(), 4096u);
        } else {
            LaneBandCalculations().calculate(frame, *image, 30.0f, 30, 0, false, 0, texts, "");
            ASSERT_EQ(lane->profileLength(), c.samples);
            EXPECT_EQ(lane->profile()[0], 0);
            EXPECT_EQ(lane->profile()[1024 + 15], 500);
            EXPECT_FALSE(ceiling.refused());
        }
    }
}
