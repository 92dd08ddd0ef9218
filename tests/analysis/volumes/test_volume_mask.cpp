#include "system/Exception.h"
#include "volumes/Lasso.h"
#include "volumes/Path.h"
#include "volumes/Volume.h"
#include "volumes/VolumeMask.h"
#include "AllocationCeiling.h"
#include "VolumeFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

using namespace OstrelNative;

namespace {

using LumistoTest::Pixels;
using LumistoTest::pixelsOf;

Volume rectangle(int32_t x, int32_t y, int32_t w, int32_t h, double angle)
{
    return LumistoTest::rectangleVolume(x, y, w, h, angle);
}

Volume round(int32_t x, int32_t y, int32_t radius)
{
    Volume v(1, Volume::ShapeRound, Volume::KindUnknown);
    v.moveTo({x, y});
    v.setRadius(radius);
    return v;
}

Volume freehand(const std::vector<IntPoint>& corners)
{
    Path path;
    for (const IntPoint& p : corners)
        path.lineTo(p);
    EXPECT_TRUE(path.close());
    Volume v(1, Volume::ShapeFreehand, Volume::KindUnknown);
    v.setOutline(Lasso(path));
    return v;
}

std::wstring failure(const Volume& v)
{
    try {
        VolumeMask mask(v);
    } catch (const Exception& e) {
        return e.wideMessage();
    }
    return std::wstring();
}

} // namespace

TEST(VolumeMask, UnrotatedRectangleIsPlain)
{
    const VolumeMask mask(rectangle(10, 50, 20, 30, 0.0));
    EXPECT_TRUE(mask.isPlain());
    EXPECT_EQ(mask.bitCount(), -1);
    EXPECT_EQ(mask.bounds(), (PixelRect{10, 49, 29, 20}));
    EXPECT_TRUE(mask.contains(10, 20));
    EXPECT_TRUE(mask.contains(29, 49));
    EXPECT_FALSE(mask.contains(30, 49));
    EXPECT_FALSE(mask.contains(10, 50));
    EXPECT_EQ(pixelsOf(mask).size(), 600u);

    // Whichever way round the sizes run, the plain mask holds the pixels that
    // the rectangle's corners enclose, as the traced outline of a hair's turn does.
    for (const auto& size : {std::array<int32_t, 2>{4, 3}, {-4, 3}, {4, -3}, {-4, -3}}) {
        const Pixels plain = pixelsOf(VolumeMask(rectangle(10, 50, size[0], size[1], 0.0)));
        EXPECT_EQ(plain.size(), 12u) << size[0] << "x" << size[1];
        EXPECT_EQ(plain, pixelsOf(VolumeMask(rectangle(10, 50, size[0], size[1], 1e-9)))) << size[0] << "x" << size[1];
    }
}

TEST(VolumeMask, RotatedRectangles)
{
    // A quarter turn in the second quadrant is the unturned rectangle again.
    const Pixels plain = pixelsOf(VolumeMask(rectangle(20, 40, 10, 6, 0.0)));
    const VolumeMask quarter(rectangle(20, 40, 10, 6, 1.5707963267948966));
    EXPECT_FALSE(quarter.isPlain());
    EXPECT_EQ(pixelsOf(quarter), plain);

    // 45 degrees: corners (20, 40), (27, 33), (23, 29), (16, 36).
    const VolumeMask diagonal(rectangle(20, 40, 10, 6, 0.7853981633974483));
    EXPECT_EQ(diagonal.bounds(), (PixelRect{16, 39, 26, 29}));
    EXPECT_EQ(diagonal.rowLength(), 12);
    EXPECT_EQ(pixelsOf(diagonal).size(), 59u);
    EXPECT_TRUE(diagonal.contains(21, 35));
    EXPECT_FALSE(diagonal.contains(16, 29));
}

