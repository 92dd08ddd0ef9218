// A top-level window's frame as the X server has it, in device pixels: the
// toolkit gives it only in its own pixels, each margin rounded on its own.
#pragma once

#include <QRect>

namespace X11Frame {

struct Measured
{
    QRect frame;    // the window manager's frame, title bar included
    QRect client;   // the window's own area
    QRect workArea; // the desktop's work area (without panels), as the window manager tells it
};

// False where the toolkit has no X connection, the window is gone, or the
// window manager has not framed it yet (it is not in a frame window of its
// own). workArea is empty where the window manager tells none.
bool measure(unsigned long window, Measured* measured);

} // namespace X11Frame
