// xrootimage X Y: reads one pixel of the X root window with GetImage, as the program's X screen
// layer does, and prints what the server gave:
//
//   pixel=#RRGGBB depth=N   the pixel, through the root visual's colour masks
//   error=CODE              the X error GetImage came back with
//
// Exit status: 0 for a pixel, 1 for an X error or no display, 2 on a usage error.
#include "XcbHandles.h"

#include <xcb/xcb.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const xcb_visualtype_t* rootVisual(const xcb_screen_t& screen)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen.root_visual)
                return visuals.data;
        }
    }
    return nullptr;
}

unsigned channel(std::uint32_t pixel, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    const std::uint32_t maximum = mask >> std::countr_zero(mask);
    return static_cast<unsigned>(((pixel & mask) >> std::countr_zero(mask)) * 255 / maximum);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: xrootimage X Y\n");
        return 2;
    }
    const auto x = static_cast<std::int16_t>(std::atoi(argv[1]));
    const auto y = static_cast<std::int16_t>(std::atoi(argv[2]));

    int screenNumber = 0;
    const Connection connection { xcb_connect(nullptr, &screenNumber) };
    if (xcb_connection_has_error(connection.get())) {
        std::fprintf(stderr, "xrootimage: cannot open the display\n");
        return 1;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t& screen = *screens.data;
    const xcb_visualtype_t* visual = rootVisual(screen);

    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_image_reply_t> reply { xcb_get_image_reply(connection.get(),
        xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, x, y, 1, 1, ~0U),
        &error) };
    const Reply<xcb_generic_error_t> failure { error };
    if (!reply) {
        std::printf("error=%d\n", failure ? failure->error_code : -1);
        return 1;
    }
    const int length = xcb_get_image_data_length(reply.get());
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    std::uint32_t pixel = 0;
    for (int i = 0; i < length && i < 4; ++i) {
        if (setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST)
            pixel = pixel << 8 | data[i];
        else
            pixel |= std::uint32_t { data[i] } << (8 * i);
    }
    const std::uint32_t red = visual != nullptr ? visual->red_mask : 0;
    const std::uint32_t green = visual != nullptr ? visual->green_mask : 0;
    const std::uint32_t blue = visual != nullptr ? visual->blue_mask : 0;
    std::printf("pixel=#%02X%02X%02X depth=%d\n", channel(pixel, red), channel(pixel, green),
        channel(pixel, blue), reply->depth);
    return 0;
}
