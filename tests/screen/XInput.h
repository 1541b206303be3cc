// Real X input and known screen colours, for tests that run on Xvfb (tests/with-xvfb.sh).
//
// Everything goes through one xcb connection of the test process, opened on first use and kept
// to the end; the display is the one DISPLAY names at that moment. Each call returns once the
// server has done what it asked, so the test can read the pointer or the screen right after.
// Coordinates are pixels on the default screen's root window.
#pragma once

#include <QColor>
#include <QRect>
#include <QSize>

#include <cstdint>

// Moves the pointer to x, y through XTest, as a real mouse would. False when there is no display
// or it lacks XTest.
bool fakeMotion(int x, int y);

// Presses or releases a pointer button (1 left, 2 middle, 3 right) through XTest, at the
// pointer's position.
bool fakeButton(int button, bool press);

// Presses or releases the key that types an X keysym (for instance 0xff51, Left), through XTest.
// False when no key of the keyboard types it.
bool fakeKey(std::uint32_t keysym, bool press);

// The size of the root window; empty when there is no display.
QSize rootSize();

// A plain window filled with one colour, for tests that read the screen. It is override-redirect,
// so no window manager moves, decorates or raises another window over it; the constructor returns
// once the window is on screen and painted, the destructor once it is gone.
class SolidWindow {
public:
    SolidWindow(const QRect& rect, const QColor& colour);
    ~SolidWindow();
    SolidWindow(const SolidWindow&) = delete;
    SolidWindow& operator=(const SolidWindow&) = delete;

    // Whether the window made it onto the screen; false when it lies off the screen or is covered.
    bool isShown() const { return m_shown; }
    // The colour the screen shows: the requested one as closely as the display's visual allows.
    QColor shownColour() const { return m_colour; }

private:
    std::uint32_t m_window = 0;
    std::uint32_t m_pixel = 0;
    bool m_pixelAllocated = false;
    bool m_shown = false;
    QColor m_colour;
};
