/*
 * Builds the states of a run in order and drives them one at a time through signals. playMachine
 * asks the current state for its preconditions; preconditionsDone starts the work, runDone asks
 * for the postconditions, and postconditionsDone moves to the next state or ends the run. Only the
 * state at mCurrent is connected, so the run signals reach no other. Both answers test
 * mThreadState, which is how a stop takes effect between steps. States must exist before play,
 * else the run ends at once as idle.
 */
#include "protocols/StateMachine.h"

#include "protocols/ActivationState.h"
#include "protocols/Application.h"
#include "protocols/DetectionState.h"
#include "protocols/Imager.h"
#include "protocols/ImagingNMState.h"
#include "protocols/ImagingKQState.h"
#include "protocols/ImagingPNVState.h"
#include "protocols/MWState.h"
#include "protocols/PositionState.h"
#include "protocols/PrintState.h"
#include "protocols/ProtocolRunHost.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/StateMachineState.h"
#include "protocols/StateProgressUpdate.h"

#include <QDebug>

namespace {
const int kNimbraType = 1;
const int kTolvarType = 2;
const int kBrannocType = 3;
const int kTrayType = 4;
const int kTrayActivationApplicationId = 43;
} // namespace

StateMachine::StateMachine()
{
    // Signals emitted in a state's thread are queued to this one, and Qt can queue only argument
    // types it knows.
    qRegisterMetaType<EStateMachineThreadState>("EStateMachineThreadState");
    qRegisterMetaType<EStateState>("EStateState");
    qRegisterMetaType<EStateDisplayState>("EStateDisplayState");
    qRegisterMetaType<StateProgressUpdate*>("StateProgressUpdate*");
}

StateMachine::~StateMachine()
{
    // The states are children; deleting them here, while this is still a
    // machine, lets a state that is mid-run end its work first.
    const QList<StateMachineState*> states = mStates;
    // Emptied first because a dying state delivers posted events while it waits: a late
    // postconditionsDone then finds no state to advance to and goes to endRun.
    mStates.clear();
    qDeleteAll(states);
}

void StateMachine::buildStates(ProtocolRunHost* window, Imager* imager, bool positionGel)
{
    const ProtocolSettings& settings = *window->protocolSettings();
    const int type = settings.imagerType();
    // Type 4 gets an activation state only with application 43; types 2 and 3 get none.
    const bool activation = type == kNimbraType ||
                            (type == kTrayType && settings.application() &&
                             settings.application()->id() == kTrayActivationApplicationId);
    if (activation)
        createState(StateMachineState::KindActivation, window, imager);
    if (positionGel)
        createState(StateMachineState::KindPositioning, window, imager);
    // Counts through kinds 2 to 5, so the run order rests on the enum values. A type 2 run with
    // positionGel gets positioning, imaging, detection, molecular weight and report: five states.
    for (int kind = StateMachineState::KindImaging; kind <= StateMachineState::KindReport; ++kind)
        createState(kind, window, imager);
    mCurrent = 0;
    if (!mStates.isEmpty()) {
        mStates.first()->enterState();
        connectState();
    }
}

void StateMachine::createState(int kind, ProtocolRunHost* window, Imager* imager)
{
    const ProtocolSettings& settings = *window->protocolSettings();
    const int type = settings.imagerType();
    // Types 1 to 4 get no states at all without an imager; another type, such as 0, still gets
    // detection, molecular weight and report.
    if (type >= 1 && type <= 4 && !imager)
        return;
    StateMachineState* state = nullptr;
    switch (kind) {
    case StateMachineState::KindActivation:
        state = new ActivationState(window, this, imager);
        // A disabled state still takes its place in the chain; the flag is read from the settings
        // once, here.
        state->setDisabled(!settings.enableActivation());
        break;
    case StateMachineState::KindImaging:
        if (type == kNimbraType)
            state = new ImagingNMState(window, this, imager);
        else if (type == kTrayType)
            state = new ImagingPNVState(window, this, imager);
        else if (type == kTolvarType || type == kBrannocType)
            state = new ImagingKQState(window, this, imager);
        break;
    case StateMachineState::KindPositioning:
        // Only the hood imagers have a lens the user can place the gel under.
        if (type == kTolvarType || type == kBrannocType)
            state = new PositionState(window, this, imager);
        break;
    case StateMachineState::KindDetection:
        state = new DetectionState(window, this);
        state->setDisabled(!settings.enableDetection());
        break;
    case StateMachineState::KindMolecularWeight:
        state = new MWState(window, this);
        state->setDisabled(!settings.enableMwAnalysis());
        break;
    case StateMachineState::KindReport:
        state = new PrintState(window, this);
        state->setDisabled(!settings.enableReport());
        break;
    default:
        break;
    }
    // Still null for a kind the type has no state for, such as positioning on type 1; nothing is
    // appended then.
    if (state)
        mStates.append(state);
}

