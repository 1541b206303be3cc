// Where the magnifier stands beside the pointer while a dropper is lifted. Everything is in the
// screen's device pixels; no toolkit here.
//
// The magnifier shows the pixels within a radius of the pointer, so it must never lie over them:
// it would then show, and the dropper read, the magnifier itself. It stands below and to the right
// of the pointer, clear of the block and of the dropper arrow, which hangs below and to the right
// of its tip; where that leaves the pointer's monitor it flips to the other side, and it is then
// kept within the monitor.
#pragma once

#include <algorithm>

namespace magnifier {

struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; } // one past the last column
    int bottom() const { return top + height; } // one past the last row
    bool contains(int x, int y) const
    {
        return x >= left && x < right() && y >= top && y < bottom();
    }
    bool intersects(const Box& other) const
    {
        return left < other.right() && other.left < right() && top < other.bottom()
            && other.top < bottom();
    }
    friend bool operator==(const Box&, const Box&) = default;
};

// The pixels the magnifier shows: the square of the given radius around the pointer.
inline Box shownPixels(int x, int y, int radius)
{
    return { x - radius, y - radius, 2 * radius + 1, 2 * radius + 1 };
}

// The magnifier's place for a pointer at x, y on the given monitor. clearance is how far beyond
// the shown pixels it keeps (the dropper arrow's reach, at the screen's scale).
inline Box place(int x, int y, int radius, int clearance, int width, int height, const Box& monitor)
{
    const int offset = radius + clearance;
    Box box { x + offset + 1, y + offset + 1, width, height };
    if (box.right() > monitor.right())
        box.left = x - offset - width;
    if (box.bottom() > monitor.bottom())
        box.top = y - offset - height;
    box.left = std::clamp(box.left, monitor.left, std::max(monitor.left, monitor.right() - width));
    box.top = std::clamp(box.top, monitor.top, std::max(monitor.top, monitor.bottom() - height));
    return box;
}

} // namespace magnifier
