/*
 * Drives the lane profile window and its parts against a synthetic gel held in a real document,
 * and checks what they show by numbers, pixels and undo steps. Most tests call analysedGel to
 * detect lanes and bands and select one lane, then open a ProfileWindow, whose controller computes
 * the trace and puts it in a scene. The scene can be replaced or missing for a while after a
 * change, so tests fetch it again through the window and wait on the event loop where drawing
 * comes later. Edits travel from the view to the document's undo stack and come back as a redrawn
 * scene.
 */
#include "results/LPController.h"
#include "results/LPScene.h"
#include "results/LPView.h"
#include "results/LPWidget.h"
#include "results/LPWindow.h"
#include "results/TraceBandItem.h"

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "protocols/ProtocolSettings.h"
#include "settings/FKSettings.h"
#include "widgets/CommonResources.h"

#include "image/RawImage.h"
#include "model/Band.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "profiles/LaneTrace.h"

#include "../document/DocumentFixtures.h"
#include "FakeApplicationWindow.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsPathItem>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <functional>

using LumistoTest::FakeApplicationWindow;

namespace {

// 800 x 600: six lanes of 60 pixels with six bands each.
LumistoTest::SyntheticGelOptions profileGel()
{
    LumistoTest::SyntheticGelOptions options;
    options.laneCount = 6;
    options.seed = 3;
    return options;
}

// A gel whose lanes and bands were detected, with the third lane selected.
std::unique_ptr<ScanDataItem> analysedGel(int32_t& frameId, int32_t& laneId)
{
    FKSettings().initUserDefaults();
    auto document = LumistoTest::documentOnGel(profileGel(), 160.0f, 120.0f);
    QString error;
    // Both ids go back through the reference parameters. EXPECT is used because the ASSERT macros
    // return without a value and cannot stand in a function that returns a document.
    frameId = document->laneAndBandController()->detectLanes(error, nullptr);
    EXPECT_GE(frameId, 0) << error.toStdString();
    document->laneAndBandController()->detectBands(ProtocolSettings(), frameId, -1, nullptr);
    const OstrelNative::LaneFrame* frame = document->laneAndBandManager()->findLaneFrame(frameId);
    // Index 2 needs at least three lanes. With fewer, or with no frame, laneId becomes -1, which a
    // caller can test before it looks the lane up.
    laneId = frame && frame->lanes().size() > 2 ? frame->lanes()[2]->id() : -1;
    // The selection is made before any window exists, so a window opened on this document has a
    // lane to draw straight away.
    document->laneAndBandManager()->setSelectedLane(frameId, laneId);
    return document;
}

// A move with the left button held (QTest's own move only sets the cursor).
void dragTo(QWidget* viewport, const QPoint& pos)
{
    // In a move event no button changes state, hence NoButton first; the button being held goes
    // into the set after it. sendEvent delivers before it returns, so the event can live on the
    // stack.
    QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// Polls the condition while running the event loop, because queued work for this thread would
// never arrive if the test merely slept. Gives up after 60 seconds. The condition is evaluated
// once more at the end, so one that came true in the last slice still counts.
bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Does nothing unless the environment variable is set. The result of saving is not looked at, so a
// directory that cannot be written does not fail a test.
void keepScreenshot(QWidget& widget, const QString& name)
{
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        widget.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name));
}

// A shown window on the document, with its profile drawn.
struct ProfileWindow
{
    // The common resources and the active document come before the window, which therefore opens
    // with something to show. The condition asks for the scene before its sample count, since
    // there is no scene until the profile has been drawn.
    explicit ProfileWindow(ScanDataItem* document, QSize size = QSize(900, 420))
    {
        initCommonResources();
        app.activate(document);
        window = new LPWindow(&app);
        window->resize(size);
        window->show();
        EXPECT_TRUE(waitFor([&] { return controller()->scene() && scene()->sampleCount() > 0; }));
        // One more round delivers events posted while drawing, before a test maps scene positions
        // to pixels.
        QCoreApplication::processEvents();
    }
    // The window was given a pointer to app. Deleting it in the destructor body makes it go first,
    // as members are destroyed only after the body has run.
    ~ProfileWindow() { delete window; }

