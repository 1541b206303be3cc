// The X root window as the start-up benchmarks watch it: painted a colour no program paints, with
// the root's children's map notifications selected, and read back one pixel at a time.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The root's colour while a benchmark watches it.
constexpr std::uint32_t kRootColour = 0xFF00FF;

struct XRoot {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    std::uint8_t depth = 0;
};

// Connects to the display (nullptr for $DISPLAY); the connection has an error when it cannot.
// Otherwise the root is painted kRootColour and its children's mapping is reported, both in effect
// when this returns.
inline XRoot openXRoot(const char* display)
{
    XRoot x;
    x.c = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(x.c))
        return x;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    x.root = screen->root;
    x.depth = screen->root_depth;
    const std::uint32_t values[] = { kRootColour, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY };
    xcb_change_window_attributes(x.c, x.root, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_clear_area(x.c, 0, x.root, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    return x;
}

// The pixel at x, y of the screen as 0xRRGGBB, or 0xFFFFFFFF when it cannot be read.
inline std::uint32_t rootPixel(const XRoot& x, int px, int py)
{
    std::uint32_t pixel = 0xFFFFFFFF;
    auto* image = xcb_get_image_reply(x.c,
        xcb_get_image(
            x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root, std::int16_t(px), std::int16_t(py), 1, 1, ~0u),
        nullptr);
    if (image && xcb_get_image_data_length(image) >= 4) {
        std::memcpy(&pixel, xcb_get_image_data(image), 4);
        pixel &= 0xFFFFFF;
    }
    std::free(image);
    return pixel;
}
