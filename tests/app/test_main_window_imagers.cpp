/*
 * Runs the main window together with the imager manager it creates, and follows a change of imager
 * or status out to the status bar, the tool bar, the simulator window and the protocol windows.
 * The default imager is stored in the settings before the manager is created, and the manager is
 * reached through one global instance, so a test that creates it also releases it at its end.
 * Where a simulator was opened, it is closed first, its deferred deletion is carried out and
 * status 0 is awaited before the release. The placing of the simulator is also checked as plain
 * arithmetic, without a window.
 */
#include "ShownMainWindow.h"

#include "imagers/ImagerManager.h"
#include "widgets/StatusBar.h"
#include "widgets/StatusBarWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(MainWindowImagers, StatusBarFollowsTheManagersDefaultImager)
{
    ShownMainWindow shown;
    // Stored before the manager exists, so that type 4 is already the default when the status bar
    // is first filled.
    FKSettings().setDefaultImager(4);
    // The instance is global to the process, so one left over from an earlier test would show
    // here.
    ASSERT_EQ(ImagerManagerIF::instance(), nullptr);
    shown.window.createImagerManager();
    ImagerManager* manager = shown.window.imagerManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ImagerManagerIF::instance(), manager);

    StatusBar* bar = shown.window.appStatusBar();
    // The character 0x2122 is the trade mark sign, given by its code to keep the source plain
    // ASCII.
    EXPECT_EQ(bar->imagerWidget()->text(), QStringLiteral("Tolvar%1 VM").arg(QChar(0x2122)));
    EXPECT_EQ(bar->imagerWidget()->toolTip(), QStringLiteral("Imager not ready"));
    // Status 2 for type 4 is passed in directly, as a report from the imager would be, and the
    // tool tip must turn to busy at once.
    manager->onSetImagerStatus(4, 2);
    EXPECT_EQ(bar->imagerWidget()->toolTip(), QStringLiteral("Imager busy"));
    // Type 3 has had no status set, so the tip must fall back from busy to not ready. A status bar
    // that renamed the imager but kept the old status would fail here.
    manager->setDefaultImager(3);
    EXPECT_EQ(bar->imagerWidget()->text(), QStringLiteral("Brannoc%1 KQT+").arg(QChar(0x2122)));
    EXPECT_EQ(bar->imagerWidget()->toolTip(), QStringLiteral("Imager not ready"));

    QCoreApplication::processEvents();
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
        shown.window.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("imagers.png"));

    // Must clear both the window's pointer and the global instance, or the next test could not
    // start from none.
    shown.window.releaseImagerManager();
    EXPECT_EQ(shown.window.imagerManager(), nullptr);
    EXPECT_EQ(ImagerManagerIF::instance(), nullptr);
}

} // namespace

#include "FileIO.h"
#include "ProtocolRunFixtures.h"
#include "ScopedDeviceClock.h"
#include "imagers/PNVSimulatorDialog.h"
#include "imagers/PendrelImager.h"
#include "imagers/PendrelSimulatorState.h"
#include "wizards/PNVSetupWizard.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ImagePushButton.h"
#include "protocols/ui/ProtocolWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QButtonGroup>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

