// The main window stays on the screen while its panels come and go: every
// tool-box page with the Analysis Table shown and hidden, the tool box docked
// and undocked; a panel that grows the window past the screen's edge has it
// pulled back, and the window takes back its size when the panel goes. Every
// tool-box page fits the column of that window without scrolling sideways.
#include "ScanFiles.h"
#include "ShownMainWindow.h"

#include "app/MainWindow.h"
#include "app/ToolBoxDock.h"
#include "results/DataTableWidget.h"
#include "toolboxes/TabbedToolBoxWidget.h"
#include "toolboxes/ToolBoxAnimationWidget.h"
#include "toolboxes/ToolBoxSelectorWidget.h"
#include "toolboxes/ToolBoxTitleWidget.h"

#include <QAction>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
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

// The visible controls of the page that reach past the column's sides.
std::string cutOff(QWidget* page, const QWidget* viewport)
{
    QStringList cut;
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(page) || child->isWindow())
            continue;
        const int left = child->mapTo(viewport->window(), QPoint(0, 0)).x()
                         - viewport->mapTo(viewport->window(), QPoint(0, 0)).x();
        if (left < 0 || left + child->width() > viewport->width())
            cut << QStringLiteral("%1 %2..%3")
                       .arg(child->objectName().isEmpty() ? QLatin1String(child->metaObject()->className())
                                                          : child->objectName())
                       .arg(left)
                       .arg(left + child->width() - 1);
    }
    return cut.join(QStringLiteral(", ")).toStdString();
}

} // namespace

// On the laptop screen's first-start window every page of the tool box, and
// every tab of the tabbed ones, fits the column: no sideways scrolling, no
// control reaching past an edge, the selector's buttons centred; a page that
// fits the column's height does not scroll either, and a page opens at its top.
TEST(MainWindowOnScreen, EveryToolBoxPageFitsTheColumnOfALaptopWindow)
{
    Fixture f;
    f.window.setGeometry(50, 10, 1266, 668);
    settle();
    ToolBoxDock* dock = f.window.toolBoxDock();
    auto* scroller = dock->findChild<QScrollArea*>(QStringLiteral("toolBoxScrollArea"));
    ASSERT_NE(scroller, nullptr);
    QWidget* viewport = scroller->viewport();
    EXPECT_EQ(dock->width(), 165);
    auto fits = [&](const std::string& what) {
        EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible()) << what;
        EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0) << what;
        EXPECT_EQ(cutOff(dock->pages()->currentWidget(), viewport), "") << what;
    };
    fits("selector");
    QPushButton* autoAnalysis = dock->selector()->autoAnalysisButton();
    EXPECT_LE(std::abs(autoAnalysis->mapTo(viewport, autoAnalysis->rect().center()).x() - viewport->width() / 2), 2);

    // Page, tab, and whether it is short enough not to scroll at all.
    const struct
    {
        int page, tab;
        bool fitsHeight;
    } pages[] = {{1, 0, true},  {2, 0, false}, {2, 1, true},  {3, 0, true},
                 {4, 0, true},  {4, 1, false}, {5, 0, false}, {6, 0, false}};
    for (const auto& page : pages) {
        dock->pages()->setCurrentIndex(page.page);
        if (auto* tabbed = qobject_cast<TabbedToolBoxWidget*>(dock->pages()->currentWidget()))
            tabbed->tabBar()->setCurrentIndex(page.tab);
        settle();
        const std::string what = "page " + std::to_string(page.page) + ", tab " + std::to_string(page.tab);
        fits(what);
        if (page.fitsHeight) {
            EXPECT_FALSE(scroller->verticalScrollBar()->isVisible()) << what;
        }
    }

    dock->pages()->setCurrentIndex(0);
    settle();
    scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
    ASSERT_GT(scroller->verticalScrollBar()->value(), 0);
    dock->onToolSelectionChanged(5);
    settle();
    EXPECT_EQ(dock->currentPage(), 6);
    EXPECT_EQ(scroller->verticalScrollBar()->value(), 0);
}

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
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(f.window.geometry(), firstStart);
    QTest::mousePress(dock->animation(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(60000));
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