    LPController* controller() const { return window->plot()->controller(); }
    // Looked up on each call and not stored, because an edit to the document brings a new scene.
    // Do not hold the pointer across such a change.
    LPScene* scene() const { return controller()->scene(); }
    LPView* view() const { return window->plot()->view(); }

    FakeApplicationWindow app;
    LPWindow* window = nullptr;
};

} // namespace

// Runs LaneTrace separately over the same channel image and lane, then compares the scene with it
// sample by sample. The equal counts asserted first keep the indexes in the loops below within
// both.
TEST(LaneProfile, TraceOfADetectedLaneIsTheLibrarysProfile)
{
    TemporaryHome home;
    int32_t frameId = -1, laneId = -1;
    auto document = analysedGel(frameId, laneId);
    ASSERT_GE(laneId, 0);
    ProfileWindow shown(document.get());
    LPWindow& window = *shown.window;

    const OstrelNative::Lane& lane = *document->laneAndBandManager()->findLaneFrame(frameId)->lane(laneId);
    OstrelNative::LaneTrace trace(*document->channelImage(0)->rawImage());
    trace.trace(lane);
    LPScene& scene = *shown.scene();
    ASSERT_EQ(static_cast<uint32_t>(scene.sampleCount()), trace.count());
    // Keeps the comparison from passing on a nearly empty trace, and guarantees that sample 40,
    // used for the read-out further down, exists.
    ASSERT_GT(trace.count(), 100u);
    // The trace path runs through every sample at its height over the baseline.
    const QPainterPath path = scene.traceItem()->path();
    ASSERT_EQ(path.elementCount(), scene.sampleCount());
    // Pixels per unit of intensity. The maximum lands at y 0 and an intensity of zero at
    // traceHeight: with a height of 200 and a maximum of 1000 the scale is 0.2, so 250 is drawn at
    // 200 - 50 = 150. Values above the maximum are held at 0.
    const double scale = scene.traceHeight() / shown.controller()->scaleMaximum();
    for (int i = 0; i < scene.sampleCount(); ++i) {
        ASSERT_EQ(scene.intensityAt(i), trace.values()[i]) << i;
        ASSERT_EQ(scene.samples()[static_cast<std::size_t>(i)].background, lane.backgroundProfile()[i]) << i;
        ASSERT_NEAR(path.elementAt(i).y, std::max(0.0, scene.traceHeight() - trace.values()[i] * scale), 1e-6) << i;
    }
    EXPECT_EQ(scene.bandItems().size(), static_cast<int>(lane.bands().size()));
    EXPECT_EQ(window.windowTitle(), QString("Lane Profile - Lane %1").arg(lane.number()));
    EXPECT_EQ(window.pages()->currentIndex(), 0);
    EXPECT_TRUE(window.scalingCheckBox()->isEnabled());
    // With the whole trace in view the relative-front axis runs from 0 to 1,
    // and "Scale to fit graph" takes the lane's own maximum.
    const LPWidget& plot = *window.plot();
    EXPECT_EQ(plot.xLabels(), QStringList({"0.00", "0.25", "0.50", "0.75", "1.00"}));
    const uint16_t* values = trace.values();
    EXPECT_EQ(shown.controller()->scaleMaximum(), *std::max_element(values, values + trace.count()));
    EXPECT_EQ(plot.yScale().endValue, shown.controller()->scaleMaximum());

    // The read-out shows the raw value under the mouse and clears outside.
    const QPoint inside = shown.view()->mapFromScene(QPointF(40.5, 100.0));
    QTest::mouseMove(shown.view()->viewport(), inside);
    // Scene x runs one unit per sample, so 40.5 is the middle of sample 40. The relative front is
    // that position over the sample count: with 500 samples, 0.081, shown as 0.08.
    EXPECT_EQ(window.intensityValueLabel()->text(), QString::number(trace.values()[40]));
    EXPECT_EQ(window.rfValueLabel()->text(), QString::number(40.5 / trace.count(), 'f', 2));
    // Goes to the view itself, while the mouse events go to its viewport.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(shown.view(), &leave);
    EXPECT_TRUE(window.rfValueLabel()->text().isEmpty());
    EXPECT_TRUE(window.intensityValueLabel()->text().isEmpty());

    keepScreenshot(window, "lane_profile_window.png");

    // Leaving the background out: profile less background, never negative.
    window.backgroundCheckBox()->click();
    EXPECT_FALSE(FKSettings().includeLaneBackground());
    // Fetched anew because the click may have put another scene in place of the one referred to
    // above.
    LPScene& bare = *shown.scene();
    EXPECT_FALSE(bare.backgroundItem()->isVisible());
    for (int i = 0; i < bare.sampleCount(); ++i) {
        const int expected = std::max(0, int(trace.values()[i]) - int(lane.backgroundProfile()[i]));
        ASSERT_EQ(bare.shownValue(i), static_cast<unsigned>(expected)) << i;
    }
    keepScreenshot(window, "lane_profile_without_background.png");
}

