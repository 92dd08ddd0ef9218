// Imaging with a hood imager: once the cooled camera is at its temperature,
// one image with an exposure search or the protocol's manual time, or a
// signal accumulation series from which the user picks an image. After gel
// positioning the lens stays where the user left it.
#pragma once

#include "protocols/ImagerOperationState.h"

class ImagingKQState : public ImagerOperationState
{
    Q_OBJECT

public:
    ImagingKQState(ProtocolRunHost* window, StateMachine* machine, Imager* imager);
    ~ImagingKQState() override;

public slots:
    void runPreConditions() override;
    void runStateThread() override;
    void runPostConditions() override;

protected:
    void run() override;
};