TEST(VolumeMask, FreehandOutlines)
{
    // An L of 8 x 4 and 4 x 6 pixels.
    const VolumeMask ell(freehand({{2, 2}, {10, 2}, {10, 6}, {6, 6}, {6, 12}, {2, 12}}));
    EXPECT_EQ(ell.bounds(), (PixelRect{2, 11, 9, 2}));
    EXPECT_EQ(pixelsOf(ell).size(), 56u);
    EXPECT_TRUE(ell.contains(9, 5));
    EXPECT_FALSE(ell.contains(6, 6));
    EXPECT_TRUE(ell.contains(5, 11));

    // A right triangle whose hypotenuse is the closing line, drawn from
    // (12, 9) back to (0, 0): rows of 12, 10, 9, 8, 6, 5, 4, 2 and 1 pixels
    // ending at column 11.
    const VolumeMask triangle(freehand({{0, 0}, {12, 0}, {12, 9}}));
    const int32_t widths[] = {12, 10, 9, 8, 6, 5, 4, 2, 1};
    size_t total = 0;
    for (int32_t y = 0; y < 9; ++y) {
        int32_t run = 0;
        while (triangle.contains(11 - run, y))
            ++run;
        EXPECT_EQ(run, widths[y]) << y;
        EXPECT_FALSE(triangle.contains(12, y));
        total += size_t(run);
    }
    EXPECT_EQ(pixelsOf(triangle).size(), total);
    EXPECT_EQ(total, 57u);
}

TEST(VolumeMask, EdgesRetracedOutAndBackEncloseNothing)
{
    // A 4 x 4 square whose bottom side makes a spike up into the middle rows
    // along x = 3 and back: the spike encloses no pixel.
    Path path;
    for (IntPoint p : {IntPoint{0, 0}, IntPoint{4, 0}, IntPoint{4, 4}, IntPoint{3, 4}, IntPoint{3, 2},
                       IntPoint{3, 4}, IntPoint{0, 4}, IntPoint{0, 0}})
        path.lineTo(p);
    const Lasso spiked(path);
    ASSERT_FALSE(spiked.isEmpty());
    Pixels square;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            square.insert({x, y});
    EXPECT_EQ(pixelsOf(VolumeMask(spiked)), square);
}

TEST(VolumeMask, ThinRotatedRectanglesStayOnTheRectangle)
{
    // A side of 0 or 1 pixel makes the two long sides of the outline share
    // edges; no pixel of the mask may lie off the rectangle.
    auto distanceToQuad = [](const std::array<IntPoint, 4>& q, double px, double py) {
        // 0 inside the (convex) quad: the point lies on one side of every edge.
        bool left = false;
        bool right = false;
        double nearest = 1e300;
        for (int i = 0; i < 4; ++i) {
            const double ax = q[i].x, ay = q[i].y;
            const double bx = q[(i + 1) % 4].x, by = q[(i + 1) % 4].y;
            const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
            left = left || cross > 1e-9;
            right = right || cross < -1e-9;
            const double len = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
            const double along = (px - ax) * (bx - ax) + (py - ay) * (by - ay);
            const double t = len > 0 ? std::clamp(along / len, 0.0, 1.0) : 0.0;
            nearest = std::min(nearest, std::hypot(px - ax - t * (bx - ax), py - ay - t * (by - ay)));
        }
        return left && right ? nearest : 0.0;
    };
    for (const auto& size : {std::array<int32_t, 2>{0, 30}, {1, 12}, {12, 1}, {1, 40}, {25, 0}}) {
        for (int32_t degrees = 1; degrees < 360; degrees += 2) {
            const Volume v = rectangle(100, 100, size[0], size[1], degrees * 3.141592653589793 / 180.0);
            std::array<IntPoint, 4> corners;
            v.corners(corners);
            for (const auto& p : pixelsOf(VolumeMask(v)))
                ASSERT_LE(distanceToQuad(corners, p.first + 0.5, p.second + 0.5), 0.5)
                    << size[0] << "x" << size[1] << " at " << degrees << " degrees, pixel " << p.first << ","
                    << p.second;
        }
    }
}

TEST(VolumeMask, RoundMasksMatchTheirBoundingRect)
{
    for (int32_t r = 0; r <= 7; ++r) {
        const Volume v = round(-3, 8, r);
        const VolumeMask mask(v);
        EXPECT_EQ(mask.bounds(), v.boundingRect()) << r;
        const Pixels pixels = pixelsOf(mask);
        EXPECT_TRUE(pixels.count({-3 - r, 8})) << r; // the widest row reaches both sides
        EXPECT_TRUE(pixels.count({-3 + r, 8})) << r;
        EXPECT_TRUE(pixels.count({-3, 8 + r})) << r;
    }
    EXPECT_EQ(pixelsOf(VolumeMask(round(4, 4, 0))), (Pixels{{4, 4}}));
}

