// FolderChecks: what the file system allows at a folder, asked of the system directly, for
// Places only. Places_posix.cpp and Places_win.cpp implement it; CMake builds the one for the
// system. No Qt here.
#pragma once

#include <filesystem>

namespace Places::FolderChecks {

// True when the folder exists and this process may add files to it and reach them.
bool isWritableFolder(const std::filesystem::path& folder);

// True when nothing at all stands at the path, not even a link to nothing; false when something
// does or the system cannot tell.
bool nothingAt(const std::filesystem::path& path);

} // namespace Places::FolderChecks
