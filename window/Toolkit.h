// Toolkit operations the main window relies on beyond single controls: processing pending events,
// the application pointer and the program's directory.
#pragma once

#include <QPixmap>
#include <QPoint>

#include <filesystem>

// Runs every queued window event to completion before returning.
void DoEvents();

// Makes the application pointer the picture, with the hot spot at the given picture pixel.
void setApplicationPointer(const QPixmap& picture, QPoint hotSpot);
// Returns the application pointer to the default shape.
void resetApplicationPointer();

// The folder that holds the program file.
std::filesystem::path programDirectory();
