// The Lane Profile window in the shell: its tool-bar command, its place and
// its snapshot.
#include "ScanFiles.h"
#include "ShownMainWindow.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "app/CaptureScreenDialog.h"
#include "app/DocumentWindow.h"
#include "app/MainWindow.h"
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "results/LPController.h"
#include "results/LPWidget.h"
#include "results/LPWindow.h"
#include "settings/FKSettings.h"

#include "model/LaneFrame.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMargins>
#include <QMdiArea>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

struct Fixture : ShownMainWindow
{
    // A scan with three lanes made by hand, the second one selected.
    ScanDataItem* openWithLanes()
    {
        window.processCommandLineParameters(writeGelScan(dir.path(), QStringLiteral("Gel 1")));
        DocumentWindow* active = window.activeDocumentWindow();
        if (!active)
            return nullptr;
        ScanDataItem* document = active->document();
        const int32_t frameId = document->laneAndBandController()->createLanesManually(3, 0.1f);
        const OstrelNative::LaneFrame* frame = document->laneAndBandManager()->findLaneFrame(frameId);
        document->laneAndBandManager()->setSelectedLane(frameId, frame->lanes()[1]->id());
        return document;
    }
    QAction* laneProfileAction() { return window.findChild<QAction*>(QStringLiteral("actionLaneProfile")); }
};

bool waitWithDeletions(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Outside a running loop a closed window's deletion waits for this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return condition();
}

} // namespace

TEST(LaneProfileWindow, ToolBarCommandOpensPlacesAndClosesTheWindow)
{
    Fixture f;
    ASSERT_TRUE(f.openWithLanes());
    QAction* command = f.laneProfileAction();
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isCheckable());
    EXPECT_EQ(command->toolTip(), "Show/hide the lane profile window");
    EXPECT_TRUE(f.window.findChild<QToolBar*>(QStringLiteral("toolBar"))->actions().contains(command));

    // The main window whole on the off-screen platform's small screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect outer = f.window.frameGeometry(), inner = f.window.geometry();
    f.window.setGeometry(screen.marginsRemoved(QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                                        outer.right() - inner.right(),
                                                        outer.bottom() - inner.bottom())));
    QApplication::processEvents();
    ASSERT_TRUE(screen.contains(f.window.frameGeometry()));
    command->trigger();
    LPWindow* profile = f.window.laneProfileWindow();
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(profile->isVisible());
    EXPECT_EQ(profile->objectName(), "LaneProfileWindow");
    // First opening: its right edge on the main window's, its frame whole on
    // the screen (narrower than the window: it is as wide as the screen).
    EXPECT_EQ(profile->geometry().right(), f.window.geometry().right());
    EXPECT_TRUE(screen.contains(profile->frameGeometry()));
    ASSERT_TRUE(waitWithDeletions([&] { return profile->windowTitle() == "Lane Profile - Lane 2"; }));
    EXPECT_EQ(profile->pages()->currentIndex(), 0);

    // The snapshot can take it now, below its tool bar and above its status bar.
    {
        CaptureScreenDialog dialog(&f.window, &f.window);
        auto* choice = dialog.findChild<QRadioButton*>(QStringLiteral("radioLaneProfile"));
        ASSERT_TRUE(choice->isEnabled());
        choice->setChecked(true);
        const QPixmap picture = dialog.capture();
        EXPECT_EQ(picture.size(), profile->snapshotRect().size());
    }

    // Closing it unchecks the command and keeps its place for the next opening.
    // (Inside the off-screen platform's 800 x 600 screen, where it is kept.)
    profile->setGeometry(60, 50, 560, 320);
    const QRect placed = profile->geometry();
    profile->close();
    ASSERT_TRUE(waitWithDeletions([&] { return f.window.laneProfileWindow() == nullptr; }));
    EXPECT_FALSE(command->isChecked());
    EXPECT_EQ(FKSettings().laneProfileGeometry(), placed);
    command->trigger();
    ASSERT_NE(f.window.laneProfileWindow(), nullptr);
    EXPECT_EQ(f.window.laneProfileWindow()->geometry(), placed);

    // Unchecking the command deletes it at once.
    command->trigger();
    EXPECT_EQ(f.window.laneProfileWindow(), nullptr);
    EXPECT_FALSE(command->isChecked());
}
