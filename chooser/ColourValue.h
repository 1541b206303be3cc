// Colour values as Qt colours and back.
//
// A colour value (Module1::Colour) is laid out 00BBGGRR: red in bits 0-7, green in 8-15, blue in
// 16-23. The top byte is ignored on the way in, and alpha on the way out: swatches and the chooser
// deal in opaque colours only.
#pragma once

#include "Module1.h"

#include <QColor>

inline QColor qColorFromValue(Module1::Colour value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// A colour given in another model (HSV, CMYK, ...) is read through its RGB form; an invalid colour
// reads as black.
inline Module1::Colour valueFromQColor(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}
