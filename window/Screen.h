// Screen pixels and the pointer position, for the droppers.
//
// Screen is the seam the main window samples through: the system implementation reads the real
// screen (X11 over a private xcb connection of its own, or user32/gdi32 on Windows; one source
// file per platform, chosen by CMake), and tests can hand the window a fake. Coordinates are
// device pixels on the whole virtual screen. Nothing here throws; failure is an empty result or
// kInvalidColour.
#pragma once

#include "Module1.h"

#include <cstdint>
#include <memory>

// A screen position in device pixels.
struct POINT {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// A device context for the whole screen; opaque, owned by the Screen that gave it.
// The type is never defined: each Screen decides what its handles stand for (a test's fake can
// hand out the address of one of its own members) and accepts only the ones it gave.
struct ScreenDeviceContext;
using HDC = ScreenDeviceContext*;

class Screen {
public:
    virtual ~Screen() = default;

    // A device context for the whole screen, or nullptr when there is no screen to read.
    virtual HDC GetDC() = 0;
    // Gives back a device context from GetDC; nullptr is accepted.
    virtual void ReleaseDC(HDC dc) = 0;
    // The pointer's screen position; false when it cannot be read.
    virtual bool GetCursorPos(POINT& point) = 0;
    // The colour value of one screen pixel, or Module1::kInvalidColour when it cannot be read
    // (no device context, outside every screen, a protocol error).
    virtual Module1::Colour GetPixel(HDC dc, std::int32_t x, std::int32_t y) = 0;
};

// The real screen of this platform.
std::unique_ptr<Screen> makeSystemScreen();

// Releases a device context on every path out of a scope.
class ScreenDC {
public:
    explicit ScreenDC(Screen& screen)
        : m_screen(screen)
        , m_dc(screen.GetDC())
    {
    }
    ~ScreenDC() { m_screen.ReleaseDC(m_dc); }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;

    HDC get() const { return m_dc; }

private:
    Screen& m_screen;
    HDC m_dc;
};
