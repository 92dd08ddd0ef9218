// Windows first shown over a main window maximised on the laptop desktops
// (1366 x 768 at 100 %, 1280 x 800 at 125 %, 1920 x 1080 at 150 %), under a
// window manager that frames them: the Standard Curve and the Lane Profile
// at their first places, the tray's default-protocol editor and the print
// preview each lie whole on the work area, judged in the device pixels the X
// server has (the toolkit rounds each of a frame's margins on its own); the
// editor shows its page at its own size, without scroll bars. Each desktop
// is a display of the test's own, in a fresh process that starts as the
// program does.
#include "DesktopFrames.h"
#include "HelperTest.h"
#include "PrivateDisplay.h"
#include "ShownMainWindow.h"

#include "app/MainWindow.h"
#include "output/ImagePrintPreview.h"
#include "protocols/Application.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ProtocolWindow.h"
#include "results/LPWindow.h"
#include "results/StandardCurveWindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtMath>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

constexpr char kHelperVariable[] = "LUMISTO_MAXIMISED_PLACES_HELPER";

// Runs the event loop until `condition` holds; false when `boundMs` pass first.
bool waitUntil(const std::function<bool()>& condition, int boundMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > boundMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The window's frame in device pixels once the window manager has framed it
// and it has stayed put for a fifth of a second (the program may look at
// its frame again and move it once it is framed); printed with the work area,
// and "WHOLE" when it lies on it.
QRect report(const char* name, QWidget* window)
{
    const unsigned long id = window->winId();
    const QRect work = deviceWorkArea();
    QRect frame;
    QElapsedTimer still;
    still.start();
    (void)waitUntil(
        [&] {
            const QRect now = deviceFrameOf(id);
            if (now != frame) {
                frame = now;
                still.restart();
            }
            return !frame.isEmpty() && still.elapsed() >= 200;
        },
        60000);
    std::printf("%s frame %d %d %d %d on %d %d %d %d (device pixels)\n", name, frame.x(), frame.y(), frame.width(),
                frame.height(), work.x(), work.y(), work.width(), work.height());
    if (!frame.isEmpty() && work.contains(frame))
        std::printf("%s WHOLE\n", name);
    std::fflush(stdout);
    return frame;
}

QAction* command(MainWindow& window, const char* name)
{
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

} // namespace

TEST(MaximisedWindowPlaces, ToolWindowsEditorAndPreviewWholeInDevicePixels)
{
    const auto check = [](const ScaledDesktop& c, const HelperRun& run) {
        ASSERT_EQ(run.exitCode, 0) << run.output.constData();
        const QByteArray& out = run.output;
        for (const char* window : {"STANDARD CURVE", "LANE PROFILE", "DEFAULT PROTOCOL EDITOR", "PRINT PREVIEW"})
            EXPECT_TRUE(out.contains(QByteArray(window) + " WHOLE\n")) << window << "\n" << out.constData();
        // Its own size: the page whole, nothing to scroll.
        EXPECT_TRUE(out.contains("DEFAULT PROTOCOL EDITOR WITHOUT SCROLL BARS\n")) << out.constData();
        // Its first place, as far as its frame lets it: the Lane Profile's
        // right edge at the main window's.
        EXPECT_TRUE(out.contains("LANE PROFILE AT THE RIGHT EDGE\n")) << out.constData();
        printFrames(desktopName(c.screen, c.dpi), out);
    };
    checkOnScaledDesktops(kScaledDesktops, "MaximisedWindowPlacesHelper.OpensTheWindows", kHelperVariable, check);
}

TEST(MaximisedWindowPlacesHelper, OpensTheWindows)
{
    if (!qEnvironmentVariableIsSet(kHelperVariable))
        GTEST_SKIP() << "runs as a helper of MaximisedWindowPlaces.ToolWindowsEditorAndPreviewWholeInDevicePixels";
    FirstStartMainWindow shown;
    MainWindow& window = shown.window;
    ASSERT_NO_FATAL_FAILURE(shown.showOnAGelScan());
    window.showMaximized();
    const QRect work = deviceWorkArea();
    ASSERT_TRUE(waitUntil([&] { return deviceFrameOf(window.winId()) == work && window.isMaximized(); }, 60000))
        << "main window not maximised";
    (void)report("MAIN WINDOW", &window);
    // Moved in whole pixels of the toolkit's, each frame edge and the work
    // area's rounded: as far as two of them, in device pixels, from its
    // first place.
    const int near = qCeil(2 * QGuiApplication::primaryScreen()->devicePixelRatio());

    command(window, "actionStandardCurve")->trigger();
    ASSERT_NE(window.standardCurveWindow(), nullptr);
    (void)report("STANDARD CURVE", window.standardCurveWindow());
    command(window, "actionStandardCurve")->trigger();

    command(window, "actionLaneProfile")->trigger();
    ASSERT_NE(window.laneProfileWindow(), nullptr);
    const QRect profile = report("LANE PROFILE", window.laneProfileWindow());
    if (work.right() - profile.right() <= near)
        std::printf("LANE PROFILE AT THE RIGHT EDGE\n");
    command(window, "actionLaneProfile")->trigger();

    {
        QPointer<ProtocolWindow> editor = ProtocolWindow::openModalEditor(
            ProtocolSettings(ImagerManagerIF::PendrelImagerType), PendrelApplication::BlueTray, true);
        ASSERT_FALSE(editor.isNull());
        (void)report("DEFAULT PROTOCOL EDITOR", editor);
        std::printf("DEFAULT PROTOCOL EDITOR size %d x %d, asks %d x %d\n", editor->width(), editor->height(),
                    editor->sizeHint().width(), editor->sizeHint().height());
        bool scrolls = false;
        for (const QScrollArea* area : editor->findChildren<QScrollArea*>()) {
            if (area->isVisible()
                && (area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible())) {
                std::printf("DEFAULT PROTOCOL EDITOR scroll bar on %s\n", qPrintable(area->objectName()));
                scrolls = true;
            }
        }
        if (!scrolls)
            std::printf("DEFAULT PROTOCOL EDITOR WITHOUT SCROLL BARS\n");
        editor->close();
        if (editor)
            delete editor;
    }

    {
        ImagePrintPreview preview(&window, false, window.activeDocumentWindow());
        preview.show();
        (void)report("PRINT PREVIEW", &preview);
    }
    std::fflush(stdout);
}
