/*
 * Turns paths, quadrilaterals, packed words and circles into closed chains of unit steps, and
 * turns a chain back into a path or packed words. Input given as corners goes through the
 * constructor from Path, which reads the difference between neighbouring corners as a step;
 * unpackSteps and rasterizeCircle write the steps directly. Origin, bounds and steps describe one
 * outline and must change together: translate relies on the bounds to know how far the corners
 * reach, and comparison reads all three. Sums are formed and checked in 64 bits before they are
 * narrowed to 32.
 */
#include "volumes/Lasso.h"

#include "system/Exception.h"
#include "volumes/Path.h"

#include <algorithm>
#include <limits>

namespace OstrelNative {

namespace {

constexpr int64_t CoordMin = std::numeric_limits<int32_t>::min();
constexpr int64_t CoordMax = std::numeric_limits<int32_t>::max();

bool fits(int64_t v)
{
    return v >= CoordMin && v <= CoordMax;
}

// Pixel bounds of a chain whose corners span minX..maxX and minY..maxY: the
// last corner column and row close the pixels, they hold none.
bool pixelBoundsOfCorners(int64_t minX, int64_t maxX, int64_t minY, int64_t maxY, PixelRect& out)
{
    // Corners 3..7 hold pixel columns 3..6. A chain that is flat in one direction gives a last
    // pixel one below the first, as with corners 5..5, which yield 5 and 4; the swap puts them in
    // order as 4..5.
    int64_t left = minX;
    int64_t right = maxX - 1;
    int64_t top = minY;
    int64_t bottom = maxY - 1;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    if (!fits(left) || !fits(right) || !fits(top) || !fits(bottom))
        return false;
    out.left = int32_t(left);
    out.right = int32_t(right);
    out.top = int32_t(top);
    out.bottom = int32_t(bottom);
    return true;
}

// Indexed by EStep: right, up, left, down. Up is -1 because y grows downwards.
const int kStepDx[4] = {1, 0, -1, 0};
const int kStepDy[4] = {0, -1, 0, 1};

} // namespace

Lasso::Lasso() = default;

Lasso::Lasso(const Lasso& other) = default;

Lasso& Lasso::operator=(const Lasso& other) = default;

Lasso::~Lasso() = default;

// Walks the chain from the head and adds one pass for the move from the last node back to the
// first. Repeated corners add no step, so a path that ends on its first corner gives the same
// steps as one that stops just before it.
Lasso::Lasso(const Path& path)
{
    if (path.isEmpty())
        return;

    mOrigin = path.point(path.head());
    IntPoint previous = mOrigin;
    int64_t minX = previous.x, maxX = previous.x, minY = previous.y, maxY = previous.y;

    uint16_t node = path.next(path.head());
    // A chain of n nodes takes n passes, the last one closing it; the guard ends the walk if the
    // links run in a circle.
    for (int32_t guard = 0; guard <= Path::Capacity; ++guard) {
        const bool closing = node == Path::None;
        const IntPoint current = closing ? mOrigin : path.point(node);
        const int64_t dx = int64_t(current.x) - previous.x;
        const int64_t dy = int64_t(current.y) - previous.y;
        // The differences are 64-bit because two 32-bit coordinates can lie further apart than an
        // int32_t can hold.
        if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx != 0 && dy != 0)) {
            makeEmpty();
            return;
        }
        if (dx != 0 || dy != 0) {
            mSteps.push_back(dx == 1 ? StepRight : dx == -1 ? StepLeft : dy == -1 ? StepUp : StepDown);
            minX = std::min<int64_t>(minX, current.x);
            maxX = std::max<int64_t>(maxX, current.x);
            minY = std::min<int64_t>(minY, current.y);
            maxY = std::max<int64_t>(maxY, current.y);
        }
        if (closing) {
            if (!pixelBoundsOfCorners(minX, maxX, minY, maxY, mBounds))
                makeEmpty();
            return;
        }
        previous = current;
        node = path.next(node);
    }
    makeEmpty();
}

void Lasso::makeEmpty()
{
    mOrigin = IntPoint();
    mBounds = PixelRect();
    mSteps.clear();
}

