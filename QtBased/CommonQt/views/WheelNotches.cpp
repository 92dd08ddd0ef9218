#include "views/WheelNotches.h"

int WheelNotches::add(int angle, Qt::ScrollPhase phase)
{
    if (phase == Qt::ScrollBegin || (angle > 0 && mRemainder < 0) || (angle < 0 && mRemainder > 0))
        mRemainder = 0;
    // Widened: a device may report any angle, and the sum must not overflow.
    const long long sum = static_cast<long long>(mRemainder) + angle;
    const long long notches = sum / kNotch;
    mRemainder = static_cast<int>(sum - notches * kNotch);
    return static_cast<int>(notches);
}
