/*
 * Checks how a Volume turns its stored position, size, angle, radius or outline into corners,
 * inclusive pixel bounds and a display label. Rectangles come from the shared fixture, while round
 * and freehand volumes are built in place through their setters. Expected values are exact
 * integers, so rounding and saturation are pinned as well. The last tests cover what moving a
 * volume does to its outline and statistics, and which fields take part in comparison.
 */
#include "volumes/Lasso.h"
#include "volumes/Path.h"
#include "volumes/Volume.h"
#include "VolumeFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using namespace OstrelNative;

namespace {

Volume rectangle(int32_t x, int32_t y, int32_t w, int32_t h, double angle)
{
    return LumistoTest::rectangleVolume(x, y, w, h, angle);
}

} // namespace

TEST(Volume, Defaults)
{
    const Volume v(7, Volume::ShapeRound, Volume::KindStandard);
    EXPECT_EQ(v.id(), 7);
    EXPECT_EQ(v.position(), (IntPoint{-1, -1}));
    EXPECT_EQ(v.radius(), -1);
    EXPECT_EQ(v.quantity(), -1.0);
    EXPECT_EQ(v.number(), -1);
    EXPECT_EQ(v.pixelCount(), 0u);
    EXPECT_EQ(v.meanBorderValue(), -1.0);
    EXPECT_FALSE(v.statisticsValid());
    // With a pixel count of 0 the mean is reported as -1, not as the result of a division by zero.
    EXPECT_EQ(v.meanValue(), -1.0);
}

TEST(Volume, DisplayLabels)
{
    // An own label replaces the generated text entirely. Otherwise the kind's prefix is joined to
    // the number, even when that is -1, and a kind outside the known ones, such as 5, gets no
    // prefix.
    const struct { int32_t kind; int32_t number; const wchar_t* label; const wchar_t* shown; } cases[] = {
        {Volume::KindUnknown, -1, L"", L"U-1"},      {Volume::KindBackground, -1, L"", L"B-1"},
        {Volume::KindStandard, -1, L"", L"Std-1"},   {Volume::KindUnknown, 3, L"", L"U3"},
        {Volume::KindBackground, 2, L"", L"B2"},     {Volume::KindStandard, 12, L"", L"Std12"},
        {5, 4, L"", L"4"},                           {Volume::KindBackground, 2, L"Gel edge", L"Gel edge"},
    };
    for (const auto& c : cases) {
        Volume v(1, Volume::ShapeRectangle, c.kind);
        v.setNumberInKind(c.number);
        v.setLabel(c.label);
        EXPECT_EQ(v.displayLabel(), c.shown);
        // The generated text is never stored: label() stays empty when none was set.
        EXPECT_EQ(v.label(), c.label);
    }
}

TEST(Volume, UnrotatedRectangle)
{
    const Volume v = rectangle(10, 50, 20, 30, 0.0);
    std::array<IntPoint, 4> p;
    v.corners(p);
    EXPECT_EQ(p, (std::array<IntPoint, 4>{{{10, 50}, {30, 50}, {30, 20}, {10, 20}}}));
    // PixelRect lists left, bottom, right, top, all inclusive. The position is the corner with the
    // larger y, so 20 x 30 at (10, 50) covers columns 10 to 29 and rows 20 to 49.
    EXPECT_EQ(v.boundingRect(), (PixelRect{10, 49, 29, 20}));

    // A negative width or height spans the pixels between the same corners as
    // the rectangle put in order; an empty one covers nothing.
    EXPECT_EQ(rectangle(10, 50, -4, 30, 0.0).boundingRect(), rectangle(6, 50, 4, 30, 0.0).boundingRect());
    EXPECT_EQ(rectangle(10, 50, 20, -30, 0.0).boundingRect(), rectangle(10, 80, 20, 30, 0.0).boundingRect());
    // Width -4 runs from x = 10 back to 6, giving columns 6 to 9; height -30 runs from y = 50 up
    // to 80, giving rows 50 to 79.
    EXPECT_EQ(rectangle(10, 50, -4, -30, 0.0).boundingRect(), (PixelRect{6, 79, 9, 50}));
    EXPECT_TRUE(rectangle(10, 50, 0, 30, 0.0).boundingRect().isEmpty());
}

