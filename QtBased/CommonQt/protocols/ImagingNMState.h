// Imaging with the Nimbra imager: one image with the protocol's manual or
// automatic exposure. The imager posts the previews, the exposure countdown
// and finally the result image through this state.
#pragma once

#include "protocols/ImagerOperationState.h"

class ImagingNMState : public ImagerOperationState
{
    Q_OBJECT

public:
    ImagingNMState(ProtocolRunHost* window, StateMachine* machine, Imager* imager);
    ~ImagingNMState() override;

public slots:
    void runStateThread() override;

protected:
    void run() override;
};
