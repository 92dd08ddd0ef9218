/*
 * Keeps what the run states share: how far the work has come, how the state is displayed, and the
 * stop flag. These are atomics because the state's own thread and the user-interface thread can
 * both use them. Each change is stored first and then announced with runStateChanged, which
 * carries both values.
 */
#include "protocols/StateMachineState.h"

#include "protocols/ProtocolRunHost.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/StateMachine.h"
#include "protocols/StateProgressUpdate.h"

#include <QCoreApplication>

StateMachineState::StateMachineState(ProtocolRunHost* window, StateMachine* machine)
    : QThread(machine), mWindow(window)
{
}

StateMachineState::~StateMachineState()
{
    // A state deleted mid-run (window closed while the program quits) ends
    // its work first.
    stopAndWait();
}

void StateMachineState::stopAndWait()
{
    mStop.store(true);
    while (isRunning()) {
        // Repeated between waits of at most 10 ms, so a call posted during one wait is served in
        // the next round.
        QCoreApplication::sendPostedEvents();
        wait(10);
    }
}

void StateMachineState::enterState()
{
    mDisplayState.store(DisplayCurrent);
    emit runStateChanged(mRunState.load(), DisplayCurrent, false);
}

void StateMachineState::leaveState()
{
    mDisplayState.store(DisplayNormal);
    emit runStateChanged(mRunState.load(), DisplayNormal, false);
}

bool StateMachineState::resetRunState()
{
    mRunState.store(StateNotRun);
    emit runStateChanged(StateNotRun, mDisplayState.load(), false);
    return true;
}

void StateMachineState::setRunning()
{
    mRunState.store(StateRunning);
    emit runStateChanged(StateRunning, mDisplayState.load(), false);
}

void StateMachineState::setFinished()
{
    // Stopped work counts as not run, so isFinished stays false and the machine runs the state
    // again on the next play.
    const EStateState state = mStop.load() ? StateNotRun : StateDone;
    mRunState.store(state);
    emit runStateChanged(state, mDisplayState.load(), false);
}

bool StateMachineState::isFinished() const
{
    return mRunState.load() == StateDone;
}

void StateMachineState::setDisplayState(EStateDisplayState state)
{
    mDisplayState.store(state);
    emit runStateChanged(mRunState.load(), state, false);
}

void StateMachineState::notifyWaiting()
{
    emit runStateChanged(mRunState.load(), mDisplayState.load(), true);
}

const ProtocolSettings& StateMachineState::protocolSettings() const
{
    return *mWindow->protocolSettings();
}

void StateMachineState::emitUpdateProgress(StateProgressUpdate* update)
{
    emit updateProgress(update);
}

void StateMachineState::commonPreConditions()
{
    // Reset comes first: the emit can start the work before it returns, and a later reset would
    // overwrite its running state.
    resetRunState();
    emit preconditionsDone(true);
}
