// getpixel X Y [W H]: prints the colour code of one screen pixel, or of every pixel of the W×H
// rectangle at X, Y (row by row, one code a line), read through the program's own screen layer;
// exits 1 when a pixel cannot be read.
#include "Module1.h"
#include "Screen.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: getpixel X Y [W H]\n");
        return 2;
    }
    const int left = std::atoi(argv[1]);
    const int top = std::atoi(argv[2]);
    const int width = argc == 5 ? std::atoi(argv[3]) : 1;
    const int height = argc == 5 ? std::atoi(argv[4]) : 1;
    if (width < 1 || height < 1) {
        std::fprintf(stderr, "getpixel: the rectangle is empty\n");
        return 2;
    }
    const auto screen = makeSystemScreen();
    const ScreenDC dc(*screen);
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const Module1::Colour colour = screen->GetPixel(dc.get(), x, y);
            if (colour == Module1::kInvalidColour)
                return 1;
            std::printf("%s\n", Module1::colourCode(colour).c_str());
        }
    }
    return 0;
}
