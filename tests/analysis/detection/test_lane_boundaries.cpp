// The stages of the lane boundary finder on hand-made raster lines, edge pairs
// and lanes: raster line passes and their checks, joining and filtering,
// pairing and its refinements, grouping and culling, expansion widths and the
// typical lane width.
#include "detection/LaneBoundaryFinder.h"

#include "image/RawImage.h"
#include "curves/Interpolate.h"
#include "image/PeakMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace OstrelNative;

namespace {

std::unique_ptr<RawImage> flatImage(int32_t width, int32_t height, uint16_t value)
{
    std::unique_ptr<RawImage> image = createRawImage(ImageSize{width, height}, 65535);
    RawImageClaim claim(*image);
    for (int32_t y = 0; y < height; ++y)
        std::fill(claim.row(y), claim.row(y) + width, value);
    return image;
}

VRasterLine edge(int32_t id, int32_t side, int32_t x, int32_t y0, int32_t y1)
{
    std::vector<IntPoint> points;
    for (int32_t y = y0; y <= y1; ++y)
        points.push_back(IntPoint{x, y});
    VRasterLine line(id);
    line.setSide(side);
    line.addSegment(points);
    return line;
}

constexpr int32_t L = VRasterLine::LeftEdge;
constexpr int32_t R = VRasterLine::RightEdge;

std::vector<int32_t> spansOf(const LaneBoundaryFinder::RasterLineList& lines)
{
    std::vector<int32_t> spans;
    for (const VRasterLine& l : lines)
        spans.push_back(l.verticalSpan());
    std::sort(spans.begin(), spans.end());
    return spans;
}

std::vector<int32_t> idsOf(const LaneBoundaryFinder::RasterLineList& lines)
{
    std::vector<int32_t> ids;
    for (const VRasterLine& l : lines)
        ids.push_back(l.id());
    return ids;
}

// A boundary line standing straight at x from row 0 to row 400.
BoundaryLine boundary(int32_t id, bool isLeft, double x)
{
    BoundaryLine b;
    b.index = id;
    b.id = id;
    b.isLeft = isLeft;
    b.x25 = b.x50 = b.x75 = x;
    b.samples = {FloatPoint(static_cast<float>(x), 0.0f), FloatPoint(static_cast<float>(x), 400.0f)};
    return b;
}

BoundaryLinePair pairOf(int32_t leftId, double leftX, int32_t rightId, double rightX)
{
    return BoundaryLinePair(boundary(leftId, true, leftX), boundary(rightId, false, rightX));
}

std::vector<std::pair<int32_t, int32_t>> idPairs(const LaneBoundaryFinder::PairList& pairs)
{
    std::vector<std::pair<int32_t, int32_t>> ids;
    for (const BoundaryLinePair& p : pairs)
        ids.emplace_back(p.left.id, p.right.id);
    return ids;
}

// A straight lane of the given width centred on x, from row top to row bottom.
FullLane laneAt(float x, double width, float top = 0.0f, float bottom = 100.0f, int32_t leftId = 0,
                int32_t rightId = 0)
{
    FullLane lane;
    lane.setQuad(FloatPoint(x, top), FloatPoint(x, bottom), width);
    lane.setLeftLine(VRasterLine(leftId));
    lane.setRightLine(VRasterLine(rightId));
    return lane;
}

class LaneBoundaryStages : public ::testing::Test
{
protected:
    std::unique_ptr<RawImage> image = flatImage(400, 700, 1000);
    // Left 0, bottom 600, right 400 (one past the last column), top 100.
    LaneBoundaryFinder finder{*image, 100.0f, 175.0f, 30, PixelRect{0, 600, 400, 100}};
};

} // namespace

// --- Passes ---------------------------------------------------------------

TEST_F(LaneBoundaryStages, PassSettingsFollowTheLineFindMethod)
{
    finder.lanePeakParameters.sensitivity = 900.0f;
    finder.lanePeakParameters.noiseFilter = 7.0f;
    finder.lineFindMethod = LaneBoundaryFinder::StdPlusMinLine;
    finder.buildPassSettings();
    const std::vector<TracePassSettings>& s = finder.passSettings();
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(s[0].sensitivity, 900.0f);
    EXPECT_EQ(s[0].noiseFilter, 7.0f);
    EXPECT_EQ(s[0].minJoinLength, 5);
    EXPECT_EQ(s[1].sensitivity, 800.0f);
    EXPECT_EQ(s[1].noiseFilter, 10.0f);
    EXPECT_EQ(s[1].minJoinLength, 7);
    EXPECT_EQ(s[6].sensitivity, 300.0f);
    EXPECT_EQ(s[6].noiseFilter, 40.0f);
    EXPECT_EQ(s[6].minJoinLength, 30);
    for (const TracePassSettings& p : s) {
        EXPECT_EQ(p.meanRadius, 7);
        EXPECT_EQ(p.sizeScale, 12);
        EXPECT_EQ(p.shoulder, 5.0f);
        EXPECT_TRUE(p.stretchContrast);
        EXPECT_FALSE(p.requireOrderedEdges);
    }

    finder.lineFindMethod = LaneBoundaryFinder::LengthFraction;
    finder.buildPassSettings(); // appended after the first table
    ASSERT_EQ(s.size(), 14u);
    EXPECT_EQ(s[8].sensitivity, 800.0f);
    EXPECT_EQ(s[8].noiseFilter, 6.0f);
    EXPECT_EQ(s[13].sensitivity, 50.0f);
    EXPECT_EQ(s[13].noiseFilter, 15.0f);
    EXPECT_EQ(s[13].minJoinLength, 7);
}

