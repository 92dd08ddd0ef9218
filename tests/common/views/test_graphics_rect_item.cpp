/*
 * Drives a rectangle item with mouse events in a small view and checks where it ends up. Each test
 * builds a fresh Bench, which fixes the image area, the zoom and the item's options; its drag
 * turns scene points into viewport points and sends a press, the moves and a release. Results are
 * mostly compared in scene coordinates, since a resize can change the item's position as well as
 * its size. Limits come from the view's scene, so an item in a plain scene is not confined.
 */
#include "ViewTestTools.h"

#include "views/GraphicsRectItem.h"

#include <QGraphicsView>
#include <QPainter>

#include <gtest/gtest.h>

using namespace ViewTest;

namespace {

class TestView : public ZoomViewWidget
{
public:
    // Bench sets an image rectangle but no pixels, so the view has to be told that it has an
    // image.
    bool hasImage() const override { return true; }
};

// A 200 x 150 image at zoom 1, with one item at (50, 40) of 60 x 30.
struct Bench
{
    explicit Bench(bool resizable = true, bool keep = false, bool snap = false)
    {
        view.setImageRect(QRect(0, 0, 200, 150));
        // Larger than the image by 40 each way, so at zoom 1 all of it is visible and its borders
        // can be reached with the mouse.
        setViewportSize(view, QSize(240, 190));
        view.setZoom(1.0);
        view.centerOnPoint(QPointF(100, 75), false);
        item = new GraphicsRectItem(60, 30);
        // Added to the item's own flags: position changes must still reach it.
        item->setFlag(QGraphicsItem::ItemIsMovable);
        item->setFlag(QGraphicsItem::ItemIsSelectable);
        item->setResizable(resizable);
        item->setKeepInImage(keep);
        item->setSnapToPixels(snap);
        item->setPos(50, 40);
        view.graphicsScene()->addItem(item);
    }
    QPoint at(QPointF scene) const { return view.mapFromScene(scene); }
    void drag(QPointF from, const std::vector<QPointF>& path)
    {
        press(view.viewport(), at(from), Qt::LeftButton);
        for (const QPointF& p : path)
            move(view.viewport(), at(p), Qt::LeftButton);
        // Released where the last move ended, so the release adds no movement of its own.
        release(view.viewport(), at(path.empty() ? from : path.back()), Qt::LeftButton);
    }
    QRectF sceneRect() const { return item->mapRectToScene(item->rect()); }

    TestView view;
    // Belongs to the scene once added, so Bench does not delete it.
    GraphicsRectItem* item = nullptr;
};

} // namespace

