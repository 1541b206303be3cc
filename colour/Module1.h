// Module1: colour values and their text form.
//
// A colour value is a 32-bit signed integer laid out 00BBGGRR: red in bits 0-7, green in 8-15,
// blue in 16-23, top byte zero. It is what a swatch's background, a screen pixel and the favourites
// file carry. A channel is 0 to 255. The web value spells the same channels red first (RRGGBB),
// and colour codes are written in it.
//
// No Qt and no display here: everything is plain values and text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Module1 {

using Colour = std::int32_t;

// A pixel that cannot be read.
inline constexpr Colour kInvalidColour = -1;

// Splits a colour value into its channels.
void ColToRGB(Colour value, int& red, int& green, int& blue);

// Composes a colour value from channels; a channel above 255 counts as 255, below 0 as 0.
Colour RGB(int red, int green, int blue);

// The colour value of channels already 0 to 255: the layout 00BBGGRR itself, for code that
// composes many pixels at once.
constexpr Colour packChannels(int red, int green, int blue)
{
    return red + green * 0x100 + blue * 0x10000;
}

// Replaces each channel of the first triple by the mean of it and the matching channel of the
// second, rounded to the nearest integer with halves going to the even neighbour.
void RGBAverage(int& red1, int& green1, int& blue1, int red2, int green2, int blue2);

// The mix of two colours, channel by channel; symmetric.
Colour ColMix(Colour colour1, Colour colour2);

// The colour code of a colour: "#" and the web value as exactly six upper-case hexadecimal
// digits, so that every code written reads back through ColFromText as the same colour.
std::string colourCode(Colour value);

// Reads a typed or written colour code into up to three channels. Accepts an optional "#", an
// "&H" prefix, and "RGB(rrr,ggg,bbb)" with fixed-width decimal fields. Hexadecimal digits are
// read as left-aligned pairs. An output is written only when its field was found and converted;
// the others keep what the caller put there. Returns true when every field found was converted.
bool ColFromText(std::string_view text, std::int32_t& blue, std::int32_t& green, std::int32_t& red);

} // namespace Module1
