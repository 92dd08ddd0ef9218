/*
 * Tests the background grid and the samplers that feed it, mostly on small synthetic images whose
 * results can be worked out by hand. A grid is filled either directly through values() and
 * status() or by a sampling or merging call; finish() then replaces outliers and fills empty
 * nodes, and buildImage() paints the surface from the node values. Tests that write nodes and then
 * call finish() switch the median filter off first, so that the values checked are those written
 * or interpolated. The last three tests recompute the expected result with plain loops and compare
 * it exactly, over random grids or images.
 */
#include "background/BackgroundInterpolator.h"
#include "background/BackgroundSamplers.h"
#include "system/Exception.h"
#include "ImageFixtures.h"
#include "image/RawImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace OstrelNative;
using LumistoTest::filledImage;
using LumistoTest::pixels;

namespace {

using Grid = BackgroundInterpolator;

// Nodes are stored row by row, in the same order for values() and status(): column 5, row 5 of a
// ten-column grid is entry 55. The range is not checked, so callers must pass a node that exists.
size_t at(const Grid& grid, int32_t column, int32_t row)
{
    return static_cast<size_t>(column) + static_cast<size_t>(grid.columns()) * row;
}

} // namespace

TEST(BackgroundInterpolator, NodesSitAtCellCentres)
{
    Grid grid(ImageSize{100, 80}, 10);
    ASSERT_EQ(grid.columns(), 10);
    ASSERT_EQ(grid.rows(), 8);
    EXPECT_EQ(grid.node(0, 0), (IntPoint{5, 5}));   // 9.9 x 0.5, 9.875 x 0.5
    EXPECT_EQ(grid.node(9, 7), (IntPoint{94, 74})); // 9.9 x 9.5, 9.875 x 7.5
    EXPECT_EQ(grid.nodeColumn(0), 0);
    // The way back from pixel to node truncates: 50 x 10 / 99 = 5.05 gives column 5. Row 79 would
    // give 79 x 8 / 79 = 8, one past the end, and is held at 7.
    EXPECT_EQ(grid.nodeColumn(50), 5);
    EXPECT_EQ(grid.nodeColumn(99), 9); // 99 x 10 / 99 = 10, kept on the grid
    EXPECT_EQ(grid.nodeRow(79), 7);
    for (uint16_t v : grid.values())
        EXPECT_EQ(v, 0);

    // Smaller than a cell: no nodes, and the surface is 0.
    Grid none(ImageSize{2, 50}, 3);
    EXPECT_EQ(none.nodeCount(), 0);
    auto background = filledImage(2, 50, 77);
    none.buildImage(*background);
    for (uint16_t v : pixels(*background))
        EXPECT_EQ(v, 0);
}

TEST(BackgroundInterpolator, FloatingBallKeepsContactsUpToAFifthOfItsRadius)
{
    // A fifth of 33 is 6.6, so a contact 6 pixels away counts and one 7 away does not; for 14 it
    // is 2.8, which parts 2 from 3.
    const struct
    {
        int32_t radius;
        int32_t distance;
        int32_t status;
    } cases[] = {
        {33, 6, Grid::NodeSampled}, {33, 7, Grid::NodeEmpty},
        // Small balls still accept two pixels.
        {14, 2, Grid::NodeSampled}, {14, 3, Grid::NodeEmpty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.radius) + " at " + std::to_string(c.distance));
        auto image = filledImage(60, 60, 1000);
        Grid grid(image->size(), 3);
        const IntPoint node = grid.node(9, 9);
        {
            RawImageClaim claim(*image);
            // Node (9, 9) lies at (28, 28), so distance 7 is still well inside the image. A ball
            // 100 high must touch at this pixel: its score there is 0 or less, while on the floor
            // no score is below 1000 - 100 = 900.
            claim.setPixel(node.x + c.distance, node.y, 0);
        }
        grid.sampleFloatingBall(*image, FloatingBallBackground(c.radius, 100), nullptr);
        EXPECT_EQ(grid.status()[at(grid, 9, 9)], c.status);
        if (c.status == Grid::NodeSampled) {
            EXPECT_EQ(grid.values()[at(grid, 9, 9)], 1000); // median around the dark pixel
        }
    }
}

