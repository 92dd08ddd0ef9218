// Imaging with the compact tray imager: one image with the protocol's manual or
// automatic exposure. The imager posts the previews, the exposure countdown
// and finally the result image through this state.
#pragma once

#include "protocols/ImagerOperationState.h"

class ImagingPNVState : public ImagerOperationState
{
    Q_OBJECT

public:
    ImagingPNVState(ProtocolRunHost* window, StateMachine* machine, Imager* imager);

public slots:
    void runStateThread() override;

protected:
    void run() override;
};
