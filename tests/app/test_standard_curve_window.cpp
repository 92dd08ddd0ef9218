// The Standard Curve command of the main window: one window at a time, opened
// on the curve of the tool box page, placed where it was last closed, and
// offered to the Snapshot dialog while shown.
#include "ScanFiles.h"
#include "ShownMainWindow.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "app/CaptureScreenDialog.h"
#include "app/MainWindow.h"
#include "results/StandardCurveWindow.h"
#include "settings/FKSettings.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QMdiArea>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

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

    // First opening: the bottom right corner of the main window, at the size hint.
    command->trigger();
    StandardCurveWindow* curves = f.window.standardCurveWindow();
    ASSERT_NE(curves, nullptr);
    EXPECT_TRUE(curves->isVisible());
    EXPECT_EQ(curves->size(), curves->sizeHint());
    EXPECT_EQ(curves->pos(), QPoint(f.window.geometry().right() - curves->width(),
                                    f.window.geometry().bottom() - curves->height()));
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
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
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
