#include "PicturePixels.h"

#include <string_view>

namespace pictures {

namespace {

    constexpr std::uint32_t kTransparent = 0x00000000;

    // The arrow, one character a pixel, drawn from the hot spot down and to the right:
    // K outline, W highlight, Y body, anything else transparent.
    constexpr std::array<std::string_view, 16> kArrow {
        "K",
        "KK",
        "KWK",
        "KWYK",
        "KWYYK",
        "KWYYYK",
        "KWYYYYK",
        "KWYYYYYK",
        "KWYYYYYYK",
        "KWYYYYYKKK",
        "KWYYKWYK",
        "KWYKKWYK",
        "KWK  KWYK",
        "KK   KWYK",
        "K     KWYK",
        "       KK",
    };

    std::uint32_t arrowColour(char code)
    {
        switch (code) {
        case 'K':
            return 0xFF000000;
        case 'W':
            return 0xFFFFFFFF;
        case 'Y':
            return 0xFFFFFF00;
        default:
            return kTransparent;
        }
    }

    // The icon's blocks are square rings, 14 pixels across and 3 thick, each 8 pixels from the
    // next: blue at the top left, red below between the others, green at the top right. Each of the
    // outer two goes over red at one crossing and under it at the other, so the three hang
    // together.
    constexpr int kBlockSize = 14;
    constexpr int kBlockThickness = 3;

    struct Block {
        int left;
        int top;
        std::uint32_t colour;
    };

    // The ring's outline is the colour darkened by a factor of 1.6, its inside the colour.
    std::uint32_t outlineOf(std::uint32_t colour)
    {
        const auto channel = [&](int shift) { return ((colour >> shift) & 0xFF) * 10 / 16; };
        return 0xFF000000 | channel(16) << 16 | channel(8) << 8 | channel(0);
    }

    // The ring's pixel at x, y, or nothing outside it.
    bool ringPixel(const Block& block, int x, int y, std::uint32_t& colour)
    {
        const int i = x - block.left;
        const int j = y - block.top;
        const int last = kBlockSize - 1;
        if (i < 0 || j < 0 || i > last || j > last)
            return false;
        const int innerFirst = kBlockThickness;
        const int innerLast = last - kBlockThickness;
        if (i > innerFirst && i < innerLast && j > innerFirst && j < innerLast)
            return false;
        const bool outerEdge = i == 0 || j == 0 || i == last || j == last;
        const bool onInnerColumn
            = (i == innerFirst || i == innerLast) && j >= innerFirst && j <= innerLast;
        const bool onInnerRow
            = (j == innerFirst || j == innerLast) && i >= innerFirst && i <= innerLast;
        const bool innerEdge = onInnerColumn || onInnerRow;
        colour = outerEdge || innerEdge ? outlineOf(block.colour) : block.colour;
        return true;
    }

} // namespace

Pixels dropper()
{
    Pixels pixels;
    pixels.fill(kTransparent);
    for (int row = 0; row < int(kArrow.size()); ++row) {
        for (int column = 0; column < int(kArrow[std::size_t(row)].size()); ++column) {
            const int x = kDropperHotSpotX + column;
            const int y = kDropperHotSpotY + row;
            pixels[std::size_t(y * kSize + x)]
                = arrowColour(kArrow[std::size_t(row)][std::size_t(column)]);
        }
    }
    return pixels;
}

Pixels icon()
{
    const Block blue { 1, 5, 0xFF2D5FEB };
    const Block red { 9, 13, 0xFFE62D2D };
    const Block green { 17, 5, 0xFF28B941 };
    // Red's left and right sides cross over the bottoms of blue and green.
    const int crossingTop = blue.top + kBlockSize - kBlockThickness - 1;
    const auto inCrossing = [&](int x, int y) {
        if (y < crossingTop || y > crossingTop + kBlockThickness)
            return false;
        for (const int left : { red.left, red.left + kBlockSize - kBlockThickness - 1 }) {
            if (x >= left && x <= left + kBlockThickness)
                return true;
        }
        return false;
    };
    Pixels pixels;
    pixels.fill(kTransparent);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            std::uint32_t colour = kTransparent;
            std::uint32_t ring = 0;
            for (const Block& block : { red, blue, green }) {
                if (ringPixel(block, x, y, ring))
                    colour = ring;
            }
            if (inCrossing(x, y) && ringPixel(red, x, y, ring))
                colour = ring;
            pixels[std::size_t(y * kSize + x)] = colour;
        }
    }
    return pixels;
}

} // namespace pictures
