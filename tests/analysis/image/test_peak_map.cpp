#include "image/PeakMap.h"

#include "ImageFixtures.h"
#include "SyntheticGel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace OstrelNative;

namespace {

// One wide lane with three bands, no noise: the band rows are known exactly.
LumistoTest::SyntheticGel bandedLane()
{
    LumistoTest::SyntheticGelOptions o;
    o.width = 120;
    o.height = 200;
    o.laneCount = 1;
    o.laneWidth = 100;
    o.laneBody = 0;
    o.bandsPerLane = 3;
    o.noiseSigma = 0;
    o.seed = 7;
    return LumistoTest::makeSyntheticGel(o);
}

// The rows of column x carrying every bit of mask.
std::set<int> rowsWith(const PeakMap& map, int x, uint16_t mask)
{
    std::set<int> rows;
    for (uint32_t y = 0; y < map.rows(); ++y)
        if (map.hasFlags(x, static_cast<int>(y), mask))
            rows.insert(static_cast<int>(y));
    return rows;
}

bool near(const std::set<int>& rows, float row, int tolerance)
{
    for (int r : rows)
        if (std::abs(r - static_cast<int>(std::lround(row))) <= tolerance)
            return true;
    return false;
}

// A map of the given size whose flag map is filled by hand.
struct HandMap
{
    std::unique_ptr<RawImage> image;
    std::unique_ptr<PeakMap> map;
    HandMap(int w, int h) : image(LumistoTest::filledImage(w, h, 0))
    {
        map = std::make_unique<PeakMap>(image.get());
        EXPECT_TRUE(map->allocFlagMap());
    }
};

} // namespace

TEST(PeakMap, ColumnScanFlagsTheKnownBandRows)
{
    const LumistoTest::SyntheticGel gel = bandedLane();
    ASSERT_EQ(gel.bandRows[0].size(), 3u);
    PeakMap map(gel.image.get());
    ASSERT_TRUE(map.build(PixelRect{0, 199, 119, 0}, PeakMap::Columns, false, true));
    EXPECT_EQ(map.columns(), 120u);
    EXPECT_EQ(map.rows(), 200u);
    EXPECT_FALSE(map.hasLabelMap());

    for (int x = 20; x < 100; x += 7) {
        const std::set<int> peaks = rowsWith(map, x, PeakMap::ColumnPeak);
        EXPECT_EQ(peaks.size(), 3u) << "column " << x;
        for (float row : gel.bandRows[0])
            EXPECT_TRUE(near(peaks, row, 1)) << "column " << x << " band " << row;
        // Rises come before and falls after each peak; row bits stay clear.
        for (int peak : peaks) {
            const std::set<int> rises = rowsWith(map, x, PeakMap::ColumnRise);
            const std::set<int> falls = rowsWith(map, x, PeakMap::ColumnFall);
            EXPECT_TRUE(rises.lower_bound(peak - 10) != rises.end() && *rises.lower_bound(peak - 10) < peak);
            EXPECT_TRUE(falls.upper_bound(peak) != falls.end() && *falls.upper_bound(peak) <= peak + 10);
        }
        EXPECT_TRUE(rowsWith(map, x, PeakMap::RowPeak).empty());
    }
    // Outside the lane the columns are flat.
    EXPECT_TRUE(rowsWith(map, 3, PeakMap::ColumnPeak).empty());
}

TEST(PeakMap, BothDirectionsWithoutLabelsMarkBothGroups)
{
    // A round spot peaks down its column and along its row.
    auto image = createRawImage(ImageSize{80, 80}, 65535);
    {
        RawImageClaim c(*image);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                const double d2 = (x - 40) * (x - 40) + (y - 35) * (y - 35);
                c.setPixel(x, y, static_cast<uint16_t>(1000 + 30000 * std::exp(-d2 / 18.0)));
            }
    }
    PeakMap map(image.get());
    EXPECT_FALSE(map.build(PixelRect{0, 79, 79, 0}, PeakMap::Both, true, true));
    EXPECT_TRUE(map.foundBands().empty());
    EXPECT_FALSE(map.hasFlagMap());
    EXPECT_FALSE(map.build(PixelRect{0, 79, 79, 0}, 3, false, true));

    ASSERT_TRUE(map.build(PixelRect{0, 79, 79, 0}, PeakMap::Both, false, true));
    EXPECT_TRUE(map.hasFlags(40, 35, PeakMap::ColumnPeak | PeakMap::RowPeak));
    EXPECT_TRUE(map.foundBands().empty());
}