// Draws the four sides into a temporary path and converts that. If the path fills up before the
// sides are complete, the gap back to the first corner normally makes the result empty.
void Lasso::fromPolygon(const std::array<IntPoint, 4>& corners)
{
    Path path;
    for (const IntPoint& corner : corners)
        path.lineTo(corner);
    path.lineTo(corners[0]);
    *this = Lasso(path);
}

// The steps are relative to the origin and need no change. The checks come before the first
// assignment, so a refused move cannot leave origin and bounds out of step.
bool Lasso::translate(const IntPoint& offset)
{
    const int64_t dx = offset.x;
    const int64_t dy = offset.y;
    // The corner box reaches one past the right and bottom pixel bounds.
    if (!fits(mOrigin.x + dx) || !fits(mOrigin.y + dy) || !fits(mBounds.left + dx)
        || !fits(int64_t(mBounds.right) + 1 + dx) || !fits(mBounds.top + dy)
        || !fits(int64_t(mBounds.bottom) + 1 + dy))
        return false;
    mOrigin.x = int32_t(mOrigin.x + dx);
    mOrigin.y = int32_t(mOrigin.y + dy);
    mBounds.left = int32_t(mBounds.left + dx);
    mBounds.right = int32_t(mBounds.right + dx);
    mBounds.top = int32_t(mBounds.top + dy);
    mBounds.bottom = int32_t(mBounds.bottom + dy);
    return true;
}

bool Lasso::moveTo(const IntPoint& point)
{
    const int64_t dx = int64_t(point.x) - mOrigin.x;
    const int64_t dy = int64_t(point.y) - mOrigin.y;
    // translate takes its offset as 32-bit values, so the difference must fit before it is
    // narrowed.
    if (!fits(dx) || !fits(dy))
        return false;
    return translate(IntPoint{int32_t(dx), int32_t(dy)});
}

// Compares representations, not areas: the same outline started at another corner or run the other
// way round is unequal.
bool Lasso::operator==(const Lasso& other) const
{
    return mOrigin == other.mOrigin && mBounds == other.mBounds && mSteps == other.mSteps;
}

// The last step leads back to the origin, so a full copy ends with a second node on the first
// corner. When the path has no room left, the copy stops and the path keeps the part written so
// far.
void Lasso::toPath(Path* path) const
{
    if (!path)
        return;
    path->clear();
    IntPoint corner = mOrigin;
    if (path->append(corner) < 0)
        return;
    for (uint8_t step : mSteps) {
        corner.x += kStepDx[step & 3];
        corner.y += kStepDy[step & 3];
        if (path->append(corner) < 0)
            return;
    }
}

void Lasso::packSteps(std::vector<uint32_t>& words, int64_t& count) const
{
    const size_t n = mSteps.size();
    words.assign((n + 15) / 16, 0u);
    // Right, down, left, up are 0, 3, 2, 1 and pack to 0 + 12 + 32 + 64 = 108 in the first word.
    for (size_t i = 0; i < n; ++i)
        words[i / 16] |= uint32_t(mSteps[i] & 3u) << (2 * (i % 16));
    count = int64_t(n);
}

void Lasso::unpackSteps(const std::vector<uint32_t>& words, int64_t count, const PixelRect& bounds)
{
    if (count < 0 || uint64_t(count) > uint64_t(words.size()) * 16u)
        throw Exception(L"Invalid outline: the step count exceeds the stored steps.");

    // Filled on the side and swapped in at the end, so that the exceptions below can be thrown
    // before a member changes. The check above limits its size to 16 steps per stored word.
    std::vector<uint8_t> steps(static_cast<size_t>(count));
    int64_t x = 0, y = 0;
    int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const uint8_t step = uint8_t((words[i / 16] >> (2 * (i % 16))) & 3u);
        steps[i] = step;
        x += kStepDx[step];
        y += kStepDy[step];
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    if (x != 0 || y != 0)
        throw Exception(L"Invalid outline: the steps do not return to the origin.");

    // Without steps there is no outline: the bounds are those of an empty lasso.
    PixelRect enclosed;
    // pixelBoundsOfCorners tests the last pixel, which is one short of the last corner, so the far
    // corners are tested separately here.
    if (!steps.empty()
        && (!pixelBoundsOfCorners(mOrigin.x + minX, mOrigin.x + maxX, mOrigin.y + minY,
                                  mOrigin.y + maxY, enclosed)
            || !fits(mOrigin.x + maxX) || !fits(mOrigin.y + maxY)))
        throw Exception(L"Invalid outline: the steps leave the coordinate range.");
    if (enclosed != bounds)
        throw Exception(L"Invalid outline: the bounds do not match the steps.");

    mSteps.swap(steps);
    mBounds = bounds;
}

