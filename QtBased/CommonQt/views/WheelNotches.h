// Turns wheel angles into whole notches. A mouse wheel reports one notch as
// 120 eighths of a degree at once; a touchpad's two-finger scroll and a
// high-resolution wheel report the same turn in small parts. The parts are
// added up until they make a notch, so every device zooms by the same steps.
#pragma once

#include <QtGlobal>

class WheelNotches
{
public:
    static constexpr int kNotch = 120;

    // Adds one event's angle and answers the whole notches now completed
    // (negative towards the user); what is left waits for the next event.
    // A turn the other way, or the start of a new touchpad gesture, drops
    // what was left of the last one.
    int add(int angle, Qt::ScrollPhase phase = Qt::NoScrollPhase);
    void reset() { mRemainder = 0; }
    int remainder() const { return mRemainder; }

private:
    int mRemainder = 0;
};