TEST_F(LaneBoundaryStages, UnknownLineFindMethodFailsTheRun)
{
    finder.lineFindMethod = 7;
    EXPECT_FALSE(finder.run(nullptr));
    EXPECT_TRUE(finder.passSettings().empty());
}

TEST_F(LaneBoundaryStages, TraceKeepsChainsLongerThanTheMinimum)
{
    PeakMap map(image.get());
    ASSERT_TRUE(map.allocFlagMap());
    for (int32_t y = 20; y <= 24; ++y) // five points: not more than the minimum
        map.setFlags(10, y, LaneBoundaryFinder::kSteepestRise);
    for (int32_t y = 20; y <= 25; ++y) // six points
        map.setFlags(30, y, LaneBoundaryFinder::kSteepestFall);
    for (int32_t y = 20; y <= 30; ++y) // both marks: the rise is traced
        map.setFlags(50, y, LaneBoundaryFinder::kSteepestRise | LaneBoundaryFinder::kSteepestFall);

    LaneBoundaryFinder::RasterLineList lines;
    finder.traceRasterLines(map, PixelRect{0, 60, 100, 20}, 2, 5, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.front().id(), 1);
    EXPECT_EQ(lines.front().side(), R);
    EXPECT_EQ(lines.front().pointCount(), 6);
    EXPECT_EQ(lines.back().id(), 2);
    EXPECT_EQ(lines.back().side(), L);
    EXPECT_EQ(lines.back().firstSegmentPoint(), (IntPoint{50, 20}));
    EXPECT_EQ(lines.back().lastSegmentPoint(), (IntPoint{50, 30}));
    // Accepted chains are taken; dropped ones stay free.
    EXPECT_FALSE(map.hasUnvisitedFlags(30, 22, LaneBoundaryFinder::kSteepestFall));
    EXPECT_FALSE(map.hasUnvisitedFlags(50, 22, LaneBoundaryFinder::kSteepestFall));
    EXPECT_TRUE(map.hasUnvisitedFlags(10, 22, LaneBoundaryFinder::kSteepestRise));

    // Only one side, or a rectangle without rows, or a limit beyond the map.
    LaneBoundaryFinder::RasterLineList none;
    finder.traceRasterLines(map, PixelRect{0, 60, 100, 20}, 1, 5, none);
    EXPECT_TRUE(none.empty()); // the remaining marks are visited or too short
    finder.traceRasterLines(map, PixelRect{0, 20, 100, 20}, 2, 0, none);
    EXPECT_TRUE(none.empty());
    finder.traceRasterLines(map, PixelRect{-50, 5000, 5000, -50}, 0, 3, none);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none.front().firstSegmentPoint(), (IntPoint{10, 20}));
}

TEST_F(LaneBoundaryStages, PassIsUsableUnlessMostLinesAreScraps)
{
    struct Case
    {
        int longLines;
        int shortLines;
        bool usable;
    };
    // Long: more than a tenth of 1000 rows; short: fewer than 10 rows.
    const Case cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, false}, {3, 3, false}, {3, 2, true}, {4, 10, true}};
    for (const Case& c : cases) {
        LaneBoundaryFinder::RasterLineList lines;
        for (int i = 0; i < c.longLines; ++i)
            lines.push_back(edge(i + 1, L, 10 * i, 0, 101));
        for (int i = 0; i < c.shortLines; ++i)
            lines.push_back(edge(100 + i, L, 10 * i, 0, 8));
        EXPECT_EQ(finder.passIsUsable(lines, 1000), c.usable) << c.longLines << " long, " << c.shortLines << " short";
    }
}

