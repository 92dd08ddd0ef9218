/*
 * Checks the Lasso, a closed outline kept as an origin and a chain of unit steps along pixel
 * corners, with y growing downwards. Lassos are built from paths, circles and polygons, then
 * compared by their steps, their bounds and the pixels a VolumeMask finds inside. Corners and
 * pixels count differently: a corner at x = 6 can close a shape whose last pixel is 5. Later tests
 * pack the steps into 32-bit words and read them back, which needs the origin set first because
 * the words do not hold it.
 */
#include "system/Exception.h"
#include "volumes/Lasso.h"
#include "volumes/Path.h"
#include "volumes/VolumeMask.h"
#include "VolumeFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace OstrelNative;

namespace {

using LumistoTest::Pixels;
using LumistoTest::pixelsOf;

// The letters follow the step codes 0 right, 1 up, 2 left and 3 down, and & 3 keeps the index
// within them. A count such as 99 takes in the whole of a short chain.
std::string stepLetters(const std::vector<uint8_t>& steps, size_t count)
{
    static const char letters[] = "RULD";
    std::string text;
    for (size_t i = 0; i < count && i < steps.size(); ++i)
        text += letters[steps[i] & 3];
    return text;
}

Lasso lassoOfPoints(const std::vector<IntPoint>& points)
{
    // append takes the points as they are and fills no gaps, unlike lineTo, so broken chains reach
    // the Lasso unchanged.
    Path path;
    for (const IntPoint& p : points)
        path.append(p);
    return Lasso(path);
}

// An empty return means the steps were accepted, and lasso then holds them.
std::wstring refusal(Lasso& lasso, const std::vector<uint32_t>& words, int64_t count,
                     const PixelRect& bounds)
{
    try {
        lasso.unpackSteps(words, count, bounds);
    } catch (const Exception& e) {
        return e.wideMessage();
    }
    return std::wstring();
}

} // namespace

