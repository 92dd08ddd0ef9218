/*
 * Drives the zoomable image view with synthetic mouse, wheel and key events and checks the zoom,
 * the scroll position, the signals and the order in which tools see each event. ShownView gives
 * nearly every test the same start: an image rectangle, a fixed viewport size and a fitted zoom,
 * so expected values can be worked out by hand. Events go first to the registered tools or to a
 * scene item that takes the press, and the view's own rubber band or pan starts only when none of
 * them claims it. Each test builds its own view, because zoom, lock and tools persist in it.
 */
#include "ViewTestTools.h"

#include "views/ImageViewHandlerStack.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace ViewTest;

namespace {

// Lets a test switch the answer of hasImage() without touching the image rectangle or the zoom.
class TestView : public ZoomViewWidget
{
public:
    bool image = true;
    bool hasImage() const override { return image; }
};

// A view fitted to its image, with the image's top left corner at scene (0, 0), so scene
// coordinates are image pixels.
struct ShownView
{
    // The default viewport is 4 pixels larger each way than 800 x 600, the area the expected fit
    // values are based on: 1000 x 500 fits at 800 / 1000 = 0.8.
    explicit ShownView(QSize image, QSize viewport = QSize(804, 604))
    {
        // Image rectangle and viewport size must both be set before the fit, which is computed
        // from the two.
        view.setImageRect(QRect(QPoint(0, 0), image));
        setViewportSize(view, viewport);
        view.fitInWindow();
    }
    // Mouse and wheel events must be sent here: a Qt scroll area receives them through its
    // viewport, not through its outer widget.
    QWidget* viewport() const { return view.viewport(); }
    // The scene point shown in the middle. QRect::center() works in whole pixels, giving (401,
    // 301) for 804 x 604, so comparisons need about a pixel of tolerance.
    QPointF centre() const { return view.mapToScene(view.viewport()->rect().center()); }
    TestView view;
};

// An item that takes every press it gets, as the analysis items do.
class PressTakingItem : public QGraphicsRectItem
{
public:
    using QGraphicsRectItem::QGraphicsRectItem;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        // The flag tells the view that the press is spoken for. The cast is unchecked, so the item
        // may only live in a GraphicsScene.
        static_cast<GraphicsScene*>(scene())->pressTaken = true;
        event->accept();
    }
};

} // namespace

TEST(ZoomView, LimitsAndFitFollowImageAndViewport)
{
    struct Case
    {
        QSize image;
        // The fit is the smaller of 800 / width and 600 / height. The largest zoom, 302, is half
        // the viewport height of 604; the smallest is 2 over the shorter image side, so 2 / 500 =
        // 0.004 in the first case.
        double fit, max, min;
    } cases[] = {
        {QSize(1000, 500), 0.8, 302.0, 0.004},   // wider than the viewport
        {QSize(200, 100), 4.0, 302.0, 0.02},     // smaller: fit magnifies
        {QSize(300, 1200), 0.5, 302.0, 2.0 / 300}, // taller: the height decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image.width());
        ShownView shown(c.image);
        EXPECT_DOUBLE_EQ(shown.view.fitZoom(), c.fit);
        EXPECT_DOUBLE_EQ(shown.view.maxZoom(), c.max);
        EXPECT_DOUBLE_EQ(shown.view.minZoom(), c.min);
        EXPECT_NEAR(shown.view.currentZoom(), c.fit, 1e-9);
        // The image centre sits at the viewport centre.
        EXPECT_NEAR(shown.centre().x(), c.image.width() / 2.0, 1.0 / c.fit);
        // One viewport pixel is 1 / fit image pixels, 1.25 at a fit of 0.8, which covers the
        // rounding of the centre and of the scroll bars.
        EXPECT_NEAR(shown.centre().y(), c.image.height() / 2.0, 1.0 / c.fit);
    }
}