// Feeds a scene four hand-made samples without any window, so that each case of profile against
// background can be worked out by hand.
TEST(LaneProfile, BackgroundAboveTheProfileClampsAtZero)
{
    TemporaryHome home;
    int32_t frameId = -1, laneId = -1;
    auto document = analysedGel(frameId, laneId);
    // A copy, so that replacing the profile leaves the document's lane as it was. Without bands
    // the scene has only the trace to deal with.
    OstrelNative::Lane lane(*document->laneAndBandManager()->findLaneFrame(frameId)->lane(laneId));
    lane.removeAllBands();
    const uint16_t profile[] = {100, 50, 500, 0};
    const uint16_t background[] = {40, 80, 100, 65535};
    lane.setProfile(profile, 4);
    lane.setBackgroundProfile(background, 4);
    LPScene scene(false);
    scene.setup(nullptr, &lane, QImage(), 1.0, 300, 1000, BandAttributes::BandNumber, true);
    // Shown values are profile less background, stopped at zero: 100 - 40 = 60, 50 - 80 gives 0,
    // 500 - 100 = 400, and 0 - 65535 gives 0 instead of wrapping round in unsigned arithmetic.
    EXPECT_EQ(scene.shownValue(0), 60u);
    EXPECT_EQ(scene.shownValue(1), 0u);
    EXPECT_EQ(scene.shownValue(2), 400u);
    EXPECT_EQ(scene.shownValue(3), 0u);
    // y grows downwards, so a sample clamped to zero lies on the baseline at traceHeight and not
    // below it.
    EXPECT_DOUBLE_EQ(scene.traceY(1), scene.traceHeight());
    EXPECT_DOUBLE_EQ(scene.traceY(3), scene.traceHeight());
    // intensityAt gives the raw profile value even with the background left out, hence 50 where
    // the shown value is 0. An index past the four samples gives 0.
    EXPECT_EQ(scene.intensityAt(1), 50u);
    EXPECT_EQ(scene.intensityAt(7), 0u);
}

