// The running program's folders, from what the system and Qt say about it: its own folder and the
// user's data directory for it. Paths are the system's bytes, never re-encoded. Needs a
// QCoreApplication.
#pragma once

#include <filesystem>

// The folder that holds the program file, as the system's bytes whatever their encoding.
std::filesystem::path programDirectory();

// The user's data directory for the program, named by the application's name (for example
// ~/.local/share/quorvel); empty when the system says of none. Favourites go there when the
// program's own folder may not be written.
std::filesystem::path dataDirectory();
