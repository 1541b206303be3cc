// The X11 screen: the root window of the display's default screen, read over an xcb connection
// of our own.
//
// The connection is opened on first use and kept until the Screen goes away, so a sample costs
// one round trip for the pointer and one for the pixel. A connection that breaks is dropped and
// opened again on the next call. Everything runs on the thread that uses the Screen (the window
// thread); nothing here is shared.
#include "Screen.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// xcb allocates replies and errors with malloc and leaves them to the caller.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// One colour channel of a TrueColor pixel: the bits it occupies and its largest value.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t maximum = 0;

    // The channel of a visual's mask; nullopt for a mask the server should never give (empty or
    // with gaps).
    static std::optional<Channel> fromMask(std::uint32_t mask)
    {
        if (mask == 0)
            return std::nullopt;
        const int shift = std::countr_zero(mask);
        const std::uint32_t maximum = mask >> shift;
        if ((std::uint64_t { maximum } & (std::uint64_t { maximum } + 1)) != 0)
            return std::nullopt;
        return Channel { mask, shift, maximum };
    }

    // The channel's value scaled to 0..255, rounded to the nearest, so that 5 or 6 bits reach
    // 255 as 8 bits do.
    std::int32_t to8Bits(std::uint32_t pixel) const
    {
        const std::uint64_t value = (pixel & mask) >> shift;
        return static_cast<std::int32_t>((value * 255 + maximum / 2) / maximum);
    }
};

// How a pixel of the root window comes back from GetImage in Z format.
struct PixelFormat {
    std::uint8_t depth = 0;
    int bytesPerPixel = 0;
    // Each row of an image is padded to a multiple of this many bits.
    int scanlinePad = 32;
    bool mostSignificantByteFirst = false;
    Channel red;
    Channel green;
    Channel blue;

    // The usual screen: 8 bits a channel in a 32-bit pixel stored low byte first, whose bytes
    // are the channels.
    bool bytesAreChannels() const
    {
        return bytesPerPixel == 4 && !mostSignificantByteFirst && red.mask == 0xFF0000
            && green.mask == 0xFF00 && blue.mask == 0xFF;
    }

    // The colour value of the pixel whose bytes start at bytes.
    Module1::Colour decode(const std::uint8_t* bytes) const
    {
        if (bytesAreChannels())
            return Module1::packChannels(bytes[2], bytes[1], bytes[0]);
        std::uint32_t pixel = 0;
        for (int i = 0; i < bytesPerPixel; ++i) {
            if (mostSignificantByteFirst)
                pixel = pixel << 8 | bytes[i];
            else
                pixel |= std::uint32_t { bytes[i] } << (8 * i);
        }
        return Module1::packChannels(red.to8Bits(pixel), green.to8Bits(pixel), blue.to8Bits(pixel));
    }
};

const xcb_screen_t* nthScreen(const xcb_setup_t* setup, int number)
{
    if (number < 0)
        return nullptr;
    for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it)) {
        if (number-- == 0)
            return it.data;
    }
    return nullptr;
}

const xcb_visualtype_t* findVisual(const xcb_screen_t& screen, xcb_visualid_t id)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == id)
                return visuals.data;
        }
    }
    return nullptr;
}

const xcb_format_t* pixmapFormat(const xcb_setup_t* setup, std::uint8_t depth)
{
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data;
    }
    return nullptr;
}

// The layout of the root window's pixels; nullopt when they are not TrueColor in whole bytes.
// Colormapped visuals would need a colormap lookup per pixel, which the droppers do without.
std::optional<PixelFormat> rootPixelFormat(const xcb_setup_t* setup, const xcb_screen_t& screen)
{
    const xcb_visualtype_t* visual = findVisual(screen, screen.root_visual);
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
        return std::nullopt;
    const xcb_format_t* format = pixmapFormat(setup, screen.root_depth);
    const int bits = format ? format->bits_per_pixel : 0;
    if (bits < 8 || bits > 32 || bits % 8 != 0 || format->scanline_pad < 8
        || format->scanline_pad % 8 != 0)
        return std::nullopt;
    const auto red = Channel::fromMask(visual->red_mask);
    const auto green = Channel::fromMask(visual->green_mask);
    const auto blue = Channel::fromMask(visual->blue_mask);
    if (!red || !green || !blue)
        return std::nullopt;
    return PixelFormat { screen.root_depth, bits / 8, format->scanline_pad,
        setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST, *red, *green, *blue };
}

class X11Screen final : public Screen {
public:
    HDC GetDC() override { return open() ? token() : nullptr; }

    // The connection stays open for the next sample; there is nothing to give back.
    void ReleaseDC(HDC) override { }

    bool GetCursorPos(POINT& point) override
    {
        if (!open())
            return false;
        xcb_connection_t* connection = m_connection.get();
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_query_pointer_reply_t> reply { xcb_query_pointer_reply(
            connection, xcb_query_pointer(connection, m_root), &error) };
        const Reply<xcb_generic_error_t> failure { error };
        if (!reply || !reply->same_screen)
            return false;
        point.x = reply->root_x;
        point.y = reply->root_y;
        return true;
    }

