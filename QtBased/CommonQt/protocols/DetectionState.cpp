/*
 * Runs lane detection through the GUI thread as a state's work; a failure becomes the state's
 * error, and runDone is emitted either way.
 */
#include "protocols/DetectionState.h"

#include "protocols/ProtocolRunHost.h"

DetectionState::DetectionState(ProtocolRunHost* window, StateMachine* machine) : AnalysisState(window, machine)
{
    setName(tr("Detection"));
    setKind(KindDetection);
}

DetectionState::~DetectionState()
{
    stopAndWait();
}

void DetectionState::run()
{
    runOnGuiThread([this] {
        QString error;
        if (!window()->detectResultLanes(error))
            setError(error);
    });
    emit runDone();
}
