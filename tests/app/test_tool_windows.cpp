/*
 * Drives the tool windows of the main window through their menu actions and compares what they
 * show with the state of the documents behind them. Each test builds its own fixture with two open
 * scans, triggers actions by object name and then reads the resulting windows back through the
 * main window's accessors. Events are processed wherever activation, layout or painting has to
 * settle before a comparison. Modal dialogs are operated from timers queued beforehand, because
 * the call that opens one does not return until it is closed.
 */
#include "ScanFiles.h"
#include "ShownMainWindow.h"

#include "DisplayChange.h"
#include "app/DocumentWindow.h"
#include "app/ImageOverviewView.h"
#include "app/ImageOverviewWindow.h"
#include "app/ImageTransformWindow.h"
#include "app/MainWindow.h"
#include "app/UndoViewWindow.h"
#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "image/ImageColormap.h"
#include "views/DistributionColormapWidget.h"
#include "views/ImageColormapButton.h"
#include "views/ImageColormapDialog.h"
#include "views/ImageHistogramWidget.h"
#include "views/ImageOverviewHandler.h"
#include "views/ImageTransformDialog.h"
#include "views/ImageTransformWidget.h"
#include "views/ImageZoomViewWidget.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QUndoView>

#include <gtest/gtest.h>

namespace {

// The name must be the object name of an existing action, since callers use the result without a
// null check. The search covers all descendants of the window, so it does not matter which menu or
// child owns the action.
QAction* action(MainWindow& window, const char* name)
{
    return window.findChild<QAction*>(QLatin1String(name));
}

void keepScreenshot(const QImage& shot, const QString& name)
{
    // Without this variable nothing is written, so the screenshot test can run where no output
    // folder exists. The folder has to exist already, because saving does not create it, and the
    // image format follows from the suffix of the name.
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name));
}

// Two open scans, the second one active.
struct Fixture : ShownMainWindow
{
    // Both stay null when fewer scans open than expected, and neither is owned by the fixture.
    DocumentWindow* first = nullptr;
    DocumentWindow* second = nullptr;

    Fixture()
    {
        // Both paths travel in one string separated by a semicolon, so the two scans open in a
        // single call and in this order.
        window.processCommandLineParameters(writeGelScan(dir.path(), QStringLiteral("Gel 1")) + QLatin1Char(';') +
                                            writeGelScan(dir.path(), QStringLiteral("Gel 2")));
        // value() gives null for an index out of range instead of asserting. A test can therefore
        // check the second pointer alone: if it is set, the list had at least two entries.
        first = window.documentWindows().value(0);
        second = window.documentWindows().value(1);
    }
    // The MDI area activates sub windows, not their contents, so the document window is first
    // matched to the sub window that holds it. Events are processed before returning, so callers
    // can compare the tool windows right away. A window that is not in the area changes nothing.
    void activate(DocumentWindow* w)
    {
        for (QMdiSubWindow* sub : window.mdiArea()->subWindowList())
            if (sub->widget() == w)
                window.mdiArea()->setActiveSubWindow(sub);
        QApplication::processEvents();
    }
};