TEST(VolumeMask, EdgeAndNearMatchTheirNeighbourhoods)
{
    const Volume volumes[] = {round(0, 0, 3), freehand({{2, 2}, {10, 2}, {10, 6}, {6, 6}, {6, 12}, {2, 12}}),
                              rectangle(0, 5, 4, 3, 0.0), rectangle(20, 40, 10, 6, 0.7853981633974483)};
    for (const Volume& v : volumes) {
        const VolumeMask mask(v);
        const PixelRect& b = mask.bounds();
        for (int32_t y = b.top - 3; y <= b.bottom + 3; ++y) {
            for (int32_t x = b.left - 3; x <= b.right + 3; ++x) {
                bool anyIn = false;
                bool anyOut = false;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx)
                        if (dx || dy)
                            (mask.contains(x + dx, y + dy) ? anyIn : anyOut) = true;
                const bool in = mask.contains(x, y);
                EXPECT_EQ(mask.isNear(x, y, 1), !in && anyIn) << x << "," << y;
                EXPECT_EQ(mask.isEdge(x, y), in && anyOut) << x << "," << y;
            }
        }
    }
}

TEST(VolumeMask, NearAtDistance)
{
    const VolumeMask dot(round(0, 0, 0));
    EXPECT_TRUE(dot.isNear(2, 1, 2));
    EXPECT_FALSE(dot.isNear(1, 1, 2)); // (0, 0) lies inside that ring, not on it
    EXPECT_FALSE(dot.isNear(0, 0, 1)); // contained pixels are never near
    EXPECT_TRUE(dot.isNear(16383, 0, 16383));
    EXPECT_FALSE(dot.isNear(16384, 0, 16384));
    EXPECT_FALSE(dot.isNear(-1, 0, -1));
}

TEST(VolumeMask, DegenerateVolumes)
{
    for (const Volume& v : {round(5, 5, -1), Volume(1, 7, Volume::KindUnknown),
                            Volume(1, Volume::ShapeFreehand, Volume::KindUnknown)}) {
        const VolumeMask mask(v);
        EXPECT_FALSE(mask.isPlain());
        EXPECT_TRUE(pixelsOf(mask).empty());
        EXPECT_FALSE(mask.contains(0, 0));
        EXPECT_FALSE(mask.contains(5, 5));
    }
    // Masks that would need more bits than they can count.
    EXPECT_EQ(failure(round(0, 0, 30000)), L"Insufficient memory.");
    EXPECT_EQ(failure(round(0, 0, 70000)), L"Insufficient memory.");
}