TEST(PeakMap, RegionMakesCoordinatesRelativeAndLabelsPointAtBands)
{
    const LumistoTest::SyntheticGel gel = bandedLane();
    const float band = gel.bandRows[0][0];
    PeakMap map(gel.image.get());
    ASSERT_TRUE(map.build(PixelRect{30, 189, 69, 10}, PeakMap::Columns, true, true));
    EXPECT_EQ(map.columns(), 40u);
    EXPECT_EQ(map.rows(), 180u);
    ASSERT_NE(map.workingImage(), nullptr);
    EXPECT_EQ(map.workingImage()->width(), 40);

    // The first band, 10 rows higher in map coordinates, labelled at its peak.
    const std::set<int> peaks = rowsWith(map, 5, PeakMap::ColumnPeak);
    EXPECT_TRUE(near(peaks, band - 10, 1));
    int labelled = 0;
    for (int peak : peaks) {
        const int32_t label = map.label(5, peak);
        ASSERT_GT(label, 0);
        ASSERT_LE(static_cast<std::size_t>(label), map.foundBands().size());
        EXPECT_EQ(map.foundBands()[static_cast<std::size_t>(label - 1)].peak, peak);
        ++labelled;
    }
    EXPECT_EQ(labelled, 3);
    EXPECT_EQ(map.label(5, 0), 0);

    // A region reaching one past the last column and row is clipped.
    ASSERT_TRUE(map.build(PixelRect{100, 200, 120, 150}, PeakMap::Columns, true, false));
    EXPECT_EQ(map.columns(), 20u);
    EXPECT_EQ(map.rows(), 50u);
    // A region wholly outside the image has nothing to scan.
    EXPECT_FALSE(map.build(PixelRect{500, 900, 600, 800}, PeakMap::Columns, true, false));
    EXPECT_EQ(map.columns(), 0u);
}

TEST(PeakMap, StretchAndSmoothing)
{
    // A uniform image has no contrast to stretch: no division by zero, and
    // nothing is found.
    auto uniform = LumistoTest::filledImage(40, 40, 1234);
    PeakMap flat(uniform.get());
    flat.setStretchContrast(true);
    flat.setMeanRadius(3);
    ASSERT_TRUE(flat.build(PixelRect{0, 39, 39, 0}, PeakMap::Columns, true, true));
    EXPECT_TRUE(flat.foundBands().empty());
    EXPECT_EQ(LumistoTest::pixels(*flat.workingImage()), std::vector<uint16_t>(1600, 1234));

    // Stretch spans the source's value range: darkest 0, brightest its
    // maximum value, products truncated.
    auto ramp = LumistoTest::imageFromRows({{100, 228, 356}, {484, 612, 612}}, 4095);
    PeakMap stretched(ramp.get());
    stretched.setStretchContrast(true);
    auto work = stretched.prepareImage(*ramp, PixelRect{0, 1, 2, 0});
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(LumistoTest::pixels(*work), (std::vector<uint16_t>{0, 1023, 2047, 3071, 4095, 4095}));

    // The circular mean spreads a point and keeps the image size.
    auto point = LumistoTest::filledImage(21, 21, 0);
    {
        RawImageClaim c(*point);
        c.setPixel(10, 10, 9000);
    }
    PeakMap smoothing(point.get());
    smoothing.setMeanRadius(1); // the 3 x 3 disk
    auto smooth = smoothing.smoothImage(*point);
    ASSERT_NE(smooth, nullptr);
    EXPECT_EQ(smooth->size(), point->size());
    RawImageConstClaim s(*smooth);
    EXPECT_EQ(s.pixel(10, 10), 1000);
    EXPECT_EQ(s.pixel(9, 11), 1000);
    EXPECT_EQ(s.pixel(8, 10), 0);
}

