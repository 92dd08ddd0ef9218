// Imaging with the compact tray imager: one image with the protocol's manual or
// automatic exposure, run just as with the Nimbra imager. The imager posts the
// previews, the exposure countdown and finally the result image through this
// state.
#pragma once

#include "protocols/ImagingNMState.h"

class ImagingPNVState : public ImagingNMState
{
    Q_OBJECT

public:
    ImagingPNVState(ProtocolRunHost* window, StateMachine* machine, Imager* imager);
    ~ImagingPNVState() override;
};
