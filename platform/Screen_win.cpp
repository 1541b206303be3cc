// The Windows screen: the desktop's device context through user32 and gdi32.
//
// gdi32 already hands out colours laid out 00BBGGRR and CLR_INVALID as all bits set, which are
// our colour value and Module1::kInvalidColour.
#include "Screen.h"
#include "WindowsApi.h"

#include <cstdint>
#include <utility>

namespace {

// Our HDC carries the desktop's device context unchanged.
HDC fromWin32(Win32Dc dc) { return reinterpret_cast<HDC>(dc); }
Win32Dc toWin32(HDC dc) { return reinterpret_cast<Win32Dc>(dc); }

class WindowsScreen final : public Screen {
public:
    HDC GetDC() override { return fromWin32(::GetDC(nullptr)); }

    void ReleaseDC(HDC dc) override
    {
        if (dc != nullptr)
            ::ReleaseDC(nullptr, toWin32(dc));
    }

    bool GetCursorPos(POINT& point) override
    {
        Win32Point position {};
        if (!::GetCursorPos(&position))
            return false;
        point.x = position.x;
        point.y = position.y;
        return true;
    }

    Module1::Colour GetPixel(HDC dc, std::int32_t x, std::int32_t y) override
    {
        if (dc == nullptr)
            return Module1::kInvalidColour;
        const COLORREF colour = ::GetPixel(toWin32(dc), x, y);
        if (colour == CLR_INVALID)
            return Module1::kInvalidColour;
        return static_cast<Module1::Colour>(colour & 0x00FFFFFF);
    }

    // The block in one BitBlt into a bitmap of our own: one read of the screen rather than one
    // per pixel, so the block and its centre are of the same moment.
    bool GetBlock(HDC dc, std::int32_t x, std::int32_t y, int radius, PixelBlock& block) override
    {
        if (dc == nullptr || radius < 0)
            return false;
        const int side = 2 * radius + 1;
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = side;
        info.bmiHeader.biHeight = -side;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        const Win32Dc memory = ::CreateCompatibleDC(toWin32(dc));
        if (memory == nullptr)
            return false;
        const HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bool read = false;
        PixelBlock result { x, y, radius, {} };
        if (bitmap != nullptr) {
            const HGDIOBJ before = ::SelectObject(memory, bitmap);
            read = ::BitBlt(memory, 0, 0, side, side, toWin32(dc), x - radius, y - radius,
                       SRCCOPY | CAPTUREBLT)
                != 0;
            ::GdiFlush();
            if (read) {
                const auto* pixels = static_cast<const std::uint32_t*>(bits);
                result.pixels.reserve(std::size_t(side) * std::size_t(side));
                for (int row = 0; row < side; ++row) {
                    for (int column = 0; column < side; ++column) {
                        const Win32Point at { x - radius + column, y - radius + row };
                        // Pixels beyond every monitor are not the screen's.
                        if (::MonitorFromPoint(at, MONITOR_DEFAULTTONULL) == nullptr) {
                            result.pixels.push_back(Module1::kInvalidColour);
                            continue;
                        }
                        // The bitmap holds 0x00RRGGBB; a colour value is 0x00BBGGRR.
                        const std::uint32_t pixel = pixels[row * side + column];
                        result.pixels.push_back(static_cast<Module1::Colour>(
                            (pixel & 0xFF) << 16 | (pixel & 0xFF00) | (pixel >> 16 & 0xFF)));
                    }
                }
            }
            ::SelectObject(memory, before);
            ::DeleteObject(bitmap);
        }
        ::DeleteDC(memory);
        if (!read || result.centre() == Module1::kInvalidColour)
            return false;
        block = std::move(result);
        return true;
    }

    bool SetCursorPos(std::int32_t x, std::int32_t y) override { return ::SetCursorPos(x, y) != 0; }
};

} // namespace

std::unique_ptr<Screen> makeSystemScreen() { return std::make_unique<WindowsScreen>(); }

std::unique_ptr<Screen> makeDesktopScreen() { return makeSystemScreen(); }
