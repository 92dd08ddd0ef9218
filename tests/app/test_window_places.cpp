// Where windows open on a scaled desktop under a window manager that frames
// them: the hood's Instrument Setup where the toolkit puts a dialog of its
// size over the main window; places stored at the top of the screen (over
// the main window's title bar) taken back exactly; the tool windows' first
// places apart, none over the title bar of one opened before. Each desktop
// (1366 x 768 at 96 dpi, 1280 x 800 at 120, 1920 x 1080 at 144) is a display
// of the test's own with openbox, in a fresh process that starts as the
// program does; every frame measured is printed with its desktop.
#include "DesktopFrames.h"
#include "HelperTest.h"
#include "ScanFiles.h"
#include "ScriptedDialogs.h"
#include "ShownMainWindow.h"
#include "TemporaryHome.h"

#include "app/ImageOverviewWindow.h"
#include "app/ImageTransformWindow.h"
#include "app/MainWindow.h"
#include "app/UndoViewWindow.h"
#include "imagers/TolvarImager.h"
#include "output/ImagePrintPreview.h"
#include "results/LPWindow.h"
#include "results/StandardCurveWindow.h"
#include "settings/FKSettings.h"
#include "widgets/WindowPlacement.h"
#include "wizards/InstrumentSetupDialog.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace {

constexpr char kHelperVariable[] = "LUMISTO_WINDOW_PLACES_HELPER";

// The main window's frame: that of a window whose frame the toolkit has not
// read. The manager frames a window where it was asked to put its client
// area; the toolkit reads the frame only when something makes it look, which
// may never happen to a window that stays where it was put.
QMargins gUnreadFrame;

// Waits a while for the window manager's frame and prints it; the frame.
QRect frameOf(const char* name, QWidget* window)
{
    // Shown first, however long a loaded machine takes.
    QElapsedTimer shown;
    shown.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed() && !window->geometry().isEmpty())
           && shown.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // A window the manager never moves may never have its frame read, so
    // that wait is short.
    (void)waitForFrame(window, 3000);
    // The manager has placed the frame where the program asked: on a loaded
    // machine it may still be passing through sizes of its own, so the frame
    // is read once it holds the window and stays put for a tenth of a second.
    // The toolkit can keep margins it took from a frame the manager had not
    // yet sized (a frame that does not hold the window) until the window next
    // moves; that frame is then read from the window system itself.
    const auto holds = [window](const QRect& frame) {
        return frame != window->geometry() && frame.contains(window->geometry());
    };
    QElapsedTimer settling, still;
    settling.start();
    still.start();
    QRect last = window->frameGeometry();
    while (settling.elapsed() < 10000 && (!holds(last) || still.elapsed() < 100)) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (window->frameGeometry() != last) {
            last = window->frameGeometry();
            still.restart();
        }
    }
    const char* how = "";
    QRect frame = window->frameGeometry();
    if (!holds(frame)) {
        const std::optional<WindowPlacement::Framed> framed = WindowPlacement::framed(window);
        if (framed && holds(framed->frame)) {
            frame = framed->frame;
            how = " (from the window system)";
        } else {
            frame = window->geometry().marginsAdded(gUnreadFrame);
            how = " (not read: the main window's)";
        }
    }
    std::printf("%s frame %d %d %d %d%s\n", name, frame.x(), frame.y(), frame.width(), frame.height(), how);
    std::fflush(stdout);
    return frame;
}

bool within(const QRect& a, const QRect& b, int pixels)
{
    return std::abs(a.left() - b.left()) <= pixels && std::abs(a.top() - b.top()) <= pixels
           && std::abs(a.right() - b.right()) <= pixels && std::abs(a.bottom() - b.bottom()) <= pixels;
}

QAction* command(MainWindow& window, const char* name)
{
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

} // namespace

