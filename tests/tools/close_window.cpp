// Asks the first shown window whose title starts with the given text to close,
// as its title bar's close button would: close_window <title>. The whole tree
// is searched: under a window manager a program's top-level window is a child
// of the manager's frame, not of the root.
// Prints how many such windows are shown; ends with 0 when one was asked,
// 1 when none is shown and 2 when the display cannot be reached. The tests of
// the real program dismiss its message boxes through it.
//
// A connection the display refuses is asked for again for ten seconds: on a
// machine kept busy by other work, a virtual display shared by many tests was
// once seen to refuse one connection among many, and a helper that gave up at
// once failed a test that had nothing to do with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string windowTitle(Display* display, Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success
        && data) {
        title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// A window may go away while the tree is walked; that window is simply not
// shown any more, never a reason to end.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

struct Search
{
    std::string wanted;
    int shown = 0;
    Window target = 0;
};

void searchBelow(Display* display, Window window, Search& search)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (windowTitle(display, children[i]).compare(0, search.wanted.size(), search.wanted) == 0) {
            ++search.shown;
            if (!search.target)
                search.target = children[i];
        } else {
            searchBelow(display, children[i], search);
        }
    }
    if (children)
        XFree(children);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: close_window <title>\n");
        return 2;
    }
    Display* display = nullptr;
    int refusal = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(display = XOpenDisplay(nullptr)) && std::chrono::steady_clock::now() < giveUp) {
        refusal = errno;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!display) {
        std::fprintf(stderr, "close_window: no display (%s)\n", refusal ? std::strerror(refusal) : "no reason given");
        return 2;
    }
    XSetErrorHandler(ignoreError);
    Search search;
    search.wanted = argv[1];
    searchBelow(display, DefaultRootWindow(display), search);
    const int shown = search.shown;
    const Window target = search.target;
    std::printf("%d\n", shown);
    if (target) {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return target ? 0 : 1;
}
