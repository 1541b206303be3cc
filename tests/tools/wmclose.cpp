// wmclose <window-title>: asks every viewable window titled <window-title> to close, the way a
// window manager's close box does: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
//
// The title is compared byte for byte with the window's _NET_WM_NAME and WM_NAME. Windows are
// searched below every screen's root, so both a bare top-level (no window manager) and one that
// a window manager has reparented are found. Only windows that list WM_DELETE_WINDOW in their
// WM_PROTOCOLS are asked, as a window manager would.
//
// Exit status: 0 when at least one window was asked, 1 when none was found, 2 on a usage error or
// when $DISPLAY cannot be opened.

#include "XcbHandles.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Atoms {
    xcb_atom_t wmProtocols = XCB_ATOM_NONE;
    xcb_atom_t wmDeleteWindow = XCB_ATOM_NONE;
    xcb_atom_t netWmName = XCB_ATOM_NONE;
};

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
}

// The property's bytes whatever its type, or nothing when the window does not have it.
std::string textProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    if (property == XCB_ATOM_NONE)
        return {};
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr));
    if (!reply || reply->format != 8)
        return {};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

bool isViewable(xcb_connection_t* connection, xcb_window_t window)
{
    const Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool takesDeleteWindow(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, atoms.wmProtocols, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto* protocols = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i) {
        if (protocols[i] == atoms.wmDeleteWindow)
            return true;
    }
    return false;
}

void sendDeleteWindow(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms)
{
    // Events travel as 32 bytes whatever their type.
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atoms.wmProtocols;
    event.data.data32[0] = atoms.wmDeleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(
        connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
}

// Every window below `root`, parents before their children.
std::vector<xcb_window_t> windowsBelow(xcb_connection_t* connection, xcb_window_t root)
{
    std::vector<xcb_window_t> found;
    std::vector<xcb_window_t> pending { root };
    while (!pending.empty()) {
        const xcb_window_t parent = pending.back();
        pending.pop_back();
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr));
        if (!tree)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            found.push_back(children[i]);
            pending.push_back(children[i]);
        }
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: wmclose <window-title>\n", stderr);
        return 2;
    }
    const std::string_view title = argv[1];

    const Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get())) {
        std::fputs("wmclose: cannot open the display\n", stderr);
        return 2;
    }
    xcb_connection_t* const c = connection.get();

    Atoms atoms;
    atoms.wmProtocols = internAtom(c, "WM_PROTOCOLS");
    atoms.wmDeleteWindow = internAtom(c, "WM_DELETE_WINDOW");
    atoms.netWmName = internAtom(c, "_NET_WM_NAME");

    int asked = 0;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem;
         xcb_screen_next(&screens)) {
        for (const xcb_window_t window : windowsBelow(c, screens.data->root)) {
            if (textProperty(c, window, atoms.netWmName) != title
                && textProperty(c, window, XCB_ATOM_WM_NAME) != title) {
                continue;
            }
            if (!isViewable(c, window))
                continue;
            if (!takesDeleteWindow(c, window, atoms)) {
                std::fprintf(stderr, "wmclose: window 0x%x does not take WM_DELETE_WINDOW\n",
                    static_cast<unsigned>(window));
                continue;
            }
            sendDeleteWindow(c, window, atoms);
            ++asked;
        }
    }

    // A round trip makes sure the server has taken the messages before the connection goes.
    xcb_flush(c);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    if (asked == 0) {
        std::fprintf(stderr, "wmclose: no window titled \"%s\"\n", argv[1]);
        return 1;
    }
    return 0;
}