namespace {

// Searches the manager's list for the type's status. The -1 for a type that is not listed differs
// from the statuses 0, 1 and 2 that the tests compare with.
int statusOf(ImagerManager* manager, int type)
{
    for (const ImagerStatusRecord& record : manager->imagerStatusList())
        if (record.type == type)
            return record.status;
    return -1;
}

// Writes a rectangle as "x,y widthxheight" for failure messages, for example "800,110 300x400".
std::string text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Shift is read from the test, not from the keyboard.
struct ShiftHeld
{
    // The query function is returned by reference, so assigning to it replaces it for the whole
    // program. The lambda takes held by value because the argument is gone by the time it is
    // called.
    explicit ShiftHeld(bool held) : mSaved(PNVSimulatorDialog::shiftHeldQuery())
    {
        PNVSimulatorDialog::shiftHeldQuery() = [held] { return held; };
    }
    // Puts the earlier query back even when an ASSERT leaves the test early, so the setting cannot
    // leak into the next test.
    ~ShiftHeld() { PNVSimulatorDialog::shiftHeldQuery() = mSaved; }
    std::function<bool()> mSaved;
};

// Reads the action's own visible flag each time the default imager changes, without opening any
// protocol.
TEST(MainWindowImagers, DefaultProtocolsIsOnTheToolBarForTheTrayImagerOnly)
{
    ShownMainWindow shown;
    FKSettings().setDefaultImager(4);
    shown.window.createImagerManager();
    auto* action = shown.window.findChild<QAction*>(QStringLiteral("actionDefaultProtocolSetup"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isVisible());
    // Starting from 4, the order 2, 4, 3 makes every step a real change: the action is hidden,
    // shown again and hidden.
    for (int type : {2, 4, 3}) {
        shown.window.imagerManager()->setDefaultImager(type);
        EXPECT_EQ(action->isVisible(), type == 4) << type;
    }
    shown.window.releaseImagerManager();
}

// Follows the Run button through its cases in one session: no tray, a first run, a press during
// the run, and a second run in the same window. Later steps rely on the state the earlier ones
// leave.
TEST(MainWindowImagers, TheSimulatorsRunButtonRunsTheTraysDefaultProtocol)
{
    // The clock and the Shift setting are declared ahead of the window, so they are destroyed
    // after it and stay in force while it shuts down.
    ScopedDeviceClock clock;
    ShiftHeld shift(false);
    ShownMainWindow shown;
    FKSettings().setDefaultImager(4);
    shown.window.createImagerManager();
    ImagerManager* manager = shown.window.imagerManager();
    auto* tray = qobject_cast<PendrelImager*>(manager->simulatedImager(4));
    ASSERT_NE(tray, nullptr);

    PNVSimulatorDialog* simulator = showPendrelSimulator();
    ASSERT_NE(simulator, nullptr);
    EXPECT_TRUE(isPendrelSimulatorShown());
    // Asking again must return the window that is already there, not a second one.
    EXPECT_EQ(showPendrelSimulator(), simulator);
    // Opening the simulator brings type 4 to status 1 but does not open the imager; it is open
    // only while something uses it.
    EXPECT_EQ(statusOf(manager, 4), 1);
    EXPECT_FALSE(manager->isImagerOpen(4));

    // No tray: the Start Page goes, the box comes, and a press while it is open does nothing.
    shown.window.on_actionQuickStart_triggered();
    ASSERT_NE(shown.window.startPage(), nullptr);
    // Arranged before the press that brings the message, so that the second press falls while the
    // box is open. The count of one message below shows that the second press was ignored.
    shown.dialogs.whileNextMessageOpen([&] { simulator->bigGreenButton()->click(); });
    simulator->bigGreenButton()->click();
    EXPECT_EQ(shown.window.startPage(), nullptr);
    ASSERT_EQ(shown.dialogs.messages().size(), 1);
    EXPECT_EQ(shown.dialogs.messages().first().kind, DialogHandler::MessageKind::Information);
    EXPECT_EQ(shown.dialogs.messages().first().title, QStringLiteral("Lumisto"));
    EXPECT_EQ(shown.dialogs.lastText(),
              QStringLiteral("No sample tray.\n\nInsert a sample tray into the imager and press the \"Run\" button on "
                             "the imager again to run the default protocol."));
    // The mark that a press is being handled must be gone once the box is closed, or later presses
    // would be ignored as well.
    EXPECT_FALSE(tray->isHandlingRunButton());

    // The UV tray with a default protocol: the first press opens its window and runs it.
    ProtocolSettings protocol(4);
    protocol.setApplication(tray->application(0, 0, 0));
    ASSERT_NE(protocol.application(), nullptr);
    // With detection, analysis and report off, the run ends without those steps.
    protocol.setEnableDetection(false);
    protocol.setEnableMwAnalysis(false);
    protocol.setEnableReport(false);
    // The protocol is stored under index 0 and tray button 0 is clicked next. The two must agree,
    // as the run uses the default protocol of the tray that is inserted.
    ASSERT_TRUE(tray->setDefaultProtocol(0, protocol));
    simulator->trayButtons()->button(0)->click();
    // Handles what the click on the tray button left queued before Run is pressed.
    QCoreApplication::processEvents();
    // Drops the "No sample tray" message, so that the check for no messages further down covers
    // both runs and the press between them.
    shown.dialogs.clear();

    simulator->bigGreenButton()->click();
    QList<ProtocolWindow*> windows = shown.window.fileIO()->defaultProtocolWindows(4);
    ASSERT_EQ(windows.size(), 1);
    ProtocolWindow* window = windows.first();
    EXPECT_TRUE(window->isRunning());
    EXPECT_TRUE(manager->isImagerOpen(4));
    // A press during the run: the imager is in use.
    simulator->bigGreenButton()->click();
    EXPECT_EQ(shown.window.fileIO()->defaultProtocolWindows(4).size(), 1);
    ASSERT_TRUE(waitFor([&] { return runEnded(window); }));
    // The end of the run must give the imager back, otherwise the next press would find it in use.
    EXPECT_FALSE(manager->isImagerOpen(4));

    // Pressed again: the same window runs, none is added.
    simulator->bigGreenButton()->click();
    // Compares the lists themselves, so it has to be the same window and not merely the same
    // number of them.
    EXPECT_EQ(shown.window.fileIO()->defaultProtocolWindows(4), windows);
    EXPECT_TRUE(window->isRunning());
    ASSERT_TRUE(waitFor([&] { return runEnded(window); }));
    EXPECT_TRUE(shown.dialogs.messages().isEmpty());

    QCoreApplication::processEvents();
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
        simulator->grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("pnv-simulator.png"));

    // Closing the simulator disconnects the simulated instrument.
    simulator->close();
    // Deferred deletions are not carried out by processEvents() in a test that runs no event loop,
    // so they are sent explicitly. The next line needs the window to be really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(isPendrelSimulatorShown());
    // The change to status 0 can come some time after the window has gone, so it is waited for
    // before the manager is released.
    ASSERT_TRUE(waitFor([&] { return statusOf(manager, 4) == 0; }));
    shown.window.releaseImagerManager();
}

// The wanted place has the simulator's right edge on the main window's and its top 60 below the
// main window's top. It is then pushed back onto the screen where needed.
TEST(MainWindowImagers, SimulatorPositionKeepsTheWindowOnScreen)
{
    const QRect screen(0, 0, 1366, 768);
    const QSize frame(300, 400);
    struct Case
    {
        const char* what;
        QRect main;
        QPoint expected;
    };
    // Inside: x = 100 + 1000 - 300 = 800 and y = 50 + 60 = 110. Past the right, 1200 is cut to
    // 1366 - 300 = 1066. The narrow window gives -50 + 200 - 300 = -150, raised to 0. Too low, 560
    // is cut to 768 - 400 = 368.
    const Case cases[] = {
        {"inside", QRect(100, 50, 1000, 600), QPoint(800, 110)},
        {"main window past the right edge", QRect(500, 50, 1000, 600), QPoint(1066, 110)},
        {"main window narrower than the simulator at the left", QRect(-50, 50, 200, 600), QPoint(0, 110)},
        {"too low for the whole simulator", QRect(100, 500, 1000, 260), QPoint(800, 368)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindow::simulatorPosition(c.main, 60, frame, screen), c.expected) << c.what;
}

// Checks the same rule on real windows, with the offset taken from the actual tool bar. Each use
// of the command must place the simulator anew.
TEST(MainWindowImagers, TheSimulatorSitsAtTheTopRightUnderTheToolBarOnEveryUse)
{
    ScopedDeviceClock clock;
    ShiftHeld shift(false);
    ShownMainWindow shown;
    FKSettings().setDefaultImager(4);
    shown.window.createImagerManager();
    const QRect screen = shown.window.windowHandle()->screen()->availableGeometry();
    // Leaves 50 pixels free at the right, as 60 less the offset of 10. The later move by 30
    // therefore still keeps the simulator's place on the screen, and no correction blurs the exact
    // comparison.
    shown.window.setGeometry(screen.x() + 10, screen.y() + 10, screen.width() - 60, screen.height() - 20);
    auto* toolBar = shown.window.findChild<QToolBar*>(QStringLiteral("toolBar"));
    ASSERT_NE(toolBar, nullptr);

    // Compares the simulator's outer frame with the main window's area inside its frame. The tool
    // bar's geometry is relative to the main window, so the window's own y is added to it.
    const auto placed = [&](PNVSimulatorDialog* simulator) {
        const QRect frame = simulator->frameGeometry();
        const QRect main = shown.window.geometry();
        return frame.x() + frame.width() == main.x() + main.width() &&
               frame.y() == main.y() + toolBar->geometry().y() + toolBar->geometry().height();
    };
    shown.window.on_actionPNV_Simulator_triggered();
    PNVSimulatorDialog* simulator = pendrelSimulatorState().window();
    ASSERT_NE(simulator, nullptr);
    EXPECT_TRUE(placed(simulator)) << text(simulator->frameGeometry());

    // Moved away, it comes back at the next use, to where the main window is now.
    simulator->move(screen.topLeft());
    shown.window.move(shown.window.pos() + QPoint(30, 0));
    shown.window.on_actionPNV_Simulator_triggered();
    EXPECT_EQ(pendrelSimulatorState().window(), simulator);
    EXPECT_TRUE(placed(simulator)) << text(simulator->frameGeometry());

    // With the main window hanging off the screen the simulator stays on it.
    shown.window.move(screen.x() + screen.width() - 200, screen.y());
    shown.window.on_actionPNV_Simulator_triggered();
    EXPECT_TRUE(screen.contains(simulator->frameGeometry())) << text(simulator->frameGeometry());

    simulator->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitFor([&] { return statusOf(shown.window.imagerManager(), 4) == 0; }));
    shown.window.releaseImagerManager();
}

// With Shift reported as held, the simulated instrument starts uncalibrated and the setup wizard
// appears. The imager must stay open for exactly as long as the wizard exists.
TEST(MainWindowImagers, ShiftAtOpeningPlaysAnInstrumentThatNeedsItsFirstSetUp)
{
    ShiftHeld shift(true);
    ShownMainWindow shown;
    FKSettings().setDefaultImager(4);
    shown.window.createImagerManager();
    ImagerManager* manager = shown.window.imagerManager();
    QList<int> statuses;
    // Connected before the simulator opens, so that the very first status is caught.
    QObject::connect(manager, &ImagerManager::defaultImagerStatusChanged,
                     [&](ImagerManagerIF::EImagerStatus status) { statuses << status; });

    PNVSimulatorDialog* simulator = showPendrelSimulator();
    ASSERT_NE(simulator, nullptr);
    EXPECT_FALSE(isSimulatorCalibrated());
    // The first-run wizard is shown without blocking and holds the imager
    // until it goes.
    PNVSetupWizard* wizard = nullptr;
    // The wizard is not handed back by the call that opens the simulator, so it is looked for
    // among the top-level windows. Hidden ones do not count.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<PNVSetupWizard*>(widget); found && found->isVisible())
            wizard = found;
    ASSERT_NE(wizard, nullptr);
    // Status 2 is the one shown as busy. If no signal had come, value(0) would give 0 and the
    // check would fail.
    EXPECT_EQ(statuses.value(0), 2);
    EXPECT_TRUE(manager->isImagerOpen(4));
    // Deleted directly, not later, so the release of the imager can be checked on the next line
    // without waiting.
    delete wizard;
    EXPECT_FALSE(manager->isImagerOpen(4));

    simulator->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitFor([&] { return statusOf(manager, 4) == 0; }));
    shown.window.releaseImagerManager();
}

} // namespace