TEST(VolumeMask, LargeStoredOutlinesAreRefusedBeforeAnyMaskIsBuilt)
{
    // An outline is stored as 2-bit steps: 80 KB of text draw the border of a
    // 40000 x 40000 square, whose mask would take 200 MB. Bounds over
    // kMaxPixels are refused before the mask takes any memory.
    auto storedRectangle = [](int64_t columns, int64_t rows) {
        const uint8_t sides[] = {Lasso::StepRight, Lasso::StepDown, Lasso::StepLeft, Lasso::StepUp};
        const int64_t lengths[] = {columns, rows, columns, rows};
        std::vector<uint32_t> words;
        int64_t count = 0;
        for (int side = 0; side < 4; ++side) {
            for (int64_t i = 0; i < lengths[side]; ++i, ++count) {
                if (count % 16 == 0)
                    words.push_back(0);
                words.back() |= uint32_t(sides[side]) << (2 * (count % 16));
            }
        }
        Lasso lasso;
        lasso.unpackSteps(words, count,
                          PixelRect{0, int32_t(rows - 1), int32_t(columns - 1), 0});
        return lasso;
    };
    struct Case
    {
        int64_t columns, rows;
        bool refused;
    };
    const Case cases[] = {
        {4096, 4096, false},
        {40000, 40000, true},
        {16385, 16384, true},
        {65536, 4097, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        const Lasso lasso = storedRectangle(c.columns, c.rows);
        Volume volume(1, Volume::ShapeFreehand, Volume::KindUnknown);
        volume.setOutline(lasso);
        AllocationCeiling ceiling(8u << 20);
        if (c.refused) {
            EXPECT_EQ(failure(volume), L"Insufficient memory.");
            // No more than a copy of the outline's own steps.
            EXPECT_LE(ceiling.allocated(), lasso.steps().size() + 4096u);
        } else {
            const VolumeMask mask(volume);
            EXPECT_TRUE(mask.contains(4095, 4095));
            EXPECT_FALSE(mask.contains(4096, 0));
            EXPECT_EQ(mask.byteCount(), (4097 * 4096 + 7) / 8);
            EXPECT_FALSE(ceiling.refused());
        }
    }

    // A turned rectangle is outlined step by step along its sides: one of
    // stored sizes too large is refused before that.
    AllocationCeiling ceiling(1u << 20);
    EXPECT_EQ(failure(rectangle(0, 1 << 30, 1 << 30, 1 << 29, 0.3)), L"Insufficient memory.");
    EXPECT_LE(ceiling.allocated(), 4096u);
}

TEST(VolumeMask, OutlinesThatNeverTouchThemselvesFillByMarksAndParity)
{
    // Rotated rectangles with sides of 3 pixels or more and round volumes:
    // outlines that never run along themselves. For them the mask is what
    // the plain fill gives: a mark where each down step leaves and each
    // up step arrives, an odd first or last row losing its last mark, and a
    // parity fill across the row ends.
    auto plainFill = [](const Lasso& lasso) {
        const PixelRect b = lasso.bounds();
        const int64_t rowLength = int64_t(b.right) - b.left + 2;
        const int64_t rows = int64_t(b.bottom) - b.top + 1;
        std::vector<char> bits(static_cast<size_t>(rowLength * rows), 0);
        int64_t at = (int64_t(lasso.origin().x) - b.left) + (int64_t(lasso.origin().y) - b.top) * rowLength;
        for (uint8_t step : lasso.steps()) {
            switch (step) {
            case Lasso::StepRight: ++at; break;
            case Lasso::StepLeft: --at; break;
            case Lasso::StepDown:
                bits[static_cast<size_t>(at)] = 1;
                at += rowLength;
                break;
            case Lasso::StepUp:
                at -= rowLength;
                bits[static_cast<size_t>(at)] = 1;
                break;
            }
        }
        auto evenRow = [&](int64_t row) {
            int64_t count = 0, lastSet = -1;
            for (int64_t i = row * rowLength; i < (row + 1) * rowLength; ++i)
                if (bits[static_cast<size_t>(i)]) {
                    ++count;
                    lastSet = i;
                }
            if (count % 2 == 1)
                bits[static_cast<size_t>(lastSet)] = 0;
        };
        evenRow(0);
        if (rows > 1)
            evenRow(rows - 1);
        bool on = false;
        for (char& bit : bits) {
            if (bit) {
                if (on)
                    bit = 0;
                on = !on;
            } else if (on) {
                bit = 1;
            }
        }
        Pixels inside;
        for (int64_t y = 0; y < rows; ++y)
            for (int64_t x = 0; x + 1 < rowLength; ++x)
                if (bits[static_cast<size_t>(x + y * rowLength)])
                    inside.insert({int32_t(b.left + x), int32_t(b.top + y)});
        return inside;
    };

    int shapes = 0;
    for (int32_t w : {3, 12, 30}) {
        for (int32_t h : {3, 11, 27}) {
            for (int32_t degrees = 0; degrees < 360; degrees += 17) {
                const Volume v = rectangle(50, 60, w, h, degrees * 3.141592653589793 / 180.0);
                if (degrees == 0)
                    continue; // a plain rectangle keeps no bits
                std::array<IntPoint, 4> corners;
                v.corners(corners);
                Lasso outline;
                outline.fromPolygon(corners);
                ASSERT_FALSE(outline.isEmpty());
                SCOPED_TRACE(testing::Message() << w << " x " << h << " at " << degrees << " degrees");
                EXPECT_EQ(pixelsOf(VolumeMask(v)), plainFill(outline));
                ++shapes;
            }
        }
    }
    for (uint16_t r = 1; r <= 25; ++r) {
        Lasso outline;
        rasterizeCircle(outline, IntPoint{-7, 12}, r);
        SCOPED_TRACE(testing::Message() << "radius " << r);
        EXPECT_EQ(pixelsOf(VolumeMask(round(-7, 12, r))), plainFill(outline));
        ++shapes;
    }
    EXPECT_GT(shapes, 200);
}
