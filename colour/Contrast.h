// Contrast: how well one colour reads on another, by the two published measures.
//
// The WCAG 2.x contrast ratio: the relative luminance of each colour from its sRGB channels, then
// (lighter + 0.05) / (darker + 0.05), from 1 (equal) to 21 (black and white); it does not care
// which colour is the text. APCA's lightness contrast Lc (APCA-W3, constants 0.0.98G-4g) does:
// about +106 for black text on white, about -108 for white text on black, 0 for colours too close
// to tell apart; positive means dark text on a light background.
//
// Colours are Module1 colour values; their top byte is ignored. No toolkit here.
#pragma once

#include "Module1.h"

#include <string>

namespace Contrast {

// The WCAG 2.x relative luminance, 0 for black to 1 for white.
double relativeLuminance(Module1::Colour colour);

// The WCAG 2.x contrast ratio of two colours, lighter over darker: 1 to 21, in either order.
double contrastRatio(Module1::Colour a, Module1::Colour b);

// The least ratio each WCAG 2.x level asks for. A level passes when the ratio, unrounded, is at
// least this: WCAG does not round, so 4.499 fails AA even though it is written "4.50:1".
inline constexpr double kAaNormalText = 4.5;
inline constexpr double kAaLargeText = 3.0;
inline constexpr double kAaaNormalText = 7.0;
inline constexpr double kAaaLargeText = 4.5;
inline constexpr double kNonText = 3.0; // graphics and user-interface components

// The WCAG 2.x levels a contrast ratio passes.
struct WcagLevels {
    bool aaNormalText = false;
    bool aaLargeText = false;
    bool aaaNormalText = false;
    bool aaaLargeText = false;
    bool nonText = false;

    friend bool operator==(const WcagLevels&, const WcagLevels&) = default;
};

WcagLevels wcagLevels(double ratio);

// A contrast ratio as people write it: two decimals and ":1", e.g. "4.54:1", "21.00:1". The
// decimals round the ratio's exact double value to the nearest hundredth, an exact half going up;
// so 4.545 as typed in source, stored just below the half, writes "4.54:1", and 4.125, stored
// exactly, writes "4.13:1". A ratio below 1 or above 21 (or not a number) is written as 1 or 21.
std::string ratioText(double ratio);

// APCA's screen luminance Ys of a colour: 0 for black to 1.0000001 for white (the published
// coefficients add up to slightly more than 1).
double apcaLuminance(Module1::Colour colour);

// APCA's lightness contrast Lc of text in one colour on a background of another: positive for
// dark text on a light background, negative for light on dark, 0 below the published clip
// (so |Lc| is either 0 or at least 7.3).
double apcaContrast(Module1::Colour text, Module1::Colour background);

// An Lc value with its sign and one decimal, e.g. "Lc 63.1", "Lc -68.5", "Lc 0.0" (never
// "-0.0"). The decimal rounds the exact double value to the nearest tenth, an exact half going
// away from zero, so opposite values are written alike but for the sign.
std::string lcText(double lc);

} // namespace Contrast
