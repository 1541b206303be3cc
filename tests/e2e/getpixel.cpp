// getpixel X Y: prints the colour code of one screen pixel, read through the program's own
// screen layer; exits 1 when the pixel cannot be read.
#include "Module1.h"
#include "Screen.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: getpixel X Y\n");
        return 2;
    }
    const auto screen = makeSystemScreen();
    const ScreenDC dc(*screen);
    const Module1::Colour colour
        = screen->GetPixel(dc.get(), std::atoi(argv[1]), std::atoi(argv[2]));
    if (colour == Module1::kInvalidColour)
        return 1;
    std::printf("%s\n", Module1::colourCode(colour).c_str());
    return 0;
}
