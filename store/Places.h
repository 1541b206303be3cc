// Places: which folders favourites are read from and written to, and where the running program
// lives.
//
// A copy of the program in a folder it may write keeps Liked.Dat beside itself. A copy in a
// folder it may not write, such as an installed one, writes Liked.Dat in the user's data
// directory, which the caller names (for example ~/.local/share/quorvel); until that holds a
// Liked.Dat, a copy shipped beside the program is read instead, so it seeds a new user's
// favourites. Paths are the system's bytes (UTF-16 on Windows), never re-encoded. No Qt here.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace Places {

// The folder of the running program's executable; empty when the system does not say.
std::filesystem::path executableDirectory();

// The user's data directory for a program of that name, as the system's bytes: under
// $XDG_DATA_HOME when it is an absolute path, else under $HOME/.local/share; empty when neither
// says where. On Windows: %APPDATA%\<name> when %APPDATA% is absolute, else empty.
std::filesystem::path userDataDirectory(const std::string& programName);

struct FavouritesPlaces {
    std::filesystem::path loadFrom; // the folder whose Liked.Dat is read at start-up
    std::filesystem::path saveTo; // the folder Liked.Dat is written to
    bool saveToNeedsCreating = false; // saveTo is the data directory and nothing is there yet
};

// Where favourites live for a program in programDir, with the user's data directory dataDir
// (empty when there is none: programDir then serves for both). Reads the file system, changes
// nothing. LoadLiked still decides whether the file in loadFrom is usable.
FavouritesPlaces favouritesPlaces(
    const std::filesystem::path& programDir, const std::filesystem::path& dataDir);

// Makes the data directory, with any missing parents, the directory itself readable by its
// owner only (mode 0700; on Windows it inherits the access list of %APPDATA%); true when it is
// a directory afterwards, else false with error set.
// For the data directory only: the program's own folder is never made.
bool makeFavouritesFolder(const std::filesystem::path& dataDir, std::error_code& error);

} // namespace Places
