#include "widgets/X11Frame.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A window that went away between two questions is an answer, not a fault.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// The desktop's work area: _NET_WORKAREA of the current desktop.
QRect workAreaOf(Display* display, ::Window root)
{
    const Atom current = XInternAtom(display, "_NET_CURRENT_DESKTOP", True);
    const Atom areas = XInternAtom(display, "_NET_WORKAREA", True);
    if (areas == None)
        return QRect();
    long desktop = 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (current != None
        && XGetWindowProperty(display, root, current, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
               == Success
        && data) {
        if (format == 32 && count == 1)
            desktop = reinterpret_cast<long*>(data)[0];
        XFree(data);
        data = nullptr;
    }
    QRect area;
    if (XGetWindowProperty(display, root, areas, 4 * desktop, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data)
            == Success
        && data) {
        if (format == 32 && count == 4) {
            const long* v = reinterpret_cast<long*>(data);
            area = QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
        }
        XFree(data);
    }
    return area;
}

bool measureOn(Display* display, ::Window window, X11Frame::Measured* measured)
{
    // The frame is the window's ancestor just below the root, where a
    // reparenting window manager has put it.
    ::Window top = window;
    ::Window root = None;
    for (;;) {
        ::Window parent = None;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, top, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (parent == None || parent == root)
            break;
        top = parent;
    }
    if (top == window)
        return false;
    XWindowAttributes frame;
    XWindowAttributes client;
    if (!XGetWindowAttributes(display, top, &frame) || !XGetWindowAttributes(display, window, &client))
        return false;
    int x = 0, y = 0;
    ::Window child = None;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return false;
    measured->frame = QRect(frame.x, frame.y, frame.width + 2 * frame.border_width,
                            frame.height + 2 * frame.border_width);
    measured->client = QRect(x, y, client.width, client.height);
    XWindowAttributes screen;
    const QRect rootArea = XGetWindowAttributes(display, root, &screen) ? QRect(0, 0, screen.width, screen.height)
                                                                       : QRect();
    const QRect work = workAreaOf(display, root);
    measured->workArea = work.isValid() ? work & rootArea : rootArea;
    return true;
}

} // namespace

namespace X11Frame {

bool measure(unsigned long window, Measured* measured)
{
    if (!window)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    const bool ok = measureOn(display, window, measured);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return ok;
}

} // namespace X11Frame
