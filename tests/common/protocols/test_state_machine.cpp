/*
 * Plays protocol state machines against a fake host, a fake imager and scripted dialogs, and
 * checks which states get built, how a run ends and what it leaves behind. A test fills in the
 * host's settings, calls buildStates and then playMachine, and turns the event loop until the
 * machine is idle or stopped. The work of a state runs in its own thread, so hooks placed in the
 * fake imager share atomic flags with the test, which waits on a flag before it stops, skips or
 * deletes the machine. Host and imager are declared ahead of the machine and so outlive it.
 */
#include "ProtocolRunFakes.h"
#include "ScriptedDialogs.h"

#include "protocols/Application.h"
#include "protocols/StateMachine.h"
#include "protocols/StateMachineState.h"
#include "settings/ProductName.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace LumistoTest;

namespace {

struct Built
{
    QList<int> kinds;
    QList<bool> disabled;
};

// Copies kind and disabled flag out of the states as plain values, because the machine is local
// and its states must not be used once it is gone.
Built build(FakeRunHost& host, Imager* imager, bool positionGel)
{
    StateMachine machine;
    machine.buildStates(&host, imager, positionGel);
    Built built;
    for (StateMachineState* state : machine.states()) {
        built.kinds.append(state->kind());
        built.disabled.append(state->isDisabled());
    }
    return built;
}

// Records every progress record the machine relays and frees it.
struct Relayed
{
    // The lambda captures this object by address and the connection names no context object, so
    // the machine must have finished relaying before this object goes.
    explicit Relayed(StateMachine& machine)
    {
        QObject::connect(&machine, &StateMachine::updateProgress, [this](StateProgressUpdate* update) {
            results += update->result ? 1 : 0;
            stopClocks += update->stopClock ? 1 : 0;
            delete update;
        });
    }
    int results = 0;
    int stopClocks = 0;
};

// Plays the machine and keeps the event loop turning until it is idle or stopped. A timeout is
// recorded as a failure without ending the test, and the state reached by then is still returned
// for the caller to compare.
EStateMachineThreadState playToEnd(StateMachine& machine)
{
    machine.playMachine();
    EXPECT_TRUE(processUntil([&] {
        return machine.threadState() == MachineIdle || machine.threadState() == MachineStopped;
    }));
    return machine.threadState();
}

} // namespace

