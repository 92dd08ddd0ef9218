// Molecular-weight analysis of every lane frame of the result document with
// the protocol's standard and standard lanes; a frame that fails does not
// keep the others from being analysed.
#pragma once

#include "protocols/AnalysisState.h"

class MWState : public AnalysisState
{
    Q_OBJECT

public:
    MWState(ProtocolRunHost* window, StateMachine* machine);
    ~MWState() override;

protected:
    void run() override;
};