TEST_F(LaneBoundaryStages, ContinuePassesByLineCountAndLengths)
{
    // n lines of which `shortLines` span fewer than 11 rows; the rest span
    // 20 rows, or spread widely when `spread` is set.
    auto linesOf = [](int n, int shortLines, bool spread) {
        LaneBoundaryFinder::RasterLineList lines;
        for (int i = 0; i < n; ++i) {
            const int span = i < shortLines ? 5 : (spread ? (i % 2 ? 10 : 400) : 20);
            lines.push_back(edge(i + 1, L, i % 400, 0, span));
        }
        return lines;
    };
    struct Case
    {
        int32_t method;
        int n;
        int shortLines;
        bool spread;
        bool more;
    };
    const Case cases[] = {
        {LaneBoundaryFinder::StandardDeviation, 449, 0, false, false},
        {LaneBoundaryFinder::StandardDeviation, 450, 0, false, true},
        {LaneBoundaryFinder::StandardDeviation, 450, 0, true, false},
        {LaneBoundaryFinder::StandardDeviation, 600, 0, true, true},
        {LaneBoundaryFinder::LengthFraction, 500, 150, false, false},
        {LaneBoundaryFinder::LengthFraction, 500, 160, false, true},
        {LaneBoundaryFinder::StdPlusMinLine, 399, 399, false, false},
        {LaneBoundaryFinder::StdPlusMinLine, 600, 0, false, true},
        {LaneBoundaryFinder::NoIterating, 1, 0, false, true},
    };
    for (const Case& c : cases) {
        finder.lineFindMethod = c.method;
        EXPECT_EQ(finder.continuePasses(linesOf(c.n, c.shortLines, c.spread)), c.more)
            << "method " << c.method << ", " << c.n << " lines";
    }
    LaneBoundaryFinder::RasterLineList spread = linesOf(450, 0, true);
    EXPECT_GT(LaneBoundaryFinder::spanStdDev(spread, LaneBoundaryFinder::meanSpan(spread)), 95.0f);
    EXPECT_EQ(LaneBoundaryFinder::spanStdDev(linesOf(1, 0, false), 20.0f), 0.0f);
}

// --- Joining and filtering ------------------------------------------------