TEST(StateMachine, BuildsTheStatesOfTheProtocol)
{
    struct Case
    {
        const char* name;
        int type;
        int applicationId; // 0: none
        bool positionGel;
        bool activation, detection, mw, report;
        QList<int> kinds;
        QList<bool> disabled;
        bool withImager;
    };
    // The two lists run in step: disabled[i] belongs to kinds[i]. Kind 2, the imaging state, stays
    // enabled in every row, while kinds 0, 3, 4 and 5 follow the activation, detection, weight and
    // report switches. The third row has only the weight switch off, so only its fourth entry,
    // kind 4, is disabled.
    const Case cases[] = {
        {"Nimbra, everything on", 1, -1, false, true, true, true, true, {0, 2, 3, 4, 5}, {false, false, false, false, false}, true},
        {"Nimbra, analysis off", 1, -1, false, false, false, false, false, {0, 2, 3, 4, 5}, {true, false, true, true, true}, true},
        {"tray with the activating application", 4, 43, false, true, true, false, true, {0, 2, 3, 4, 5}, {false, false, false, true, false}, true},
        {"tray with another application", 4, 41, false, true, true, true, true, {2, 3, 4, 5}, {false, false, false, false}, true},
        {"tray without an application", 4, 0, false, true, true, true, true, {2, 3, 4, 5}, {false, false, false, false}, true},
        {"no imager reserved", 1, -1, false, true, true, true, true, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRunHost host(c.type);
        // A negative id keeps the application the host's settings came with, 0 takes it away and a
        // positive one installs it. For the tray, id 43 brings in the activation state, kind 0,
        // while 41 or none leaves it out although the activation switch is on.
        if (c.applicationId > 0)
            host.settings.setApplication(new PendrelApplication(c.applicationId, 1));
        else if (c.applicationId == 0)
            host.settings.setApplication(nullptr);
        host.settings.setEnableActivation(c.activation);
        host.settings.setEnableDetection(c.detection);
        host.settings.setEnableMwAnalysis(c.mw);
        host.settings.setEnableReport(c.report);
        FakeImager imager(c.type);
        // Without an imager buildStates makes no states at all, so both lists are expected to be
        // empty.
        const Built built = build(host, c.withImager ? &imager : nullptr, c.positionGel);
        EXPECT_EQ(built.kinds, c.kinds);
        EXPECT_EQ(built.disabled, c.disabled);
    }
}

TEST(StateMachine, RunsEveryStateAndEndsIdle)
{
    ScriptedDialogs dialogs;
    FakeRunHost host(1);
    host.settings.setEnableDetection(true);
    host.settings.setEnableMwAnalysis(false);
    FakeImager imager(1);
    StateMachine machine;
    machine.buildStates(&host, &imager, false);
    Relayed relayed(machine);
    // The spy starts after buildStates, so it counts just the transitions of the run itself.
    QSignalSpy changes(&machine, &StateMachine::threadStateChanged);

    EXPECT_EQ(playToEnd(machine), MachineIdle);
    EXPECT_EQ(changes.size(), 2); // running, then idle
    EXPECT_EQ(imager.activations, 1);
    EXPECT_EQ(imager.acquisitions, 1);
    EXPECT_EQ(relayed.results, 1);
    EXPECT_EQ(host.detections, 1);
    // A switched-off step completes without doing its work.
    EXPECT_EQ(host.analyses, 0);
    for (StateMachineState* state : machine.states())
        EXPECT_EQ(state->runState(), StateDone) << state->kind();
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // A machine is played once; playing it again while it runs changes nothing.
    StateMachine running;
    running.buildStates(&host, &imager, false);
    std::atomic<bool> entered{false};
    // Holds the second machine inside activation until a stop or skip arrives, so that the
    // repeated playMachine is sure to meet a machine that is still running.
    imager.activation = [&](FakeImager&, ImagerRunState& state) {
                waitForStopOrSkip(state, entered);
                return false;
            };
    Relayed more(running);
    running.playMachine();
    ASSERT_TRUE(processUntil([&] { return entered.load(); }));
    // Created only now, so that the change to running caused by the first call is not counted.
    QSignalSpy again(&running, &StateMachine::threadStateChanged);
    running.playMachine();
    EXPECT_EQ(again.size(), 0);
    // The hook refers to the local flag, so the run has to be over before this scope ends.
    running.stopMachine();
    ASSERT_TRUE(processUntil([&] { return running.threadState() == MachineStopped; }));
}

// A stop or an imaging failure ends the run as stopped, while a skip or a detection failure lets
// it go on to idle. Only the imaging failure resets the imager. The two failures show one message
// box each, titled after the imager for imaging and after the program for detection.
TEST(StateMachine, StopSkipAndFailuresEndTheRunAsTheyShould)
{
    // U+2122 is the trade mark sign, which directly follows the imager's name in the expected
    // title.
    const QString nimbraError = QStringLiteral("Vostrin Nimbra%1 Imager Error").arg(QChar(0x2122));
    struct Case
    {
        const char* name;
        bool stopInActivation;
        bool skipActivation;
        bool imagingFails;
        bool detectionFails;
        EStateMachineThreadState end;
        int acquisitions;
        QString boxTitle;
        int resets;
    };
    const Case cases[] = {
        {"stop during activation", true, false, false, false, MachineStopped, 0, QString(), 0},
        {"skip during activation goes on with imaging", false, true, false, false, MachineIdle, 1, QString(), 0},
        {"an imaging failure", false, false, true, false, MachineStopped, 1, nimbraError, 1},
        {"a detection failure", false, false, false, true, MachineIdle, 1, productName(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        FakeRunHost host(1);
        host.settings.setEnableDetection(true);
        if (c.detectionFails)
            host.detectionError = QStringLiteral("No lanes were found.");
        FakeImager imager(1);
        std::atomic<bool> entered{false};
        if (c.stopInActivation || c.skipActivation)
            imager.activation = [&](FakeImager&, ImagerRunState& state) {
                waitForStopOrSkip(state, entered);
                return false;
            };
        if (c.imagingFails)
            imager.acquisition = [](FakeImager& self, ImagerRunState&) {
                self.fail(QStringLiteral("The camera did not answer."));
                return true;
            };
        StateMachine machine;
        machine.buildStates(&host, &imager, false);
        Relayed relayed(machine);
        machine.playMachine();
        // The stop or skip has to fall between play and the end, so playToEnd cannot be used here.
        // Waiting for the flag makes sure the request meets activation work already under way and
        // not a state that has yet to begin.
        if (c.stopInActivation || c.skipActivation) {
            ASSERT_TRUE(processUntil([&] { return entered.load(); }));
            if (c.stopInActivation)
                machine.stopMachine();
            else
                machine.skipStateAndContiune();
        }
        ASSERT_TRUE(processUntil([&] {
            return machine.threadState() == MachineIdle || machine.threadState() == MachineStopped;
        }));
        EXPECT_EQ(machine.threadState(), c.end);
        EXPECT_EQ(imager.acquisitions, c.acquisitions);
        EXPECT_EQ(imager.resets, c.resets);
        if (c.boxTitle.isEmpty()) {
            EXPECT_TRUE(dialogs.messages().isEmpty());
        } else {
            // An assertion and not an expectation, because the next lines index the first message.
            ASSERT_EQ(dialogs.messages().size(), 1);
            EXPECT_EQ(dialogs.messages()[0].title, c.boxTitle);
            EXPECT_EQ(dialogs.messages()[0].text, c.imagingFails ? QStringLiteral("The camera did not answer.")
                                                                 : QStringLiteral("No lanes were found."));
        }
        if (c.imagingFails) {
            // The failure stops the countdown and marks its state in error.
            EXPECT_EQ(relayed.stopClocks, 1);
            EXPECT_EQ(machine.currentState()->displayState(), DisplayError);
        }
    }
}

// The tray imager has no signal accumulation: such a protocol fails in the
// imaging state without acquiring, with the imager's own last error.
TEST(StateMachine, ATrayProtocolWithSignalAccumulationFailsInImaging)
{
    ScriptedDialogs dialogs;
    FakeRunHost host(4);
    host.settings.setExposureMode(2);
    FakeImager imager(4);
    // Set before the run: nothing is acquired, so the box can only show an error the imager
    // already had.
    imager.fail(QStringLiteral("The tray is not calibrated."));
    StateMachine machine;
    machine.buildStates(&host, &imager, false);
    Relayed relayed(machine);
    EXPECT_EQ(playToEnd(machine), MachineStopped);
    EXPECT_EQ(imager.acquisitions, 0);
    EXPECT_EQ(relayed.stopClocks, 1);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].title, ImagerManagerIF::imagerTypeName(4) + QStringLiteral(" Error"));
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("The tray is not calibrated."));
}