// Presses on a band's lower limit, moves and releases, then follows the edit through the undo
// stack and back into a new scene. Undo has to restore both the document and the drawing.
TEST(LaneProfile, DraggingABandLimitIsOneAdjustBandStep)
{
    TemporaryHome home;
    int32_t frameId = -1, laneId = -1;
    auto document = analysedGel(frameId, laneId);
    ProfileWindow shown(document.get());
    LaneAndBandManager* manager = document->laneAndBandManager();
    const OstrelNative::Lane* lane = manager->findLaneFrame(frameId)->lane(laneId);
    ASSERT_GE(lane->bands().size(), 2u);
    const int32_t bandId = lane->bands()[0]->id();
    const double bottomBefore = lane->bands()[0]->bottomPosition();
    // A description of the whole frame, so that the comparison after the undo also catches changes
    // to anything other than the dragged limit.
    const QString before = LumistoTest::describe(*manager->findLaneFrame(frameId));
    const int commands = document->undoStack()->count();

    TraceBandItem* item = shown.scene()->bandItems()[0];
    const int bottom = item->bottomIndex();
    QWidget* viewport = shown.view()->viewport();
    // Half way down the trace: scene y starts above the top margin, so the margin is added first.
    const double y = LPScene::kTopMargin + shown.scene()->traceHeight() / 2;
    const QPoint press = shown.view()->mapFromScene(QPointF(bottom, y));
    const QPoint release = shown.view()->mapFromScene(QPointF(bottom + 6, y));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, press);
    // Checked before the move, since a press that caught something else would make the rest of the
    // drag meaningless.
    EXPECT_EQ(item->draggedEdge(), TraceBandItem::BottomEdge);
    dragTo(viewport, release);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, release);
    // The step may come only after the release has been handled, so the test waits for it. The
    // exact count means that one drag gives one step.
    ASSERT_TRUE(waitFor([&] { return document->undoStack()->count() == commands + 1; }));
    QCoreApplication::processEvents();

    // Steps are counted from 0, so the old count is the index of the new one: after two earlier
    // steps, at 0 and 1, it is at 2.
    EXPECT_EQ(document->undoStack()->text(commands), "Adjust Band");
    // Found again by its ids, because the edit may have replaced the frame that the earlier lane
    // pointer belongs to.
    const OstrelNative::Band* moved = manager->findLaneFrame(frameId)->lane(laneId)->band(bandId);
    ASSERT_TRUE(moved);
    EXPECT_GT(moved->bottomPosition(), bottomBefore);
    // The profile follows the document: a new scene, the band's new limit.
    ASSERT_TRUE(shown.scene());
    // The mouse position is rounded to whole pixels on its way through the view, so the limit may
    // land one sample off.
    EXPECT_NEAR(shown.scene()->bandItems()[0]->bottomIndex(), bottom + 6, 1);

    document->undoStack()->undo();
    EXPECT_EQ(LumistoTest::describe(*manager->findLaneFrame(frameId)), before);
    // After the undo the scene can be missing until the profile is drawn again, so it is waited
    // for before use.
    ASSERT_TRUE(waitFor([&] { return shown.scene() != nullptr; }));
    EXPECT_EQ(shown.scene()->bandItems()[0]->bottomIndex(), bottom);
}

// The second document has the same gel but was never analysed, so it has no lane to show. Page 0
// holds the plot and page 1 the message.
TEST(LaneProfile, EmptyDocumentShowsTheMessageAndSwitchingBackShowsTheLane)
{
    TemporaryHome home;
    int32_t frameId = -1, laneId = -1;
    auto document = analysedGel(frameId, laneId);
    auto empty = LumistoTest::documentOnGel(profileGel());
    ProfileWindow shown(document.get());
    LPWindow& window = *shown.window;

    // The message page is expected at once, without a wait. The way back does wait, since the
    // profile has to be computed first.
    shown.app.activate(empty.get());
    EXPECT_EQ(window.pages()->currentIndex(), 1);
    EXPECT_EQ(window.messageLabel()->text(), "No lane profile available");
    EXPECT_EQ(window.windowTitle(), "Lane Profile");
    EXPECT_FALSE(window.scalingCheckBox()->isEnabled());
    EXPECT_FALSE(window.bandAttributeCombo()->isEnabled());
    EXPECT_EQ(window.snapshotRect(), QRect());
    keepScreenshot(window, "lane_profile_message.png");

    shown.app.activate(document.get());
    ASSERT_TRUE(waitFor([&] { return shown.scene() != nullptr; }));
    EXPECT_EQ(window.pages()->currentIndex(), 0);
    EXPECT_TRUE(window.windowTitle().startsWith("Lane Profile - Lane "));
    EXPECT_TRUE(window.bandAttributeCombo()->isEnabled());
    EXPECT_FALSE(window.snapshotRect().isEmpty());
}