TEST_F(LaneBoundaryStages, FragmentsAShortGapApartJoin)
{
    struct Case
    {
        int gap; // empty rows between the fragments
        bool joined;
    };
    for (const Case& c : {Case{100, true}, Case{149, true}, Case{150, false}, Case{200, false}}) {
        LaneBoundaryFinder::RasterLineList lines;
        const int lowerTop = 200 + c.gap;
        // The shorter fragment first: the list is taken longest first.
        lines.push_back(edge(2, L, 200, lowerTop, lowerTop + 60));
        lines.push_back(edge(1, L, 200, 100, 199));
        finder.joinLines(lines);
        if (!c.joined) {
            EXPECT_EQ(lines.size(), 2u) << "gap " << c.gap;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << "gap " << c.gap;
        const VRasterLine& joined = lines.front();
        EXPECT_EQ(joined.id(), 1);
        EXPECT_EQ(joined.segments().size(), 2u);
        EXPECT_EQ(joined.firstSegmentPoint(), (IntPoint{200, 100}));
        EXPECT_EQ(joined.lastSegmentPoint(), (IntPoint{200, lowerTop + 60}));
        EXPECT_EQ(joined.curve().size(), 50u);
    }
}

TEST_F(LaneBoundaryStages, JoinsStayWithinTheSearchWindowAndTheProjection)
{
    // A lower fragment shifted sideways: its start must lie less than half
    // the search width (13) from the upper fragment's mean x.
    for (int shift : {12, 13}) {
        LaneBoundaryFinder::RasterLineList lines;
        lines.push_back(edge(1, L, 200, 100, 199));
        lines.push_back(edge(2, L, 200 + shift, 250, 310));
        finder.joinLines(lines);
        EXPECT_EQ(lines.size(), shift == 12 ? 1u : 2u) << "shift " << shift;
    }
    // Two points per row put the lower fragment's fitted start at 212.0 or
    // 212.5: a miss of 12.0 from the projected upper line joins, 12.5 does not.
    for (int secondX : {212, 213}) {
        std::vector<IntPoint> points;
        for (int32_t y = 250; y <= 310; ++y) {
            points.push_back(IntPoint{212, y});
            points.push_back(IntPoint{secondX, y});
        }
        VRasterLine lower(2);
        lower.addSegment(points);
        LaneBoundaryFinder::RasterLineList lines;
        lines.push_back(edge(1, L, 200, 100, 199));
        lines.push_back(lower);
        finder.joinLines(lines);
        EXPECT_EQ(lines.size(), secondX == 212 ? 1u : 2u) << "second x " << secondX;
    }
    finder.maxProjectionMiss = 12.5;
    {
        std::vector<IntPoint> points;
        for (int32_t y = 250; y <= 310; ++y) {
            points.push_back(IntPoint{212, y});
            points.push_back(IntPoint{213, y});
        }
        VRasterLine lower(2);
        lower.addSegment(points);
        LaneBoundaryFinder::RasterLineList lines{edge(1, L, 200, 100, 199), lower};
        finder.joinLines(lines);
        EXPECT_EQ(lines.size(), 1u);
    }
}

TEST_F(LaneBoundaryStages, LongerCandidateJoinsFirstAndSidesNeverMix)
{
    LaneBoundaryFinder::RasterLineList lines;
    lines.push_back(edge(1, L, 200, 100, 199));
    lines.push_back(edge(2, L, 200, 210, 240)); // admissible, shorter
    lines.push_back(edge(3, L, 200, 220, 300)); // admissible, longer
    lines.push_back(edge(4, R, 200, 320, 400)); // a right edge below
    finder.joinLines(lines);
    ASSERT_EQ(lines.size(), 3u);
    const VRasterLine& joined = lines.front();
    EXPECT_EQ(joined.id(), 1);
    ASSERT_EQ(joined.segments().size(), 2u);
    EXPECT_EQ(joined.segments()[1].front(), (IntPoint{200, 220}));
    EXPECT_EQ(idsOf(lines), (std::vector<int32_t>{1, 4, 2}));
}

TEST_F(LaneBoundaryStages, MinimumLengthRules)
{
    struct Case
    {
        int32_t rule;
        std::vector<int32_t> kept;
    };
    // Spans 10, 20, 30, 40: mean 25, standard deviation 12.9, median 20.
    const Case cases[] = {
        {0, {10, 20, 30, 40}}, {1, {30, 40}},         {2, {40}},
        {3, {20, 30, 40}},     {4, {10, 20, 30, 40}}, {9, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        LaneBoundaryFinder::RasterLineList lines;
        for (int i = 1; i <= 4; ++i)
            lines.push_back(edge(i, L, 50 * i, 100, 100 + 10 * i));
        EXPECT_FLOAT_EQ(LaneBoundaryFinder::medianSpan(lines), 20.0f);
        finder.filterByMinimumLength(lines, c.rule);
        EXPECT_EQ(spansOf(lines), c.kept) << "rule " << c.rule;
    }
    LaneBoundaryFinder::RasterLineList empty;
    EXPECT_EQ(LaneBoundaryFinder::medianSpan(empty), 0.0f);
    finder.filterByMinimumLength(empty, 2);
    EXPECT_TRUE(empty.empty());
}

TEST(LaneBoundaryNonEdge, KeepsLinesBesideVaryingLanes)
{
    // A flat field with one lane (columns 50 to 79) whose rows alternate
    // between bands and gaps.
    std::unique_ptr<RawImage> image = flatImage(200, 120, 1000);
    {
        RawImageClaim claim(*image);
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 50; x < 80; ++x)
                claim.row(y)[x] = (y % 20) < 5 ? 5000 : 1500;
    }
    LaneBoundaryFinder finder(*image, 50.0f, 30.0f, 30, PixelRect{0, 110, 200, 10});
    finder.rasterLines() = {edge(3, L, 150, 10, 109), edge(2, R, 79, 10, 109), edge(1, L, 50, 10, 109)};
    finder.filterNonEdgeLines(4);
    // Ordered by mean x; the line in the flat field goes.
    EXPECT_EQ(idsOf(finder.rasterLines()), (std::vector<int32_t>{1, 2}));
    const VRasterLine& left = finder.rasterLines().front();
    EXPECT_EQ(left.insideValues().size(), 100u);
    EXPECT_FLOAT_EQ(left.outsideMean(), 1000.0f);
    EXPECT_EQ(left.outsideDeviation(), 0.0f);
    EXPECT_GT(left.insideDeviation(), 1000.0f);
    EXPECT_FLOAT_EQ(LaneBoundaryFinder::edgeContrast(left), left.insideDeviation());
}

TEST(LaneBoundaryNonEdge, BorderColumnsAreReadInsideTheImage)
{
    // The search rectangle reaches one column past the image; the neighbours
    // of an edge on the last column are that column, not some other pixel.
    std::unique_ptr<RawImage> image = flatImage(100, 60, 1000);
    {
        RawImageClaim claim(*image);
        claim.row(0)[0] = 60000;
        claim.row(21)[0] = 60000;
        for (int32_t y = 0; y < 60; ++y)
            claim.row(y)[99] = 3000;
    }
    LaneBoundaryFinder finder(*image, 50.0f, 30.0f, 30, PixelRect{0, 50, 100, 10});
    finder.rasterLines() = {edge(1, R, 99, 10, 49)};
    finder.filterNonEdgeLines(4);
    ASSERT_EQ(finder.rasterLines().size(), 1u); // a single line survives
    const VRasterLine& line = finder.rasterLines().front();
    ASSERT_EQ(line.outsideValues().size(), 40u);
    for (float v : line.outsideValues())
        EXPECT_EQ(v, 3000.0f);
    EXPECT_FLOAT_EQ(line.insideMean(), 1000.0f);

    // An edge on the first column reads column 0 for what lies left of it.
    finder.rasterLines() = {edge(1, L, 0, 20, 30)};
    finder.filterNonEdgeLines(3);
    const VRasterLine& first = finder.rasterLines().front();
    EXPECT_FLOAT_EQ(first.outsideValues()[1], 60000.0f); // row 21
    EXPECT_FLOAT_EQ(first.outsideValues()[0], 1000.0f);
}

// --- Edge pairs -------------------------------------------------------------

TEST_F(LaneBoundaryStages, EveryLeftOfAGroupPairsWithEveryRightOfIt)
{
    finder.diffMaker = -1; // no refinement
    finder.rasterLines() = {edge(1, L, 10, 100, 300), edge(2, L, 20, 100, 300), edge(3, R, 40, 100, 300),
                            edge(4, R, 50, 100, 300), edge(5, L, 80, 100, 300), edge(6, R, 100, 100, 300)};
    finder.formEdgePairs();
    const std::vector<std::pair<int32_t, int32_t>> expected{{1, 3}, {2, 3}, {1, 4}, {2, 4}, {5, 6}};
    EXPECT_EQ(idPairs(finder.pairs()), expected);
    const BoundaryLinePair& first = finder.pairs().front();
    EXPECT_DOUBLE_EQ(first.width, 30.0);
    EXPECT_NEAR(first.left.x25, 10.0, 1e-9);
    EXPECT_NEAR(first.left.x75, 10.0, 1e-9);
    EXPECT_EQ(first.left.samples.size(), 200u);
    EXPECT_FLOAT_EQ(first.left.samples.back().y, 300.0f);
    EXPECT_EQ(first.left.index, 1);
    EXPECT_TRUE(first.left.isLeft);
    EXPECT_EQ(first.left.topY, 100);
    EXPECT_EQ(first.left.bottomY, 300);
}

TEST_F(LaneBoundaryStages, OuterEdgesThatBoundNoLaneArePaired)
{
    finder.diffMaker = -1;
    // A right edge before every left edge and a left edge after every right.
    finder.rasterLines() = {edge(1, R, 5, 100, 300), edge(2, L, 10, 100, 300), edge(3, R, 40, 100, 300),
                            edge(4, L, 90, 100, 300)};
    finder.formEdgePairs();
    EXPECT_EQ(idPairs(finder.pairs()), (std::vector<std::pair<int32_t, int32_t>>{{2, 3}}));
    EXPECT_EQ(idsOf(finder.rasterLines()), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(finder.boundaryLines().size(), 4u);
}

TEST_F(LaneBoundaryStages, SimpleRefinementNeedsMoreThanOnePair)
{
    finder.rasterLines() = {edge(1, L, 10, 100, 300), edge(2, R, 40, 100, 300)};
    finder.formEdgePairs();
    EXPECT_TRUE(finder.pairs().empty());
    EXPECT_FALSE(finder.run(nullptr)); // and a run on this flat image finds nothing at all
}

TEST_F(LaneBoundaryStages, SimpleRefinementKeepsSeparateLanesAndSharesASplitEdge)
{
    // Three lanes 30 wide; the first lane's right edge is doubled (a
    // fragment 5 pixels further out).
    finder.rasterLines() = {edge(1, L, 10, 100, 300),  edge(2, R, 40, 100, 300),  edge(3, R, 45, 100, 300),
                            edge(4, L, 60, 100, 300),  edge(5, R, 90, 100, 300),  edge(6, L, 110, 100, 300),
                            edge(7, R, 140, 100, 300)};
    finder.formEdgePairs();
    EXPECT_EQ(idPairs(finder.uniquePairs()), (std::vector<std::pair<int32_t, int32_t>>{{4, 5}, {6, 7}}));
    // The pair with the further fragment keeps its left edge, already given
    // to the first pair: the two share it until grouping settles it.
    EXPECT_EQ(idPairs(finder.pairs()), (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {1, 3}, {4, 5}, {6, 7}}));
    finder.resolveSharedLines(finder.pairs());
    EXPECT_EQ(idPairs(finder.pairs()), (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {4, 5}, {6, 7}}));
}

