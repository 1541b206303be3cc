// The program's words in the user's language: its own (names for assistive technology, tooltips)
// from the catalogue built into it, and Qt's (the code fields' menu) from Qt's own catalogues.
// The design's captions are shown as they are, whatever the language.
#pragma once

#include "Toolkit.h"

#include <QString>

class QCoreApplication;

// Loads the catalogues for the user's language, once, into the application.
void installTranslations(QCoreApplication& app);

// The words in the user's language, arguments put in; English where no translation is known.
QString translated(const ui::Words& words);
QString translated(const std::string& english);