TEST(LaneProfile, StripHeightsAndAxisLabelsFollowViewSizeAndRange)
{
    struct Case
    {
        int viewportHeight;
        double strip;
        double trace;
    };
    // The expected strips fit 15 percent of the height, rounded down and at most 40: 266 gives
    // 39.9, so 39, and 400 gives 60, so 40. The trace gets what is left after the strip and
    // another 26 pixels: 200 - 30 - 26 = 144.
    for (const Case& c : {Case{100, 15, 59}, Case{200, 30, 144}, Case{266, 39, 201}, Case{400, 40, 334}}) {
        EXPECT_EQ(LPScene::stripHeightFor(c.viewportHeight), c.strip) << c.viewportHeight;
        EXPECT_EQ(LPScene::traceHeightFor(c.viewportHeight), c.trace) << c.viewportHeight;
    }

    struct Range
    {
        float end;
        int step;
        QStringList labels;
    };
    // Has neither application nor document: the labels depend only on the scales handed in below.
    LPWidget plot(nullptr, nullptr, false);
    const QList<Range> ranges = {
        {500, 100, {"0", "100", "200", "300", "400", "500"}},
        {800, 200, {"0", "200", "400", "600", "800"}},
        {1499, 200, {"0", "200", "400", "600", "800", "1000", "1200", "1400"}},
        {3000, 500, {"0", "500", "1000", "1500", "2000", "2500", "3000"}},
        {7000, 1000, {"0", "1000", "2000", "3000", "4000", "5000", "6000", "7000"}},
        {15000, 2000, {"0", "2000", "4000", "6000", "8000", "10000", "12000", "14000"}},
        {30000, 5000, {"0", "5000", "10000", "15000", "20000", "25000", "30000"}},
        {65535, 7500, {"0", "7500", "15000", "22500", "30000", "37500", "45000", "52500", "60000"}},
        {78000, 10000, {"0", "10000", "20000", "30000", "40000", "50000", "60000", "70000"}},
        {80000, 20000, {"0", "20000", "40000", "60000", "80000"}},
    };
    // Labels are the multiples of the step from 0 up to the end of the range. The end has a label
    // only if it is a multiple itself: 1499 with step 200 stops at 1400, and 65535 with step 7500
    // stops at 60000, as 67500 would lie outside.
    for (const Range& r : ranges) {
        EXPECT_EQ(LPWidget::yLabelStep(r.end), r.step) << r.end;
        // Each scale is start value, start pixel, end value, end pixel. The vertical one runs from
        // pixel 300 up to 16, because intensity grows upwards while pixels count downwards.
        plot.onUpdateScales({0.25f, 0.0f, 0.75f, 400.0f}, {0.0f, 300.0f, r.end, 16.0f});
        EXPECT_EQ(plot.yLabels(), r.labels) << r.end;
    }
    // Five labels evenly spaced over 0.25 to 0.75, so 0.125 apart: 0.375 is shown as 0.38 and
    // 0.625 as 0.63.
    EXPECT_EQ(plot.xLabels(), QStringList({"0.25", "0.38", "0.50", "0.63", "0.75"}));

    // The real window: the strip under the trace follows the view's height.
    TemporaryHome home;
    int32_t frameId = -1, laneId = -1;
    auto document = analysedGel(frameId, laneId);
    for (const QSize& size : {QSize(500, 260), QSize(760, 420), QSize(900, 600)}) {
        ProfileWindow shown(document.get(), size);
        const int h = shown.view()->viewport()->height();
        // A scene may still have the height of an earlier layout. Its strip would then be measured
        // against the wrong viewport height, so the test waits until the two agree.
        ASSERT_TRUE(waitFor([&] { return shown.scene() && shown.scene()->sceneRect().height() == h; }));
        EXPECT_EQ(shown.scene()->stripHeight(), LPScene::stripHeightFor(h)) << h;
        EXPECT_EQ(shown.window->plot()->xLabels().first(), "0.00");
        EXPECT_EQ(shown.window->plot()->xLabels().last(), "1.00");
        EXPECT_NEAR(shown.window->plot()->yScale().startPixel, shown.scene()->baselineY(), 1.0);
    }
}

