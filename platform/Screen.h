// Screen pixels and the pointer position, for the droppers.
//
// Screen is the seam the main window samples through: the system implementation reads the real
// screen (X11 over a private xcb connection of its own, or user32/gdi32 on Windows; one source
// file per platform, chosen by CMake), and tests can hand the window a fake. Coordinates are
// device pixels on the whole virtual screen. Nothing here throws; failure is an empty result or
// kInvalidColour.
#pragma once

#include "Module1.h"
#include "StillPicture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A screen position in device pixels.
struct POINT {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// A square of screen pixels around a centre, read at once: the magnifier's picture, whose centre is
// the sampled pixel.
struct PixelBlock {
    std::int32_t centreX = 0;
    std::int32_t centreY = 0;
    // The block is 2 * radius + 1 pixels across.
    int radius = 0;
    // Row by row from the top left; Module1::kInvalidColour where a pixel lies off the screen.
    std::vector<Module1::Colour> pixels;

    int size() const { return 2 * radius + 1; }
    // The pixel dx, dy from the centre, or kInvalidColour outside the block.
    Module1::Colour at(int dx, int dy) const
    {
        if (dx < -radius || dx > radius || dy < -radius || dy > radius
            || pixels.size() != std::size_t(size()) * std::size_t(size()))
            return Module1::kInvalidColour;
        return pixels[std::size_t(dy + radius) * std::size_t(size()) + std::size_t(dx + radius)];
    }
    Module1::Colour centre() const { return at(0, 0); }
};

// A device context for the whole screen; opaque, owned by the Screen that gave it.
// The type is never defined: each Screen decides what its handles stand for (a test's fake can
// hand out the address of one of its own members) and accepts only the ones it gave.
struct ScreenDeviceContext;
using HDC = ScreenDeviceContext*;

// How the droppers pick colours on this desktop.
enum class PickWay {
    // The droppers follow the pointer and read the screen themselves, sample by sample (X11).
    Live,
    // A press asks the desktop for a still picture of the screen, and the droppers pick from it
    // as they do live; where the desktop gives none, it asks the desktop's own picker for one
    // colour (Wayland, through the desktop portal).
    Desktop,
    // Nothing here lets the program read screen colours.
    None,
};

class Screen {
public:
    virtual ~Screen() = default;

    // Decided once, at start-up; Desktop turns into None when the desktop turns out to have no
    // picker, and the callback given to onPickWayChanged then runs.
    virtual PickWay pickWay() const { return PickWay::Live; }
    // Why no way works, in plain words for the user; empty while one does.
    virtual std::string whyNoPick() const { return {}; }

    // The result of a desktop pick: the colour, or nullopt when the user cancelled, the desktop
    // failed or it did not answer in time.
    using Picked = std::function<void(std::optional<Module1::Colour>)>;
    // With PickWay::Desktop: asks the desktop's picker for a colour, over the given window
    // (a portal's parent-window handle, or empty). done runs later, on this thread, exactly once
    // unless the Screen goes away first. A second pick while one is pending is refused with
    // nullopt at once.
    virtual void pickOnDesktop(const std::string& parentWindow, Picked done)
    {
        (void)parentWindow;
        done(std::nullopt);
    }

    // Gives up a pending desktop pick: the desktop is told to put its picker away, and done runs
    // at once with nullopt. Nothing happens when no pick is pending.
    virtual void cancelDesktopPick() { }

    // How asking for a still picture ended.
    enum class Still {
        // The screen now reads from the picture (still()).
        Taken,
        // The desktop gives no picture here (none offered, refused, unreadable): its own picker
        // is the way for this press.
        NotOffered,
        // Given up: by cancelStill, or the desktop did not answer in time.
        Cancelled,
    };
    using Stilled = std::function<void(Still)>;
    // With PickWay::Desktop: asks the desktop for one still picture of the whole screen, without
    // asking the user. done runs later, on this thread, exactly once unless the Screen goes away
    // first; a second request while one is pending is answered NotOffered at once. Once Taken,
    // GetDC, GetPixel and GetBlock read the picture, and the pointer is a point on it, placed by
    // SetCursorPos (kept on the picture's monitors) and read by GetCursorPos, until dropStill.
    virtual void takeStill(const std::string& parentWindow, Stilled done)
    {
        (void)parentWindow;
        done(Still::NotOffered);
    }
    // Gives up a pending request: done runs at once with Cancelled.
    virtual void cancelStill() { }
    // The picture the screen reads from, or nullptr.
    virtual const StillPicture* still() const { return nullptr; }
    // Lets the picture go: the screen is as it was before takeStill.
    virtual void dropStill() { }

    void onPickWayChanged(std::function<void()> changed) { m_pickWayChanged = std::move(changed); }

    // A device context for the whole screen, or nullptr when there is no screen to read.
    virtual HDC GetDC() = 0;
    // Gives back a device context from GetDC; nullptr is accepted.
    virtual void ReleaseDC(HDC dc) = 0;
    // The pointer's screen position; false when it cannot be read.
    virtual bool GetCursorPos(POINT& point) = 0;
    // The colour value of one screen pixel, or Module1::kInvalidColour when it cannot be read
    // (no device context, outside every screen, a protocol error).
    virtual Module1::Colour GetPixel(HDC dc, std::int32_t x, std::int32_t y) = 0;

    // The pixels within radius of x, y, in one read of the screen, so that the block and its
    // centre come from the same moment; false, with the block left alone, when the centre cannot
    // be read. The centre is what GetPixel would give.
    virtual bool GetBlock(HDC dc, std::int32_t x, std::int32_t y, int radius, PixelBlock& block)
    {
        PixelBlock read { x, y, radius, {} };
        for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx)
                read.pixels.push_back(GetPixel(dc, x + dx, y + dy));
        }
        if (read.centre() == Module1::kInvalidColour)
            return false;
        block = std::move(read);
        return true;
    }

    // Moves the pointer to x, y; false when it cannot.
    virtual bool SetCursorPos(std::int32_t x, std::int32_t y)
    {
        (void)x;
        (void)y;
        return false;
    }

protected:
    void pickWayChanged()
    {
        if (m_pickWayChanged)
            m_pickWayChanged();
    }

private:
    std::function<void()> m_pickWayChanged;
};

// The real screen of this platform, read directly (X11 or Windows).
std::unique_ptr<Screen> makeSystemScreen();

// The screen the droppers use on this desktop: the system screen when it can be read, otherwise
// the desktop's own picker through the desktop portal (Wayland), otherwise none. Needs a
// QGuiApplication.
std::unique_ptr<Screen> makeDesktopScreen();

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
