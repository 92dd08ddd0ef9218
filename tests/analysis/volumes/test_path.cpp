#include "volumes/Lasso.h"
#include "volumes/Path.h"
#include "volumes/VolumeMask.h"

#include <gtest/gtest.h>

#include <vector>

using namespace OstrelNative;

namespace {

std::vector<IntPoint> chainOf(const Path& path)
{
    std::vector<IntPoint> points;
    for (uint16_t n = path.head(); n != Path::None && points.size() <= Path::Capacity; n = path.next(n))
        points.push_back(path.point(n));
    return points;
}

uint16_t nodeAt(const Path& path, IntPoint p)
{
    return path.find(p);
}

// Closed outline of the square of corners (0, 0) to (size, size).
void drawSquare(Path& path, int32_t size)
{
    path.clear();
    path.lineTo({0, 0});
    path.lineTo({size, 0});
    path.lineTo({size, size});
    path.lineTo({0, size});
    ASSERT_TRUE(path.close());
    path.rehash();
}

int32_t maskedPixels(const Lasso& lasso)
{
    const VolumeMask mask(lasso);
    int32_t count = 0;
    const PixelRect& b = mask.bounds();
    for (int32_t y = b.top; y <= b.bottom; ++y)
        for (int32_t x = b.left; x <= b.right; ++x)
            count += mask.contains(x, y);
    return count;
}

void exhaust(Path& path)
{
    while (path.allocateNode() != Path::None) {
    }
}

} // namespace

TEST(Path, LineToMakesFourConnectedSteps)
{
    const struct
    {
        IntPoint from, to;
        std::vector<IntPoint> appended;
    } cases[] = {
        {{0, 0}, {2, 1}, {{1, 0}, {1, 1}, {2, 1}}},
        {{0, 0}, {1, 2}, {{0, 1}, {1, 1}, {1, 2}}},
        {{0, 0}, {-2, -1}, {{-1, 0}, {-1, -1}, {-2, -1}}},
        {{5, 5}, {5, 2}, {{5, 4}, {5, 3}, {5, 2}}},
        {{3, 3}, {3, 3}, {}},
    };
    for (const auto& c : cases) {
        Path path;
        path.lineTo(c.from); // an empty chain takes the point itself
        path.lineTo(c.to);
        std::vector<IntPoint> expected{c.from};
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(chainOf(path), expected) << c.to.x << "," << c.to.y;
    }
}

TEST(Path, CloseDrawsBackAndDropsTheOldHead)
{
    Path path;
    for (IntPoint p : {IntPoint{0, 0}, IntPoint{1, 0}, IntPoint{1, 1}, IntPoint{0, 1}})
        path.append(p);
    EXPECT_TRUE(path.close());
    EXPECT_EQ(chainOf(path), (std::vector<IntPoint>{{1, 0}, {1, 1}, {0, 1}, {0, 0}}));
    // Already closed: nothing changes.
    path.append({1, 0});
    const auto before = chainOf(path);
    EXPECT_TRUE(path.close());
    EXPECT_EQ(chainOf(path), before);

    Path single;
    single.append({4, 4});
    EXPECT_FALSE(single.close());
    EXPECT_FALSE(Path().close());
}

TEST(Path, CloseThroughTheOutlineClearsThePath)
{
    Path path;
    for (IntPoint p : {IntPoint{0, 0}, IntPoint{1, 0}, IntPoint{1, 1}, IntPoint{2, 1}, IntPoint{2, 0}})
        path.append(p);
    // The closing line from (2, 0) to (0, 0) runs through (1, 0).
    EXPECT_FALSE(path.close());
    EXPECT_TRUE(path.isEmpty());
}

TEST(Path, CountNodesAndShorterArc)
{
    Path path;
    for (int32_t i = 0; i < 10; ++i)
        path.append({i, 0});
    // Nodes are numbered 0 to 9 in chain order.
    EXPECT_EQ(path.countNodes(3, 3), 1);
    EXPECT_EQ(path.countNodes(0, 9), 10);
    EXPECT_EQ(path.countNodes(7, 2), 3); // 2 never comes: to the tail
    EXPECT_EQ(path.countNodes(Path::None, 2), 0);

    const struct { uint16_t a, b; int32_t steps; uint16_t start; } cases[] = {
        {2, 8, 4, 8}, {8, 2, 4, 8}, {0, 5, 5, 0}, {4, 4, 0, 4}, {1, 2, 1, 1},
    };
    for (const auto& c : cases) {
        uint16_t start = 999;
        EXPECT_EQ(path.shorterArc(c.a, c.b, start), c.steps) << c.a << "->" << c.b;
        EXPECT_EQ(start, c.start) << c.a << "->" << c.b;
    }
}