TEST(BackgroundInterpolator, ContactsPreferThePointThenTheSearchOrder)
{
    auto image = filledImage(20, 20, 100);
    {
        RawImageClaim claim(*image);
        // Seen from (5, 5) the two dark pixels are mirrored, at (-2, +3) and (+2, -3), so
        // brightness and distance are tied and only the search order can decide.
        claim.setPixel(3, 8, 50);
        claim.setPixel(7, 2, 50);
    }
    RawImageConstClaim claim(*image);
    // Rows top to bottom: the upper of two equally dark pixels.
    EXPECT_EQ(FloatingSquareBackground(3).findContact(claim, IntPoint{5, 5}), (IntPoint{7, 2}));
    // Here the point is itself the dark pixel. The next check has no dark pixel in reach, and a
    // flat floor must give the point and not the first pixel scanned.
    EXPECT_EQ(FloatingSquareBackground(3).findContact(claim, IntPoint{3, 8}), (IntPoint{3, 8}));
    EXPECT_EQ(FloatingSquareBackground(1).findContact(claim, IntPoint{5, 5}), (IntPoint{5, 5}));
    // The ball on a flat floor touches under the point itself; of two equal
    // dark pixels it takes the one in the nearer row.
    EXPECT_EQ(FloatingBallBackground(10, 5).findContact(claim, IntPoint{15, 15}), (IntPoint{15, 15}));
    // A ball of height 0 is flat, so only brightness counts and both dark pixels tie. (3, 8) is 2
    // rows from the point and (7, 2) is 4, so the first is met earlier and an equal score later
    // does not displace it.
    EXPECT_EQ(FloatingBallBackground(10, 0).findContact(claim, IntPoint{5, 6}), (IntPoint{3, 8}));
}

TEST(BackgroundInterpolator, BallWiderThanTheImageNeedsItsTableOnlyAsFarAsTheImage)
{
    auto image = filledImage(24, 18, 0);
    {
        std::mt19937 rng(4);
        std::uniform_int_distribution<int> value(0, 3000);
        RawImageClaim claim(*image);
        for (int32_t y = 0; y < 18; ++y)
            for (int32_t x = 0; x < 24; ++x)
                claim.setPixel(x, y, static_cast<uint16_t>(value(rng)));
    }
    // In an image of 24 x 18 no two pixels are more than 23 columns or 17 rows apart, so a table
    // cut at 23 still holds each offset a search can ask for, though the ball's radius is 60.
    const FloatingBallBackground whole(60, 2500), cut(60, 2500, 23);
    RawImageConstClaim claim(*image);
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = 0; x < 24; ++x)
            ASSERT_EQ(whole.findContact(claim, IntPoint{x, y}), cut.findContact(claim, IntPoint{x, y})) << x << "," << y;
}

TEST(BackgroundInterpolator, OutliersAreReplacedByTheirNeighbours)
{
    // 4096 bins: a gap of 40 empty bins marks an outlier.
    auto image = filledImage(100, 100, 1000, 4095);
    Grid grid(image->size(), 10);
    grid.setMedianFilter(false);
    for (int32_t i = 0; i < grid.rows(); ++i) {
        for (int32_t j = 0; j < grid.columns(); ++j) {
            grid.values()[at(grid, j, i)] = static_cast<uint16_t>(1000 + j + i);
            grid.status()[at(grid, j, i)] = Grid::NodeSampled;
        }
    }
    // The regular values run from 1000 to 1018 without an empty bin. 3000 lies 1982 above them and
    // 10 lies 990 below, both far past the gap of 40, so there is one outlier at each end of the
    // range.
    grid.values()[at(grid, 5, 5)] = 3000;
    grid.values()[at(grid, 2, 7)] = 10;
    grid.finish(*image);
    for (int32_t i = 0; i < grid.rows(); ++i) {
        for (int32_t j = 0; j < grid.columns(); ++j) {
            SCOPED_TRACE(std::to_string(j) + "," + std::to_string(i));
            const size_t k = at(grid, j, i);
            if ((j == 5 && i == 5) || (j == 2 && i == 7)) {
                EXPECT_EQ(grid.status()[k], Grid::NodeInterpolated);
                // The neighbours average close to the plane's own value, 1010 at (5, 5), but the
                // grid's edge can leave more of them on one side, hence the tolerance of 2.
                EXPECT_NEAR(grid.values()[k], 1000 + j + i, 2);
            } else {
                EXPECT_EQ(grid.status()[k], Grid::NodeSampled);
                EXPECT_EQ(grid.values()[k], 1000 + j + i);
            }
        }
    }
}