// Builds an eighth of the outline and mirrors it round the circle. Radius 1 gives the octant
// {down} and 8 * 1 + 4 = 12 steps, which enclose a plus sign of five pixels.
void rasterizeCircle(Lasso& lasso, const IntPoint& centre, uint16_t radius)
{
    const int64_t r = radius;
    if (!fits(centre.x - r) || !fits(centre.x + r + 1) || !fits(centre.y - r)
        || !fits(centre.y + r + 1)) {
        lasso.makeEmpty();
        return;
    }

    std::vector<uint8_t>& steps = lasso.mSteps;
    steps.clear();

    if (radius == 0) {
        // Round the centre pixel itself, so that the outline stays inside its
        // bounds.
        steps = {Lasso::StepRight, Lasso::StepDown, Lasso::StepLeft, Lasso::StepUp};
        lasso.mOrigin = centre;
        lasso.mBounds = PixelRect{centre.x, centre.y, centre.x, centre.y};
        return;
    }

    // One octant as rights and downs, clockwise from the top of the circle.
    std::vector<uint8_t> octant;
    {
        // The sign of e decides whether a down goes in before the next right.
        int32_t i = int32_t(radius) - 2;
        int32_t e = 3 - 2 * i;
        for (int32_t j = 0; j <= i; ++j) {
            if (e > 0) {
                e += 4 * (j - i) + 10;
                octant.push_back(Lasso::StepDown);
                --i;
            } else {
                e += 4 * j + 6;
            }
            octant.push_back(Lasso::StepRight);
        }
        // Each pass lowers i - j by one or two, so the loop leaves radius - 1 or radius steps. The
        // octant must have exactly radius steps, or the quadrants would not meet and the chain
        // would stay open.
        if (int32_t(octant.size()) < int32_t(radius))
            octant.push_back(Lasso::StepDown);
    }

    // The other seven octants are the first one mirrored: each segment maps
    // the octant's rights and downs to other directions, read forward or
    // reversed, with a single step between the quadrants.
    struct Segment
    {
        bool reversed;
        uint8_t right;
        uint8_t down;
    };
    const uint8_t R = Lasso::StepRight, U = Lasso::StepUp, L = Lasso::StepLeft, D = Lasso::StepDown;
    const Segment segments[8] = {
        {false, R, D}, {true, D, R}, {false, D, L}, {true, L, D},
        {false, L, U}, {true, U, L}, {false, U, R}, {true, R, U},
    };
    // These four steps run along the outer side of the centre row or column, which belongs to no
    // quadrant and makes the width odd.
    const uint8_t between[4] = {D, L, U, R};

    steps.reserve(8 * octant.size() + 4);
    for (int s = 0; s < 8; ++s) {
        const Segment& seg = segments[s];
        const size_t n = octant.size();
        for (size_t k = 0; k < n; ++k) {
            const uint8_t step = octant[seg.reversed ? n - 1 - k : k];
            steps.push_back(step == Lasso::StepRight ? seg.right : seg.down);
        }
        if (s % 2 == 1)
            steps.push_back(between[s / 2]);
    }

    // The chain starts at the top right corner of the topmost centre pixel, where the first octant
    // begins.
    lasso.mOrigin = IntPoint{centre.x + 1, int32_t(centre.y - r)};
    lasso.mBounds = PixelRect{int32_t(centre.x - r), int32_t(centre.y + r), int32_t(centre.x + r),
                              int32_t(centre.y - r)};
}

} // namespace OstrelNative