TEST(Volume, RotatedCornersTurnWithinTheQuadrant)
{
    std::array<IntPoint, 4> first;
    rectangle(10, 50, 20, 30, 0.1).corners(first);
    // The first side ends at (10 + 20 cos 0.1, 50 - 20 sin 0.1) = (29.9, 48.0), rounded to (30,
    // 48).
    EXPECT_EQ(first, (std::array<IntPoint, 4>{{{10, 50}, {30, 48}, {27, 18}, {7, 20}}}));
    const double pi = 3.141592653589793;
    // Whole quarter turns drop out of the angle, so each of these must give the corners of 0.1
    // itself.
    for (double angle : {pi / 2 + 0.1, pi + 0.1, 3 * pi / 2 + 0.1}) {
        std::array<IntPoint, 4> p;
        rectangle(10, 50, 20, 30, angle).corners(p);
        EXPECT_EQ(p, first) << angle;
    }
    // Corners of the rotated rectangle bound it.
    EXPECT_EQ(rectangle(10, 50, 20, 30, 0.1).boundingRect(), (PixelRect{7, 50, 30, 18}));

    // Other shapes have no corners.
    std::array<IntPoint, 4> untouched{{{1, 1}, {2, 2}, {3, 3}, {4, 4}}};
    Volume(1, Volume::ShapeRound, Volume::KindUnknown).corners(untouched);
    EXPECT_EQ(untouched[2], (IntPoint{3, 3}));
}

TEST(Volume, HugeRectangleSaturates)
{
    const int32_t big = std::numeric_limits<int32_t>::max();
    // Both far edges leave the 32-bit range: x would reach 2 * big - 5 and y would fall to -2 *
    // big. Each must stop at its limit, not wrap round.
    const PixelRect r = rectangle(big - 5, -big, big, big, 0.0).boundingRect();
    EXPECT_EQ(r.right, big);
    EXPECT_EQ(r.top, std::numeric_limits<int32_t>::min());
    std::array<IntPoint, 4> p;
    // A half turn reduces to no turn, so the first side still runs to the right and its end is
    // clamped.
    rectangle(big - 5, 0, big, big, 3.141592653589793).corners(p);
    EXPECT_EQ(p[1].x, big);
}

TEST(Volume, RoundBoundsReachRadiusEverySide)
{
    Volume v(1, Volume::ShapeRound, Volume::KindUnknown);
    v.moveTo({100, 100});
    v.setRadius(5);
    // The centre pixel counts too, so the bounds are 2 * 5 + 1 = 11 pixels wide.
    EXPECT_EQ(v.boundingRect(), (PixelRect{95, 105, 105, 95}));
}

TEST(Volume, FreehandPositionIsTheOutlineOrigin)
{
    Path path;
    for (IntPoint p : {IntPoint{3, 3}, IntPoint{6, 3}, IntPoint{6, 5}, IntPoint{3, 5}})
        path.lineTo(p);
    ASSERT_TRUE(path.close());
    Volume v(1, Volume::ShapeFreehand, Volume::KindUnknown);
    v.setOutline(Lasso(path));
    // Set beforehand so that the check after moveTo shows the move itself clearing the flag.
    v.setStatisticsValid(true);
    const PixelRect before = v.boundingRect();
    const IntPoint origin = v.position();

    EXPECT_TRUE(v.moveTo({origin.x + 10, origin.y - 2}));
    EXPECT_FALSE(v.statisticsValid());
    EXPECT_EQ(v.position(), (IntPoint{origin.x + 10, origin.y - 2}));
    EXPECT_EQ(v.lasso().origin(), v.position());
    EXPECT_EQ(v.boundingRect(), (PixelRect{before.left + 10, before.bottom - 2, before.right + 10, before.top - 2}));
}

TEST(Volume, EqualityIgnoresIdentityAndStatistics)
{
    Volume a = rectangle(1, 2, 3, 4, 0.5);
    Volume b = a;
    b.setId(99);
    b.setNumber(4);
    b.setNumberInKind(2);
    b.setVolume(1234.0);
    b.setPixelCount(12);
    b.setStatisticsValid(true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.meanValue(), 1234.0 / 12);

    // Each copy below differs from the original in one respect, so a failure points at the field
    // left out of the comparison.
    Volume c = a;
    c.setQuantity(2.5);
    EXPECT_NE(a, c);
    Volume d = a;
    d.setReference(true);
    EXPECT_NE(a, d);
    Volume e = a;
    Lasso outline;
    rasterizeCircle(outline, {0, 0}, 1);
    // The outline is compared even though this volume is a rectangle.
    e.setOutline(outline);
    EXPECT_NE(a, e);
    Volume f = a;
    f.setLabel(L"x");
    EXPECT_NE(a, f);
}
