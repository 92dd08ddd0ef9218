/*
 * Tests an overview window that steers a larger master view, and a viewer that merges one image
 * per colour channel into a single picture. In the overview tests the signals form a loop:
 * dragging the rectangle emits panOriginal, which pans the master, and the master's viewChanged
 * then calls masterViewChanged, which places the rectangle. The channel tests set images and call
 * grab() to force a paint before they read the composite.
 */
#include "DisplayEditorFixtures.h"

#include "image/ImageTransform.h"
#include "views/ImageOverviewHandler.h"
#include "views/ImageOverviewRect.h"
#include "views/MultiImageZoomViewWidget.h"

#include "ImageFixtures.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace DisplayEditorTest;
using namespace ViewTest;
using LumistoTest::filledImage;

namespace {

// A master view of a document and an overview of the same image with its tool.
struct Navigator
{
    DocumentView master{400, 300, QSize(200, 150)};
    ImageZoomViewWidget overview;
    ImageOverviewHandler* handler = new ImageOverviewHandler();

    // The connections are made after the master already has its image, so that first showing does
    // not reach the handler. A test has to change the view, or call masterViewChanged() itself,
    // before it can rely on rectItem().
    Navigator()
    {
        overview.addHandler(handler);
        handler->overviewView = &overview;
        setViewportSize(overview, QSize(200, 150));
        overview.setImage(master.view.image(), 0.0f, 0.0f, true);
        QObject::connect(handler, &ImageOverviewHandler::panOriginal, &master.view, &ZoomViewWidget::panTo);
        QObject::connect(&master.view, &ZoomViewWidget::viewChanged, handler,
                         [this] { handler->masterViewChanged(&master.view, master.document.get()); });
    }
    // Only the size comes from rect(), because dragging a movable graphics item changes its pos()
    // and leaves its rect() alone. With no rectangle on show the result is empty.
    QRectF marked() const
    {
        const ImageOverviewRect* item = handler->rectItem();
        return item ? QRectF(item->pos(), item->rect().size()) : QRectF();
    }
};

uint8_t byteOf(QRgb pixel, int channel)
{
    return channel == 0 ? qRed(pixel) : channel == 1 ? qGreen(pixel) : qBlue(pixel);
}

} // namespace

// The image is 400 x 300 and the master's viewport 200 x 150, so at zoom 1.0 only half of each
// side shows and the rectangle must appear.
TEST(ImageOverview, RectangleFollowsZoomAndPan)
{
    Navigator n;
    n.handler->masterViewChanged(&n.master.view, n.master.document.get());
    EXPECT_EQ(n.handler->rectItem(), nullptr); // the whole image is visible

    n.master.view.zoomTo(1.0);
    ASSERT_NE(n.handler->rectItem(), nullptr);
    EXPECT_EQ(n.marked(), QRectF(n.master.view.visibleImageRect()));
    EXPECT_EQ(n.handler->rectItem()->pen().color(), QColor(Qt::red));

    n.master.view.centerOnPoint(QPointF(120, 90), true);
    EXPECT_EQ(n.marked(), QRectF(n.master.view.visibleImageRect()));
    // The viewport spans 200 image columns here, so centring on x = 120 puts the left edge near
    // 120 - 100 = 20.
    EXPECT_LT(n.marked().left(), 50);

    n.master.view.zoomTo(2.0);
    EXPECT_EQ(n.marked(), QRectF(n.master.view.visibleImageRect()));
    EXPECT_LT(n.marked().width(), 110);

    n.master.view.fitInWindow();
    EXPECT_EQ(n.handler->rectItem(), nullptr);
}

