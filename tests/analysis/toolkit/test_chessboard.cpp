#include "toolkit/ChessBoard.h"
#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace OstrelNative;

namespace {

// A line of 0 and 1000 that starts dark and changes after each listed sample.
std::vector<uint16_t> squares(int32_t length, const std::set<int32_t>& edges)
{
    std::vector<uint16_t> line;
    uint16_t v = 0;
    for (int32_t k = 0; k < length; ++k) {
        line.push_back(v);
        if (edges.count(k))
            v = static_cast<uint16_t>(1000 - v);
    }
    return line;
}

// Rows as given, or as columns when transposed.
std::unique_ptr<RawImage> imageOf(const std::vector<std::vector<uint16_t>>& lines, bool transposed)
{
    const int32_t n = static_cast<int32_t>(lines.size());
    const int32_t length = static_cast<int32_t>(lines.front().size());
    auto image = createRawImage(transposed ? ImageSize{n, length} : ImageSize{length, n}, 65535);
    RawImageClaim claim(*image);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < length; ++k)
            claim.setPixel(transposed ? i : k, transposed ? k : i, lines[i][k]);
    return image;
}

} // namespace

TEST(ChessBoard, RegularRowCountsItsSquares)
{
    const auto regular = squares(100, {9, 19, 29, 39, 49, 59, 69, 79, 89});
    const auto flat = std::vector<uint16_t>(100, 700);
    for (bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal);
        auto image = imageOf({flat, regular, flat}, !horizontal);
        ChessBoard board(image.get());
        double spread = 42;
        // 8 spacings of 10 between the edges, 9 / 10 before and 11 / 10 after them.
        EXPECT_DOUBLE_EQ(board.squareCount(1, spread, horizontal), 10.0);
        EXPECT_EQ(spread, 0.0);

        spread = 42;
        EXPECT_EQ(board.squareCount(0, spread, horizontal), -1.0);
        EXPECT_EQ(board.squareCount(-1, spread, horizontal), -1.0);
        EXPECT_EQ(board.squareCount(3, spread, horizontal), -1.0);
        EXPECT_EQ(spread, 42.0);
        // Its spread is 0, so the line does not qualify.
        EXPECT_EQ(board.measure(spread, horizontal), -1.0);
        EXPECT_EQ(spread, -1.0);
    }
}

TEST(ChessBoard, SampleEqualToTheMeanCountsAsBelow)
{
    // Mean 500: (500, 1000) and (1000, 500) cross it, (500, 400) and (100, 500) do not.
    auto image = LumistoTest::imageFromRows({{500, 1000, 500, 400, 100, 500}});
    ChessBoard board(image.get());
    double spread = 42;
    EXPECT_DOUBLE_EQ(board.squareCount(0, spread, true), 1.0 + 0.0 / 1.0 + 5.0 / 1.0);
    EXPECT_EQ(spread, 0.0);

    // One crossing only: no result.
    auto once = LumistoTest::imageFromRows({{0, 0, 0, 9, 9, 9}});
    spread = 42;
    EXPECT_EQ(ChessBoard(once.get()).squareCount(0, spread, true), -1.0);
    EXPECT_EQ(spread, 42.0);
}

TEST(ChessBoard, MeasurePicksTheMostEvenQualifyingLine)
{
    const std::vector<std::vector<uint16_t>> lines{
        squares(100, {9, 19, 30, 39, 50, 59, 70, 79, 90}), // spread 0.927
        std::vector<uint16_t>(100, 300),                    // no edges
        squares(100, {0, 48, 97}),                          // spread 0.5 but only 2.06 squares
        squares(100, {5, 16, 26, 38, 47, 58, 69, 79, 90}), // spread 0.857, the winner
        squares(100, {9, 19, 29, 39, 49, 59, 69, 79, 89}), // spread 0
    };
    for (bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal);
        auto image = imageOf(lines, !horizontal);
        ChessBoard board(image.get());
        double spread = 0;
        EXPECT_NEAR(board.squareCount(0, spread, horizontal), 9.809090909090909, 1e-12);
        EXPECT_NEAR(spread, 0.9270248108869579, 1e-12);
        EXPECT_NEAR(board.squareCount(2, spread, horizontal), 2.061224489795918, 1e-12);
        EXPECT_NEAR(spread, 0.5, 1e-12);

        spread = 0;
        EXPECT_NEAR(board.measure(spread, horizontal), 9.363636363636363, 1e-12);
        EXPECT_NEAR(spread, 0.8569568250501305, 1e-12);
    }
}

TEST(ChessBoard, WithoutImageNothingIsMeasured)
{
    ChessBoard board(nullptr);
    double spread = 5;
    EXPECT_EQ(board.squareCount(0, spread, true), -1.0);
    EXPECT_EQ(spread, 5.0);
    EXPECT_EQ(board.measure(spread, false), -1.0);
    EXPECT_EQ(spread, -1.0);
}

TEST(ChessBoard, TargetImageCountsRowsAndColumns)
{
    // 8 by 6 squares of 8 pixels.
    auto image = createRawImage(ImageSize{64, 48}, 65535);
    {
        RawImageClaim claim(*image);
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                claim.setPixel(x, y, ((x / 8 + y / 8) % 2) ? 3000 : 200);
    }
    ChessBoard board(image.get());
    double spread = -1;
    for (int32_t y : {0, 13, 47}) {
        EXPECT_DOUBLE_EQ(board.squareCount(y, spread, true), 8.0);
        EXPECT_EQ(spread, 0.0);
    }
    for (int32_t x : {0, 30, 63}) {
        EXPECT_DOUBLE_EQ(board.squareCount(x, spread, false), 6.0);
        EXPECT_EQ(spread, 0.0);
    }
}

TEST(ChessBoard, SquareSizeIsTheMeanEdgeSpacing)
{
    // A board of squares 16 pixels wide and 12 high, shifted so no edge falls
    // on the border: its rows and columns give the two sizes.
    auto image = createRawImage(ImageSize{150, 100}, 65535);
    {
        RawImageClaim claim(*image);
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 150; ++x)
                claim.setPixel(x, y, (((x + 5) / 16 + (y + 3) / 12) % 2) ? 2500 : 300);
    }
    ChessBoard board(image.get());
    for (int32_t y : {0, 41, 99})
        EXPECT_DOUBLE_EQ(board.squareSize(y, true), 16.0) << y;
    for (int32_t x : {0, 77, 149})
        EXPECT_DOUBLE_EQ(board.squareSize(x, false), 12.0) << x;

    // Uneven spacings: their mean, (47 - 10) / 3.
    auto uneven = imageOf({squares(60, {10, 22, 35, 47})}, false);
    EXPECT_DOUBLE_EQ(ChessBoard(uneven.get()).squareSize(0, true), 37.0 / 3.0);

    // No result for a flat line, a single edge, a line outside the image or no image.
    auto flat = imageOf({std::vector<uint16_t>(50, 700), squares(50, {20})}, false);
    ChessBoard few(flat.get());
    EXPECT_EQ(few.squareSize(0, true), -1.0);
    EXPECT_EQ(few.squareSize(1, true), -1.0);
    EXPECT_EQ(board.squareSize(150, false), -1.0);
    EXPECT_EQ(board.squareSize(-1, false), -1.0);
    EXPECT_EQ(board.squareSize(100, true), -1.0);
    EXPECT_EQ(ChessBoard(nullptr).squareSize(0, true), -1.0);
}
