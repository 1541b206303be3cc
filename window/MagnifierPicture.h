// What the magnifier shows and where it has been, the same for every toolkit: the picture of a
// block of pixels as a grid of enlarged cells, and the places it has just left, which are not yet
// the screen's own again. No toolkit here; each one shows the picture its own way.
#pragma once

#include "MagnifierPlace.h"
#include "Module1.h"
#include "Screen.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace magnifier {

// The grid's side in pixels for a block of the given radius, each pixel zoom times enlarged,
// with a one-pixel line before every cell and after the last.
constexpr int gridPixels(int radius, int zoom) { return (2 * radius + 1) * zoom + 1; }

// Draws the block into a picture gridPixels across, 0xFFRRGGBB pixels, row by row with the given
// stride (in pixels): light grey lines, each cell its pixel's colour (a dark grey where it lies off
// the screen), and the centre square of frameSide cells (the pixels a sample takes) framed dark on
// a light centre and light on a dark one, with the other round it so the frame also stands out
// against its neighbours.
inline void drawGrid(const PixelBlock& block, int zoom, std::uint32_t* bits, std::ptrdiff_t stride,
    int frameSide = 1)
{
    constexpr std::uint32_t kGridLine = 0xFFC8C8C8;
    constexpr std::uint32_t kOffScreen = 0xFF404040;
    const int radius = block.radius;
    const int side = 2 * radius + 1;
    const int pixels = gridPixels(radius, zoom);
    const auto row = [&](int y) { return bits + std::ptrdiff_t(y) * stride; };
    for (int y = 0; y < pixels; ++y) {
        std::uint32_t* line = row(y);
        if (y % zoom == 0) {
            std::fill_n(line, pixels, kGridLine);
            continue;
        }
        for (int i = 0; i <= side; ++i)
            line[i * zoom] = kGridLine;
    }
    for (int cellRow = 0; cellRow < side; ++cellRow) {
        for (int column = 0; column < side; ++column) {
            const Module1::Colour pixel = block.at(column - radius, cellRow - radius);
            const std::uint32_t colour = pixel == Module1::kInvalidColour
                ? kOffScreen
                : 0xFF000000 | (pixel & 0xFF) << 16 | (pixel & 0xFF00) | (pixel >> 16 & 0xFF);
            for (int y = 1; y < zoom; ++y)
                std::fill_n(row(cellRow * zoom + y) + column * zoom + 1, zoom - 1, colour);
        }
    }
    const Module1::Colour centre = block.centre();
    const int red = int(centre & 0xFF);
    const int green = int(centre >> 8 & 0xFF);
    const int blue = int(centre >> 16 & 0xFF);
    const bool light = 299 * red + 587 * green + 114 * blue > 140000;
    const int reach = std::clamp((frameSide - 1) / 2, 0, radius);
    const auto frame = [&](int inset, std::uint32_t colour) {
        const int first = std::max((radius - reach) * zoom - inset, 0);
        const int last = std::min((radius + reach + 1) * zoom + inset, pixels - 1);
        std::fill_n(row(first) + first, last - first + 1, colour);
        std::fill_n(row(last) + first, last - first + 1, colour);
        for (int y = first; y <= last; ++y) {
            row(y)[first] = colour;
            row(y)[last] = colour;
        }
    };
    frame(1, light ? 0xFFFFFFFF : 0xFF000000);
    frame(0, light ? 0xFF000000 : 0xFFFFFFFF);
}

// The places the magnifier has left, each remembered for a while: the windows beneath may not
// have painted those pixels again yet. Times are any steady clock's milliseconds.
class Trail {
public:
    explicit Trail(long long settleMs)
        : m_settleMs(settleMs)
    {
    }

    void leave(const Box& box, long long now)
    {
        std::erase_if(m_left, [&](const Left& left) { return now - left.at >= m_settleMs; });
        m_left.push_back({ box, now });
    }

    // Whether any of these pixels lies in a place left less than the settling time ago.
    bool covers(const Box& pixels, long long now) const
    {
        return std::any_of(m_left.begin(), m_left.end(), [&](const Left& left) {
            return now - left.at < m_settleMs && left.box.intersects(pixels);
        });
    }

private:
    struct Left {
        Box box;
        long long at;
    };
    long long m_settleMs;
    std::vector<Left> m_left;
};

} // namespace magnifier