// Sends one press, one move and one release straight to the widget, with no intermediate
// positions. Both points are in widget coordinates. Delivery is synchronous, so the effects of the
// handlers are visible on return.
void drag(QWidget* widget, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // A move has no button that caused it, hence NoButton, but the left button is still reported
    // as held. The release below is the reverse: it names the left button and reports none held.
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace

TEST(ToolWindows, FollowTheActiveDocumentAcrossTwoDocuments)
{
    Fixture f;
    ASSERT_NE(f.second, nullptr);
    action(f.window, "actionImageOverview")->trigger();
    action(f.window, "actionImageTransform")->trigger();
    action(f.window, "actionUndoView")->trigger();
    ImageOverviewWindow* overview = f.window.imageOverviewWindow();
    ImageTransformWindow* transform = f.window.imageTransformWindow();
    UndoViewWindow* history = f.window.undoViewWindow();
    ASSERT_TRUE(overview && transform && history);
    EXPECT_TRUE(action(f.window, "actionImageOverview")->isChecked());
    EXPECT_EQ(overview->windowTitle(), QStringLiteral("Image Overview"));
    EXPECT_EQ(transform->windowTitle(), QStringLiteral("Image Transform"));
    EXPECT_EQ(history->windowTitle(), QStringLiteral("Operations History"));

    // The second document is already active, so the first pass checks what the windows picked up
    // when they opened. The next two passes cover switching away and coming back.
    for (DocumentWindow* active : {f.second, f.first, f.second}) {
        f.activate(active);
        ASSERT_EQ(f.window.activeDocumentWindow(), active);
        EXPECT_EQ(overview->view()->documentWindow(), active);
        EXPECT_EQ(overview->view()->image(), active->document()->channelImage(0)->rawImage());
        EXPECT_EQ(transform->widget()->imageView(), active->zoomView());
        EXPECT_EQ(transform->widget()->histogram()->image(), active->zoomView()->image());
        EXPECT_EQ(history->undoView()->stack(), active->undoStack());
    }

    // Zooming the active view marks its visible part in the overview; the other
    // document's view no longer reaches the overview.
    f.second->zoomView()->zoomTo(f.second->zoomView()->maxZoom());
    ASSERT_NE(overview->view()->handler()->rectItem(), nullptr);
    EXPECT_EQ(overview->view()->handler()->shownRect(), f.second->zoomView()->visibleImageRect());
    // Taken while the second document is active, which is how the loop above ended. Zooming the
    // inactive first view must leave this rectangle unchanged.
    const QRect shown = overview->view()->handler()->shownRect();
    f.first->zoomView()->zoomTo(f.first->zoomView()->maxZoom());
    EXPECT_EQ(overview->view()->handler()->shownRect(), shown);

    // Closing every document empties all three.
    f.dialogs.answer(QMessageBox::No);
    // One answer for each open document is lined up before the closing starts.
    f.dialogs.answer(QMessageBox::No);
    f.window.mdiArea()->closeAllSubWindows();
    QApplication::processEvents();
    // The pointers fetched at the start are used again here, so the tool windows have to outlive
    // the documents and merely let go of them.
    EXPECT_FALSE(overview->view()->hasImage());
    EXPECT_EQ(transform->widget()->imageView(), nullptr);
    EXPECT_EQ(transform->widget()->histogram()->image(), nullptr);
    EXPECT_EQ(history->undoView()->stack(), nullptr);
}

TEST(ToolWindows, ClosingUnchecksAndReopeningComesBackInPlace)
{
    Fixture f;
    QAction* open = action(f.window, "actionImageOverview");
    open->trigger();
    ImageOverviewWindow* overview = f.window.imageOverviewWindow();
    ASSERT_NE(overview, nullptr);
    const QRect placed(150, 160, 320, 240);
    overview->setGeometry(placed);
    overview->close();
    // Deferred deletions are not carried out by ordinary event processing at this level, so they
    // are flushed explicitly. The old pointer must not be used from here on; the test asks the
    // main window again instead.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.window.imageOverviewWindow(), nullptr);
    EXPECT_FALSE(open->isChecked());

    open->trigger();
    ASSERT_NE(f.window.imageOverviewWindow(), nullptr);
    // This is a new window, so its position and size must have been kept outside the closed one.
    EXPECT_EQ(f.window.imageOverviewWindow()->geometry(), placed);
    // Unchecking closes it at once; the main window can go with tool windows open.
    open->trigger();
    // No deferred deletions are flushed here, so the accessor has to return null as soon as the
    // action is unchecked.
    EXPECT_EQ(f.window.imageOverviewWindow(), nullptr);
    // Two tool windows are left open on purpose, so that the fixture's destruction runs with them
    // still there.
    action(f.window, "actionUndoView")->trigger();
    action(f.window, "actionImageTransform")->trigger();
}

TEST(ToolWindows, FirstOpeningsLieBesideTheDocumentsOnTheScreenAtAUsableSize)
{
    Fixture f;
    const QRect screen = f.window.screen()->availableGeometry();
    // Mapped to global coordinates, because the geometry of a top level window is given on the
    // screen.
    const QRect menuBar(f.window.menuBar()->mapToGlobal(QPoint(0, 0)), f.window.menuBar()->size());
    // Holds the windows placed so far, both to recognise the new one and to test for overlap. With
    // an earlier window at (100, 100), 300 wide, the protected strip covers y from 100 to 119: a
    // new window at (130, 130) passes, one at (110, 110) fails.
    QList<QRect> places;
    for (const char* name : {"actionImageOverview", "actionImageTransform", "actionUndoView"}) {
        action(f.window, name)->trigger();
        QApplication::processEvents();
        QWidget* tool = nullptr;
        // The new window is found as a visible tool child of the main window whose geometry is not
        // recorded yet. One placed exactly over an earlier window is therefore not found, and the
        // assertion below fails for it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowFlags().testFlag(Qt::Tool) && w->parentWidget() == &f.window
                && !places.contains(w->geometry()))
                tool = w;
        ASSERT_NE(tool, nullptr) << name;
        const QRect placed = tool->geometry();
        EXPECT_TRUE(screen.contains(placed)) << name;
        EXPECT_GE(placed.width(), 280) << name;
        EXPECT_GE(placed.height(), 240) << name;
        EXPECT_GT(placed.top(), menuBar.bottom()) << name;
        // Side by side, or cascaded where the screen is too small for that:
        // no window hides the top of another.
        for (const QRect& earlier : places)
            EXPECT_FALSE(placed.intersects(QRect(earlier.topLeft(), QSize(earlier.width(), 20)))) << name;
        // Added after the checks, so that a window is not compared with itself.
        places << placed;
    }
}