TEST(ZoomView, WheelStepsZoomAndLimitsRefuse)
{
    ShownView shown(QSize(1000, 500));
    TestView& view = shown.view;
    QSignalSpy zooms(&view, &ZoomViewWidget::zoomChanged);
    QSignalSpy changes(&view, &ZoomViewWidget::viewChanged);
    const QPoint at(400, 300);

    struct Step
    {
        int delta;
        // Several notches in one event add up before they are applied: -240 is two notches and
        // divides by 1 + 2 x 0.15 = 1.3, not by 1.15 twice.
        double expected;
    } steps[] = {{120, 1.15}, {-240, 1.0 / 1.3}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.delta);
        view.setZoom(1.0);
        // Cleared after setZoom, so that only signals caused by the wheel are counted.
        changes.clear();
        wheel(shown.viewport(), at, QPoint(0, s.delta));
        EXPECT_NEAR(view.currentZoom(), s.expected, 1e-12);
        EXPECT_GE(changes.count(), 1);
    }

    // A touchpad's small steps add up to whole notches: nothing until 120,
    // then exactly one notch; a turn the other way drops what was left.
    view.setZoom(1.0);
    const struct
    {
        int delta;
        // The first three parts reach 105 and zoom nothing; 15 more make 120, one notch. The next
        // 60 is left over and dropped by the first -60, so the second -60 completes -120 and
        // divides 1.15 back to 1.0.
        double expected;
    } parts[] = {{15, 1.0}, {30, 1.0}, {60, 1.0}, {15, 1.15}, {60, 1.15}, {-60, 1.15}, {-60, 1.0}};
    for (const auto& part : parts) {
        SCOPED_TRACE(part.delta);
        changes.clear();
        wheel(shown.viewport(), at, QPoint(0, part.delta));
        EXPECT_NEAR(view.currentZoom(), part.expected, 1e-12);
        EXPECT_GE(changes.count(), 1); // even a step too small to zoom
    }

    // Outside the limits: no change, no signal, whether by wheel or by slot.
    view.setZoom(view.maxZoom());
    zooms.clear();
    changes.clear();
    wheel(shown.viewport(), at, QPoint(0, 120));
    view.zoomTo(view.maxZoom() * 1.01);
    // NaN compares false with both limits, so a check for "below the smallest or above the
    // largest" would let it through; it has to be refused as well.
    view.zoomTo(std::nan(""));
    view.zoomTo(view.minZoom() * 0.99);
    EXPECT_DOUBLE_EQ(view.currentZoom(), view.maxZoom());
    EXPECT_EQ(zooms.count(), 0);
    EXPECT_EQ(changes.count(), 1); // the wheel's own notice only

    // A horizontal wheel scrolls and never zooms.
    view.setZoom(2.0);
    // At zoom 2 the image is 2000 pixels wide in a viewport of 804, so the bar has room to move;
    // at the fitted zoom it would not.
    const int before = view.horizontalScrollBar()->value();
    wheel(shown.viewport(), at, QPoint(-120, 0));
    EXPECT_DOUBLE_EQ(view.currentZoom(), 2.0);
    EXPECT_NE(view.horizontalScrollBar()->value(), before);

    // Locked: the wheel reaches nothing at all, not even the tools.
    std::vector<std::string> log;
    // No delete is needed: the view owns a tool it has accepted.
    view.addHandler(new RecordingTool(101, 2, &log));
    view.zoomLocked = true;
    wheel(shown.viewport(), at, QPoint(0, 120));
    EXPECT_DOUBLE_EQ(view.currentZoom(), 2.0);
    EXPECT_TRUE(log.empty());
}

