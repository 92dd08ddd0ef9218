// Sizes on the laptop desktops, under a window manager that frames the
// windows: 1366 x 768 at 100 %, 1280 x 800 at 125 % and 1920 x 1080 at 150 %.
// A document window keeps its size when the Analysis Table comes and goes;
// the tool box column keeps its width and title whole while protocol windows
// and the table come and go; a new protocol's pages show whole where the
// document area is as wide as they need; the print preview lies whole on the
// screen. Each desktop is a display of the test's own, in a fresh process
// that starts as the program does.
#include "DesktopFrames.h"
#include "HelperTest.h"
#include "ScanFiles.h"
#include "ScriptedDialogs.h"
#include "ShownMainWindow.h"
#include "TemporaryHome.h"

#include "FileIOQt/FileIO.h"
#include "app/DocumentWindow.h"
#include "app/MainWindow.h"
#include "app/ToolBoxDock.h"
#include "output/ImagePrintPreview.h"
#include "protocols/ui/FittingScrollArea.h"
#include "protocols/ui/ProtocolStepsStack.h"
#include "protocols/ui/ProtocolWindow.h"
#include "settings/FKSettings.h"
#include "toolboxes/ToolBoxTitleWidget.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr char kHelperVariable[] = "LUMISTO_SCALED_SIZES_HELPER";

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

const char* rect(const QRect& r)
{
    static char text[4][64];
    static int next = 0;
    char* out = text[next++ % 4];
    std::snprintf(out, sizeof text[0], "%d %d %d %d", r.x(), r.y(), r.width(), r.height());
    return out;
}

// The screenshot of the whole screen as the user sees it, when asked for.
void shoot(const char* name)
{
    const QString shots = qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR");
    if (shots.isEmpty())
        return;
    settle();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"),
                       QDir(shots).filePath(QStringLiteral("%1-%2.png").arg(screen.width()).arg(QLatin1String(name)))});
}

// The tool box column as the user sees it: its own width, its title whole,
// its pages without a sideways scroll bar.
void reportDock(MainWindow& window, const char* when)
{
    settle();
    ToolBoxDock* dock = window.toolBoxDock();
    const QLabel* title = dock->titleBar()->titleLabel();
    const bool titleWhole = title->fontMetrics().horizontalAdvance(title->text()) <= title->contentsRect().width();
    const auto* scroller = dock->findChild<QScrollArea*>(QStringLiteral("toolBoxScrollArea"));
    const bool sideways = scroller && scroller->horizontalScrollBar()->isVisible();
    std::printf("DOCK %s width %d title \"%s\" %d of %d%s\n", when, dock->width(), qPrintable(title->text()),
                title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width(),
                sideways ? " sideways scroll bar" : "");
    if (dock->width() == ToolBoxDock::kColumnWidth && titleWhole && !sideways)
        std::printf("DOCK %s WHOLE\n", when);
}

} // namespace

TEST(ScaledDesktopSizes, WindowsKeepTheirSizesAndShowWhole)
{
    const auto check = [](const ScaledDesktop& c, const HelperRun& run) {
        ASSERT_EQ(run.exitCode, 0) << run.output.constData();
        const QByteArray& out = run.output;
        EXPECT_TRUE(out.contains("DOCUMENT WINDOW BACK\n")) << out.constData();
        for (const char* when : {"first", "protocol and table", "protocol closed", "table hidden"})
            EXPECT_TRUE(out.contains(QByteArray("DOCK ") + when + " WHOLE\n")) << when << "\n" << out.constData();
        // Where the area gives the page the width its layout asks for, it
        // shows without a sideways scroll bar (every desktop here does).
        for (const char* imager : {"opened before", "nimbra", "kq", "kqt", "tray"})
            EXPECT_TRUE(out.contains(QByteArray("PROTOCOL ") + imager + " PAGE WHOLE\n")) << imager << "\n"
                                                                                       << out.constData();
        EXPECT_TRUE(out.contains("PRINT PREVIEW WHOLE\n")) << out.constData();
        if (qEnvironmentVariableIsSet("LUMISTO_SHOW_MEASURES"))
            std::printf("%s", out.constData());
    };
    checkOnScaledDesktops(kScaledDesktops, "ScaledDesktopSizesHelper.OpensTheWindows", kHelperVariable, check);
}

