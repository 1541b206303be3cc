// Toolkit operations the main window relies on beyond single controls: processing pending events,
// the application pointer and the program's directory.
#pragma once

#include <QPixmap>
#include <QPoint>

#include <filesystem>

// Runs every queued window event to completion before returning.
void DoEvents();

// Makes the application pointer the picture, with the hot spot at the given picture pixel, drawn
// at the given scale (the screen's device pixels per logical pixel).
void setApplicationPointer(const QPixmap& picture, QPoint hotSpot, qreal scale = 1.0);
// Returns the application pointer to the default shape.
void resetApplicationPointer();

// The folder that holds the program file.
std::filesystem::path programDirectory();

// Where the favourites live: the program's directory when the program may write there, so a copy
// carried in a folder keeps its favourites beside it; otherwise (an installed copy) the user's
// own data directory for the program.
std::filesystem::path favouritesDirectory(const std::filesystem::path& programDir);