TEST_F(LaneBoundaryStages, WithoutUniquePairsPartnersMinimiseTheWidth)
{
    finder.rasterLines() = {edge(1, L, 10, 100, 300), edge(2, L, 20, 100, 300), edge(3, R, 40, 100, 300),
                            edge(4, R, 50, 100, 300)};
    finder.formEdgePairs();
    EXPECT_TRUE(finder.uniquePairs().empty());
    EXPECT_EQ(LaneBoundaryFinder::medianPairWidth(finder.uniquePairs()), 0.0);
    // Each pair keeps what it had once its edges were taken; sorted by the
    // left edge's position.
    EXPECT_EQ(idPairs(finder.pairs()), (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {1, 4}, {2, 3}, {2, 4}}));
}

TEST_F(LaneBoundaryStages, PartnerChoiceTakesTheEarlierOfEqualDeviations)
{
    // Typical width 30: the pair's own right edge (at 40) and the next pair's
    // (at 20) are both 10 away from it; the own edge stays.
    finder.boundaryLines() = {boundary(1, true, 0), boundary(2, false, 40), boundary(3, true, 5),
                              boundary(4, false, 20)};
    const LaneBoundaryFinder::PairList pairs{pairOf(1, 0, 2, 40), pairOf(3, 5, 4, 20)};
    const LaneBoundaryFinder::PairList result = finder.reassignPartners(30.0, pairs);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].right.id, 2);
    EXPECT_EQ(finder.reassignPartners(30.0, {pairOf(1, 0, 2, 40)}).size(), 0u);
}