TEST(Path, LookupFindsOnlyEnteredNodes)
{
    Path path;
    // Two points that share a bucket, and one elsewhere.
    const IntPoint a{0, 0};
    IntPoint b{1, 0};
    while (Path::bucketOf(b) != Path::bucketOf(a))
        ++b.x;
    const IntPoint c{0, 7};
    for (IntPoint p : {a, b, c})
        path.append(p);
    EXPECT_EQ(path.lookup(a), Path::None); // append does not enter the lookup
    EXPECT_EQ(path.find(b), 1);

    path.rehash();
    EXPECT_EQ(path.lookup(a), 0);
    EXPECT_EQ(path.lookup(b), 1);
    EXPECT_EQ(path.lookup(c), 2);
    EXPECT_EQ(path.lookup({9, 9}), Path::None);

    path.unhash(0);
    EXPECT_EQ(path.lookup(a), Path::None);
    EXPECT_EQ(path.lookup(b), 1);
    // Entering a node twice must not tie its bucket into a circle.
    path.hashInsert(1);
    path.hashInsert(1);
    EXPECT_EQ(path.lookup(b), 1);
    path.unhash(1);
    EXPECT_EQ(path.lookup(b), Path::None);
    path.hashInsert(0);
    EXPECT_EQ(path.lookup(a), 0);
}

TEST(Path, RemovedNodesAreReusedFirst)
{
    Path path;
    for (int32_t i = 0; i < 6; ++i)
        path.append({i, 0});
    path.rehash();

    path.trimHead(2);
    EXPECT_EQ(path.head(), 2);
    EXPECT_EQ(path.lookup({0, 0}), Path::None);
    path.removeBetween(3, 5); // 4 and 5 go, 3 becomes the tail
    EXPECT_EQ(chainOf(path), (std::vector<IntPoint>{{2, 0}, {3, 0}}));
    EXPECT_EQ(path.tail(), 3);
    EXPECT_EQ(path.used(), 6);

    // Freed nodes come back before new ones, the last freed first.
    EXPECT_EQ(path.allocateNode(), 5);
    EXPECT_EQ(path.allocateNode(), 4);
    EXPECT_EQ(path.allocateNode(), 1);
    EXPECT_EQ(path.allocateNode(), 0);
    EXPECT_EQ(path.allocateNode(), 6);

    // A node that does not follow first is left alone.
    path.removeBetween(3, 2);
    EXPECT_EQ(chainOf(path), (std::vector<IntPoint>{{2, 0}, {3, 0}}));

    path.clear();
    EXPECT_EQ(path.allocateNode(), 0);
}

TEST(Path, FullArrayStopsGrowth)
{
    Path path;
    for (int32_t i = 0; i < Path::Capacity; ++i)
        ASSERT_EQ(path.append({i, 0}), 0);
    EXPECT_EQ(path.append({0, 1}), -1);
    EXPECT_EQ(path.allocateNode(), Path::None);

    const uint16_t tail = path.tail();
    path.lineTo({Path::Capacity + 10, 0});
    EXPECT_EQ(path.tail(), tail);
    // The closing line cannot be drawn: the chain stays as it was.
    EXPECT_FALSE(path.close());
    EXPECT_EQ(path.countNodes(path.head(), Path::None), Path::Capacity);
    EXPECT_EQ(path.point(path.tail()), (IntPoint{Path::Capacity - 1, 0}));

    path.clear();
    EXPECT_EQ(path.append({1, 1}), 0);
    EXPECT_EQ(path.head(), 0);
}

TEST(Path, CopyIsIndependent)
{
    Path a;
    drawSquare(a, 3);
    Path b;
    b.append({9, 9});
    b = a;
    a.clear();
    EXPECT_EQ(chainOf(b).size(), 12u);
    EXPECT_NE(b.lookup({3, 3}), Path::None);
}

TEST(Path, ReplaceSectionWithAStroke)
{
    // A stroke leaves the 4 x 4 square at (2, 0), runs round to the right and
    // rejoins it at (4, 2): the outline then encloses 16 + 16 - 4 pixels.
    Path stroke;
    for (IntPoint p : {IntPoint{2, 0}, IntPoint{2, -2}, IntPoint{6, -2}, IntPoint{6, 2}, IntPoint{4, 2}})
        stroke.lineTo(p);

    Path forward;
    drawSquare(forward, 4);
    ASSERT_TRUE(replacePathSection(forward, nodeAt(forward, {2, 0}), nodeAt(forward, {4, 2}), stroke,
                                   stroke.head(), stroke.tail()));
    const Lasso grown(forward);
    ASSERT_FALSE(grown.isEmpty());
    EXPECT_EQ(maskedPixels(grown), 28);
    EXPECT_EQ(forward.find({4, 0}), Path::None);
    EXPECT_NE(forward.lookup({6, 0}), Path::None); // copies are entered into the lookup

    // The same stroke drawn the other way starts on q and is inserted reversed.
    Path reversedStroke;
    for (IntPoint p : {IntPoint{4, 2}, IntPoint{6, 2}, IntPoint{6, -2}, IntPoint{2, -2}, IntPoint{2, 0}})
        reversedStroke.lineTo(p);
    Path backward;
    drawSquare(backward, 4);
    ASSERT_TRUE(replacePathSection(backward, nodeAt(backward, {2, 0}), nodeAt(backward, {4, 2}),
                                   reversedStroke, reversedStroke.head(), reversedStroke.tail()));
    EXPECT_EQ(Lasso(backward), grown);

    // A stroke that starts on neither end changes nothing.
    Path unchanged;
    drawSquare(unchanged, 4);
    const auto before = chainOf(unchanged);
    EXPECT_FALSE(replacePathSection(unchanged, nodeAt(unchanged, {1, 0}), nodeAt(unchanged, {4, 2}),
                                    stroke, stroke.head(), stroke.tail()));
    EXPECT_EQ(chainOf(unchanged), before);
}

