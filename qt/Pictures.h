// The program's own pictures, drawn in code: the dropper arrow and the window icon.
//
// Both are 32 × 32 pixels with a transparent background. They are QPixmap and QIcon, so they need
// a QGuiApplication; the drawing behind them is made once and kept.
#pragma once

#include "PicturePixels.h"

#include <QIcon>
#include <QPixmap>
#include <QPoint>

// The dropper: a yellow arrow pointer with a black outline and white highlights, pointing up and
// to the left, its tip on the centre pixel. It is both the droppers' picture and the pointer
// while a dropper is dragged.
QPixmap dropperPicture();

// The arrow's tip in the dropper picture, the pointer's hot spot while dragging.
constexpr QPoint kDropperHotSpot { pictures::kDropperHotSpotX, pictures::kDropperHotSpotY };

// The window icon: three interlocking blocks, blue, red and green.
QIcon windowIcon();
