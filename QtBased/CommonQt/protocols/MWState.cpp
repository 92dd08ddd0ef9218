/*
 * Hands the analysis to the user-interface thread, where the window has to run it, and keeps the
 * error text if it returns false.
 */
#include "protocols/MWState.h"

#include "protocols/ProtocolRunHost.h"

MWState::MWState(ProtocolRunHost* window, StateMachine* machine) : AnalysisState(window, machine)
{
    setName(tr("Analysis"));
    setKind(KindMolecularWeight);
}

MWState::~MWState()
{
    stopAndWait();
}

void MWState::run()
{
    runOnGuiThread([this] {
        QString error;
        if (!window()->analyzeResultMolecularWeights(error))
            setError(error);
    });
    emit runDone();
}
