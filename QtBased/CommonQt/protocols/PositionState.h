// Gel positioning on a hood imager: the live camera picture runs until the
// user presses Run Protocol on the positioning page or stops; the field the
// user zoomed to then becomes the protocol's image area when it differs.
#pragma once

#include "protocols/ImagerOperationState.h"

class PositionState : public ImagerOperationState
{
    Q_OBJECT

public:
    PositionState(ProtocolRunHost* window, StateMachine* machine, Imager* imager);
    ~PositionState() override;

    // The field the run images: the protocol's own width for a custom area
    // (gel type 1), else the width that holds its gel type.
    static float imageArea(const ProtocolSettings& settings, const Imager* imager);

public slots:
    void runPreConditions() override;
    void runStateThread() override;
    void runPostConditions() override;

protected:
    void run() override;
};