TEST(ZoomView, WithoutImageGesturesStopButTheReadOutGoesOn)
{
    ShownView shown(QSize(1000, 500));
    // Rectangle and zoom stay valid, so whatever stops below stops because of hasImage() alone.
    shown.view.image = false;
    QSignalSpy moved(&shown.view, &ZoomViewWidget::mouseMoved);
    const double zoom = shown.view.currentZoom();

    press(shown.viewport(), QPoint(400, 300), Qt::RightButton);
    EXPECT_FALSE(shown.view.hasRubberBand());
    release(shown.viewport(), QPoint(400, 300), Qt::RightButton);
    press(shown.viewport(), QPoint(400, 300), Qt::RightButton, Qt::AltModifier);
    EXPECT_FALSE(shown.view.isPanning());
    release(shown.viewport(), QPoint(400, 300), Qt::RightButton, Qt::AltModifier);
    wheel(shown.viewport(), QPoint(400, 300), QPoint(0, 120));
    move(shown.viewport(), QPoint(10, 10), Qt::NoButton);

    EXPECT_DOUBLE_EQ(shown.view.currentZoom(), zoom);
    // The one signal comes from the move; presses, releases and the wheel give no read-out.
    EXPECT_EQ(moved.count(), 1);
}

TEST(ZoomView, ReadOutGivesTheImagePixelUnderThePointer)
{
    ShownView shown(QSize(1000, 500));
    TestView& view = shown.view;
    view.setZoom(2.0);
    view.centerOnPoint(QPointF(300, 200), false);
    QSignalSpy moved(&view, &ZoomViewWidget::mouseMoved);

    // Also outside the image, and whatever the tools do with the move.
    std::vector<std::string> log;
    auto* tool = new RecordingTool(101, 2, &log);
    // The tool claims each move, yet the read-out must still be sent.
    tool->takeMove = true;
    view.addHandler(tool);

    const QPoint points[] = {QPoint(10, 20), QPoint(402, 302), QPoint(803, 603)};
    for (const QPoint& p : points) {
        move(shown.viewport(), p, Qt::NoButton);
        const QPointF expected = view.mapToScene(p);
        ASSERT_FALSE(moved.isEmpty());
        EXPECT_FLOAT_EQ(moved.last().at(0).toFloat(), static_cast<float>(expected.x()));
        EXPECT_FLOAT_EQ(moved.last().at(1).toFloat(), static_cast<float>(expected.y()));
    }
    EXPECT_EQ(moved.count(), 3);
    EXPECT_EQ(log.size(), 3u);
    // Two image pixels per viewport pixel pair at zoom 2.
    const QList<QVariant> first = moved.at(0), last = moved.at(2);
    // 793 viewport pixels at zoom 2 span 396.5 image pixels.
    EXPECT_NEAR(last.at(0).toFloat() - first.at(0).toFloat(), (803 - 10) / 2.0, 1e-3);
}

