// The report step of a run: it has no work of its own; the protocol window
// makes the report once the run has ended.
#pragma once

#include "protocols/AnalysisState.h"

class PrintState : public AnalysisState
{
    Q_OBJECT

public:
    PrintState(ProtocolRunHost* window, StateMachine* machine);
    ~PrintState() override;

public slots:
    void runStateThread() override;
};