TEST_F(LaneBoundaryStages, AlternativeRefinementsOnRegularLanes)
{
    for (int32_t method : {LaneBoundaryFinder::RefineOriginal, LaneBoundaryFinder::RefineTwoPass}) {
        finder.diffMaker = method;
        finder.rasterLines() = {edge(1, L, 10, 100, 300), edge(2, R, 40, 100, 300), edge(4, L, 60, 100, 300),
                                edge(5, R, 90, 100, 300), edge(6, L, 110, 100, 300), edge(7, R, 140, 100, 300)};
        finder.formEdgePairs();
        EXPECT_EQ(idPairs(finder.pairs()), (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {4, 5}, {6, 7}}))
            << "method " << method;
    }
}

TEST_F(LaneBoundaryStages, SettlingTheFirstPairDropsARejectedEdge)
{
    // The first pair keeps the right edge whose width deviates most from the
    // median while staying below it; candidates at or beyond it never count.
    std::vector<BoundaryLine>& lines = finder.boundaryLines();
    lines = {boundary(1, true, 0), boundary(2, false, 20), boundary(3, true, 50), boundary(4, false, 80),
             boundary(5, true, 100), boundary(6, false, 130)};
    finder.rasterLines() = {edge(1, L, 0, 0, 10), edge(2, R, 20, 0, 10), edge(3, L, 50, 0, 10),
                            edge(4, R, 80, 0, 10), edge(5, L, 100, 0, 10), edge(6, R, 130, 0, 10)};
    LaneBoundaryFinder::PairList pairs{pairOf(1, 0, 2, 20), pairOf(3, 50, 4, 80), pairOf(5, 100, 6, 130)};
    // Median 30: the own record deviates by 10, the candidates 4 and 6 by 50
    // and 100; only the own record remains.
    EXPECT_FALSE(finder.settleFirstPair(pairs));
    EXPECT_EQ(pairs.front().right.id, 2);

    // Own width 30 (deviation 0), with the next right edge 34 (deviation 4):
    // the neighbour's edge is taken and the old right edge dropped.
    lines = {boundary(1, true, 0), boundary(2, false, 30), boundary(3, true, 4), boundary(4, false, 34),
             boundary(5, true, 100), boundary(6, false, 130)};
    pairs = {pairOf(1, 0, 2, 30), pairOf(3, 4, 4, 34), pairOf(5, 100, 6, 130)};
    EXPECT_TRUE(finder.settleFirstPair(pairs));
    EXPECT_EQ(pairs.front().left.id, 1);
    EXPECT_EQ(pairs.front().right.id, 4);
    EXPECT_DOUBLE_EQ(pairs.front().width, 34.0);
    EXPECT_EQ(finder.boundaryLines().size(), 5u);
    EXPECT_EQ(finder.rasterLineById(2).id(), 0);
    // Now the own record and the neighbour's (the same edge) tie: settled.
    EXPECT_FALSE(finder.settleFirstPair(pairs));
}

TEST_F(LaneBoundaryStages, WideningLeavesTheOuterPairsAndExistingPairs)
{
    finder.rasterLines() = {edge(1, L, 0, 0, 10),  edge(2, R, 10, 0, 10), edge(3, L, 40, 0, 10),
                            edge(4, R, 50, 0, 10), edge(5, R, 70, 0, 10), edge(6, L, 100, 0, 10),
                            edge(7, R, 130, 0, 10)};
    // Median width 30. The middle pair (3, 4) is 10 wide; the right edge 5 of
    // the next pair makes it 30.
    LaneBoundaryFinder::PairList pairs{pairOf(1, 0, 2, 10), pairOf(3, 40, 4, 50), pairOf(3, 40, 5, 70),
                                       pairOf(6, 100, 7, 130)};
    LaneBoundaryFinder::PairList copy = pairs;
    EXPECT_EQ(finder.widenInnerPairs(copy), 4);
    // (3, 5) already exists, so the second pair stays; the first and last
    // pairs are never changed.
    EXPECT_EQ(idPairs(copy), idPairs(pairs));

    // Median 30 of 10, 10, 10, 30, 30, 30: the second pair takes the right
    // edge of the third (width 30).
    LaneBoundaryFinder::PairList fresh{pairOf(1, 0, 2, 10),     pairOf(3, 40, 4, 50),      pairOf(8, 60, 5, 70),
                                       pairOf(6, 100, 7, 130),  pairOf(9, 150, 10, 180),   pairOf(11, 200, 12, 230)};
    finder.widenInnerPairs(fresh);
    EXPECT_EQ(idPairs(fresh),
              (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {3, 5}, {8, 5}, {6, 7}, {9, 10}, {11, 12}}));
    EXPECT_DOUBLE_EQ(fresh[1].width, 30.0);
}

// --- Grouping and culling ---------------------------------------------------