TEST(BackgroundInterpolator, ShortValueRangesNeedARealGapForAnOutlier)
{
    // 51 bins: a hundredth of them is no bin at all, yet only a gap of at
    // least one empty bin separates an outlier.
    auto image = filledImage(100, 100, 20, 50);
    Grid grid(image->size(), 10);
    grid.setMedianFilter(false);
    for (int32_t i = 0; i < grid.rows(); ++i) {
        for (int32_t j = 0; j < grid.columns(); ++j) {
            // Each value from 10 to 19 occurs, so the regular nodes leave no gap, while 40 has the
            // empty bins 20 to 39 below it. If the needed gap were 51 / 100 = 0 bins, neighbouring
            // values would already count as separated and regular nodes would be rejected.
            grid.values()[at(grid, j, i)] = static_cast<uint16_t>(10 + (j + i) % 10);
            grid.status()[at(grid, j, i)] = Grid::NodeSampled;
        }
    }
    grid.values()[at(grid, 3, 3)] = 40;
    grid.finish(*image);
    for (int32_t i = 0; i < grid.rows(); ++i) {
        for (int32_t j = 0; j < grid.columns(); ++j) {
            const bool outlier = i == 3 && j == 3;
            EXPECT_EQ(grid.status()[at(grid, j, i)], outlier ? Grid::NodeInterpolated : Grid::NodeSampled);
        }
    }
}

TEST(BackgroundInterpolator, EmptyNodesNeedTwoSamplesAndBorderNodesAreRefilled)
{
    auto image = filledImage(101, 101, 1000);
    {
        // Nodes 10 pixels apart. Two samples alone: the node between them
        // takes their mean.
        Grid grid(image->size(), 10);
        grid.setMedianFilter(false);
        // The samples lie at x = 45 and 65 and the empty node at 55, so both weigh the same and
        // (100 + 200) / 2 = 150. One of them is NodeFloor, which shows that this status feeds
        // empty nodes as NodeSampled does.
        grid.values()[at(grid, 4, 5)] = 100;
        grid.status()[at(grid, 4, 5)] = Grid::NodeSampled;
        grid.values()[at(grid, 6, 5)] = 200;
        grid.status()[at(grid, 6, 5)] = Grid::NodeFloor;
        grid.finish(*image);
        EXPECT_EQ(grid.values()[at(grid, 5, 5)], 150);
        EXPECT_EQ(grid.status()[at(grid, 5, 5)], Grid::NodeInterpolated);
        EXPECT_EQ(grid.values()[at(grid, 5, 9)], 150);
    }
    {
        // One sample: nothing is filled, every empty node keeps its value.
        Grid grid(image->size(), 10);
        grid.setMedianFilter(false);
        // Each node holds its own index, so a stray fill shows up as a changed value.
        for (size_t k = 0; k < grid.values().size(); ++k)
            grid.values()[k] = static_cast<uint16_t>(k);
        grid.status()[at(grid, 4, 5)] = Grid::NodeSampled;
        grid.finish(*image);
        for (size_t k = 0; k < grid.values().size(); ++k) {
            EXPECT_EQ(grid.values()[k], k);
            EXPECT_EQ(grid.status()[k], k == at(grid, 4, 5) ? Grid::NodeSampled : Grid::NodeEmpty);
        }
    }
    {
        // With cells of 3 pixels the outer node columns and rows lie within
        // 3 pixels of the edge: they are always interpolated.
        auto flat = filledImage(30, 30, 400);
        // The nodes are 29 / 10 = 2.9 pixels apart: the outer ones fall on 1 and 28, one pixel
        // from the edge, and the next on 4 and 25, four pixels from it, so those stay sampled.
        Grid grid(flat->size(), 3);
        grid.sampleFloatingSquare(*flat, FloatingSquareBackground(2), nullptr);
        grid.finish(*flat);
        for (int32_t i = 0; i < grid.rows(); ++i) {
            for (int32_t j = 0; j < grid.columns(); ++j) {
                const bool outer = i == 0 || j == 0 || i == grid.rows() - 1 || j == grid.columns() - 1;
                EXPECT_EQ(grid.status()[at(grid, j, i)], outer ? Grid::NodeInterpolated : Grid::NodeSampled);
                EXPECT_EQ(grid.values()[at(grid, j, i)], 400);
            }
        }
    }
}

