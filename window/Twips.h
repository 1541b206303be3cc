// Twips, the unit of the window's design: 1/1440 inch, so at 96 dots per inch 15 of them make
// one of the design's pixels. Everything beyond that is the toolkit's scaling to the screen.
#pragma once

#include "Toolkit.h"

#include <cmath>

inline constexpr int kTwipsPerPixel = 15;
inline int pixelsFromTwips(double twips) { return int(std::lround(twips / kTwipsPerPixel)); }
inline constexpr int twipsFromPixels(int pixels) { return pixels * kTwipsPerPixel; }

struct TwipsRect {
    int left;
    int top;
    int width;
    int height;
};

inline ui::Rect pixelsFromTwips(const TwipsRect& r)
{
    return { pixelsFromTwips(r.left), pixelsFromTwips(r.top), pixelsFromTwips(r.width),
        pixelsFromTwips(r.height) };
}

// Places a control at a place given in twips.
inline void placeInTwips(ui::Control& control, const TwipsRect& r)
{
    control.Move(pixelsFromTwips(r));
}

// A control's place read back in twips.
inline TwipsRect twipsBounds(const ui::Control& control)
{
    const ui::Rect r = control.Bounds();
    return { twipsFromPixels(r.left), twipsFromPixels(r.top), twipsFromPixels(r.width),
        twipsFromPixels(r.height) };
}
