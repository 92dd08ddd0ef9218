// The Standard Curve command of the main window: one window at a time, opened
// on the curve of the tool box page, placed where it was last closed, and
// offered to the Snapshot dialog while shown.
#include "DesktopFrames.h"
#include "HelperTest.h"
#include "ScanFiles.h"
#include "ShownMainWindow.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "app/CaptureScreenDialog.h"
#include "app/MainWindow.h"
#include "app/ToolBoxDock.h"
#include "app/UndoViewWindow.h"
#include "output/ImagePrintPreview.h"
#include "toolboxes/ToolBoxTitleWidget.h"
#include "results/LPWindow.h"
#include "results/StandardCurveWindow.h"
#include "settings/FKSettings.h"
#include "widgets/WindowPlacement.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QMessageBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QMargins>
#include <QMdiArea>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>

namespace {

struct Fixture : ShownMainWindow
{
    QAction* command() { return window.findChild<QAction*>(QStringLiteral("actionStandardCurve")); }
};

} // namespace

TEST(StandardCurveCommand, OpensOnceRemembersItsPlaceAndCanBeCaptured)
{
    Fixture f;
    f.window.processCommandLineParameters(writeGelScan(f.dir.path(), QStringLiteral("Gel 1")));
    ASSERT_NE(f.window.activeDocumentWindow(), nullptr);
    QAction* command = f.command();
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isCheckable());

    // First opening: its frame in the bottom right corner of the main window
    // at its size hint where that lies whole on the screen below the main
    // window's title bar. The off-screen platform's screen is lower than the
    // window, so it opens in the part of the document area on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    command->trigger();
    StandardCurveWindow* curves = f.window.standardCurveWindow();
    ASSERT_NE(curves, nullptr);
    EXPECT_TRUE(curves->isVisible());
    const QRect area(f.window.mdiArea()->mapToGlobal(QPoint(0, 0)), f.window.mdiArea()->size());
    EXPECT_TRUE((area & screen).contains(curves->frameGeometry()));
    // The image tools are showing: the document decides, and without analysis it has no curve.
    EXPECT_EQ(curves->requestedCurve(), StandardCurveWindow::MessagePage);
    EXPECT_EQ(curves->pages()->currentIndex(), StandardCurveWindow::MessagePage);
    EXPECT_FALSE(curves->optionBar()->isEnabled());
    QCoreApplication::processEvents();
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        curves->grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("standard_curve_app.png"));

    {
        CaptureScreenDialog dialog(&f.window, &f.window);
        auto* choice = dialog.findChild<QRadioButton*>(QStringLiteral("radioStdCurve"));
        ASSERT_TRUE(choice->isEnabled());
        choice->setChecked(true);
        EXPECT_EQ(dialog.capture().size(), curves->snapshotRect().size());
        EXPECT_EQ(curves->snapshotRect().top(), curves->optionBar()->height());
    }

    // Closed by its own button: the command is unchecked and the place kept for the next run.
    const QRect closedAt(screen.left() + 40, screen.top() + 60, 520, 420);
    curves->setGeometry(closedAt);
    curves->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.window.standardCurveWindow(), nullptr);
    EXPECT_FALSE(command->isChecked());
    EXPECT_EQ(FKSettings().stdCurveGeometry(), closedAt);

    command->trigger();
    ASSERT_NE(f.window.standardCurveWindow(), nullptr);
    EXPECT_EQ(f.window.standardCurveWindow()->geometry(), closedAt);
    // Unchecking the command destroys it.
    command->trigger();
    EXPECT_EQ(f.window.standardCurveWindow(), nullptr);
}

TEST(StandardCurveCommand, ToolBoxPageChoosesTheCurve)
{
    EXPECT_EQ(MainWindow::standardCurveForToolBoxPage(3), StandardCurveWindow::MWPage);
    EXPECT_EQ(MainWindow::standardCurveForToolBoxPage(4), StandardCurveWindow::QuantityPage);
    EXPECT_EQ(MainWindow::standardCurveForToolBoxPage(6), StandardCurveWindow::VolumePage);
    for (int page : {0, 1, 2, 5})
        EXPECT_EQ(MainWindow::standardCurveForToolBoxPage(page), StandardCurveWindow::MessagePage) << page;
}