TEST(BackgroundInterpolator, SurfaceIsBilinearThroughTheNodes)
{
    // Bilinear interpolation reproduces a plane exactly, and with whole coefficients its values at
    // the nodes are integers, so storing them loses nothing. The error that remains comes from
    // painting: four terms, each rounded by at most 0.5, add up to the tolerance of 2.
    auto plane = [](double x, double y) { return 1000.0 + 3.0 * x + 2.0 * y; };
    auto image = filledImage(100, 80, 0);
    Grid grid(image->size(), 10);
    for (int32_t i = 0; i < grid.rows(); ++i)
        for (int32_t j = 0; j < grid.columns(); ++j)
            grid.values()[at(grid, j, i)] =
                static_cast<uint16_t>(std::lround(plane(grid.node(j, i).x, grid.node(j, i).y)));
    grid.buildImage(*image);
    RawImageConstClaim claim(*image);
    const IntPoint first = grid.node(0, 0), last = grid.node(grid.columns() - 1, grid.rows() - 1);
    for (int32_t y = first.y; y <= last.y; ++y)
        for (int32_t x = first.x; x <= last.x; ++x)
            ASSERT_NEAR(claim.pixel(x, y), plane(x, y), 2.0) << x << "," << y;
    // Corners are constant; strips run along the outer nodes.
    EXPECT_EQ(claim.pixel(0, 0), grid.values()[0]);
    EXPECT_EQ(claim.pixel(99, 79), grid.values().back());
    EXPECT_NEAR(claim.pixel(50, 0), plane(50, first.y), 2.0);
    EXPECT_NEAR(claim.pixel(0, 40), plane(first.x, 40), 2.0);
}

TEST(BackgroundInterpolator, FlatSurfaceIsExactOnlyAtTheNodes)
{
    // Nodes 4 pixels apart: halfway between two nodes of 5, each of the two
    // terms rounds 2.5 up.
    auto image = filledImage(41, 41, 0);
    Grid grid(image->size(), 4);
    std::fill(grid.values().begin(), grid.values().end(), uint16_t{5});
    grid.buildImage(*image);
    RawImageConstClaim claim(*image);
    ASSERT_EQ(grid.node(0, 0), (IntPoint{2, 2}));
    ASSERT_EQ(grid.node(1, 0), (IntPoint{6, 2}));
    EXPECT_EQ(claim.pixel(4, 0), 6);
    for (int32_t i = 0; i < grid.rows(); ++i)
        for (int32_t j = 0; j < grid.columns(); ++j)
            EXPECT_EQ(claim.pixel(grid.node(j, i).x, grid.node(j, i).y), 5);
    for (uint16_t v : pixels(*image)) {
        // Inside a cell four terms sum to 5 before rounding, and each can move by at most 0.5,
        // which gives 5 - 2 = 3 and 5 + 2 = 7 as the limits.
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 7);
    }

    // At the top of the range the rounded-up halves must not wrap to 0.
    std::fill(grid.values().begin(), grid.values().end(), uint16_t{65535});
    // Halfway between two nodes the terms are 32767.5 each and round to 32768, together 65536, one
    // more than uint16_t holds. The sum has to be clamped before it is stored.
    grid.buildImage(*image);
    for (uint16_t v : pixels(*image))
        ASSERT_EQ(v, 65535);
}

TEST(BackgroundInterpolator, BiDiskNodesNeedAColumnAndARowPoint)
{
    // A bright stripe 9 columns wide: the rows' disk passes under it, so no
    // row point falls there, while the columns inside it are flat and all
    // background to the disk.
    auto image = filledImage(60, 45, 1000);
    {
        RawImageClaim claim(*image);
        for (int32_t y = 0; y < 45; ++y)
            for (int32_t x = 12; x <= 20; ++x)
                claim.setPixel(x, y, 4000);
    }
    DiskBackgroundPoints points(image->size());
    points.compute(*image, 2, 33, nullptr);
    ASSERT_EQ(points.columnLines().size(), 12u);
    ASSERT_EQ(points.rowLines().size(), 9u);
    for (const auto& line : points.rowLines()) {
        for (int32_t p : line.positions)
            EXPECT_TRUE(p < 12 || p > 20) << p;
    }
    // Column slot 3 (x = 17, inside the stripe) is all points at 4000.
    EXPECT_EQ(points.columnLines()[3].positions.size(), 45u);
    EXPECT_EQ(points.columnLines()[3].values[0], 4000);

    Grid grid(image->size(), 3);
    grid.mergeDiskPoints(*image, points, nullptr);
    // Pixel column 15 belongs to the node column at x = 16, within the stripe, and 45 to the one
    // at x = 46, on the flat ground. In the stripe the columns offer points but the rows offer
    // none, so its nodes must stay empty and not take 4000.
    const int32_t inside = grid.nodeColumn(15), outside = grid.nodeColumn(45);
    for (int32_t i = 0; i < grid.rows(); ++i)
        EXPECT_EQ(grid.status()[at(grid, inside, i)], Grid::NodeEmpty);
    // Rows are scanned every 5 pixels, nodes are 3 apart: only the node rows
    // a scanned row falls on can be confirmed.
    for (int32_t k = 0; k < 9; ++k) {
        const size_t n = at(grid, outside, grid.nodeRow(5 * k));
        EXPECT_NE(grid.status()[n], Grid::NodeEmpty);
        EXPECT_EQ(grid.values()[n], 1000);
    }
}