// A document area too small for the windows side by side: each new window
// goes over the others but over none of their title bars, and never where
// one of them is, whichever window the list of those open ends with (the
// Standard Curve's comes last).
TEST(ToolWindowFirstPlaces, OverAFullAreaNoneCoversAnotherOnesTitleBar)
{
    const QMargins frame(1, 22, 1, 4);
    const QRect area(10, 80, 1000, 560);
    const QRect standardCurve(560, 300, 444, 334);
    for (const QSize hint : {QSize(420, 380), QSize(300, 260)}) {
        SCOPED_TRACE(hint.width());
        QList<QRect> taken = {QRect(520, 86, 484, 420), standardCurve};
        for (int opened = 0; opened < 4; ++opened) {
            const QRect placed =
                MainWindow::defaultToolWindowGeometry(hint, area, taken, frame).marginsAdded(frame);
            EXPECT_TRUE(area.contains(placed)) << opened;
            for (const QRect& other : taken) {
                EXPECT_NE(placed.topLeft(), other.topLeft()) << opened;
                EXPECT_FALSE(placed.intersects(QRect(other.topLeft(), QSize(other.width(), frame.top())))) << opened;
            }
            taken.prepend(placed);
        }
    }
}

TEST(WindowPlaces, WhereTheToolkitAndTheStoredPlacesPutThemOnEachScaledDesktop)
{
    const auto check = [](const ScaledDesktop& c, const HelperRun& run) {
        const QByteArray desktop = desktopName(c.screen, c.dpi);
        // The helper checks; a failure there is its exit code, told in its output.
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        EXPECT_TRUE(run.output.contains("WINDOW PLACES MEASURED\n")) << run.output.constData();
        printFrames(desktop, run.output);
    };
    checkOnScaledDesktops(kScaledDesktops, "WindowPlacesHelper.OpensTheWindows", kHelperVariable, check);
}