TEST(Path, ReplaceSectionAcrossTheChainEnd)
{
    // p lies just before the tail and q just after the head: the removal wraps.
    Path path;
    drawSquare(path, 4); // (1, 0) ... (0, 1), (0, 0)
    Path stroke;
    for (IntPoint p : {IntPoint{0, 1}, IntPoint{-2, 1}, IntPoint{-2, -2}, IntPoint{2, -2}, IntPoint{2, 0}})
        stroke.lineTo(p);
    ASSERT_TRUE(replacePathSection(path, nodeAt(path, {0, 1}), nodeAt(path, {2, 0}), stroke,
                                   stroke.head(), stroke.tail()));
    EXPECT_EQ(path.point(path.head()), (IntPoint{2, 0}));
    EXPECT_EQ(path.point(path.tail()), (IntPoint{2, -1}));
    EXPECT_EQ(maskedPixels(Lasso(path)), 16 + 12 - 2);

    // The reversed insertion across the end makes the last copy the head.
    Path other;
    drawSquare(other, 4);
    Path back;
    for (IntPoint p : {IntPoint{2, 0}, IntPoint{2, -2}, IntPoint{-2, -2}, IntPoint{-2, 1}, IntPoint{0, 1}})
        back.lineTo(p);
    ASSERT_TRUE(replacePathSection(other, nodeAt(other, {0, 1}), nodeAt(other, {2, 0}), back,
                                   back.head(), back.tail()));
    EXPECT_EQ(other.point(other.head()), (IntPoint{-1, 1}));
    EXPECT_EQ(other.point(other.tail()), (IntPoint{0, 1}));
    EXPECT_EQ(maskedPixels(Lasso(other)), 26);
}

TEST(Path, SectionOperationsRefuseAFullArray)
{
    Path stroke;
    for (IntPoint p : {IntPoint{2, 0}, IntPoint{2, -2}, IntPoint{6, -2}, IntPoint{6, 2}, IntPoint{4, 2}})
        stroke.lineTo(p);

    Path path;
    drawSquare(path, 4);
    exhaust(path);
    const auto before = chainOf(path);
    // 11 copies are needed, removing (3, 0) ... (4, 1) frees only 3.
    EXPECT_FALSE(replacePathSection(path, nodeAt(path, {2, 0}), nodeAt(path, {4, 2}), stroke,
                                    stroke.head(), stroke.tail()));
    EXPECT_EQ(chainOf(path), before);
    // The 16 nodes of the old chain cannot hold 20 copies either.
    Path longStroke;
    for (int32_t i = 0; i < 20; ++i)
        longStroke.append({i, 9});
    EXPECT_FALSE(assignPathSection(path, longStroke, longStroke.head(), Path::None));
    EXPECT_EQ(chainOf(path), before);

    // A short stroke fits into the nodes it frees.
    Path shortcut;
    for (IntPoint p : {IntPoint{2, 0}, IntPoint{3, 0}, IntPoint{3, 1}, IntPoint{4, 1}, IntPoint{4, 2}})
        shortcut.append(p);
    EXPECT_TRUE(replacePathSection(path, nodeAt(path, {2, 0}), nodeAt(path, {4, 2}), shortcut,
                                   shortcut.head(), shortcut.tail()));
    EXPECT_EQ(maskedPixels(Lasso(path)), 15);
}

TEST(Path, AssignSectionCopiesAndEntersNodes)
{
    Path stroke;
    for (int32_t i = 0; i < 8; ++i)
        stroke.append({i, 3});
    Path path;
    drawSquare(path, 2);
    ASSERT_TRUE(assignPathSection(path, stroke, 2, 6));
    EXPECT_EQ(chainOf(path), (std::vector<IntPoint>{{2, 3}, {3, 3}, {4, 3}, {5, 3}}));
    EXPECT_NE(path.lookup({5, 3}), Path::None);
    EXPECT_EQ(path.lookup({2, 2}), Path::None); // the old chain left the lookup
    // The old chain's nodes went back to the free list.
    EXPECT_LT(path.allocateNode(), 8);
}