TEST(BackgroundInterpolator, BoxRunsLieBelowTheBoxPercentile)
{
    auto image = filledImage(100, 50, 1000);
    {
        RawImageClaim claim(*image);
        for (int32_t y = 13; y <= 17; ++y)
            for (int32_t x = 23; x <= 25; ++x)
                claim.setPixel(x, y, 900);
        claim.setPixel(25, 15, 800);
    }
    BoxBackgroundValues boxes(10, 5, image->size());
    boxes.compute(*image, 0.02f, nullptr);
    ASSERT_EQ(boxes.boxes().size(), 50u);
    EXPECT_EQ(boxes.boxes()[0].rect, (PixelRect{0, 10, 10, 0}));   // left, bottom, right, top
    EXPECT_EQ(boxes.boxes()[49].rect, (PixelRect{90, 49, 99, 40})); // last edges on the last pixel
    // Box (2, 1): 121 pixels, 2 % of them is 2, so the value is one below 900.
    const auto& dark = boxes.boxes()[12];
    EXPECT_EQ(dark.rect, (PixelRect{20, 20, 30, 10}));
    EXPECT_EQ(dark.value, 899);
    // Only column 24 yields a run. Column 25 averages (900 + 800 + 1000) / 3 = 900, which is not
    // below 899, and the other dark rows of column 24 average 900 as well.
    ASSERT_EQ(dark.runs.size(), 1u);
    EXPECT_EQ(dark.runs[0].x, 24); // averaged with columns 23 and 25: (900 + 900 + 800) / 3
    EXPECT_EQ(dark.runs[0].y0, 15);
    EXPECT_EQ(dark.runs[0].y1, 15);
    EXPECT_EQ(dark.runs[0].value, 866);
    for (size_t b = 0; b < boxes.boxes().size(); ++b) {
        if (b != 12) {
            // The percentile of a flat box is 1000 itself. With the value one below it, no pixel
            // of the flat ground lies under the value, and no run starts.
            EXPECT_EQ(boxes.boxes()[b].value, 999) << b;
            EXPECT_TRUE(boxes.boxes()[b].runs.empty()) << b;
        }
    }

    // The run's node lies on the 800 pixel: it takes that floor.
    Grid grid(image->size(), 10);
    grid.mergeBoxRuns(*image, boxes, nullptr);
    const size_t hit = at(grid, grid.nodeColumn(24), grid.nodeRow(15));
    ASSERT_EQ(grid.node(grid.nodeColumn(24), grid.nodeRow(15)), (IntPoint{25, 15}));
    for (size_t k = 0; k < grid.status().size(); ++k) {
        if (k == hit) {
            EXPECT_EQ(grid.status()[k], Grid::NodeFloor);
            EXPECT_EQ(grid.values()[k], 800);
        } else {
            EXPECT_EQ(grid.status()[k], Grid::NodeEmpty);
        }
    }
}

TEST(BackgroundInterpolator, RefusesImagesOfAnotherSizeOrWithoutPixels)
{
    auto image = filledImage(40, 40, 10);
    // One column more gives the same 41 / 3 = 13 node columns as 40 / 3, so comparing node counts
    // would not notice the difference; the image sizes themselves must be compared.
    auto other = filledImage(41, 40, 10);
    Grid grid(image->size(), 3);
    EXPECT_THROW(grid.sampleFloatingSquare(*other, FloatingSquareBackground(3), nullptr), Exception);
    EXPECT_THROW(grid.finish(*other), Exception);
    EXPECT_THROW(grid.buildImage(*other), Exception);
    RawImage described(image->size(), 65535, false);
    EXPECT_THROW(grid.sampleFloatingBall(described, FloatingBallBackground(5, 10), nullptr), Exception);
    DiskBackgroundPoints points(image->size());
    EXPECT_THROW(points.compute(*other, 2, 33, nullptr), Exception);
    BoxBackgroundValues boxes(10, 5, image->size());
    EXPECT_THROW(boxes.compute(*other, 0.02f, nullptr), Exception);
}

