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
    int red = 0;
    int green = 0;
    int blue = 0;
    Module1::ColToRGB(value, red, green, blue);
    return QColor(red, green, blue);
}

// A colour given in another model (HSV, CMYK, ...) is read through its RGB form; an invalid colour
// reads as black.
inline Module1::Colour valueFromQColor(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return Module1::packChannels(rgb.red(), rgb.green(), rgb.blue());
}
