// Gel activation: the imager lights the gel for the protocol's activation
// length, sending a preview every few seconds; skip-and-continue ends it early.
#pragma once

#include "protocols/ImagerOperationState.h"

class ActivationState : public ImagerOperationState
{
    Q_OBJECT

public:
    ActivationState(ProtocolRunHost* window, StateMachine* machine, Imager* imager);
    ~ActivationState() override;

public slots:
    void runStateThread() override;

protected:
    void run() override;
};