TEST(BackgroundInterpolator, EmptyNodesFollowTheGrowingWindows)
{
    // Sparse and dense samples on grids of every shape: each empty or
    // rejected node takes the weighted mean of the sampled nodes the first
    // window that counts two of them holds, as worked out here straight from
    // the windows (columns c -+ h, rows r -+ (4h + 4), h = 1, 2, 4, ... below
    // twice the column count), counting only what lies on or outside the
    // window before; interpolated nodes never feed others. The nodes lie 5
    // pixels from the edges and the values far below any gap the outlier
    // test looks for, so only the filling changes the grid.
    std::mt19937 rng(149);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 60; ++trial) {
        const int32_t width = 40 + static_cast<int32_t>(unit(rng) * 360);
        const int32_t height = 40 + static_cast<int32_t>(unit(rng) * 360);
        auto image = filledImage(width, height, 1000);
        Grid grid(image->size(), 10);
        grid.setMedianFilter(false);
        const int32_t C = grid.columns(), R = grid.rows();
        // One node in a hundred, one in ten or one in two is a source, by turns. Sparse grids make
        // the windows grow, and one with fewer than two sources must not be filled at all.
        const double density = trial % 3 == 0 ? 0.01 : trial % 3 == 1 ? 0.1 : 0.5;
        const int32_t statuses[] = {Grid::NodeEmpty, Grid::NodeOutlier, Grid::NodeInterpolated};
        for (size_t k = 0; k < grid.values().size(); ++k) {
            grid.values()[k] = static_cast<uint16_t>(unit(rng) * 600);
            grid.status()[k] = unit(rng) < density ? (unit(rng) < 0.5 ? Grid::NodeSampled : Grid::NodeFloor)
                                                   : statuses[static_cast<int>(unit(rng) * 3) % 3];
        }
        // The expected grid starts as a copy, so nodes that get no new value must come out of
        // finish() unchanged. The loops below read the untouched grid and write only to the
        // copies, which keeps a node filled here from feeding another.
        std::vector<uint16_t> expectedValues = grid.values();
        std::vector<int32_t> expectedStatus = grid.status();
        auto isSource = [&](int32_t j, int32_t i) {
            const int32_t s = grid.status()[at(grid, j, i)];
            return s == Grid::NodeSampled || s == Grid::NodeFloor;
        };
        int sources = 0;
        for (int32_t i = 0; i < R; ++i)
            for (int32_t j = 0; j < C; ++j)
                sources += isSource(j, i) ? 1 : 0;
        for (int32_t r = 0; r < R && sources > 1; ++r) {
            for (int32_t c = 0; c < C; ++c) {
                const int32_t s = grid.status()[at(grid, c, r)];
                if (s != Grid::NodeEmpty && s != Grid::NodeOutlier)
                    continue;
                const IntPoint here = grid.node(c, r);
                bool first = true;
                int32_t pc0 = 0, pc1 = 0, pr0 = 0, pr1 = 0;
                // The reach in columns is 1, 2, 4 and so on, and in rows 8, 12, 20. The last h is
                // at least C, so its window spans all columns, but perhaps not all rows: with C =
                // 4 it ends at 20 rows either way, and in a tall grid a node may stay unfilled.
                for (int32_t h = 1; h < 2 * C; h *= 2) {
                    const int32_t c0 = std::max(c - h, 0), c1 = std::min(c + h, C - 1);
                    const int32_t r0 = std::max(r - 4 * h - 4, 0), r1 = std::min(r + 4 * h + 4, R - 1);
                    double weights = 0.0, weighted = 0.0;
                    int counted = 0;
                    for (int32_t i = r0; i <= r1; ++i) {
                        for (int32_t j = c0; j <= c1; ++j) {
                            // The strict comparisons leave out only what lies inside the window
                            // before, and nodes on its rim count again. For c = 10 the first
                            // window has columns 9 to 11: at h = 2 column 9 is counted once more,
                            // while column 10 is left out between the old end rows. A lone source
                            // well inside the first window is thus dropped for good.
                            const bool inside = !first && j > pc0 && j < pc1 && i > pr0 && i < pr1;
                            if (inside || !isSource(j, i))
                                continue;
                            const IntPoint p = grid.node(j, i);
                            // Sideways distance counts double and the weight is 1 / d^4. A source
                            // 10 pixels above gives 1 / 10^4 and one 10 pixels to the side 1 /
                            // 20^4, a sixteenth of it. The node itself is no source, so no
                            // distance is 0.
                            const double dx = 2.0 * std::abs(p.x - here.x), dy = p.y - here.y;
                            const double w = 1.0 / ((dx * dx + dy * dy) * (dx * dx + dy * dy));
                            weights += w;
                            weighted += w * grid.values()[at(grid, j, i)];
                            ++counted;
                        }
                    }
                    if (counted > 1 && weights > 0.0) {
                        expectedValues[at(grid, c, r)] = static_cast<uint16_t>(std::floor(weighted / weights + 0.5));
                        expectedStatus[at(grid, c, r)] = Grid::NodeInterpolated;
                        break;
                    }
                    first = false;
                    pc0 = c0;
                    pc1 = c1;
                    pr0 = r0;
                    pr1 = r1;
                }
            }
        }
        grid.finish(*image);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << C << " x " << R << " nodes");
        EXPECT_EQ(grid.status(), expectedStatus);
        EXPECT_EQ(grid.values(), expectedValues);
    }
}

