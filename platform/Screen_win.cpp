// The Windows screen: the desktop's device context through user32 and gdi32.
//
// gdi32 already hands out colours laid out 00BBGGRR and CLR_INVALID as all bits set, which are
// our colour value and Module1::kInvalidColour.
#include "Screen.h"

// <windows.h> declares a POINT and an HDC of its own, which would clash with ours from Screen.h.
// Only its two type names are renamed while it is read; the structures, handles and functions it
// declares are unchanged.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define POINT Win32Point
#define HDC Win32Dc
#include <windows.h>
#undef HDC
#undef POINT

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

    bool SetCursorPos(std::int32_t x, std::int32_t y) override { return ::SetCursorPos(x, y) != 0; }
};

} // namespace

std::unique_ptr<Screen> makeSystemScreen() { return std::make_unique<WindowsScreen>(); }

std::unique_ptr<Screen> makeDesktopScreen() { return makeSystemScreen(); }
