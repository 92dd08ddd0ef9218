// The document window's 3-D page, the image edits seen through the window,
// and the image merge opening its result as a new unsaved document.
#include "ScanFiles.h"
#include "ShownMainWindow.h"

#include "FileManager.h"
#include "app/DocumentWindow.h"
#include "app/MainWindow.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "views/CropImageCommand.h"
#include "views/ImageMerge.h"
#include "views/ImageMergeDialog.h"
#include "views/ImageZoomViewWidget.h"
#include "views/View3DWidget.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSet>
#include <QMdiArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

struct Fixture : ShownMainWindow
{
    ~Fixture() { setMergeDialogRunner(nullptr); }
    DocumentWindow* open(const QString& name)
    {
        window.processCommandLineParameters(writeGelScan(dir.path(), name));
        return window.documentWindows().last();
    }
};

QAction* toolAction(DocumentWindow* window, const QString& text)
{
    for (QAction* action : window->toolBar()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

TEST(DocumentWindow3D, ThePageComesAndGoes)
{
    Fixture f;
    DocumentWindow* window = f.open("Gel 1");
    QAction* view3D = toolAction(window, "3D");
    ASSERT_NE(view3D, nullptr);
    EXPECT_TRUE(view3D->isCheckable());
    EXPECT_EQ(view3D->toolTip(), "Switch to 3D view");
    EXPECT_EQ(view3D->shortcut(), QKeySequence(Qt::CTRL + Qt::Key_3));
    QSignalSpy toggled(window, &DocumentWindow::toggled3DView);

    view3D->trigger();
    ASSERT_NE(window->view3D(), nullptr);
    EXPECT_EQ(window->viewStack()->currentIndex(), 1);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled[0][0].toBool());
    EXPECT_TRUE(view3D->isChecked());
    for (const char* text : {"D", "+", "-", "F"})
        EXPECT_FALSE(toolAction(window, text)->isEnabled()) << text;
    // The view shows what the 2-D view showed: the whole image, fitted.
    EXPECT_EQ(window->view3D()->image(), window->zoomView()->image());
    EXPECT_EQ(window->view3D()->region(), QRect(0, 0, 200, 150));

    // A snapshot of the 3-D page: its viewport, drawn on white while capturing.
    EXPECT_EQ(window->snapshotRect().size(), window->view3D()->size());
    window->setSnapshotMode(true);
    EXPECT_EQ(window->view3D()->background, QColor(Qt::white));
    window->setSnapshotMode(false);
    EXPECT_EQ(window->view3D()->background, QColor(Qt::gray));

    // The transform works on the 2-D page only; colours and the 3-D switch stay.
    EXPECT_FALSE(toolAction(window, "T")->isEnabled());
    EXPECT_TRUE(toolAction(window, "L")->isEnabled());
    EXPECT_TRUE(view3D->isEnabled());

    // Pixels that change under the 3-D page are shown there too.
    window->undoStack()->push(new CropImageCommand(OstrelNative::PixelRect{10, 99, 109, 20}));
    EXPECT_EQ(window->view3D()->image(), window->document()->channelImage(0)->rawImage());
    EXPECT_EQ(window->view3D()->region(), QRect(0, 0, 100, 80));
    window->undoStack()->undo();
    EXPECT_EQ(window->view3D()->image(), window->document()->channelImage(0)->rawImage());

    // A pan in 3-D centres the 2-D view on the same part.
    window->zoomView()->setZoom(10.0);
    window->onView3DPanned(QRect(QPoint(20, 30), QPoint(61, 71)));
    const QRect visible = window->zoomView()->visibleImageRect();
    EXPECT_NEAR(visible.center().x(), 40, 2);
    EXPECT_NEAR(visible.center().y(), 50, 2);

    // Switching off folds the view back; the 2-D page returns when it is flat.
    view3D->trigger();
    EXPECT_FALSE(view3D->isChecked());
    for (const char* text : {"D", "+", "-", "F", "T"})
        EXPECT_TRUE(toolAction(window, text)->isEnabled()) << text;
    EXPECT_NE(window->view3D(), nullptr);
    ASSERT_TRUE(waitFor([&toggled] { return toggled.count() == 2; }));
    EXPECT_FALSE(toggled[1][0].toBool());
    EXPECT_EQ(window->view3D(), nullptr);
    EXPECT_EQ(window->viewStack()->currentIndex(), 0);
    EXPECT_EQ(window->viewStack()->count(), 1);
}

TEST(DocumentWindow3D, TheShownPageDrawsTheGelFrameAfterFrame)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an OpenGL display (the test script runs the suites under xvfb-run)";
    Fixture f;
    DocumentWindow* window = f.open("Gel 1");
    toolAction(window, "3D")->trigger();
    View3DWidget* view = window->view3D();
    ASSERT_NE(view, nullptr);
    // The page unfolds in the shown window, painted by the event loop as a
    // user sees it, each frame after the slider of the one before.
    ASSERT_TRUE(waitFor([view] { return !view->isFadingIn() && view->fade() == 1.0; }));
    ASSERT_TRUE(view->isVisible());
    for (int frame = 0; frame < 3; ++frame) {
        view->repaint();
        const QImage shot = view->grabFramebuffer();
        ASSERT_FALSE(shot.isNull());
        // Above the slider: the relief in many shades, not the grey clear colour.
        const QRect area(0, 0, shot.width(), shot.height() - 40 * int(view->devicePixelRatioF()));
        int relief = 0;
        QSet<QRgb> shades;
        for (int y = area.top(); y < area.bottom(); y += 2) {
            for (int x = area.left(); x < area.right(); x += 2) {
                const QRgb p = shot.pixel(x, y) & 0xffffff;
                relief += p != (QColor(Qt::gray).rgb() & 0xffffff);
                shades.insert(p);
            }
        }
        EXPECT_GT(relief, area.width() * area.height() / 4 / 5) << "frame " << frame;
        EXPECT_GT(shades.size(), 30) << "frame " << frame;
        if (frame == 2 && qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
            f.window.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(QStringLiteral("3d-view.png")));
    }
}

TEST(DocumentWindow3D, MergeOpensANewUnsavedDocument)
{
    Fixture f;
    DocumentWindow* gel = f.open("Gel 1");
    f.open("Gel 2");
    int shown = 0;
    setMergeDialogRunner([&shown](ImageMergeDialog& dialog) {
        ++shown;
        dialog.selectCandidate(0);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(mergeImage(gel->document(), &f.window));
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(f.window.documentWindows().size(), 3);
    DocumentWindow* merged = f.window.documentWindows().last();
    EXPECT_EQ(merged->document()->name(), "Gel 1+Gel 2");
    EXPECT_TRUE(merged->isWindowModified());
    EXPECT_EQ(f.window.fileManager()->documentCount(), 3);

    // The same merge again gets a numbered name.
    ASSERT_TRUE(mergeImage(gel->document(), &f.window));
    EXPECT_EQ(f.window.documentWindows().last()->document()->name(), "Gel 1+Gel 2 [1]");

    // Cancel makes nothing.
    setMergeDialogRunner([](ImageMergeDialog&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(mergeImage(gel->document(), &f.window));
    EXPECT_EQ(f.window.documentWindows().size(), 4);
}

} // namespace