TEST(ResizableRect, DragsOfEdgesAndCornersKeepTheRectangleNormalised)
{
    // The edge opposite the dragged one stays put. In the second case the left edge at 50 is
    // passed and becomes the right one, giving 30 to 50, a width of 20.
    struct Case
    {
        const char* name;
        QPointF from;
        std::vector<QPointF> path;
        QRectF expected; // in the scene
    } cases[] = {
        {"right edge out", {110, 55}, {{130, 55}}, {50, 40, 80, 30}},
        {"right edge past the left", {110, 55}, {{80, 55}, {30, 55}}, {30, 40, 20, 30}},
        {"bottom-right past top-left", {110, 70}, {{20, 10}}, {20, 10, 30, 30}},
        {"top-left corner in", {50, 40}, {{60, 45}}, {60, 45, 50, 25}},
        {"a press inside moves", {80, 55}, {{90, 60}}, {60, 45, 60, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        bench.drag(c.from, c.path);
        EXPECT_EQ(bench.sceneRect(), c.expected);
        // A resize moves the item's position and keeps its own rectangle starting at the origin.
        EXPECT_EQ(bench.item->rect().topLeft(), QPointF(0, 0));
        EXPECT_FALSE(bench.item->isResizing());
        EXPECT_EQ(bench.item->activeHandle(), GraphicsRectItem::Outside);
    }
}

TEST(ResizableRect, CornerFlipKeepsAFallingDiagonalCursor)
{
    Bench bench;
    press(bench.view.viewport(), bench.at({110, 70}), Qt::LeftButton);
    EXPECT_EQ(bench.item->activeHandle(), GraphicsRectItem::BottomRight);
    move(bench.view.viewport(), bench.at({20, 10}), Qt::LeftButton);
    // Crossing both opposite edges changes the held handle while the button is still down, so this
    // has to be checked before the release.
    EXPECT_EQ(bench.item->activeHandle(), GraphicsRectItem::TopLeft);
    EXPECT_EQ(bench.item->cursor().shape(), Qt::SizeFDiagCursor);
    release(bench.view.viewport(), bench.at({20, 10}), Qt::LeftButton);
}

TEST(ResizableRect, ZeroWidthBecomesOneOrTwoAtTheImageBorder)
{
    {
        Bench bench;
        bench.drag({110, 55}, {{50, 55}});
        EXPECT_EQ(bench.sceneRect(), QRectF(50, 40, 1, 30));
    }
    {
        // At the right border, kept in the image: two wide, reaching one further left.
        Bench bench(true, true);
        bench.item->setPos(140, 40);
        // At 140 and 60 wide the item already ends on the border at 200, and its left edge is
        // dragged onto that.
        bench.drag({140, 55}, {{200, 55}});
        EXPECT_EQ(bench.sceneRect(), QRectF(198, 40, 2, 30));
    }
}

TEST(ResizableRect, KeptInsideTheImageAndSnappedToPixels)
{
    Bench bench(false, true, true);
    // Moved far beyond the right and bottom: it stops at the border.
    bench.drag({80, 55}, {{400, 300}});
    EXPECT_EQ(bench.sceneRect(), QRectF(140, 120, 60, 30));
    // A move to a fractional place ends on whole pixels.
    bench.item->setPos(10.4, 7.6);
    bench.drag({40, 20}, {{40, 20}});
    EXPECT_EQ(bench.item->pos(), QPointF(10, 8));
    // Wider than the image: its right edge sits on the image's.
    bench.item->setRect(0, 0, 300, 30);
    bench.item->setPos(20, 20);
    // 200 - 300 = -100, whatever position was asked for.
    EXPECT_EQ(bench.item->pos().x(), -100.0);
}

TEST(ResizableRect, NotResizableItsBorderMovesAndAnyOtherSceneConfinesNothing)
{
    Bench bench(false);
    bench.drag({110, 55}, {{120, 65}}); // on the right edge
    EXPECT_EQ(bench.sceneRect(), QRectF(60, 50, 60, 30));

    QGraphicsScene plain;
    auto* loose = new GraphicsRectItem(10, 10);
    loose->setKeepInImage(true);
    plain.addItem(loose);
    loose->setPos(-500, -500);
    EXPECT_EQ(loose->pos(), QPointF(-500, -500));
}

TEST(ResizableRect, HandlesAndLabelFollowTheZoom)
{
    Bench bench;
    bench.item->setLabel(QStringLiteral("Crop"));
    bench.item->setAlwaysShowHandles(true);
    bench.view.setZoom(4.0);
    // Paints the view at once, so the item has been drawn at zoom 4 before its sizes are read.
    bench.view.viewport()->grab();
    // 1.25 units at zoom 4 are 5 pixels on the screen.
    EXPECT_FLOAT_EQ(bench.item->handleSize(), 1.25f);
    EXPECT_FALSE(bench.item->labelRect().isEmpty());
    // Qt repaints only within the bounding rectangle, so a label reaching outside it could be cut
    // off or leave traces.
    EXPECT_TRUE(bench.item->boundingRect().contains(bench.item->labelRect()));
    EXPECT_EQ(GraphicsRectItem::painterScale(QTransform::fromScale(4, 4)), 4.0);
    EXPECT_EQ(GraphicsRectItem::painterScale(QTransform::fromTranslate(7, 3)), 1.0);
    EXPECT_EQ(bench.item->type(), QGraphicsItem::UserType + 893);
    EXPECT_NE(bench.item->qt_metacast("GraphicsItemHelper"), nullptr);
}