TEST(PeakMap, RebuildsMayScanTheLastWorkingImageAgain)
{
    LumistoTest::SyntheticGelOptions o;
    o.width = 160;
    o.height = 120;
    o.laneCount = 2;
    o.seed = 4;
    const LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(o);
    const PixelRect whole{0, 119, 159, 0};
    auto configure = [](PeakMap& map, int32_t radius, float sensitivity, float noise) {
        map.setMeanRadius(radius);
        map.setStretchContrast(true);
        map.setSensitivity(sensitivity);
        map.setNoiseFilter(noise);
    };
    auto flagsOf = [](const PeakMap& map) {
        std::vector<uint16_t> flags;
        for (uint32_t x = 0; x < map.columns(); ++x)
            for (uint32_t y = 0; y < map.rows(); ++y)
                flags.push_back(map.flags(static_cast<int32_t>(x), static_cast<int32_t>(y)));
        return flags;
    };
    auto fresh = [&](int32_t radius, float sensitivity, float noise) {
        PeakMap map(gel.image.get());
        configure(map, radius, sensitivity, noise);
        EXPECT_TRUE(map.build(whole, PeakMap::Rows, false, true));
        return flagsOf(map);
    };

    PeakMap map(gel.image.get());
    configure(map, 7, 1000.0f, 6.0f);
    ASSERT_TRUE(map.build(whole, PeakMap::Rows, false, true));
    const RawImage* first = map.workingImage();
    map.markVisited(3, 3);

    // Other finder settings: the same working image, a cleared flag map and
    // the flags a new map finds.
    map.setReuseWorkingImage(true);
    configure(map, 7, 400.0f, 10.0f);
    ASSERT_TRUE(map.build(whole, PeakMap::Rows, false, true));
    EXPECT_EQ(map.workingImage(), first);
    EXPECT_EQ(flagsOf(map), fresh(7, 400.0f, 10.0f));

    // Another mean radius, or another region, needs a new working image.
    configure(map, 3, 400.0f, 10.0f);
    ASSERT_TRUE(map.build(whole, PeakMap::Rows, false, true));
    EXPECT_EQ(flagsOf(map), fresh(3, 400.0f, 10.0f));
    ASSERT_TRUE(map.build(PixelRect{10, 99, 149, 20}, PeakMap::Rows, false, true));
    EXPECT_EQ(map.columns(), 140u);
    EXPECT_EQ(map.rows(), 80u);

    // Left off, as it is by default, every build prepares the image anew
    // and sees changes to its pixels.
    ASSERT_TRUE(map.build(whole, PeakMap::Rows, false, true));
    const std::vector<uint16_t> before = LumistoTest::pixels(*map.workingImage());
    {
        RawImageClaim c(*gel.image);
        c.setPixel(0, 0, 0);
    }
    map.setReuseWorkingImage(false);
    ASSERT_TRUE(map.build(whole, PeakMap::Rows, false, true));
    EXPECT_NE(LumistoTest::pixels(*map.workingImage()), before);
    EXPECT_EQ(flagsOf(map), fresh(3, 400.0f, 10.0f));
}

TEST(PeakMap, RidgeWithAGapListsThePixelAfterTheGapTwice)
{
    HandMap m(20, 12);
    PeakMap& map = *m.map;
    for (int x = 0; x <= 9; ++x)
        if (x != 5)
            map.setFlags(x, x < 7 ? 5 : 6, PeakMap::ColumnPeak); // steps down a row at 7

    const std::vector<IntPoint> ridge = map.traceRidge(IntPoint{0, 5}, 19, 1, 0, PeakMap::ColumnPeak, 1, 2);
    const std::vector<IntPoint> expected{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {6, 5},
                                         {6, 5}, {7, 6}, {8, 6}, {9, 6}};
    EXPECT_EQ(ridge, expected);

    // Visited pixels are passed over; the trace marks nothing itself.
    map.markVisited(2, 5);
    EXPECT_FALSE(map.hasUnvisitedFlags(2, 5, PeakMap::ColumnPeak));
    EXPECT_TRUE(map.hasFlags(2, 5, PeakMap::ColumnPeak));
    EXPECT_EQ(map.traceRidge(IntPoint{0, 5}, 19, 1, 0, PeakMap::ColumnPeak, 0, 0).size(), 2u);
    EXPECT_TRUE(map.hasUnvisitedFlags(3, 5, PeakMap::ColumnPeak));

    // The limit ends the trace; a start beyond it gives nothing.
    EXPECT_EQ(map.traceRidge(IntPoint{0, 5}, 1, 1, 0, PeakMap::ColumnPeak, 1, 2).size(), 2u);
    EXPECT_TRUE(map.traceRidge(IntPoint{4, 5}, 3, 1, 0, PeakMap::ColumnPeak, 1, 2).empty());
    // Exactly one step direction is needed.
    EXPECT_TRUE(map.traceRidge(IntPoint{0, 5}, 19, 0, 0, PeakMap::ColumnPeak, 1, 2).empty());
    EXPECT_TRUE(map.traceRidge(IntPoint{0, 5}, 19, 1, 1, PeakMap::ColumnPeak, 1, 2).empty());
}

