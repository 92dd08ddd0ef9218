#include "widgets/X11Frame.h"

#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};

template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The answer to a request on the toolkit's own connection, or none. Its error
// comes back here and goes, never to an error handler of the process or into
// the toolkit's events: a window that went away between two questions is an
// answer, not a fault.
template <typename T, typename Cookie>
Reply<T> answer(xcb_connection_t* connection, Cookie cookie,
                T* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**))
{
    xcb_generic_error_t* error = nullptr;
    Reply<T> answered(reply(connection, cookie, &error));
    std::free(error);
    return answered;
}

xcb_atom_t existingAtom(xcb_connection_t* connection, const char* name)
{
    const auto atom = answer(connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name),
                             &xcb_intern_atom_reply);
    return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// `count` 32-bit cardinals of a root property from `offset` on; empty where it has fewer.
std::vector<uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t property,
                                uint32_t offset, uint32_t count)
{
    const auto value = answer(connection,
                              xcb_get_property(connection, 0, root, property, XCB_ATOM_CARDINAL, offset, count),
                              &xcb_get_property_reply);
    if (!value || value->format != 32 || value->value_len != count)
        return {};
    const auto* first = static_cast<const uint32_t*>(xcb_get_property_value(value.get()));
    return std::vector<uint32_t>(first, first + count);
}

// The desktop's work area: _NET_WORKAREA of the current desktop.
QRect workAreaOf(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_atom_t areas = existingAtom(connection, "_NET_WORKAREA");
    if (areas == XCB_ATOM_NONE)
        return QRect();
    uint32_t desktop = 0;
    const xcb_atom_t current = existingAtom(connection, "_NET_CURRENT_DESKTOP");
    if (current != XCB_ATOM_NONE) {
        const std::vector<uint32_t> shown = cardinals(connection, root, current, 0, 1);
        if (!shown.empty())
            desktop = shown[0];
    }
    const std::vector<uint32_t> area = cardinals(connection, root, areas, 4 * desktop, 4);
    if (area.empty())
        return QRect();
    return QRect(int(int32_t(area[0])), int(int32_t(area[1])), int(area[2]), int(area[3]));
}

} // namespace

namespace X11Frame {

bool measure(unsigned long window, Measured* measured)
{
    xcb_connection_t* connection = QX11Info::connection();
    if (!window || !connection)
        return false;
    const auto client = xcb_window_t(window);
    // The frame is the window's ancestor just below the root, where a
    // reparenting window manager has put it.
    xcb_window_t top = client;
    xcb_window_t root = XCB_WINDOW_NONE;
    for (;;) {
        const auto tree = answer(connection, xcb_query_tree(connection, top), &xcb_query_tree_reply);
        if (!tree)
            return false;
        root = tree->root;
        if (tree->parent == XCB_WINDOW_NONE || tree->parent == root)
            break;
        top = tree->parent;
    }
    if (top == client)
        return false;
    const auto frame = answer(connection, xcb_get_geometry(connection, top), &xcb_get_geometry_reply);
    const auto own = answer(connection, xcb_get_geometry(connection, client), &xcb_get_geometry_reply);
    const auto at = answer(connection, xcb_translate_coordinates(connection, client, root, 0, 0),
                           &xcb_translate_coordinates_reply);
    if (!frame || !own || !at)
        return false;
    measured->frame = QRect(frame->x, frame->y, frame->width + 2 * frame->border_width,
                            frame->height + 2 * frame->border_width);
    measured->client = QRect(at->dst_x, at->dst_y, own->width, own->height);
    const auto screen = answer(connection, xcb_get_geometry(connection, root), &xcb_get_geometry_reply);
    const QRect rootArea = screen ? QRect(0, 0, screen->width, screen->height) : QRect();
    const QRect work = workAreaOf(connection, root);
    measured->workArea = work.isValid() ? work & rootArea : rootArea;
    return true;
}

} // namespace X11Frame
