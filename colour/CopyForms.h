// CopyForms: a colour written as text to paste elsewhere, in the forms designers use.
//
//   Form::Hex         "#1A2B3C"            six upper-case hexadecimal digits, red first
//   Form::CssRgb      "rgb(26, 43, 60)"    CSS, decimal channels 0 to 255
//   Form::CssHsl      "hsl(210, 40%, 17%)" CSS, integer hue in degrees 0 to 359, saturation and
//                                          lightness in whole percents
//   Form::AmpersandH  "&H1A2B3C"           the "&H" code the colour fields read, red first
//   Form::RgbFields   "RGB(026,043,060)"   the fixed-width decimal code the colour fields read
//
// Hex, CssRgb, AmpersandH and RgbFields are exact: every colour reads back as itself (the last two
// through Module1::ColFromText, which needs exactly these widths). Integer hsl() cannot name every
// colour: 360 × 101 × 101 triples reach only 2,037,749 of the 16,777,216 colours. cssHslText
// writes the triple nearest the colour's exact hue, saturation and lightness among those that
// convert back (by the CSS Color 4 hsl-to-rgb conversion, channels rounded to nearest) to the
// same colour, preferring one whose channels do not land exactly on a half, which readers may
// round either way. Where no triple converts back, it writes the nearest-rounded one.
//
// Colours are Module1 colour values; their top byte is ignored. No toolkit here.
#pragma once

#include "Module1.h"

#include <array>
#include <string>

namespace CopyForms {

enum class Form { Hex, CssRgb, CssHsl, AmpersandH, RgbFields };

// Every form, in the order a menu lists them.
inline constexpr std::array<Form, 5> kForms { Form::Hex, Form::CssRgb, Form::CssHsl,
    Form::AmpersandH, Form::RgbFields };

// The colour written in the given form.
std::string copyText(Module1::Colour colour, Form form);

std::string hexText(Module1::Colour colour);
std::string cssRgbText(Module1::Colour colour);
std::string cssHslText(Module1::Colour colour);
std::string ampersandHText(Module1::Colour colour);
std::string rgbFieldsText(Module1::Colour colour);

// Hue in degrees 0 to 359, saturation and lightness in percents 0 to 100.
struct Hsl {
    int hue = 0;
    int saturation = 0;
    int lightness = 0;

    friend bool operator==(const Hsl&, const Hsl&) = default;
};

// The triple cssHslText writes for a colour.
Hsl hslOf(Module1::Colour colour);

// The colour of an hsl triple by the CSS Color 4 conversion, computed exactly, each channel
// rounded to nearest with an exact half going up. A hue outside 0 to 359 is taken modulo 360;
// saturation and lightness are limited to 0 to 100.
Module1::Colour colourOfHsl(const Hsl& hsl);

} // namespace CopyForms