TEST(PeakMap, ForkedRidgeTurnsTheSameWayForBothStepSigns)
{
    // The lateral search looks first to the side the step points to: forward
    // traces turn down (or right), backward traces up (or left).
    HandMap m(11, 11);
    PeakMap& map = *m.map;
    const uint16_t mask = PeakMap::ColumnPeak;
    for (const IntPoint& p : {IntPoint{5, 5}, IntPoint{4, 4}, IntPoint{4, 6}, IntPoint{6, 4}, IntPoint{6, 6}})
        map.setFlags(p.x, p.y, mask);

    const std::vector<IntPoint> left = map.traceRidge(IntPoint{5, 5}, 4, -1, 0, mask, 1, 0);
    EXPECT_EQ(left, (std::vector<IntPoint>{{5, 5}, {4, 4}}));
    const std::vector<IntPoint> right = map.traceRidge(IntPoint{5, 5}, 6, 1, 0, mask, 1, 0);
    EXPECT_EQ(right, (std::vector<IntPoint>{{5, 5}, {6, 6}}));
    const std::vector<IntPoint> up = map.traceRidge(IntPoint{5, 5}, 4, 0, -1, mask, 1, 0);
    EXPECT_EQ(up, (std::vector<IntPoint>{{5, 5}, {4, 4}}));
    const std::vector<IntPoint> down = map.traceRidge(IntPoint{5, 5}, 6, 0, 1, mask, 1, 0);
    EXPECT_EQ(down, (std::vector<IntPoint>{{5, 5}, {6, 6}}));
}

TEST(PeakMap, TraceEndsForLimitsBeforeTheMap)
{
    // A ridge reaching the left edge, and flags all down the last column and
    // the first row that a trace running off the edge must not wander into.
    HandMap m(16, 10);
    PeakMap& map = *m.map;
    for (int x = 0; x <= 4; ++x)
        map.setFlags(x, 3, PeakMap::RowRise);
    for (int y = 0; y < 10; ++y)
        map.setFlags(15, y, PeakMap::RowRise);
    for (int x = 0; x < 16; ++x)
        map.setFlags(x, 0, PeakMap::RowRise);

    const std::vector<IntPoint> left = map.traceRidge(IntPoint{4, 3}, -50, -1, 0, PeakMap::RowRise, 2, 4);
    const std::vector<IntPoint> expected{{4, 3}, {3, 3}, {2, 3}, {1, 3}, {0, 3}};
    EXPECT_EQ(left, expected);

    // Upwards past the first row with a wide look-ahead.
    const std::vector<IntPoint> up = map.traceRidge(IntPoint{15, 9}, -3, 0, -1, PeakMap::RowRise, 0, 5);
    ASSERT_EQ(up.size(), 10u);
    EXPECT_EQ(up.back(), (IntPoint{15, 0}));

    // A huge positive limit stops at the far edge.
    const std::vector<IntPoint> right = map.traceRidge(IntPoint{0, 0}, INT32_MAX, 1, 0, PeakMap::RowRise, 0, 3);
    EXPECT_EQ(right.size(), 16u);
    // The most negative limit with the largest look-ahead still ends.
    EXPECT_LE(map.traceRidge(IntPoint{4, 3}, INT32_MIN, -1, 0, PeakMap::RowRise, 3, 1000).size(), 5u);
}

TEST(PeakMap, MapsWithoutStorageAnswerNothing)
{
    PeakMap none(nullptr);
    EXPECT_EQ(none.columns(), 0u);
    EXPECT_FALSE(none.build(PixelRect{0, 9, 9, 0}, PeakMap::Columns, true, true));
    EXPECT_FALSE(none.hasFlags(0, 0, 0));
    EXPECT_TRUE(none.traceRidge(IntPoint{0, 0}, 5, 1, 0, 0, 1, 1).empty());

    HandMap m(4, 4);
    m.map->setFlags(9, 9, PeakMap::ColumnPeak); // outside: ignored
    m.map->setFlags(1, 2, PeakMap::ColumnPeak | PeakMap::ColumnEnd);
    EXPECT_EQ(m.map->flags(1, 2), PeakMap::ColumnPeak | PeakMap::ColumnEnd);
    m.map->clearFlags();
    EXPECT_EQ(m.map->flags(1, 2), 0);
    m.map->freeFlagMap();
    EXPECT_FALSE(m.map->hasFlagMap());
}