TEST(ScaledDesktopSizesHelper, OpensTheWindows)
{
    if (!qEnvironmentVariableIsSet(kHelperVariable))
        GTEST_SKIP() << "runs as a helper of ScaledDesktopSizes.WindowsKeepTheirSizesAndShowWhole";
    std::printf("SCALE %g\n", QGuiApplication::primaryScreen()->devicePixelRatio());
    FirstStartMainWindow shown;
    MainWindow& window = shown.window;
    ASSERT_NO_FATAL_FAILURE(shown.showOnAGelScan());
    DocumentWindow* document = window.activeDocumentWindow();
    settle();
    const QRect available = window.screen()->availableGeometry();
    std::printf("WORK AREA %s, MAIN WINDOW FRAME %s\n", rect(available), rect(window.frameGeometry()));
    reportDock(window, "first");

    // The Analysis Table shown below the documents and hidden again.
    QAction* table = window.findChild<QAction*>(QStringLiteral("actionDataTable"));
    ASSERT_NE(table, nullptr);
    auto* documentSub = qobject_cast<QMdiSubWindow*>(document->parentWidget());
    ASSERT_NE(documentSub, nullptr);
    const QRect documentPlace = documentSub->geometry();
    table->trigger();
    settle();
    std::printf("DOCUMENT WINDOW %s, with the table %s\n", rect(documentPlace), rect(documentSub->geometry()));
    table->trigger();
    settle();
    std::printf("DOCUMENT WINDOW after the table %s\n", rect(documentSub->geometry()));
    if (documentSub->geometry() == documentPlace)
        std::printf("DOCUMENT WINDOW BACK\n");

    // New protocol windows of each imager: the first page whole where the
    // document area is as wide as the window's layout asks (the main window
    // as wide as the screen), then the table shown under them and the tool
    // box column looked at.
    // One opened while the main window has its first, narrower place grows
    // with the area.
    ProtocolWindow* early = window.fileIO()->newProtocol(2);
    ASSERT_NE(early, nullptr);
    early->showFirstStep();
    settle();
    const int narrowArea = window.mdiArea()->viewport()->width();
    window.showMaximized();
    ASSERT_TRUE(waitFor([&] { return window.mdiArea()->viewport()->width() > narrowArea; }));
    settle();
    {
        auto* sub = qobject_cast<QMdiSubWindow*>(early->parentWidget());
        ASSERT_NE(sub, nullptr);
        FittingScrollArea* pages = early->stepsStack()->scrollArea();
        std::printf("PROTOCOL opened before window %s in area %s%s\n", rect(sub->geometry()),
                    rect(window.mdiArea()->viewport()->rect()),
                    pages->horizontalScrollBar()->isVisible() ? ", sideways scroll bar" : "");
        if (!pages->horizontalScrollBar()->isVisible() && window.mdiArea()->viewport()->rect().contains(sub->geometry()))
            std::printf("PROTOCOL opened before PAGE WHOLE\n");
        sub->close();
        settle();
    }
    const std::pair<int, const char*> imagers[] = {{1, "nimbra"}, {2, "kq"}, {3, "kqt"}, {4, "tray"}};
    for (const auto& [type, name] : imagers) {
        ProtocolWindow* protocol = window.fileIO()->newProtocol(type);
        ASSERT_NE(protocol, nullptr) << name;
        protocol->showFirstStep();
        settle();
        auto* sub = qobject_cast<QMdiSubWindow*>(protocol->parentWidget());
        ASSERT_NE(sub, nullptr) << name;
        FittingScrollArea* pages = protocol->stepsStack()->scrollArea();
        const QRect area = window.mdiArea()->viewport()->rect();
        std::printf("PROTOCOL %s window %s in area %s, page area %d wide of %d asked%s\n", name,
                    rect(sub->geometry()), rect(area), pages->width(), pages->sizeHint().width(),
                    pages->horizontalScrollBar()->isVisible() ? ", sideways scroll bar" : "");
        if (!pages->horizontalScrollBar()->isVisible() && area.contains(sub->geometry()))
            std::printf("PROTOCOL %s PAGE WHOLE\n", name);
        if (type == 2)
            shoot("new-protocol");
        if (type == 4) {
            table->trigger();
            settle();
            reportDock(window, "protocol and table");
            shoot("protocol-and-table");
        }
        sub->close();
        settle();
    }
    reportDock(window, "protocol closed");
    table->trigger();
    settle();
    reportDock(window, "table hidden");

    {
        ImagePrintPreview preview(&window, false, window.activeDocumentWindow());
        preview.show();
        ASSERT_TRUE(waitForFrame(&preview, 60000));
        settle();
        // The window manager may tell the frame late; the preview fits once it knows it.
        waitFor([&] { return available.contains(preview.frameGeometry()); });
        // The frame as the window system has it, in the screen's own pixels.
        const qreal ratio = preview.devicePixelRatioF();
        const QRect frame = preview.frameGeometry();
        std::printf("PRINT PREVIEW frame %s on %s\n", rect(frame), rect(available));
        if (available.contains(frame))
            std::printf("PRINT PREVIEW WHOLE\n");
        (void)ratio;
        shoot("print-preview");
    }
    std::fflush(stdout);
}