TEST(ToolWindows, MinimisingTheMainWindowHidesTheOpenToolWindowsUntilItComesBack)
{
    Fixture f;
    action(f.window, "actionImageOverview")->trigger();
    action(f.window, "actionUndoView")->trigger();
    action(f.window, "actionStandardCurve")->trigger();
    action(f.window, "actionLaneProfile")->trigger();
    QWidget* overview = f.window.imageOverviewWindow();
    QWidget* history = f.window.undoViewWindow();
    QWidget* curves = f.window.standardCurveWindow();
    QWidget* profile = f.window.laneProfileWindow();
    ASSERT_TRUE(overview && history && curves && profile);

    // Only the minimised bit is added, which keeps states such as maximised. No events are
    // processed before the checks, so the tool windows must be hidden within this call.
    f.window.setWindowState(f.window.windowState() | Qt::WindowMinimized);
    EXPECT_FALSE(overview->isVisible());
    EXPECT_FALSE(history->isVisible());
    EXPECT_FALSE(curves->isVisible());
    EXPECT_FALSE(profile->isVisible());

    f.window.setWindowState(f.window.windowState() & ~Qt::WindowMinimized);
    EXPECT_TRUE(overview->isVisible());
    EXPECT_TRUE(history->isVisible());
    EXPECT_TRUE(curves->isVisible());
    EXPECT_TRUE(profile->isVisible());
    // The one never opened stays closed, and hiding closed none of them.
    EXPECT_EQ(f.window.imageTransformWindow(), nullptr);
    EXPECT_TRUE(action(f.window, "actionImageOverview")->isChecked());
    // The same pointer shows that the window was hidden and shown again, not closed and recreated.
    EXPECT_EQ(f.window.imageOverviewWindow(), overview);
}

TEST(ToolWindows, HandleMovesInTheTransformWindowAreStoredInTheDocument)
{
    Fixture f;
    action(f.window, "actionImageTransform")->trigger();
    ImageTransformWindow* window = f.window.imageTransformWindow();
    window->resize(400, 120);
    QApplication::processEvents();
    DistributionColormapWidget* bar = window->widget()->histogram()->colourBar();
    // Grabbing paints the bar at once, so it has been drawn at its new size before the marker
    // position is read.
    bar->grab();
    const float start = f.second->zoomView()->imageTransform().lowFraction;
    // Both points are computed before the first event is sent, so the drag covers 40 pixels even
    // though the marker moves along. Moving the low marker to the right raises the low fraction.
    drag(bar, QPoint(bar->lowMarkerX(), bar->height() / 2), QPoint(bar->lowMarkerX() + 40, bar->height() / 2));
    const OstrelNative::ImageTransformParameters now = f.second->zoomView()->imageTransform();
    EXPECT_GT(now.lowFraction, start);
    EXPECT_FLOAT_EQ(f.second->document()->channelData(0)->transform.lowFraction, now.lowFraction);
    EXPECT_FLOAT_EQ(f.second->document()->channelData(0)->transform.highFraction, now.highFraction);
    // The other document is untouched.
    EXPECT_NE(f.first->document()->channelData(0)->transform.lowFraction, now.lowFraction);
}

