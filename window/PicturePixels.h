// The program's two pictures as pixels, without any toolkit or system header: the dropper arrow
// and the window icon, each 32 x 32, row by row from the top left, 0xAARRGGBB with a transparent
// background. Each toolkit shows them its own way: the Windows build makes its icon and cursor
// resources from them (win32/make_icons.cpp), the Qt window its dropper picture.
#pragma once

#include <array>
#include <cstdint>

namespace pictures {

constexpr int kSize = 32;
using Pixels = std::array<std::uint32_t, kSize * kSize>;

// A yellow arrow with a black outline and white highlights, pointing up and to the left, its
// tip on the centre pixel: the droppers' picture and the pointer while one is dragged.
Pixels dropper();
// The arrow's tip, the pointer's hot spot, in the picture's pixels.
constexpr int kDropperHotSpotX = 16;
constexpr int kDropperHotSpotY = 16;

// Three interlocking square rings, blue, red and green: the window's and the program's icon.
Pixels icon();

} // namespace pictures