TEST(ImageOverview, DraggingTheRectanglePansTheMasterAndStopsAtTheEdge)
{
    Navigator n;
    n.master.view.zoomTo(1.0);
    // Centred, the rectangle runs from about (100, 75) to (300, 225), which leaves room for a move
    // by (60, 40) without touching an edge.
    n.master.view.centerOnPoint(QPointF(200, 150), true);
    ASSERT_NE(n.handler->rectItem(), nullptr);
    const QRectF start = n.marked();

    QWidget* viewport = n.overview.viewport();
    const QPoint grip = n.overview.mapFromScene(start.center());
    press(viewport, grip, Qt::LeftButton);
    // Worked out from the saved start, since the rectangle itself moves during the drag.
    // mapFromScene() rounds to whole pixels, hence the tolerance of 2 below.
    const QPoint to = n.overview.mapFromScene(start.center() + QPointF(60, 40));
    move(viewport, to, Qt::LeftButton);
    EXPECT_TRUE(n.handler->rectItem()->dragging);
    const QRectF moved = n.marked();
    EXPECT_NEAR(moved.left() - start.left(), 60, 2);
    EXPECT_NEAR(moved.top() - start.top(), 40, 2);
    // The master now centres on the rectangle's centre.
    const QPointF centre = n.master.view.mapToScene(n.master.view.viewport()->rect().center());
    EXPECT_NEAR(centre.x(), moved.center().x(), 2.0);
    EXPECT_NEAR(centre.y(), moved.center().y(), 2.0);

    // Far past the edge: the rectangle stays inside the image.
    move(viewport, n.overview.mapFromScene(QPointF(1000, 1000)), Qt::LeftButton);
    release(viewport, n.overview.mapFromScene(QPointF(1000, 1000)), Qt::LeftButton);
    EXPECT_FALSE(n.handler->rectItem()->dragging);
    EXPECT_NEAR(n.marked().right(), 400, 0.01);
    EXPECT_NEAR(n.marked().bottom(), 300, 0.01);
    const QRect visible = n.master.view.visibleImageRect();
    // QRect::right() is the last column inside, so a view at the edge gives 399 and the check
    // allows one less; for the rows it is 299.
    EXPECT_GE(visible.right(), 398);
    EXPECT_GE(visible.bottom(), 298);
}

TEST(ImageOverview, WheelGoesToTheMasterUnlessItIsHiddenAndNeverZoomsTheOverview)
{
    Navigator n;
    // Zoom in first: rectItem() is null while the whole image is visible, and it is dereferenced
    // below.
    n.master.view.zoomTo(1.0);
    QSignalSpy wheels(n.handler, &ImageOverviewHandler::overviewWheeled);
    const double overviewZoom = n.overview.currentZoom();
    wheel(n.overview.viewport(), QPoint(100, 75), QPoint(0, 120));
    EXPECT_EQ(wheels.count(), 1);
    EXPECT_DOUBLE_EQ(n.overview.currentZoom(), overviewZoom);

    n.handler->setMasterHidden(true);
    EXPECT_TRUE(n.handler->rectItem()->locked);
    EXPECT_FALSE(n.handler->rectItem()->flags() & QGraphicsItem::ItemIsMovable);
    wheel(n.overview.viewport(), QPoint(100, 75), QPoint(0, 120));
    // The count stays at 1: with the master hidden the wheel is not passed on.
    EXPECT_EQ(wheels.count(), 1);
    EXPECT_DOUBLE_EQ(n.overview.currentZoom(), overviewZoom);

    // A locked rectangle cannot be dragged.
    const QRectF before = n.marked();
    const QPoint grip = n.overview.mapFromScene(before.center());
    press(n.overview.viewport(), grip, Qt::LeftButton);
    move(n.overview.viewport(), grip + QPoint(30, 20), Qt::LeftButton);
    release(n.overview.viewport(), grip + QPoint(30, 20), Qt::LeftButton);
    EXPECT_EQ(n.marked(), before);
}

// ---------------------------------------------------------------- multi-channel view

TEST(MultiChannelView, ChannelsOfDifferentSizesAreCentred)
{
    MultiImageZoomViewWidget view;
    setViewportSize(view, QSize(200, 160));
    auto big = filledImage(1000, 800, 2000, 4095);
    auto small = filledImage(500, 400, 2000, 4095);
    auto wide = filledImage(1200, 800, 2000, 4095);
    EXPECT_FALSE(view.hasImage());

    view.setChannelImage(MultiImageZoomViewWidget::Red, big.get(), 0.0f, 0.0f);
    EXPECT_EQ(view.imageRect(), QRect(0, 0, 1000, 800));
    EXPECT_TRUE(view.hasImage());
    view.setChannelImage(MultiImageZoomViewWidget::Green, small.get(), 0.0f, 0.0f);
    // Half of the difference in size: (1000 - 500) / 2 = 250 and (800 - 400) / 2 = 200.
    EXPECT_EQ(view.channelOffset(MultiImageZoomViewWidget::Green), QPoint(250, 200));
    EXPECT_EQ(view.imageRect(), QRect(0, 0, 1000, 800));

    view.setChannelImage(MultiImageZoomViewWidget::Green, wide.get(), 0.0f, 0.0f);
    // The common area grows with the wider channel, so the offset of the red one, set earlier,
    // changes as well: (1200 - 1000) / 2 = 100.
    EXPECT_EQ(view.channelOffset(MultiImageZoomViewWidget::Red), QPoint(100, 0));
    EXPECT_EQ(view.channelOffset(MultiImageZoomViewWidget::Green), QPoint(0, 0));
    EXPECT_EQ(view.imageRect(), QRect(0, 0, 1200, 800));

    // A channel without an image ignores its slots.
    view.on_transformLowFracChanged(MultiImageZoomViewWidget::Blue, 0.5f);
    EXPECT_EQ(view.channelTransform(MultiImageZoomViewWidget::Blue), nullptr);

    // A viewer that never showed anything is grey; one whose channels were
    // all cleared shows its black picture.
    MultiImageZoomViewWidget fresh;
    setViewportSize(fresh, QSize(200, 160));
    EXPECT_EQ(fresh.grab().toImage().pixelColor(100, 80), QColor(Qt::gray));

    view.clearChannel(MultiImageZoomViewWidget::Red);
    view.clearChannel(MultiImageZoomViewWidget::Green);
    EXPECT_FALSE(view.hasImage());
    // Clearing the channels keeps the last common area.
    EXPECT_EQ(view.imageRect(), QRect(0, 0, 1200, 800));
    EXPECT_EQ(view.grab().toImage().pixelColor(100, 80), QColor(Qt::black));
}