TEST(StateMachine, AMachineDeletedMidRunEndsTheWorkBeforeItsStatesGo)
{
    // The work of a state runs in the state's own thread and calls back into
    // the state; deleting the machine must end that work while every part of
    // the state is still there (the sanitizers see a late call).
    ScriptedDialogs dialogs;
    FakeRunHost host(1);
    FakeImager imager(1);
    auto machine = std::make_unique<StateMachine>();
    machine->buildStates(&host, &imager, false);
    std::atomic<bool> entered{false};
    // Turns true only if the hook got past its wait and the state then reported the stop request.
    std::atomic<bool> returned{false};
    imager.activation = [&](FakeImager&, ImagerRunState& state) {
        waitForStopOrSkip(state, entered);
        // Still asks the state after the stop, as real work does between polls.
        returned.store(state.stopRequested());
        return false;
    };
    Relayed relayed(*machine);
    machine->playMachine();
    ASSERT_TRUE(processUntil([&] { return entered.load(); }));
    // Deletes the machine while the hook is still waiting. The explicit reset matters, since the
    // flags and the relay are declared after the machine and would otherwise be destroyed before
    // it.
    machine.reset();
    // Read straight after the reset with no further wait, so the destructor itself must have
    // waited for the hook to return.
    EXPECT_TRUE(returned.load());
}