void StateMachine::appendState(StateMachineState* state)
{
    state->setParent(this);
    mStates.append(state);
    if (mStates.size() == 1) {
        mCurrent = 0;
        state->enterState();
        connectState();
    }
}

int StateMachine::currentStateKind() const
{
    const StateMachineState* state = currentState();
    return state ? state->kind() : -1;
}

StateMachineState* StateMachine::currentState() const
{
    return mCurrent >= 0 && mCurrent < mStates.size() ? mStates.at(mCurrent) : nullptr;
}

// Each connection needs its match in disconnectState: one left behind would let a state already
// passed answer the next run signal too.
void StateMachine::connectState()
{
    StateMachineState* state = currentState();
    if (!state)
        return;
    connect(this, &StateMachine::runStatePreconditions, state, &StateMachineState::runPreConditions);
    connect(this, &StateMachine::runState, state, &StateMachineState::runStateThread);
    connect(this, &StateMachine::runStatePostconditions, state, &StateMachineState::runPostConditions);
    connect(state, &StateMachineState::preconditionsDone, this, &StateMachine::preconditionsDone);
    connect(state, &StateMachineState::runDone, this, &StateMachine::runDone);
    connect(state, &StateMachineState::postconditionsDone, this, &StateMachine::postconditionsDone);
    connect(state, &StateMachineState::updateProgress, this, &StateMachine::updateProgress);
}

void StateMachine::disconnectState()
{
    StateMachineState* state = currentState();
    if (!state)
        return;
    disconnect(this, &StateMachine::runStatePreconditions, state, &StateMachineState::runPreConditions);
    disconnect(this, &StateMachine::runState, state, &StateMachineState::runStateThread);
    disconnect(this, &StateMachine::runStatePostconditions, state, &StateMachineState::runPostConditions);
    disconnect(state, &StateMachineState::preconditionsDone, this, &StateMachine::preconditionsDone);
    disconnect(state, &StateMachineState::runDone, this, &StateMachine::runDone);
    disconnect(state, &StateMachineState::postconditionsDone, this, &StateMachine::postconditionsDone);
    disconnect(state, &StateMachineState::updateProgress, this, &StateMachine::updateProgress);
}

// The caller makes sure that a following state exists, since the pointers are not tested here.
// Disconnecting and leaving go by mCurrent, so both come before the increment.
void StateMachine::nextState()
{
    disconnectState();
    currentState()->leaveState();
    ++mCurrent;
    currentState()->enterState();
    connectState();
}

void StateMachine::runCurrentState()
{
    StateMachineState* state = currentState();
    if (!state) {
        endRun();
        return;
    }
    // A state already done is not run again: it counts as passed, and the machine moves on or, at
    // the last state, ends the run.
    if (state->isFinished())
        postconditionsDone(true);
    else
        emit runStatePreconditions();
}

void StateMachine::playMachine()
{
    if (mThreadState == MachineRunning) {
        qDebug() << "StateMachine::mPlayMachine: WSM is already running, nothing to do.";
        return;
    }
    if (StateMachineState* state = currentState())
        state->enterState();
    // Set before the first signal: preconditionsDone can be called before that emit returns, and
    // it ends the run unless the machine is running.
    setThreadState(MachineRunning);
    runCurrentState();
}

// Only asks and does not wait. The flag lets the work break off early; the run itself ends at the
// next preconditionsDone or postconditionsDone.
void StateMachine::stopMachine()
{
    setThreadState(MachineStopRequested);
    if (StateMachineState* state = currentState())
        state->setStop(true);
}

void StateMachine::skipStateAndContiune()
{
    if (StateMachineState* state = currentState())
        state->setSkipAndContinue(true);
}

void StateMachine::preconditionsDone(bool ok)
{
    if (ok && mThreadState == MachineRunning)
        emit runState();
    else
        endRun();
}

void StateMachine::runDone()
{
    emit runStatePostconditions();
}

void StateMachine::postconditionsDone(bool ok)
{
    // With five states mCurrent goes from 0 to 4: at 3 the machine still advances, at 4 the run
    // ends.
    if (mThreadState == MachineRunning && mCurrent < mStates.size() - 1 && ok) {
        nextState();
        runCurrentState();
    } else {
        endRun();
    }
}

void StateMachine::endRun()
{
    StateMachineState* state = currentState();
    EStateMachineThreadState next = MachineIdle;
    if (state && state->isStopped()) {
        next = MachineStopped;
        // Cleared so that the next play does not start with a stop already asked for.
        state->setStop(false);
    }
    setThreadState(next);
}

void StateMachine::setThreadState(EStateMachineThreadState state)
{
    if (state == mThreadState)
        return;
    mThreadState = state;
    emit threadStateChanged(state);
}
