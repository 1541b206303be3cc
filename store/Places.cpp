// Places: where favourites live, decided from what the file system allows. What the system
// says of its folders and the program is in Places_posix.cpp and Places_win.cpp.
#include "Places.h"

#include "FolderChecks.h"
#include "mPlFile.h"

namespace Places {

FavouritesPlaces favouritesPlaces(
    const std::filesystem::path& programDir, const std::filesystem::path& dataDir)
{
    if (dataDir.empty() || FolderChecks::isWritableFolder(programDir))
        return { programDir, programDir, false };
    const bool dataHasFavourites = mPlFile::FileExists(mPlFile::likedPath(dataDir));
    return { dataHasFavourites ? dataDir : programDir, dataDir, FolderChecks::nothingAt(dataDir) };
}

} // namespace Places
