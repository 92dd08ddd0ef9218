// Keeps the computer from sleeping while an instrument is open: a suspend in
// the middle of an exposure or an activation would leave the instrument in an
// unknown state. The manager holds the request while a real imager is open.
#pragma once

class KeepAwake
{
public:
    virtual ~KeepAwake();
    // Each hold is ended by exactly one release.
    virtual void hold() = 0;
    virtual void release() = 0;
};