// The band counts both end pixels: a drag from 300 to 305 is 6 wide, one to 304 only 5. A band
// that once reached 6 x 6 is no longer a click, even if it shrinks again before the release. The
// click at (5, 5) misses because at zoom 1 the 500 pixel high image leaves a strip of about 50
// above it.
TEST(ZoomView, RubberBandZoomsFitsOrClampsToTheLargestZoom)
{
    struct Case
    {
        const char* name;
        QPoint start;
        std::vector<QPoint> moves;
        // 0 unchanged, 1 zoomed into the band, 2 fitted, 3 the largest zoom
        int outcome;
    } cases[] = {
        {"6 x 6 zooms", {300, 200}, {{305, 205}}, 1},
        {"5 x 6 never grew: a click, it fits", {300, 200}, {{304, 205}}, 2},
        {"grown then shrunk does nothing", {300, 200}, {{340, 240}, {302, 202}}, 0},
        {"a click fits", {300, 200}, {}, 2},
        {"a click outside the image does nothing", {5, 5}, {}, 0},
        {"a tiny band stops at the largest zoom", {400, 300}, {{408, 308}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownView shown(QSize(1000, 500));
        TestView& view = shown.view;
        // At zoom 100 the 9 x 9 band covers only 0.09 image pixels, which would need a zoom in the
        // thousands, far beyond 302.
        view.setZoom(c.outcome == 3 ? 100.0 : 1.0);
        const double zoom = view.currentZoom();
        const QPointF centre = shown.centre();

        press(shown.viewport(), c.start, Qt::RightButton);
        QPoint last = c.start;
        for (const QPoint& p : c.moves) {
            move(shown.viewport(), p, Qt::RightButton);
            last = p;
        }
        release(shown.viewport(), last, Qt::RightButton);

        EXPECT_FALSE(view.hasRubberBand());
        switch (c.outcome) {
        case 0:
            EXPECT_DOUBLE_EQ(view.currentZoom(), zoom);
            break;
        case 1:
            // Six image pixels stretched over a viewport about 600 high give a zoom near 100, so
            // the bounds are deliberately loose.
            EXPECT_GT(view.currentZoom(), 50.0);
            EXPECT_LT(view.currentZoom(), view.maxZoom());
            break;
        case 2:
            EXPECT_NEAR(view.currentZoom(), view.fitZoom(), 1e-9);
            break;
        case 3:
            EXPECT_DOUBLE_EQ(view.currentZoom(), view.maxZoom());
            // The band's middle lies about 2 viewport pixels from the centre, 0.02 image pixels at
            // zoom 100, so the view hardly shifts.
            EXPECT_NEAR(shown.centre().x(), centre.x(), 0.05);
            EXPECT_NEAR(shown.centre().y(), centre.y(), 0.05);
            break;
        }
    }
}

TEST(ZoomView, AltArrowsStepAFifthOfTheImageAndAltRightButtonPans)
{
    ShownView shown(QSize(1000, 500));
    TestView& view = shown.view;
    view.setZoom(2.0);
    view.centerOnPoint(QPointF(500, 250), false);
    const QPointF before = shown.centre();
    key(&view, Qt::Key_Left, Qt::AltModifier);
    const double step = view.horizontalScrollBar()->singleStep() / 2.0;
    // A fifth of 1000 is 200 image pixels. The scroll bar's own arrow step comes on top, halved
    // because it is in viewport pixels at zoom 2.
    EXPECT_NEAR(before.x() - shown.centre().x(), 200.0 + step, 1.0);

    // Alt and the right button pan, also while the zoom is locked.
    view.zoomLocked = true;
    const QPointF start = shown.centre();
    press(shown.viewport(), QPoint(400, 300), Qt::RightButton, Qt::AltModifier);
    EXPECT_TRUE(view.isPanning());
    EXPECT_FALSE(view.hasRubberBand());
    move(shown.viewport(), QPoint(300, 250), Qt::RightButton, Qt::AltModifier);
    release(shown.viewport(), QPoint(300, 250), Qt::RightButton, Qt::AltModifier);
    EXPECT_FALSE(view.isPanning());
    // Dragging 100 pixels left and 50 up moves the centre 50 right and 25 down in image pixels at
    // zoom 2.
    EXPECT_NEAR(shown.centre().x() - start.x(), 50.0, 1.0);
    EXPECT_NEAR(shown.centre().y() - start.y(), 25.0, 1.0);
    // Locked: the right button alone starts no rubber band.
    press(shown.viewport(), QPoint(400, 300), Qt::RightButton);
    EXPECT_FALSE(view.hasRubberBand());
    release(shown.viewport(), QPoint(400, 300), Qt::RightButton);
}

TEST(ZoomView, ItemThatTakesThePressStopsTheViewsGestures)
{
    ShownView shown(QSize(1000, 500));
    auto* item = new PressTakingItem(400, 200, 200, 100);
    shown.view.graphicsScene()->addItem(item);
    const QPoint onItem = shown.view.mapFromScene(QPointF(500, 250));

    press(shown.viewport(), onItem, Qt::RightButton);
    EXPECT_FALSE(shown.view.hasRubberBand());
    // The view must clear the flag once it has acted on it; left set, it would also block the next
    // press beside the item.
    EXPECT_FALSE(shown.view.graphicsScene()->pressTaken);
    release(shown.viewport(), onItem, Qt::RightButton);
    press(shown.viewport(), QPoint(5, 300), Qt::RightButton); // beside the item, on the image
    EXPECT_TRUE(shown.view.hasRubberBand());
    release(shown.viewport(), QPoint(5, 300), Qt::RightButton);
}

TEST(MouseTools, PriorityOrderDecidesWhoTakesTheEventFirst)
{
    ShownView shown(QSize(1000, 500));
    TestView& view = shown.view;
    std::vector<std::string> log;
    view.addHandler(new RecordingTool(104, 2, &log));
    view.addHandler(new RecordingTool(105, 2, &log));
    view.addHandler(new RecordingTool(106, 3, &log));
    view.addHandler(new RecordingTool(103, 1, &log));

    std::vector<int> order;
    for (ImageViewHandler* h : view.handlers().handlers())
        order.push_back(h->id());
    // 103 was added last but has the lowest priority number, so it comes first; 104 and 105 share
    // priority 2 and stand as they were added.
    EXPECT_EQ(order, (std::vector<int>{103, 104, 105, 106}));

    // Nobody takes it: each is asked once, in order, and the view still acts.
    press(shown.viewport(), QPoint(400, 300), Qt::RightButton);
    EXPECT_EQ(log, (std::vector<std::string>{"103:press", "104:press", "105:press", "106:press"}));
    EXPECT_TRUE(view.hasRubberBand());
    release(shown.viewport(), QPoint(400, 300), Qt::RightButton);

    // The first to take it ends the offer, and the view does nothing more.
    log.clear();
    static_cast<RecordingTool*>(view.handler(104))->takePress = true;
    press(shown.viewport(), QPoint(400, 300), Qt::RightButton);
    EXPECT_EQ(log, (std::vector<std::string>{"103:press", "104:press"}));
    EXPECT_FALSE(view.hasRubberBand());

    // Edit actions go the same way; a code no tool takes reports false.
    static_cast<RecordingTool*>(view.handler(105))->editCodeTaken = EditCopy;
    EXPECT_TRUE(view.editAction(EditCopy));
    EXPECT_FALSE(view.editAction(EditSelectAll));
}

TEST(MouseTools, StackOwnsItsToolsAndRefusesASecondOfOneId)
{
    // Declared outside the inner block because the tools set them on destruction, which for the
    // last one happens as the view goes.
    bool firstGone = false, refusedGone = false, secondGone = false;
    RecordingTool* refused = nullptr;
    {
        ShownView shown(QSize(100, 100));
        TestView& view = shown.view;
        auto* first = new RecordingTool(101, 2, nullptr, &firstGone);
        view.addHandler(first);
        refused = new RecordingTool(101, 1, nullptr, &refusedGone);
        // Its priority 1 would sort before the first tool, but the id decides: the newcomer is
        // turned away and the first stays.
        view.addHandler(refused);
        EXPECT_EQ(view.handler(101), first);
        EXPECT_EQ(view.handlers().handlers().size(), 1u);
        EXPECT_EQ(view.handler(999), nullptr);

        EXPECT_FALSE(view.removeHandler(999));
        EXPECT_TRUE(view.removeHandler(101));
        EXPECT_TRUE(firstGone);
        EXPECT_EQ(view.handler(101), nullptr);

        view.addHandler(new RecordingTool(102, 2, nullptr, &secondGone));
        // An empty view takes nothing: a stack without tools answers false.
        ImageViewHandlerStack empty;
        EXPECT_FALSE(empty.editAction(EditCopy));
        // Null will do as the event here, since there is no tool to read it.
        EXPECT_FALSE(empty.mousePressEvent(nullptr));
    }
    EXPECT_TRUE(secondGone);  // deleted with its view
    EXPECT_FALSE(refusedGone); // still its creator's
    delete refused;
}

TEST(MouseTools, ToolsPaintInViewportPixelsAfterTheScene)
{
    ShownView shown(QSize(1000, 500));
    auto* tool = new RecordingTool(101, 2, nullptr);
    shown.view.addHandler(tool);
    // grab() renders the viewport at once, so the paint happens without waiting for the event
    // loop.
    shown.view.viewport()->grab();
    EXPECT_GE(tool->paints, 1);
}
