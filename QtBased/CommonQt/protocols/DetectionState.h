// Lane and band detection on the result document, unless it already has lanes.
#pragma once

#include "protocols/AnalysisState.h"

class DetectionState : public AnalysisState
{
    Q_OBJECT

public:
    DetectionState(ProtocolRunHost* window, StateMachine* machine);
    ~DetectionState() override;

protected:
    void run() override;
};