// The first openings of the tool windows and the print preview lie whole in
// the work area, frame and title bar included, and keep clear of the main
// window's title bar (its buttons), under a window manager that frames them:
// on a laptop screen at 100 %, 1280 x 800 at 125 % and 1920 x 1080 at 150 %,
// with the main window at its first-start place. The tool box shows its
// titles whole. Each screen is a display of the test's own with a window
// manager, in a fresh process that starts as the program does.
TEST(ToolWindowFirstPlace, WholeInTheWorkAreaUnderAFramedWindowAtEachScale)
{
    const auto check = [](const ScaledDesktop& c, const HelperRun& run) {
        ASSERT_EQ(run.exitCode, 0) << run.output.constData();
        EXPECT_TRUE(run.output.contains(QByteArray("SCALE ") + QByteArray::number(c.dpi / 96.0) + "\n"))
            << run.output.constData();
        for (const char* window :
             {"STANDARD CURVE", "LANE PROFILE", "PRINT PREVIEW", "IMAGE OVERVIEW", "IMAGE TRANSFORM", "UNDO VIEW"}) {
            for (const char* verdict : {" WHOLE\n", " CLEAR\n"})
                EXPECT_TRUE(run.output.contains(QByteArray(window) + verdict))
                    << window << verdict << run.output.constData();
            EXPECT_FALSE(run.output.contains(QByteArray(window) + " NOT AT ITS PLACE"))
                << window << "\n" << run.output.constData();
        }
        EXPECT_FALSE(run.output.contains("TOOL BOX TITLE CUT")) << run.output.constData();
        // The tab row whole, without scroll arrows, at the first size.
        EXPECT_TRUE(run.output.contains("STANDARD CURVE TABS WHOLE\n")) << run.output.constData();
        printFrames(desktopName(c.screen, c.dpi), run.output);
    };
    checkOnScaledDesktops(kScaledDesktops, "ToolWindowFirstPlaceHelper.OpensTheWindows", "LUMISTO_TOOL_WINDOW_HELPER",
                          check);
}