    Module1::Colour GetPixel(HDC dc, std::int32_t x, std::int32_t y) override
    {
        // The server rejects a position outside the root window itself, which stays right when
        // the root window is resized; positions the protocol cannot carry are caught here.
        constexpr std::int32_t kLargest = std::numeric_limits<std::int16_t>::max();
        if (dc == nullptr || dc != token() || x < 0 || y < 0 || x > kLargest || y > kLargest)
            return Module1::kInvalidColour;
        if (!open() || !m_format)
            return Module1::kInvalidColour;
        xcb_connection_t* connection = m_connection.get();
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_image_reply_t> reply { xcb_get_image_reply(connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 1, 1,
                std::numeric_limits<std::uint32_t>::max()),
            &error) };
        const Reply<xcb_generic_error_t> failure { error };
        if (!reply || reply->depth != m_format->depth
            || xcb_get_image_data_length(reply.get()) < m_format->bytesPerPixel)
            return Module1::kInvalidColour;
        return m_format->decode(xcb_get_image_data(reply.get()));
    }

    bool GetBlock(HDC dc, std::int32_t x, std::int32_t y, int radius, PixelBlock& block) override
    {
        if (dc == nullptr || dc != token() || radius < 0 || radius > kLargestRadius)
            return false;
        if (!open() || !m_format || x < 0 || y < 0)
            return false;
        // The screen may have grown since its size was read (RandR, a monitor plugged in).
        if (x >= m_width || y >= m_height)
            readRootSize();
        if (x >= m_width || y >= m_height)
            return false;
        if (readBlock(x, y, radius, block))
            return true;
        // Or shrunk, so that the server refused a part that is no longer there: once more with
        // its size as it is now.
        if (!readRootSize() || x >= m_width || y >= m_height)
            return false;
        return readBlock(x, y, radius, block);
    }

    bool SetCursorPos(std::int32_t x, std::int32_t y) override
    {
        constexpr std::int32_t kLargest = std::numeric_limits<std::int16_t>::max();
        if (!open() || x < 0 || y < 0 || x > kLargest || y > kLargest)
            return false;
        xcb_connection_t* connection = m_connection.get();
        // Warped and confirmed by a round trip, so the pointer is there when this returns.
        const xcb_void_cookie_t warp = xcb_warp_pointer_checked(connection, XCB_NONE, m_root, 0, 0,
            0, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
        const Reply<xcb_generic_error_t> failure { xcb_request_check(connection, warp) };
        return !failure;
    }

private:
    // The block around x, y, which lies on the screen as last measured, in one GetImage.
    bool readBlock(std::int32_t x, std::int32_t y, int radius, PixelBlock& block)
    {
        // The part of the block on the screen, read whole; the server refuses any part outside.
        const std::int32_t left = std::max(x - radius, 0);
        const std::int32_t top = std::max(y - radius, 0);
        const std::int32_t right = std::min(x + radius, m_width - 1);
        const std::int32_t bottom = std::min(y + radius, m_height - 1);
        const int width = right - left + 1;
        const int height = bottom - top + 1;
        xcb_connection_t* connection = m_connection.get();
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_image_reply_t> reply { xcb_get_image_reply(connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                std::numeric_limits<std::uint32_t>::max()),
            &error) };
        const Reply<xcb_generic_error_t> failure { error };
        const int padBytes = m_format->scanlinePad / 8;
        const int stride = (width * m_format->bytesPerPixel + padBytes - 1) / padBytes * padBytes;
        if (!reply || reply->depth != m_format->depth
            || xcb_get_image_data_length(reply.get()) < stride * height)
            return false;
        const std::uint8_t* data = xcb_get_image_data(reply.get());
        // Into the caller's block, whose storage a drag reuses sample after sample.
        PixelBlock& read = block;
        read.centreX = x;
        read.centreY = y;
        read.radius = radius;
        const int size = read.size();
        read.pixels.assign(std::size_t(size) * std::size_t(size), Module1::kInvalidColour);
        const bool plain = m_format->bytesAreChannels();
        for (int row = 0; row < height; ++row) {
            const std::uint8_t* source = data + std::ptrdiff_t(row) * stride;
            Module1::Colour* target = read.pixels.data()
                + std::size_t(top + row - (y - radius)) * std::size_t(size)
                + std::size_t(left - (x - radius));
            for (int column = 0; column < width; ++column, source += m_format->bytesPerPixel) {
                target[column] = plain ? Module1::packChannels(source[2], source[1], source[0])
                                       : m_format->decode(source);
            }
        }
        return true;
    }

    // The root window's size as it is now; false, with the old size kept, when it cannot be read.
    bool readRootSize()
    {
        xcb_connection_t* connection = m_connection.get();
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_geometry_reply_t> reply { xcb_get_geometry_reply(
            connection, xcb_get_geometry(connection, m_root), &error) };
        const Reply<xcb_generic_error_t> failure { error };
        if (!reply)
            return false;
        m_width = reply->width;
        m_height = reply->height;
        return true;
    }

    // Whether there is a working connection, making one when there is none.
    bool open()
    {
        if (m_connection && !xcb_connection_has_error(m_connection.get()))
            return true;
        m_connection.reset();
        int screenNumber = 0;
        Connection connection { xcb_connect(nullptr, &screenNumber) };
        if (!connection || xcb_connection_has_error(connection.get()))
            return false;
        const xcb_setup_t* setup = xcb_get_setup(connection.get());
        const xcb_screen_t* screen = nthScreen(setup, screenNumber);
        if (!screen)
            return false;
        m_root = screen->root;
        m_width = screen->width_in_pixels;
        m_height = screen->height_in_pixels;
        m_format = rootPixelFormat(setup, *screen);
        m_connection = std::move(connection);
        return true;
    }

    // The device context a Screen hands out is only a token standing for its connection.
    HDC token() { return reinterpret_cast<HDC>(this); }

    Connection m_connection;
    xcb_window_t m_root = XCB_NONE;
    // The root window's size when last read: at connect, and again when a position beyond it is
    // asked for or a read within it is refused.
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::optional<PixelFormat> m_format;

    // A block is a magnifier's few pixels across, never a screenshot.
    static constexpr int kLargestRadius = 64;
};

} // namespace

std::unique_ptr<Screen> makeSystemScreen() { return std::make_unique<X11Screen>(); }