TEST(MultiChannelView, EachChannelIsItsColourByteAndOutOfViewChannelsAreBlack)
{
    MultiImageZoomViewWidget view;
    setViewportSize(view, QSize(200, 160));
    auto red = OstrelNative::createRawImage(OstrelNative::ImageSize{1000, 800}, 4095);
    {
        // The claim has its own block so that it is gone before the view gets the image. The ramp
        // ends at 999 * 4 = 3996, below the maximum of 4095.
        OstrelNative::RawImageClaim claim(*red);
        for (int32_t y = 0; y < 800; ++y)
            for (int32_t x = 0; x < 1000; ++x)
                claim.setPixel(x, y, static_cast<uint16_t>(x * 4));
    }
    // Centred in 1000 x 800, this image covers columns 450 to 549 and rows 350 to 449: (500, 400)
    // lies inside it, (100, 400) outside.
    auto green = filledImage(100, 100, 3000, 4095);
    view.setChannelImage(MultiImageZoomViewWidget::Red, red.get(), 0.0f, 0.0f);
    view.setChannelImage(MultiImageZoomViewWidget::Green, green.get(), 0.0f, 0.0f);
    // A flat image's automatic range is empty: show the full range instead.
    view.on_greenTransformLowFracChanged(0.0f);
    view.on_greenTransformHighFracChanged(1.0f);
    view.grab();
    const QImage* composite = view.compositeImage();
    ASSERT_NE(composite, nullptr);
    // The composite has the size of the viewport, not of the image, so scene points go through
    // mapFromScene() before a pixel is read.
    EXPECT_EQ(composite->size(), QSize(200, 160));

    // In the middle both channels show; at the left only red, never blue.
    const QPoint middle = view.mapFromScene(QPointF(500, 400));
    const QRgb both = composite->pixel(middle);
    const OstrelNative::ImageTransform* greenTransform = view.channelTransform(MultiImageZoomViewWidget::Green);
    // Without this the next check could pass with 0 on both sides.
    ASSERT_GT(greenTransform->displayValue(3000), 0);
    EXPECT_EQ(qGreen(both), greenTransform->displayValue(3000));
    // The expected red comes from the ramp at the scene column under this pixel, a raw value of
    // about 4 * 500 = 2000.
    EXPECT_NEAR(qRed(both), view.channelTransform(MultiImageZoomViewWidget::Red)->displayValue(
                              static_cast<uint16_t>(4 * static_cast<int>(view.mapToScene(middle).x()))), 2);
    EXPECT_EQ(qBlue(both), 0);
    const QRgb left = composite->pixel(view.mapFromScene(QPointF(100, 400)));
    EXPECT_EQ(qGreen(left), 0);

    // Zoomed in at the left edge the green channel is out of view: its byte is 0 everywhere.
    view.zoomTo(4.0);
    view.centerOnPoint(QPointF(30, 400), true);
    view.grab();
    // At zoom 4.0 the viewport spans 50 image columns around x = 30, far left of column 450 where
    // green starts.
    int greenPixels = 0, redPixels = 0;
    for (int y = 0; y < composite->height(); ++y)
        for (int x = 0; x < composite->width(); ++x) {
            greenPixels += byteOf(view.compositeImage()->pixel(x, y), 1) != 0;
            redPixels += byteOf(view.compositeImage()->pixel(x, y), 0) != 0;
        }
    EXPECT_EQ(greenPixels, 0);
    // Red must still show, or a blank picture would satisfy the green check.
    EXPECT_GT(redPixels, 0);

    // A transform change shows at once.
    view.on_redTransformInvertChanged(true);
    EXPECT_TRUE(view.channelTransform(MultiImageZoomViewWidget::Red)->invert());
}