TEST(ToolWindowFirstPlaceHelper, OpensTheWindows)
{
    if (!qEnvironmentVariableIsSet("LUMISTO_TOOL_WINDOW_HELPER"))
        GTEST_SKIP() << "runs as a helper of ToolWindowFirstPlace.WholeInTheWorkAreaUnderAFramedWindowAtEachScale";
    std::printf("SCALE %g\n", QGuiApplication::primaryScreen()->devicePixelRatio());
    FirstStartMainWindow shown;
    MainWindow& window = shown.window;
    ASSERT_NO_FATAL_FAILURE(shown.showOnAGelScan());

    const QRect available = window.screen()->availableGeometry();
    const QRect main = window.geometry();
    const QRect titleBar(window.frameGeometry().topLeft(), QPoint(window.frameGeometry().right(), main.top() - 1));
    const QMargins mainFrame(main.left() - window.frameGeometry().left(), main.top() - window.frameGeometry().top(),
                             window.frameGeometry().right() - main.right(),
                             window.frameGeometry().bottom() - main.bottom());
    std::printf("WORK AREA %d %d %d %d, MAIN WINDOW FRAME %d %d %d %d\n", available.x(), available.y(),
                available.width(), available.height(), window.frameGeometry().x(), window.frameGeometry().y(),
                window.frameGeometry().width(), window.frameGeometry().height());
    // `first`: the client rectangle the window's own rule gives it, kept where
    // its frame fits and covers no title bar of a tool window opened before.
    QList<QRect> titleBars;
    const auto report = [&](const char* name, QWidget* tool, const QRect& first = QRect()) {
        ASSERT_NE(tool, nullptr) << name;
        ASSERT_TRUE(waitForFrame(tool, 60000)) << name;
        // The manager has placed the frame where the program asked.
        QApplication::processEvents();
        const QRect frame = tool->frameGeometry();
        std::printf("%s frame %d %d %d %d\n", name, frame.x(), frame.y(), frame.width(), frame.height());
        if (available.contains(frame))
            std::printf("%s WHOLE\n", name);
        if (!frame.intersects(titleBar))
            std::printf("%s CLEAR\n", name);
        // To a pixel: a scaled desktop's window system places whole device pixels.
        const QRect at = tool->geometry();
        const bool there = std::abs(at.x() - first.x()) <= 1 && std::abs(at.y() - first.y()) <= 1
            && std::abs(at.width() - first.width()) <= 1 && std::abs(at.height() - first.height()) <= 1;
        const QRect firstFrame = first.marginsAdded(mainFrame);
        if (first.isValid() && available.contains(firstFrame) && !firstFrame.intersects(titleBar)
            && !WindowPlacement::coversAny(firstFrame, titleBars) && !there)
            std::printf("%s NOT AT ITS PLACE %d %d %d %d but %d %d %d %d\n", name, first.x(), first.y(),
                        first.width(), first.height(), at.x(), at.y(), at.width(), at.height());
        if (tool->isWindow() && tool->windowFlags().testFlag(Qt::Tool))
            titleBars.append(WindowPlacement::titleBar(frame, at));
    };

    window.findChild<QAction*>(QStringLiteral("actionStandardCurve"))->trigger();
    StandardCurveWindow* curves = window.standardCurveWindow();
    ASSERT_NE(curves, nullptr);
    // Its frame in the main window's bottom right corner, at its size hint.
    const QSize hint = curves->sizeHint();
    report("STANDARD CURVE", curves,
           QRect(main.bottomRight() - QPoint(hint.width() + mainFrame.right() - 1, hint.height() + mainFrame.bottom() - 1),
                 hint));
    auto* tabs = curves->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    const auto arrows = tabs->findChildren<QToolButton*>();
    if (tabs->width() >= tabs->sizeHint().width()
        && std::none_of(arrows.begin(), arrows.end(), [](QToolButton* arrow) { return arrow->isVisible(); }))
        std::printf("STANDARD CURVE TABS WHOLE\n");
    std::printf("STANDARD CURVE TABS %d of %d\n", tabs->width(), tabs->sizeHint().width());

    window.findChild<QAction*>(QStringLiteral("actionLaneProfile"))->trigger();
    LPWindow* profile = window.laneProfileWindow();
    ASSERT_NE(profile, nullptr);
    // Its right edge on the main window's, its top at the tool box's.
    const int dockTop = window.toolBoxDock()->mapTo(&window, QPoint(0, 0)).y();
    report("LANE PROFILE", profile,
           QRect(QPoint(main.right() - profile->width() + 1, main.top() + dockTop), profile->size()));

    window.findChild<QAction*>(QStringLiteral("actionImageOverview"))->trigger();
    report("IMAGE OVERVIEW", window.imageOverviewWindow());
    window.findChild<QAction*>(QStringLiteral("actionImageTransform"))->trigger();
    report("IMAGE TRANSFORM", window.imageTransformWindow());
    window.findChild<QAction*>(QStringLiteral("actionUndoView"))->trigger();
    report("UNDO VIEW", window.undoViewWindow());

    {
        ImagePrintPreview preview(&window, false, window.activeDocumentWindow());
        preview.show();
        report("PRINT PREVIEW", &preview);
    }

    // Every page's title, in the room the tool box's bar gives it.
    ToolBoxDock* dock = window.toolBoxDock();
    for (int page = 0; page < dock->pages()->count(); ++page) {
        dock->pages()->setCurrentIndex(page);
        QApplication::processEvents();
        const QLabel* title = dock->titleBar()->titleLabel();
        if (title->fontMetrics().horizontalAdvance(title->text()) > title->contentsRect().width())
            std::printf("TOOL BOX TITLE CUT \"%s\"\n", qPrintable(title->text()));
    }
    std::fflush(stdout);
}