TEST_F(LaneBoundaryStages, SharedLinesGoToTheWidthClosestToTheMedian)
{
    // Median width 40 in both cases.
    LaneBoundaryFinder::PairList pairs{pairOf(1, 0, 2, 38), pairOf(1, 0, 3, 55), pairOf(4, 200, 5, 240)};
    finder.resolveSharedLines(pairs);
    EXPECT_EQ(idPairs(pairs), (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {4, 5}}));

    pairs = {pairOf(1, 0, 2, 55), pairOf(1, 0, 3, 41), pairOf(4, 200, 5, 240), pairOf(6, 300, 7, 339),
             pairOf(8, 400, 9, 440)};
    finder.resolveSharedLines(pairs);
    EXPECT_EQ(idPairs(pairs), (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {4, 5}, {6, 7}, {8, 9}}));
    EXPECT_DOUBLE_EQ(pairs.front().width, 41.0);

    // Pairs sharing a right edge combine the same way.
    pairs = {pairOf(1, 0, 3, 40), pairOf(2, 25, 3, 40)};
    finder.resolveSharedLines(pairs); // median 40 of 15 and 40
    EXPECT_EQ(idPairs(pairs), (std::vector<std::pair<int32_t, int32_t>>{{1, 3}}));
}

TEST_F(LaneBoundaryStages, OverlappingPairsKeepTheTypicalWidth)
{
    // Equal distance from the median: the earlier pair goes.
    LaneBoundaryFinder::PairList pairs{pairOf(1, 0, 2, 30), pairOf(3, 10, 4, 40)};
    finder.cullOverlappingPairs(pairs);
    EXPECT_EQ(idPairs(pairs), (std::vector<std::pair<int32_t, int32_t>>{{3, 4}}));

    pairs = {pairOf(1, 0, 2, 30), pairOf(3, 10, 4, 60), pairOf(5, 100, 6, 130)};
    finder.cullOverlappingPairs(pairs);
    EXPECT_EQ(idPairs(pairs), (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {5, 6}}));

    // Only the first and the last rows count: edges that cross in between
    // do not overlap.
    BoundaryLinePair a = pairOf(1, 0, 2, 30);
    BoundaryLinePair b = pairOf(3, 40, 4, 70);
    EXPECT_FALSE(LaneBoundaryFinder::pairsOverlap(a, b));
    b.left.samples.back().x = 29.0f;
    EXPECT_TRUE(LaneBoundaryFinder::pairsOverlap(a, b));
    b.left.samples.clear();
    EXPECT_FALSE(LaneBoundaryFinder::pairsOverlap(a, b));
}