TEST(BackgroundInterpolator, SurfaceIsPaintedRegionByRegion)
{
    // Random node values on grids of every shape, painted region by region:
    // corners, strips and cells in their order, a later region over an
    // earlier one, each term of a (bi)linear fill rounded on its own.
    std::mt19937 rng(149);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 40; ++trial) {
        const int32_t width = 12 + static_cast<int32_t>(unit(rng) * 300);
        const int32_t height = 12 + static_cast<int32_t>(unit(rng) * 300);
        const int32_t cell = 3 + static_cast<int32_t>(unit(rng) * 10);
        auto image = filledImage(width, height, 7);
        Grid grid(image->size(), cell);
        const int32_t C = grid.columns(), R = grid.rows();
        if (C < 1 || R < 1)
            continue;
        for (uint16_t& v : grid.values())
            v = static_cast<uint16_t>(unit(rng) * 65535);
        grid.buildImage(*image);

        std::vector<uint16_t> expected(static_cast<size_t>(width) * height, 0);
        auto X = [&](int32_t j, int32_t i) { return grid.node(j, i).x; };
        auto Y = [&](int32_t j, int32_t i) { return grid.node(j, i).y; };
        auto V = [&](int32_t j, int32_t i) { return static_cast<double>(grid.values()[at(grid, j, i)]); };
        auto put = [&](int32_t x, int32_t y, double v) {
            expected[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(std::min(v, 65535.0));
        };
        auto round = [](double v) { return std::floor(v + 0.5); };
        auto constant = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1, double v) {
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x)
                    put(x, y, v);
        };
        auto line = [&](double a, double b, int32_t t0, int32_t t1, int32_t t) {
            if (t1 == t0)
                return a;
            // Each end's share is rounded by itself: halfway between 11 and 13 this gives
            // round(5.5) + round(6.5) = 6 + 7 = 13, not the mean 12. The comparison is exact, so
            // the order of rounding and adding matters.
            return round(a * (t1 - t) / double(t1 - t0)) + round(b * (t - t0) / double(t1 - t0));
        };
        auto alongX = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1, double a, double b) {
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x)
                    put(x, y, line(a, b, x0, x1, x));
        };
        auto alongY = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1, double a, double b) {
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x)
                    put(x, y, line(a, b, y0, y1, y));
        };
        // The ranges include both ends, so neighbouring regions share a row or column and the
        // later call sets it. With C = 1 the loops over j do nothing, and the left and right
        // corners and side strips, both from node column 0, still cover the full width.
        constant(0, X(0, 0), 0, Y(0, 0), V(0, 0));
        constant(X(C - 1, 0), width - 1, 0, Y(C - 1, 0), V(C - 1, 0));
        for (int32_t j = 0; j + 1 < C; ++j)
            alongX(X(j, 0), X(j + 1, 0), 0, Y(j + 1, 0), V(j, 0), V(j + 1, 0));
        constant(0, X(0, R - 1), Y(0, R - 1), height - 1, V(0, R - 1));
        constant(X(C - 1, R - 1), width - 1, Y(C - 1, R - 1), height - 1, V(C - 1, R - 1));
        for (int32_t j = 0; j + 1 < C; ++j)
            alongX(X(j, R - 1), X(j + 1, R - 1), Y(j, R - 1), height - 1, V(j, R - 1), V(j + 1, R - 1));
        for (int32_t i = 0; i + 1 < R; ++i)
            alongY(0, X(0, i + 1), Y(0, i), Y(0, i + 1), V(0, i), V(0, i + 1));
        for (int32_t i = 0; i + 1 < R; ++i)
            alongY(X(C - 1, i), width - 1, Y(C - 1, i), Y(C - 1, i + 1), V(C - 1, i), V(C - 1, i + 1));
        for (int32_t i = 0; i + 1 < R; ++i) {
            for (int32_t j = 0; j + 1 < C; ++j) {
                // Each node is weighted with the area of the rectangle opposite it: in a 4 x 4
                // cell, the pixel one step right and one down from the upper left node has the
                // weights 9, 3, 3 and 1 out of 16.
                const int32_t x0 = X(j, i), x1 = X(j + 1, i + 1), y0 = Y(j, i), y1 = Y(j + 1, i + 1);
                const double area = static_cast<float>((y1 - y0) * (x1 - x0));
                for (int32_t y = y0; y <= y1; ++y)
                    for (int32_t x = x0; x <= x1; ++x)
                        put(x, y,
                            round(V(j, i) * (y1 - y) * (x1 - x) / area) + round(V(j + 1, i) * (y1 - y) * (x - x0) / area)
                                + round(V(j, i + 1) * (y - y0) * (x1 - x) / area)
                                + round(V(j + 1, i + 1) * (y - y0) * (x - x0) / area));
            }
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << width << " x " << height << ", cell " << cell);
        EXPECT_EQ(pixels(*image), expected);
    }
}