TEST(LaneProfile, GrabMarginShrinksWithZoomButNeverVanishes)
{
    EXPECT_DOUBLE_EQ(TraceBandItem::grabMarginAt(1.0), 2.0);
    EXPECT_DOUBLE_EQ(TraceBandItem::grabMarginAt(5.0), 2.0);
    EXPECT_DOUBLE_EQ(TraceBandItem::grabMarginAt(35.0), 0.25);
    // A straight line through the last two values above, 2.0 at zoom 5 and 0.25 at zoom 35, would
    // cross zero near 39.3. These zooms lie beyond that point, where a margin of zero or less
    // would leave a band limit impossible to catch.
    for (double zoom : {40.0, 41.0, 80.0, 500.0}) {
        EXPECT_GT(TraceBandItem::grabMarginAt(zoom), 0.0) << zoom;
        // A few screen pixels at least.
        EXPECT_GE(TraceBandItem::grabMarginAt(zoom) * zoom, 7.9) << zoom;
    }
}

// The zoom is checked through the scroll bar: the point under the mouse has to stay where it was
// while the trace grows around it.
TEST(LaneProfile, WheelZoomKeepsThePointUnderTheMouse)
{
    TemporaryHome home;
    int32_t frameId = -1, laneId = -1;
    auto document = analysedGel(frameId, laneId);
    ProfileWindow shown(document.get());
    LPView& view = *shown.view();
    const double minimum = view.minimumZoom();
    EXPECT_DOUBLE_EQ(view.zoom(), minimum);

    const int n = shown.scene()->sampleCount();
    const QPoint at = view.mapFromScene(QPointF(0.75 * n, 100.0));
    QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    // 240 is two wheel notches of 120. Each adds 0.15 to the factor of a single event, so two give
    // 1.3 and not 1.15 times 1.15.
    EXPECT_NEAR(view.zoom(), minimum * 1.3, 1e-6);
    const QScrollBar* bar = view.horizontalScrollBar();
    // Also guards the division in the next check.
    ASSERT_GT(bar->maximum(), 0);
    // For a view of width W the trace grows to 1.3 W and the point moves from 0.75 W to 0.975 W.
    // Scrolling by 0.225 W brings it back, which is 0.75 of the scroll range of 0.3 W.
    EXPECT_NEAR(double(bar->value()) / bar->maximum(), 0.75, 0.02);

    // At (or past) the far end of the trace the wheel still zooms in there,
    // rather than taking the end for the whole-trace position.
    const double zoomed = view.zoom();
    view.horizontalScrollBar()->setValue(bar->maximum());
    const QPoint end = view.mapFromScene(QPointF(view.sceneRect().right() + 1.0, 100.0));
    QWheelEvent atEnd(end, view.viewport()->mapToGlobal(end), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &atEnd);
    EXPECT_NEAR(view.zoom(), zoomed * 1.15, 1e-6);
    EXPECT_GE(bar->value(), bar->maximum() - 1);

    // A touchpad's small steps: nothing until they make a notch, then one notch.
    view.setZoom(minimum);
    // The parts add up to 15, 45, 105 and then 120. The zoom is checked before each event, so it
    // must still be unchanged at 105, and only the last part completes the notch.
    for (const int part : {15, 30, 60, 15}) {
        EXPECT_NEAR(view.zoom(), minimum, 1e-6) << part;
        QWheelEvent small(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, part), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &small);
    }
    EXPECT_NEAR(view.zoom(), minimum * 1.15, 1e-6);

    // Zoomed in, the cursor line thins out; a right click without a drag
    // shows the whole trace again.
    const double width = shown.scene()->cursorWidth();
    QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, at);
    EXPECT_DOUBLE_EQ(view.zoom(), minimum);
    EXPECT_GE(shown.scene()->cursorWidth(), width);
    // A zoom far out of range is held at the maximum.
    view.setZoom(1e9);
    EXPECT_DOUBLE_EQ(view.zoom(), view.maximumZoom());
    // Puts the cursor line under the mouse again at the new zoom before its width is read.
    QTest::mouseMove(view.viewport(), at);
    EXPECT_NEAR(shown.scene()->cursorWidth(), 0.02, 1e-9);
}