TEST_F(LaneBoundaryStages, FullLanesFromPairsDropUnusedLines)
{
    finder.rasterLines() = {edge(1, L, 10, 100, 300), edge(2, R, 40, 100, 300), edge(3, L, 60, 100, 300),
                            edge(4, R, 90, 100, 300), edge(5, R, 200, 100, 300)};
    finder.formEdgePairs();
    finder.resolveSharedLines(finder.pairs());
    ASSERT_EQ(finder.pairs().size(), 2u);
    finder.buildFullLanes(finder.pairs());
    const std::vector<FullLane>& lanes = finder.fullLanes();
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0].number(), 1);
    EXPECT_EQ(lanes[0].leftLine().id(), 1);
    EXPECT_EQ(lanes[0].rightLine().id(), 2);
    EXPECT_EQ(lanes[0].leftSamples().size(), 200u);
    EXPECT_NEAR(lanes[0].width(), 36.0, 1e-4);
    EXPECT_NEAR(lanes[1].corners()[FullLane::TopLeft].x, 75.0 - 18.0, 1e-4);
    EXPECT_NEAR(lanes[1].corners()[FullLane::BottomRight].y, 300.0, 1e-4);
    EXPECT_EQ(idsOf(finder.rasterLines()), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(LaneBoundaryStages, WidthOutliersGo)
{
    struct Case
    {
        std::vector<double> widths;
        std::vector<double> kept;
    };
    const Case cases[] = {
        {{20.0, 40.0, 40.0, 40.0, 100.0}, {20.0, 40.0, 40.0, 40.0, 100.0}},
        {{19.9, 40.0, 40.0, 40.0, 100.1}, {40.0, 40.0, 40.0}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<FullLane> lanes;
        finder.rasterLines().clear();
        int32_t id = 1;
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            lanes.push_back(laneAt(100.0f * i, c.widths[i], 0.0f, 100.0f, id, id + 1));
            finder.rasterLines().push_back(edge(id, L, 1, 0, 5));
            finder.rasterLines().push_back(edge(id + 1, R, 2, 0, 5));
            id += 2;
        }
        finder.removeWidthOutliers(lanes);
        std::vector<double> kept;
        for (const FullLane& lane : lanes)
            kept.push_back(lane.width());
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(finder.rasterLines().size(), 2 * c.kept.size());
    }
}

TEST(LaneBoundaryLanes, ConflictNeedsOverlapAndNearness)
{
    const FullLane a = laneAt(50.0f, 30.0); // 35 .. 65
    const FullLane b = laneAt(70.0f, 30.0); // 55 .. 85: top-right 85 is 50 from a's top-left
    EXPECT_TRUE(LaneBoundaryFinder::lanesConflict(a, b, 40.0));
    EXPECT_FALSE(LaneBoundaryFinder::lanesConflict(a, b, 30.0)); // 50 > 1.5 x 30
    const FullLane c = laneAt(90.0f, 30.0); // 75 .. 105, clear of a
    EXPECT_FALSE(LaneBoundaryFinder::lanesConflict(a, c, 1000.0));
    // A lane leaning left that reaches into the first one at the bottom.
    FullLane d;
    d.setQuad(FloatPoint(100.0f, 0.0f), FloatPoint(60.0f, 100.0f), 30.0);
    EXPECT_TRUE(LaneBoundaryFinder::lanesConflict(a, d, 100.0));
}

TEST(LaneBoundaryLanes, ConflictingNeighboursLeaveTheTypicalWidth)
{
    // The first lane (narrow) loses to its neighbour, which then loses to
    // the lane after it (equal distance: the earlier goes).
    std::vector<FullLane> lanes{laneAt(50.0f, 20.0), laneAt(62.0f, 30.0), laneAt(75.0f, 30.0), laneAt(200.0f, 30.0)};
    LaneBoundaryFinder::removeConflictingLanes(lanes);
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_FLOAT_EQ(lanes[0].corners()[FullLane::TopLeft].x, 60.0f);
    EXPECT_FLOAT_EQ(lanes[1].corners()[FullLane::TopLeft].x, 185.0f);

    // A narrow second lane loses; the walk goes on after it, so the first
    // lane is not compared with its new neighbour although they collide.
    lanes = {laneAt(50.0f, 30.0), laneAt(55.0f, 20.0), laneAt(65.0f, 30.0), laneAt(200.0f, 30.0)};
    ASSERT_TRUE(LaneBoundaryFinder::lanesConflict(lanes[0], lanes[2], 30.0));
    LaneBoundaryFinder::removeConflictingLanes(lanes);
    ASSERT_EQ(lanes.size(), 3u);
    EXPECT_FLOAT_EQ(lanes[0].corners()[FullLane::TopLeft].x, 35.0f);
    EXPECT_FLOAT_EQ(lanes[1].corners()[FullLane::TopLeft].x, 50.0f);

    std::vector<FullLane> none;
    LaneBoundaryFinder::removeConflictingLanes(none);
    EXPECT_TRUE(none.empty());
}

// --- Lane widths ------------------------------------------------------------

TEST(LaneBoundaryLanes, EqualisedWidthIsFivePercentAboveTheMedian)
{
    std::vector<FullLane> lanes{laneAt(50.0f, 20.0, 10.0f, 200.0f), laneAt(100.0f, 30.0, 12.0f, 210.0f),
                                laneAt(150.0f, 40.0, 8.0f, 190.0f)};
    const double width = LaneBoundaryFinder::equaliseLaneWidths(lanes);
    EXPECT_DOUBLE_EQ(width, 1.05 * 30.0);
    EXPECT_NEAR(width, 31.5, 1e-12);
    for (const FullLane& lane : lanes)
        EXPECT_DOUBLE_EQ(lane.width(), width);
    EXPECT_FLOAT_EQ(lanes[2].corners()[FullLane::TopLeft].x, static_cast<float>(150.0 - width / 2));
    EXPECT_FLOAT_EQ(lanes[2].corners()[FullLane::TopLeft].y, 8.0f);
    EXPECT_FLOAT_EQ(lanes[2].corners()[FullLane::BottomRight].y, 190.0f);

    EXPECT_EQ(LaneBoundaryFinder::medianLaneWidth({}), 0.0);
    EXPECT_EQ(LaneBoundaryFinder::meanOf({}), 0.0);
    EXPECT_EQ(LaneBoundaryFinder::medianOf({4.0, 1.0, 3.0, 2.0}), 3.0);
}

TEST_F(LaneBoundaryStages, TypicalWidthFromThePitchOfNeighbours)
{
    struct Case
    {
        std::vector<FullLane> lanes;
        float typical;
    };
    // Lanes 30 wide: pitch equal to the width; pitch 25 % off (no neighbour
    // counts); lanes without common rows, compared at their tops (pitch 32).
    FullLane slanted;
    slanted.setQuad(FloatPoint(82.0f, 200.0f), FloatPoint(120.0f, 300.0f), 30.0);
    const Case cases[] = {
        {{laneAt(50.0f, 30.0), laneAt(80.0f, 30.0), laneAt(110.0f, 30.0)}, 30.0f},
        {{laneAt(50.0f, 30.0), laneAt(87.5f, 30.0), laneAt(125.0f, 30.0)}, 33.0f},
        {{laneAt(50.0f, 30.0), slanted}, 32.0f},
        {{laneAt(50.0f, 30.0), laneAt(81.0f, 30.0), laneAt(114.0f, 30.0)}, 32.0f},
    };
    for (const Case& c : cases) {
        finder.reset();
        finder.fullLanes() = c.lanes;
        const std::vector<LaneCandidate> candidates = finder.lanes();
        EXPECT_EQ(candidates.size(), c.lanes.size());
        EXPECT_FLOAT_EQ(finder.typicalLaneWidth(), c.typical);
    }
    // A second call lists every lane again.
    EXPECT_EQ(finder.lanes().size(), 6u);
}