TEST(ToolWindows, ColormapChoiceRecolorsTheDocumentViewAndTheOverview)
{
    Fixture f;
    action(f.window, "actionImageOverview")->trigger();
    ImageOverviewView* overview = f.window.imageOverviewWindow()->view();
    ImageZoomViewWidget* view = f.second->zoomView();
    // A value between the cuts, where colormaps differ.
    const OstrelNative::ImageTransformParameters cuts = view->imageTransform();
    // The fraction is scaled to the image's range and truncated. With cuts at 0.25 and 0.75 and a
    // maximum of 65535, the midpoint 0.5 gives 32767.
    const auto mid = static_cast<uint16_t>((cuts.lowFraction + cuts.highFraction) / 2 * view->image()->maxValue());
    const QRgb before = view->displayColour(mid);

    // The tool bar command opens the dialog on this window's view.
    QAction* colors = nullptr;
    // The command is identified by its text on the tool bar of the document window, not by object
    // name as the main window's actions are.
    for (QAction* a : f.second->toolBar()->actions())
        if (a->text() == QLatin1String("L"))
            colors = a;
    ASSERT_NE(colors, nullptr);
    // Queued before the trigger because the dialog blocks in its own event loop. The timer fires
    // inside that loop, when the dialog is the active modal widget, and closing it lets the
    // trigger return.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<ImageColormapDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (ImageColormapButton* row : dialog->buttons())
            if (row->radioButton()->text() == QLatin1String("SYBR Green"))
                row->radioButton()->click();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    colors->trigger();
    EXPECT_EQ(f.second->document()->channelData(0)->colormapName, QStringLiteral("SYBR Green"));
    EXPECT_EQ(view->colormap()->name(), "SYBR Green");
    EXPECT_NE(view->displayColour(mid), before);
    // The overview must recolour along with the view, without any action of its own.
    EXPECT_EQ(overview->displayColour(mid), view->displayColour(mid));
    EXPECT_EQ(f.first->document()->channelData(0)->colormapName, QStringLiteral("Gray"));

    // Cancel in the transform dialog leaves the view as it was.
    const OstrelNative::ImageTransformParameters opening = view->imageTransform();
    // Same arrangement as above. The slider is moved first so that there is a change for Cancel to
    // discard.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<ImageTransformDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QSlider*>(QStringLiteral("gammaSlider"))->setValue(5000);
        dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    });
    f.second->showTransform();
    EXPECT_DOUBLE_EQ(view->imageTransform().gamma, opening.gamma);
    EXPECT_DOUBLE_EQ(overview->imageTransform().gamma, opening.gamma);
}

TEST(ToolWindows, Screenshots)
{
    Fixture f;
    // Zoomed in so that only part of the image is visible and the overview has a part to mark.
    f.second->zoomView()->zoomTo(3.0 * f.second->zoomView()->currentZoom());
    action(f.window, "actionImageOverview")->trigger();
    action(f.window, "actionImageTransform")->trigger();
    action(f.window, "actionUndoView")->trigger();
    DisplaySettings after = f.second->document()->displaySettings();
    after.showLanes = !after.showLanes;
    // Gives the history one entry to show. The settings before and after are both passed, and the
    // copy differs from the current ones only in the lane display.
    f.second->undoStack()->push(
        new DisplayChange(f.second->document(), f.second->document()->displaySettings(), after));
    f.window.imageOverviewWindow()->resize(300, 240);
    f.window.imageTransformWindow()->resize(360, 140);
    f.window.undoViewWindow()->resize(240, 160);
    // Lets the new sizes take effect before the windows are rendered.
    QApplication::processEvents();

    const QImage overview = f.window.imageOverviewWindow()->grab().toImage();
    const QImage transform = f.window.imageTransformWindow()->grab().toImage();
    const QImage history = f.window.undoViewWindow()->grab().toImage();
    const QImage document = f.second->grab().toImage();
    keepScreenshot(overview, QStringLiteral("image-overview-window.png"));
    keepScreenshot(transform, QStringLiteral("image-transform-window.png"));
    keepScreenshot(history, QStringLiteral("operations-history-window.png"));
    keepScreenshot(document, QStringLiteral("document-window.png"));

    // The overview's red marker is on screen.
    int red = 0;
    for (int y = 0; y < overview.height(); ++y)
        for (int x = 0; x < overview.width(); ++x) {
            const QColor c = overview.pixelColor(x, y);
            // Each match adds one. A pixel of (255, 0, 0) counts, while (255, 80, 80) does not
            // because its green and blue are too high.
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    // Asking for more than 20 pixels keeps a few stray reddish ones from passing as the marker.
    EXPECT_GT(red, 20);
    EXPECT_EQ(f.window.undoViewWindow()->undoView()->model()->rowCount(), 2); // the clean state and one command
    QStringList texts;
    for (QAction* a : f.second->toolBar()->actions())
        texts << a->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("T")));
    EXPECT_TRUE(texts.contains(QStringLiteral("L")));
}
