/*
 * Reports itself done at once without starting a thread, so the chain can move on.
 */
#include "protocols/PrintState.h"

PrintState::PrintState(ProtocolRunHost* window, StateMachine* machine) : AnalysisState(window, machine)
{
    setName(tr("Report"));
    setKind(KindReport);
}

PrintState::~PrintState()
{
    stopAndWait();
}

void PrintState::runStateThread()
{
    setRunning();
    emit runDone();
}