TEST(WindowPlacesHelper, OpensTheWindows)
{
    if (!qEnvironmentVariableIsSet(kHelperVariable))
        GTEST_SKIP() << "runs as a helper of WindowPlaces.WhereTheToolkitAndTheStoredPlacesPutThemOnEachScaledDesktop";
    FirstStartMainWindow shown;
    MainWindow& window = shown.window;
    ASSERT_NO_FATAL_FAILURE(shown.showOnAGelScan());
    const QRect available = window.screen()->availableGeometry();
    const QRect main = frameOf("MAIN WINDOW", &window);
    const QRect mainClient = window.geometry();
    gUnreadFrame = QMargins(mainClient.left() - main.left(), mainClient.top() - main.top(),
                            main.right() - mainClient.right(), main.bottom() - mainClient.bottom());

    // The hood's Instrument Setup (both kinds) opens where the toolkit puts
    // a dialog of its size over the main window, to the toolkit's rounding
    // at a fractional scale; centred across it, whole on the screen.
    for (const bool isKQ : {true, false}) {
        const char* name = isKQ ? "INSTRUMENT SETUP KQ" : "INSTRUMENT SETUP KQT";
        SCOPED_TRACE(name);
        TolvarImager hood(nullptr, isKQ);
        hood.setUseWhiteTrans(false);
        InstrumentSetupDialog setup(&hood, &window, &window);
        setup.show();
        const QRect frame = frameOf(name, &setup);
        const QRect client = setup.geometry();
        setup.hide();
        QDialog reference(&window, setup.windowFlags());
        reference.setFixedSize(client.size());
        reference.show();
        const QRect toolkit = frameOf("DIALOG OF ITS SIZE", &reference);
        const QRect toolkitClient = reference.geometry();
        reference.hide();
        EXPECT_TRUE(available.contains(frame));
        EXPECT_LE(std::abs(frame.center().x() - main.center().x()), 4);
        if (available.contains(toolkit)) {
            EXPECT_TRUE(within(client, toolkitClient, 1)) << toolkitClient.x() << "," << toolkitClient.y();
        } else {
            // Moved into the work area only as far as it must.
            EXPECT_TRUE(std::abs(client.left() - toolkitClient.left()) <= 1 && frame.top() == available.top());
        }
    }

    // First places: five tool windows opened in turn, each whole on the
    // screen, no two at one place, none over the title bar of one opened
    // (and so lying) before it.
    struct Opened
    {
        const char* name;
        QRect frame, titleBar;
        QMargins margins;
    };
    QList<Opened> opened;
    const auto open = [&](const char* name, const char* action, const std::function<QWidget*()>& tool) {
        command(window, action)->trigger();
        QWidget* shown = tool();
        ASSERT_NE(shown, nullptr) << name;
        const QRect frame = frameOf(name, shown);
        const QRect client = shown->geometry();
        opened.append({name, frame, WindowPlacement::titleBar(frame, client),
                       QMargins(client.left() - frame.left(), client.top() - frame.top(),
                                frame.right() - client.right(), frame.bottom() - client.bottom())});
    };
    open("STANDARD CURVE", "actionStandardCurve", [&] { return window.standardCurveWindow(); });
    open("LANE PROFILE", "actionLaneProfile", [&] { return window.laneProfileWindow(); });
    open("IMAGE OVERVIEW", "actionImageOverview", [&] { return window.imageOverviewWindow(); });
    open("IMAGE TRANSFORM", "actionImageTransform", [&] { return window.imageTransformWindow(); });
    open("OPERATIONS HISTORY", "actionUndoView", [&] { return window.undoViewWindow(); });
    ASSERT_EQ(opened.size(), 5);
    for (int later = 0; later < opened.size(); ++later) {
        const Opened& l = opened[later];
        EXPECT_TRUE(available.contains(l.frame)) << l.name;
        for (int earlier = 0; earlier < later; ++earlier) {
            const Opened& e = opened[earlier];
            EXPECT_NE(l.frame.topLeft(), e.frame.topLeft()) << l.name << " at the place of " << e.name;
            EXPECT_FALSE(l.frame.intersects(e.titleBar)) << l.name << " over the title bar of " << e.name;
        }
    }
    for (const char* action :
         {"actionStandardCurve", "actionLaneProfile", "actionImageOverview", "actionImageTransform", "actionUndoView"})
        command(window, action)->trigger();

    // Places stored at the top of the screen, over the main window's title
    // bar, are taken back exactly: the preview's (the frame's corner and the
    // client area's size) and the two curve windows' (client areas), each
    // with its own frame and its first size.
    const QRect previewAt(QPoint(available.left() + 100, available.top()), QSize(700, 450));
    FKSettings().setPrintPreviewGeometry(previewAt);
    QRect shownAt;
    {
        ImagePrintPreview preview(&window, false, window.activeDocumentWindow());
        preview.show();
        const QRect frame = frameOf("PRINT PREVIEW", &preview);
        EXPECT_EQ(frame.topLeft(), previewAt.topLeft());
        // At 150 % the toolkit asks the window manager to size windows in
        // steps of two device pixels, which can take one off the height.
        EXPECT_LE(std::abs(preview.width() - previewAt.width()), 1);
        EXPECT_LE(std::abs(preview.height() - previewAt.height()), 1);
        shownAt = QRect(preview.pos(), preview.size());
        // Closed where it opened, it keeps that place.
        preview.close();
    }
    EXPECT_EQ(FKSettings().printPreviewGeometry(), shownAt);

    const auto storedAtTop = [&](int index, int left) {
        const Opened& first = opened[index];
        return QRect(QPoint(available.left() + left + first.margins.left(), available.top() + first.margins.top()),
                     first.frame.marginsRemoved(first.margins).size());
    };
    const QRect curveAt = storedAtTop(0, 300);
    const QRect profileAt = storedAtTop(1, 150);
    FKSettings().setStdCurveGeometry(curveAt);
    FKSettings().setLaneProfileGeometry(profileAt);
    const struct
    {
        const char* name;
        const char* action;
        std::function<QWidget*()> tool;
        QRect at;
        std::function<QRect()> stored;
    } curves[] = {
        {"STORED STANDARD CURVE", "actionStandardCurve", [&] { return window.standardCurveWindow(); }, curveAt,
         [] { return FKSettings().stdCurveGeometry(); }},
        {"STORED LANE PROFILE", "actionLaneProfile", [&] { return window.laneProfileWindow(); }, profileAt,
         [] { return FKSettings().laneProfileGeometry(); }},
    };
    for (const auto& c : curves) {
        command(window, c.action)->trigger();
        QWidget* shown = c.tool();
        ASSERT_NE(shown, nullptr) << c.name;
        const QRect frame = frameOf(c.name, shown);
        EXPECT_EQ(shown->geometry(), c.at) << c.name;
        EXPECT_EQ(frame.top(), available.top()) << c.name;
        command(window, c.action)->trigger();
        EXPECT_EQ(c.stored(), c.at) << c.name;
    }

    std::printf("WINDOW PLACES MEASURED\n");
    std::fflush(stdout);
}
