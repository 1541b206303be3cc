// Toolkit operations the main window relies on beyond single controls: processing pending events,
// the application pointer and the program's directory.
#pragma once

#include "Places.h"

#include <QFont>
#include <QPixmap>
#include <QPoint>

#include <filesystem>

// Which queued events DoEvents runs.
enum class PendingEvents {
    All,
    // Everything but the user's input, which stays queued: for the close, so that nothing the
    // user queued behind it can open a window or change a colour before the favourites are saved.
    ExceptInput,
};

// Runs every queued window event to completion before returning. A handler that runs inside this
// processing and asks for it again returns at once, leaving the rest of the queue to the outer
// call: however many keys or moves are queued, they are worked off one after another at the same
// depth of the stack, never one inside the other.
void DoEvents(PendingEvents which = PendingEvents::All);

// Whether DoEvents is working off the queue right now.
bool processingPendingEvents();

// Makes the application pointer the picture, with the hot spot at the given picture pixel, drawn
// at the given scale (the screen's device pixels per logical pixel).
void setApplicationPointer(const QPixmap& picture, QPoint hotSpot, qreal scale = 1.0);
// Returns the application pointer to the default shape.
void resetApplicationPointer();

// The font of the Japanese captions: the given font for the characters it has, and for the
// others the captions' own font built into the program, which holds exactly the Japanese
// characters they use, so no system CJK font is ever opened.
QFont captionFont(const QFont& base);

// The folder that holds the program file, as the system's bytes whatever their encoding.
std::filesystem::path programDirectory();

// Where the favourites live for a program in programDir: beside it when the program may write
// there, so a copy carried in a folder keeps its favourites beside it; otherwise (an installed
// copy) in the user's own data directory for the program.
Places::FavouritesPlaces favouritesPlaces(const std::filesystem::path& programDir);
