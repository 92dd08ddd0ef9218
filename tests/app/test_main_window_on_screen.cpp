// The main window stays on the screen while its panels come and go: every
// tool-box page with the Analysis Table shown and hidden, the tool box docked
// and undocked; a panel that grows the window past the screen's edge has it
// pulled back, and the window takes back its size when the panel goes.
#include "ScanFiles.h"
#include "ShownMainWindow.h"

#include "app/MainWindow.h"
#include "app/ToolBoxDock.h"
#include "results/DataTableWidget.h"
#include "toolboxes/ToolBoxAnimationWidget.h"
#include "toolboxes/ToolBoxTitleWidget.h"

#include <QAction>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimeLine>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QAction* action(MainWindow& window, const char* name)
{
    return window.findChild<QAction*>(QLatin1String(name));
}

// Lets queued layout and placement work run.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

struct Fixture : ShownMainWindow
{
    Fixture()
    {
        window.processCommandLineParameters(writeGelScan(dir.path(), QStringLiteral("Gel")));
        settle();
    }

    // Every page of the tool box with the table shown, then hidden; check
    // runs after each change.
    void everyPageAndTable(const std::function<void(const std::string&)>& check)
    {
        ToolBoxDock* dock = window.toolBoxDock();
        QAction* table = action(window, "actionDataTable");
        for (int page = 0; page < dock->pages()->count(); ++page) {
            dock->pages()->setCurrentIndex(page);
            settle();
            for (bool shown : {true, false}) {
                if (table->isChecked() != shown)
                    table->trigger();
                settle();
                check("page " + std::to_string(page) + (shown ? ", table shown" : ", table hidden"));
            }
        }
    }
};

} // namespace

TEST(MainWindowOnScreen, ALaptopWindowKeepsItsPlaceAndSizeWhatEverPanelShows)
{
    Fixture f;
    const QRect laptop(0, 0, 1366, 768);
    const QRect firstStart(50, 10, 1266, 668); // the first-start place on that screen
    f.window.setGeometry(firstStart);
    settle();
    f.everyPageAndTable([&](const std::string& what) {
        EXPECT_EQ(f.window.geometry(), firstStart) << what;
        EXPECT_TRUE(laptop.contains(f.window.frameGeometry())) << what;
    });

    // Undocked and docked again.
    ToolBoxDock* dock = f.window.toolBoxDock();
    QSignalSpy finished(dock->animation()->timeLine(), &QTimeLine::finished);
    QTest::mouseClick(dock->titleBar()->hideButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_EQ(f.window.geometry(), firstStart);
    QTest::mousePress(dock->animation(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(3000));
    settle();
    EXPECT_EQ(f.window.geometry(), firstStart);
}

TEST(MainWindowOnScreen, APanelThatGrowsTheWindowPastTheEdgeHasItPulledBackAndTheSizeComesBackWhenItGoes)
{
    Fixture f;
    const QRect available = f.window.screen()->availableGeometry();
    const QRect low(available.left() + 20, available.bottom() - 400, 700, 380);
    f.window.setGeometry(low);
    settle();
    ASSERT_EQ(f.window.geometry(), low);
    // A table that insists on more room than the window has below its top.
    f.window.analysisTable()->setMinimumHeight(f.window.height() - f.window.minimumSizeHint().height() + 150);
    action(f.window, "actionDataTable")->trigger();
    settle();
    EXPECT_GT(f.window.height(), low.height());
    EXPECT_TRUE(available.contains(f.window.frameGeometry()))
        << f.window.frameGeometry().top() << " " << f.window.frameGeometry().bottom();

    action(f.window, "actionDataTable")->trigger();
    settle();
    EXPECT_EQ(f.window.size(), low.size());
    EXPECT_TRUE(available.contains(f.window.frameGeometry()));
}