// Renders a lane named by its ids straight into a pixmap, with no window open. The caller owns the
// result, hence the unique_ptr.
TEST(LaneProfile, ReportPictureShowsTheWholeLaneInAFrame)
{
    TemporaryHome home;
    int32_t frameId = -1, laneId = -1;
    auto document = analysedGel(frameId, laneId);
    FakeApplicationWindow app;
    std::unique_ptr<QPixmap> picture(
        LPWidget::renderProfilePixmap(&app, document.get(), frameId, laneId, QSize(600, 300)));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->size(), QSize(600, 300));
    const QImage image = picture->toImage();
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        image.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("lane_profile_report.png"));
    // The frame's vertical lines are at x 0 and 597, so the last columns of the 600 pixel picture
    // stay white.
    EXPECT_EQ(QColor(image.pixel(0, 150)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(597, 150)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(599, 150)), QColor(Qt::white));
    // The "Rf" title stands whole inside the frame: clear rows between it and
    // the frame's bottom line (y 297), and its ink above them.
    const auto inkInRow = [&image](int y) {
        int ink = 0;
        // Columns 2 to 595 leave out the frame's side lines, which would otherwise count as ink in
        // every row.
        for (int x = 2; x < 596; ++x)
            ink += qGray(image.pixel(x, y)) < 128;
        return ink;
    };
    EXPECT_EQ(QColor(image.pixel(300, 297)), QColor(Qt::black));
    EXPECT_EQ(inkInRow(296), 0);
    EXPECT_EQ(inkInRow(295), 0);
    int titleInk = 0;
    for (int y = 270; y < 295; ++y)
        titleInk += inkInRow(y);
    EXPECT_GT(titleInk, 0);
    // The red trace is there.
    int red = 0;
    // White also has a high red value, so green must be low as well for a pixel to count as red.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 100;
    EXPECT_GT(red, 50);
}

// The two checks differ on purpose. Equal cache keys mean the very same image data, not a second
// rendering that happens to look alike; the last check compares pixels, so a new image with the
// old content would fail it.
TEST(LaneProfile, LanePictureIsKeptAcrossABandEditAndMadeAgainForNewPixels)
{
    TemporaryHome home;
    int32_t frameId = -1, laneId = -1;
    auto document = analysedGel(frameId, laneId);
    ProfileWindow shown(document.get());
    const QImage first = shown.controller()->lanePicture();
    ASSERT_FALSE(first.isNull());

    // A band edit keeps the picture: same pixels, same lane.
    auto* copy = new OstrelNative::LaneFrame(*document->laneAndBandManager()->findLaneFrame(frameId));
    copy->lane(laneId)->bands()[0]->setLabel(L"edited");
    // The edited copy is handed over here and not deleted by the test. The document's own frame is
    // never changed in place.
    document->laneAndBandController()->viewModifiedLaneFrame(copy, LaneAndBandUndo::SetBandLabel);
    EXPECT_EQ(shown.controller()->lanePicture().cacheKey(), first.cacheKey());

    // New pixels make it again.
    OstrelNative::RawImage& raw = *document->channelImage(0)->rawImage();
    {
        // The claim lives in its own block, so it is given up before the document announces the
        // new pixels and the picture is made from them.
        OstrelNative::RawImageClaim claim(raw);
        for (int y = 0; y < raw.height(); ++y)
            std::fill_n(claim.row(y), raw.width(), uint16_t(0));
    }
    document->imageDataModified(0, false);
    EXPECT_NE(shown.controller()->lanePicture(), first);
}