namespace {

// Triggers the command twice, first with no protocol window and then with one open. The second
// time a message must come in place of the dialog.
TEST(MainWindowImagers, InstrumentSetupOpensTheDefaultImagersWindowOnlyWithNoProtocolOpen)
{
    ShownMainWindow shown;
    FKSettings().setDefaultImager(2);
    shown.window.createImagerManager();
    QAction* setup = shown.window.findChild<QAction*>(QStringLiteral("actionInstrument_Setup"));
    ASSERT_NE(setup, nullptr);

    QStringList opened;
    shown.dialogs.answer(QMessageBox::Yes); // the simulation, if it is offered
    // Stands in for the user at each dialog: it notes the class name and answers Rejected, so the
    // dialog ends without being accepted.
    shown.dialogs.work([&](QDialog& dialog) {
        opened << QString::fromLatin1(dialog.metaObject()->className());
        return int(QDialog::Rejected);
    });
    setup->trigger();
    // Comparing the whole list also shows that no other dialog came before or after the setup
    // window.
    EXPECT_EQ(opened, QStringList{QStringLiteral("InstrumentSetupDialog")});

    ASSERT_NE(newProtocol(shown), nullptr);
    // Empties the recorded messages, so the text read below can only come from the second trigger.
    shown.dialogs.clear();
    setup->trigger();
    EXPECT_EQ(shown.dialogs.lastText(),
              QStringLiteral("All protocol windows need to be closed before using the Instrument Setup."));
    // Still the one dialog from the first trigger, so the message replaced the setup window and
    // did not merely precede it.
    EXPECT_EQ(opened.size(), 1);
    shown.window.releaseImagerManager();
}

} // namespace