TEST(Lasso, PathAroundOnePixel)
{
    const Lasso lasso = lassoOfPoints({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    EXPECT_EQ(stepLetters(lasso.steps(), 99), "RDLU");
    EXPECT_EQ(lasso.origin(), (IntPoint{0, 0}));
    EXPECT_EQ(lasso.bounds(), (PixelRect{0, 0, 0, 0}));
    EXPECT_EQ(pixelsOf(VolumeMask(lasso)), (Pixels{{0, 0}}));
}

TEST(Lasso, InvalidPathsGiveAnEmptyLasso)
{
    const std::vector<std::vector<IntPoint>> paths = {
        {{0, 0}, {1, 1}, {0, 1}},                 // diagonal move
        {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {0, 2}}, // last point two units from the first
        {{0, 0}, {3, 0}, {3, 1}, {0, 1}},         // gap
    };
    for (const auto& points : paths) {
        const Lasso lasso = lassoOfPoints(points);
        // A bad path throws nothing; the refusal shows only as an empty lasso.
        EXPECT_TRUE(lasso.isEmpty());
        EXPECT_EQ(lasso, Lasso());
    }
    EXPECT_EQ(Lasso(Path()), Lasso());
}

TEST(Lasso, RoundOutlinesByRadius)
{
    Lasso one;
    rasterizeCircle(one, {0, 0}, 1);
    EXPECT_EQ(stepLetters(one.steps(), 99), "DRDLDLULURUR");
    EXPECT_EQ(one.origin(), (IntPoint{1, -1}));
    EXPECT_EQ(pixelsOf(VolumeMask(one)), (Pixels{{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}}));

    const struct { uint16_t radius; size_t pixels; const char* firstSteps; } cases[] = {
        {1, 5, "DRDLDLUL"},   {2, 13, "DRDRDLDL"},  {3, 25, "DRDRDRDL"},  {4, 57, "RDRDRDRD"},
        {5, 81, "RDRDRDRD"},  {6, 121, "RDRRDRDR"}, {7, 165, "RRDRDRDR"},
    };
    const IntPoint centre{50, 40};
    for (const auto& c : cases) {
        Lasso lasso;
        rasterizeCircle(lasso, centre, c.radius);
        const int32_t r = c.radius;
        EXPECT_EQ(stepLetters(lasso.steps(), 8), c.firstSteps) << r;
        // No row or column of the shape has a gap, so the outline is as long as the rectangle
        // around it: 4 * (2r + 1) = 8r + 4, or 12 steps for radius 1.
        EXPECT_EQ(lasso.steps().size(), size_t(8 * r + 4)) << r;
        EXPECT_EQ(lasso.bounds(), (PixelRect{50 - r, 40 + r, 50 + r, 40 - r})) << r;

        const Pixels pixels = pixelsOf(VolumeMask(lasso));
        EXPECT_EQ(pixels.size(), c.pixels) << r;
        for (const auto& p : pixels) {
            const int32_t dx = p.first - centre.x;
            const int32_t dy = p.second - centre.y;
            // Symmetric about both axes and the diagonal through the centre.
            EXPECT_TRUE(pixels.count({centre.x - dx, centre.y + dy})) << r;
            EXPECT_TRUE(pixels.count({centre.x + dx, centre.y - dy})) << r;
            EXPECT_TRUE(pixels.count({centre.x + dy, centre.y + dx})) << r;
        }
    }
}

TEST(Lasso, RoundOutlinesCloseInsideTheirBounds)
{
    // Retracing the outline as a path gives back the same lasso: the chain
    // closes and its bounds are those it encloses.
    Path path;
    for (uint16_t r : {0, 1, 2, 3, 8, 9, 31, 100, 257}) {
        Lasso circle;
        rasterizeCircle(circle, {-7, 12}, r);
        // toPath replaces what the path held, so one Path serves all radii. A Lasso refuses gaps,
        // so the path must list a point for each step, also along straight runs.
        circle.toPath(&path);
        EXPECT_EQ(Lasso(path), circle) << r;
    }
}

TEST(Lasso, RadiusZeroIsTheCentrePixel)
{
    Lasso lasso;
    rasterizeCircle(lasso, {5, 9}, 0);
    EXPECT_EQ(lasso.bounds(), (PixelRect{5, 9, 5, 9}));
    EXPECT_EQ(pixelsOf(VolumeMask(lasso)), (Pixels{{5, 9}}));
}

TEST(Lasso, PolygonOutline)
{
    Lasso lasso;
    lasso.fromPolygon({IntPoint{2, 5}, IntPoint{6, 5}, IntPoint{6, 2}, IntPoint{2, 2}});
    // The corners span 4 by 3, so x covers pixels 2 to 5 and y covers 2 to 4. The values stand in
    // the order left, bottom, right, top.
    EXPECT_EQ(lasso.bounds(), (PixelRect{2, 4, 5, 2}));
    EXPECT_EQ(pixelsOf(VolumeMask(lasso)).size(), 12u);
}

TEST(Lasso, MoveKeepsStepsAndShiftsBounds)
{
    Lasso lasso;
    rasterizeCircle(lasso, {0, 0}, 3);
    const Lasso before = lasso;
    EXPECT_TRUE(lasso.moveTo({101, 7}));
    EXPECT_EQ(lasso.origin(), (IntPoint{101, 7}));
    // For radius 3 the origin began at (1, -3), so this move shifts everything by (100, 10): left
    // goes from -3 to 97 and bottom from 3 to 13.
    EXPECT_EQ(lasso.bounds(), (PixelRect{97, 13, 103, 7}));
    EXPECT_EQ(lasso.steps(), before.steps());
    EXPECT_NE(lasso, before);

    // An outline pushed past the coordinate range stays where it was.
    const Lasso moved = lasso;
    // The outline reaches three units to the right of its origin. Its last pixel column would
    // still fit here, at the maximum, but the corner beyond it would overflow.
    EXPECT_FALSE(lasso.moveTo({std::numeric_limits<int32_t>::max() - 2, 0}));
    EXPECT_FALSE(lasso.moveTo({std::numeric_limits<int32_t>::min(), 0}));
    EXPECT_FALSE(lasso.translate({std::numeric_limits<int32_t>::max(), 0}));
    EXPECT_EQ(lasso, moved);
}

TEST(Lasso, ToPathListsTheCorners)
{
    const Lasso lasso = lassoOfPoints({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    Path path;
    path.append({40, 40});
    lasso.toPath(&path);
    std::vector<IntPoint> corners;
    for (uint16_t n = path.head(); n != Path::None; n = path.next(n))
        corners.push_back(path.point(n));
    EXPECT_EQ(corners, (std::vector<IntPoint>{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}));
    // A null target must be tolerated.
    lasso.toPath(nullptr);
}

TEST(Lasso, PackedStepsRoundTrip)
{
    // 18 steps: two words, the 17th step in the lowest bits of the second.
    std::vector<IntPoint> points;
    for (int32_t x = 0; x <= 8; ++x)
        points.push_back({x, 0});
    points.push_back({8, 1});
    for (int32_t x = 7; x >= 0; --x)
        points.push_back({x, 1});
    const Lasso strip = lassoOfPoints(points);
    ASSERT_EQ(strip.steps().size(), 18u);

    std::vector<uint32_t> words;
    int64_t count = 0;
    strip.packSteps(words, count);
    EXPECT_EQ(count, 18);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], 0xAAAB'0000u); // 8 rights (0), a down (3), then 7 lefts (2)
    EXPECT_EQ(words[0] & 0xFFFFu, 0u);
    EXPECT_EQ(words[1], 2u | (1u << 2)); // 17th left, 18th up; the bits above stay 0

    Lasso back;
    // The words carry no position, so the empty lasso is moved first; unpackSteps checks the
    // bounds against the origin it finds.
    back.moveTo(strip.origin());
    back.unpackSteps(words, count, strip.bounds());
    EXPECT_EQ(back, strip);

    // A round outline read back at another origin.
    Lasso circle;
    rasterizeCircle(circle, {30, -4}, 6);
    circle.packSteps(words, count);
    Lasso copy;
    copy.moveTo({-9, 22});
    PixelRect bounds = circle.bounds();
    bounds.left += -9 - circle.origin().x;
    bounds.right += -9 - circle.origin().x;
    bounds.top += 22 - circle.origin().y;
    bounds.bottom += 22 - circle.origin().y;
    copy.unpackSteps(words, count, bounds);
    EXPECT_EQ(copy.steps(), circle.steps());
    EXPECT_EQ(copy.bounds(), bounds);

    Lasso empty;
    // words and count still hold the circle's data, so this shows that packing clears them.
    empty.packSteps(words, count);
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(count, 0);
}

TEST(Lasso, MalformedPackedStepsAreRefused)
{
    Lasso circle;
    rasterizeCircle(circle, {10, 10}, 2);
    std::vector<uint32_t> words;
    int64_t count = 0;
    circle.packSteps(words, count);
    ASSERT_EQ(words.size(), 2u); // 20 steps
    const PixelRect bounds = circle.bounds();
    PixelRect shifted = bounds;
    shifted.left += 1;
    shifted.right += 1;
    PixelRect wider = bounds;
    wider.right += 40;

    // Two words hold 32 steps, so 33 is the first count past them. Flipping the lowest bit turns
    // the first step from down (3) to left (2), and the chain ends elsewhere. Zero steps match
    // only an empty rectangle.
    const struct
    {
        const char* what;
        std::vector<uint32_t> words;
        int64_t count;
        PixelRect bounds;
        const wchar_t* message;
    } cases[] = {
        {"count past the words", words, 33, bounds, L"Invalid outline: the step count exceeds the stored steps."},
        {"negative count", words, -1, bounds, L"Invalid outline: the step count exceeds the stored steps."},
        {"no words", {}, 1, bounds, L"Invalid outline: the step count exceeds the stored steps."},
        {"open chain", words, count - 1, bounds, L"Invalid outline: the steps do not return to the origin."},
        {"a step changed", {words[0] ^ 1u, words[1]}, count, bounds,
         L"Invalid outline: the steps do not return to the origin."},
        {"bounds shifted", words, count, shifted, L"Invalid outline: the bounds do not match the steps."},
        {"bounds too wide", words, count, wider, L"Invalid outline: the bounds do not match the steps."},
        {"bounds of no steps", words, 0, bounds, L"Invalid outline: the bounds do not match the steps."},
    };
    for (const auto& c : cases) {
        Lasso lasso = circle;
        EXPECT_EQ(refusal(lasso, c.words, c.count, c.bounds), c.message) << c.what;
        EXPECT_EQ(lasso, circle) << c.what; // unchanged
    }

    // The origin must be where the bounds say the steps start.
    Lasso atOrigin;
    // The default origin does not fit bounds around (10, 10). The refusal leaves the lasso usable:
    // once moved, it accepts the same words.
    EXPECT_EQ(refusal(atOrigin, words, count, bounds), L"Invalid outline: the bounds do not match the steps.");
    atOrigin.moveTo(circle.origin());
    EXPECT_EQ(refusal(atOrigin, words, count, bounds), L"");
    EXPECT_EQ(atOrigin, circle);

    // Steps that would reach past the coordinate range.
    Lasso edge;
    ASSERT_TRUE(edge.moveTo({std::numeric_limits<int32_t>::max() - 1, 0}));
    // The steps cancel out, so the chain closes; only a check along the way notices the second
    // right passing the maximum. This is reported ahead of the bounds, which do not match either.
    const std::vector<uint32_t> outAndBack{(2u << 4) | (2u << 6)}; // right, right, left, left
    EXPECT_EQ(refusal(edge, outAndBack, 4, bounds), L"Invalid outline: the steps leave the coordinate range.");

    // No steps: an outline with nothing inside.
    Lasso none = circle;
    // The count decides, not the words: the spare word is ignored.
    none.unpackSteps({0u}, 0, PixelRect());
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(pixelsOf(VolumeMask(none)).size(), 0u);
}