TEST(BackgroundInterpolator, BallContactFollowsItsSearchOrder)
{
    // Noisy images with dark specks under balls of every size, wider than the
    // image included: the contact is the one a plain search finds,
    // from the heights round(sqrt(n^2 - dx^2 - dy^2) c / n) and the chords
    // round(sqrt(n^2 - dy^2)), visiting the rows y, y - 1, y + 1, y - 2, ...
    // below n and in each row the columns x, x - 1, x + 1, ... closer than
    // the chord, a strictly lower score moving the contact.
    std::mt19937 rng(149);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 30; ++trial) {
        const int32_t width = 10 + static_cast<int32_t>(unit(rng) * 80);
        const int32_t height = 10 + static_cast<int32_t>(unit(rng) * 80);
        auto image = filledImage(width, height, 0);
        {
            RawImageClaim claim(*image);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    claim.setPixel(x, y, static_cast<uint16_t>(2000 + unit(rng) * (trial % 2 ? 40 : 400)
                                                               - (unit(rng) < 0.01 ? 1500 : 0)));
        }
        const int32_t n = 1 + static_cast<int32_t>(unit(rng) * 120);
        const uint16_t c = static_cast<uint16_t>(unit(rng) * 3000);
        const FloatingBallBackground ball(n, c, std::max(width, height) - 1);
        auto surface = [&](int64_t dx, int64_t dy) -> int64_t {
            const double d2 = double(dx) * dx + double(dy) * dy;
            return d2 < double(n) * n ? static_cast<int64_t>(std::floor(std::sqrt(double(n) * n - d2) * c / n + 0.5))
                                      : 0;
        };
        // Row offset 9 under a ball of radius 10 has the chord round(4.36) = 4, so k runs to 3. A
        // k below the rounded chord is also below the true one, so each pixel visited lies under
        // the ball.
        auto chord = [&](int64_t dy) -> int64_t {
            return dy < n ? static_cast<int64_t>(std::floor(std::sqrt(double(n) * n - double(dy) * dy) + 0.5)) : 0;
        };
        RawImageConstClaim claim(*image);
        for (int probe = 0; probe < 40; ++probe) {
            const IntPoint point{static_cast<int32_t>(unit(rng) * width), static_cast<int32_t>(unit(rng) * height)};
            IntPoint contact = point;
            // Starting from the point's own score makes a tie keep the point: it is visited again
            // with k = 0, but only a strictly lower score moves the contact. Scores are signed, as
            // a tall ball can exceed a dark pixel, for example 500 - 2900.
            int64_t best = int64_t{claim.pixel(point.x, point.y)} - surface(0, 0);
            auto visitRow = [&](int32_t row, int64_t dy) {
                auto visit = [&](int64_t x, int64_t k) {
                    const int64_t score = int64_t{claim.pixel(static_cast<int32_t>(x), row)} - surface(k, dy);
                    if (score < best) {
                        best = score;
                        contact = IntPoint{static_cast<int32_t>(x), row};
                    }
                };
                visit(point.x, 0);
                for (int64_t k = 1; k < chord(dy); ++k) {
                    if (point.x - k >= 0)
                        visit(point.x - k, k);
                    if (point.x + k < width)
                        visit(point.x + k, k);
                }
            };
            visitRow(point.y, 0);
            // The row above comes before the row below at the same distance. A row off the image
            // is skipped by itself, so the search goes on downwards after it has passed the top
            // edge.
            for (int32_t g = 1; g <= n - 1; ++g) {
                if (point.y - g >= 0)
                    visitRow(point.y - g, g);
                if (point.y + g < height)
                    visitRow(point.y + g, g);
            }
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", ball " << n << " x " << c << ", point "
                                            << point.x << "," << point.y);
            EXPECT_EQ(ball.findContact(claim, point), contact);
        }
    }
}
