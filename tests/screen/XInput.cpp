#include "XInput.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// The connection and its default screen; screen is null when there is no usable display.
struct Display {
    std::unique_ptr<xcb_connection_t, Disconnect> connection;
    const xcb_screen_t* screen = nullptr;
    bool hasXTest = false;
};

Display openDisplay()
{
    Display display;
    int screenNumber = 0;
    display.connection.reset(xcb_connect(nullptr, &screenNumber));
    xcb_connection_t* connection = display.connection.get();
    if (!connection || xcb_connection_has_error(connection))
        return display;
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; roots.rem > 0 && screenNumber > 0; --screenNumber)
        xcb_screen_next(&roots);
    if (roots.rem == 0)
        return display;
    display.screen = roots.data;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection, &xcb_test_id);
    display.hasXTest = xtest && xtest->present;
    return display;
}

Display& display()
{
    static Display theDisplay = openDisplay();
    return theDisplay;
}

// Sends a void request's cookie off and waits for the server to have processed it.
bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    const Reply<xcb_generic_error_t> error { xcb_request_check(connection, cookie) };
    return !error && !xcb_connection_has_error(connection);
}

bool fakeInput(std::uint8_t type, std::uint8_t detail, int x, int y)
{
    Display& d = display();
    if (!d.screen || !d.hasXTest)
        return false;
    xcb_connection_t* connection = d.connection.get();
    // XTest hands the event to the server's input processing before it answers, so after the
    // round trip the pointer has moved and the clients have been sent their events.
    return succeeded(connection,
        xcb_test_fake_input_checked(connection, type, detail, XCB_CURRENT_TIME, d.screen->root,
            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), XCB_NONE));
}

} // namespace

bool fakeMotion(int x, int y) { return fakeInput(XCB_MOTION_NOTIFY, 0, x, y); }

bool fakeButton(int button, bool press)
{
    if (button < 1 || button > 255)
        return false;
    return fakeInput(
        press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button), 0, 0);
}

bool fakeKey(std::uint32_t keysym, bool press)
{
    Display& d = display();
    if (!d.screen)
        return false;
    xcb_connection_t* connection = d.connection.get();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    const Reply<xcb_get_keyboard_mapping_reply_t> mapping { xcb_get_keyboard_mapping_reply(
        connection,
        xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr) };
    if (!mapping || mapping->keysyms_per_keycode == 0)
        return false;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    for (int i = 0; i < length; ++i) {
        if (keysyms[i] == keysym) {
            const int keycode = first + i / mapping->keysyms_per_keycode;
            return fakeInput(
                press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, static_cast<std::uint8_t>(keycode), 0, 0);
        }
    }
    return false;
}

QSize rootSize()
{
    const xcb_screen_t* screen = display().screen;
    return screen ? QSize(screen->width_in_pixels, screen->height_in_pixels) : QSize();
}

SolidWindow::SolidWindow(const QRect& rect, const QColor& colour)
{
    Display& d = display();
    if (!d.screen || rect.isEmpty())
        return;
    xcb_connection_t* connection = d.connection.get();
    const QColor wanted = colour.toRgb();

    // The default colormap gives the pixel value for the colour, and the colour it really shows.
    const Reply<xcb_alloc_color_reply_t> allocated { xcb_alloc_color_reply(connection,
        xcb_alloc_color(connection, d.screen->default_colormap,
            static_cast<std::uint16_t>(wanted.red() * 257),
            static_cast<std::uint16_t>(wanted.green() * 257),
            static_cast<std::uint16_t>(wanted.blue() * 257)),
        nullptr) };
    if (!allocated)
        return;
    m_pixel = allocated->pixel;
    m_pixelAllocated = true;
    m_colour = QColor::fromRgba64(allocated->red, allocated->green, allocated->blue);

    m_window = xcb_generate_id(connection);
    const std::uint32_t values[] = { m_pixel, 1, XCB_EVENT_MASK_EXPOSURE };
    if (!succeeded(connection,
            xcb_create_window_checked(connection, XCB_COPY_FROM_PARENT, m_window, d.screen->root,
                static_cast<std::int16_t>(rect.x()), static_cast<std::int16_t>(rect.y()),
                static_cast<std::uint16_t>(rect.width()), static_cast<std::uint16_t>(rect.height()),
                0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values))) {
        m_window = 0;
        return;
    }
    xcb_map_window(connection, m_window);

    // The server paints what a map exposes and sends the Expose events before it answers a later
    // request, so after one round trip they are all in the queue. None for this window means it
    // is off the screen or covered, and waiting for one would never end.
    const Reply<xcb_get_input_focus_reply_t> sync { xcb_get_input_focus_reply(
        connection, xcb_get_input_focus(connection), nullptr) };
    while (const Reply<xcb_generic_event_t> event { xcb_poll_for_event(connection) }) {
        if ((event->response_type & 0x7f) != XCB_EXPOSE)
            continue;
        const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event.get());
        m_shown = m_shown || expose->window == m_window;
    }
}

SolidWindow::~SolidWindow()
{
    Display& d = display();
    if (!d.screen)
        return;
    xcb_connection_t* connection = d.connection.get();
    if (m_window != 0)
        xcb_destroy_window(connection, m_window);
    if (m_pixelAllocated)
        xcb_free_colors(connection, d.screen->default_colormap, 0, 1, &m_pixel);
    // Wait until what lay under the window is back on the screen.
    const Reply<xcb_get_input_focus_reply_t> sync { xcb_get_input_focus_reply(
        connection, xcb_get_input_focus(connection), nullptr) };
}
