// The run panel of a protocol window during a simulated Nimbra run on the
// manual clock: each phase shows its control page, and the panel's pictures.
#include "ProtocolRunFixtures.h"
#include "ScopedDeviceClock.h"

#include "FileIO.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/StateMachine.h"
#include "protocols/StateMachineState.h"
#include "protocols/StateProgressUpdate.h"
#include "protocols/ui/ProtocolWindow.h"
#include "protocols/ui/RunControlWidget.h"
#include "settings/DeveloperMode.h"

#include <QAction>
#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

// Runs a protocol with detection on and report off, records a pair of state kind and shown page at
// each progress report, and judges the pairs once the run has ended.
TEST(ProtocolRunPanel, ControlPagesFollowTheRunStates)
{
    NimbraOffered offered;
    ScopedDeviceClock clock;
    ShownMainWindow shown;
    FKSettings().setDefaultImager(1);
    shown.window.createImagerManager();
    ProtocolWindow* window = newProtocol(shown);
    ASSERT_NE(window, nullptr);
    window->protocolSettings()->setEnableDetection(true);
    window->protocolSettings()->setEnableReport(false);

    // The answer is set before the click, so it is ready when the run asks its question.
    shown.dialogs.answer(QMessageBox::Yes);
    window->onRunClicked();
    ASSERT_NE(window->stateMachine(), nullptr);
    // The page the panel shows while each kind of state reports.
    QSet<QPair<int, int>> seen;
    int shots = 0;
    QObject::connect(window->stateMachine(), &StateMachine::updateProgress, window, [&] {
        const int kind = window->stateMachine()->currentStateKind();
        // The set keeps one entry for each distinct pair: repeated reports add nothing, but a kind
        // that ever shows a second page adds a second pair for the checks below to find.
        seen.insert(qMakePair(kind, window->runControl()->currentPage()));
        if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR") && kind <= 2 && shots < 8)
            window->grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR"))
                                    .filePath(QStringLiteral("run-panel-%1.png").arg(shots++)));
    });
    ASSERT_TRUE(waitFor([&] {
        StateMachine* machine = window->stateMachine();
        // Both conditions must hold together; a machine that ends in another state, such as
        // MachineStopped, keeps the wait from succeeding.
        return !window->isRunning() && machine->threadState() == MachineIdle;
    }));
    EXPECT_TRUE(seen.contains(qMakePair(int(StateMachineState::KindActivation), int(RunControlWidget::ActivationControls))));
    EXPECT_TRUE(seen.contains(qMakePair(int(StateMachineState::KindImaging), int(RunControlWidget::ImagingControls))));
    for (const auto& pair : seen) {
        if (pair.first != StateMachineState::KindActivation && pair.first != StateMachineState::KindImaging)
            EXPECT_EQ(pair.second, RunControlWidget::NoControls) << pair.first;
    }
    // Closing a modified protocol window asks about saving, so the window is marked as saved
    // before the main window goes.
    window->setSaved();
    shown.window.releaseImagerManager();
}
