// mPlFile: the favourites record and its file, Liked.Dat, in the program's directory.
//
// The file layout is documented beside the code that reads and writes it, in mPlFile.cpp.
// No Qt here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace mPlFile {

inline constexpr const char* kLikedFileName = "Liked.Dat";

// The favourite colours the program keeps: the record's first seven entries, rows 0 to 6.
inline constexpr int kFavouriteCount = 7;

// Liked.Dat files larger than this are not read, so a stray huge file cannot exhaust memory.
inline constexpr std::uintmax_t kLikedMaxBytes = 1024 * 1024;

// The favourites record.
struct tLiked {
    std::string strVersion;
    std::vector<std::string> strCol; // decimal texts of colour values, indexed from 0
    std::int32_t lngMax = 0; // highest index of strCol
    std::string strReserved;

    friend bool operator==(const tLiked&, const tLiked&) = default;
};

// The one favourites record, alive for the whole run.
extern tLiked gLiked;

// The program's directory (or wherever favourites live), captured at start-up.
extern std::filesystem::path strAppPath;

// Fills gLiked from Liked.Dat in the directory; true when it did. A missing, unreadable, oversized
// or malformed file gives false and leaves gLiked as it was.
bool LoadLiked(const std::filesystem::path& directory);

// Why the latest LoadLiked found a file and could not use it, in one plain line such as
// "cannot read /home/u/tools/Liked.Dat: it is damaged or cut short"; empty when it loaded, when
// there was no Liked.Dat, or when what stands there is not a file (a folder, a FIFO).
const std::string& lastLoadProblem();

// The favourite rows (entries 0 to kFavouriteCount - 1 of strCol) as this copy of the program
// last read or wrote them; empty until set. With them set, a save writes only the rows of gLiked
// that differ from them over the rows Liked.Dat holds at that moment, so a row another running
// copy stored meanwhile survives; a save that works makes them gLiked's rows. Unset, a save
// writes gLiked whole.
void setKnownRows(std::vector<std::string> rows);
const std::vector<std::string>& knownRows();

// Writes gLiked to Liked.Dat in the directory, atomically; true when it did.
//
// The directory must exist: one that has gone since start-up is not made again. When Liked.Dat
// is a link, or a chain of links, the file they lead to is replaced and the links stay links; a
// link to nothing, a loop of links, or a link to anything but a regular file fails. So does a
// read-only file (its owner's write bit cleared), whoever runs the save, and anything at
// Liked.Dat that is not a regular file. On failure the old file is left as it was and no temp
// file remains, except when only the final sync of the directory fails: the new file is then in
// place but may not survive a power cut. Either way lastSaveError() tells why.
//
// The save reads the file it replaces first, holding a lock on its folder so that running copies
// take turns: its rows are merged with gLiked's as knownRows() says. A file there that cannot be
// read (too large, damaged, cut short, unreadable) is never written over unseen: it is kept
// beside itself as <name>.unreadable (or .unreadable.2, .3, ... when that is taken) before the
// new file goes in, and lastSaveNotice() says so; when it cannot be kept, the save fails.
//
// A save that works also removes the temp files (Liked.Dat.XXXXXX) that a save killed part-way
// left beside the file, once they have not changed for a minute.
//
// On Windows a link named Liked.Dat is not followed: the new file replaces the link. Windows
// cannot sync a folder, so the final step only makes the move write through, and running copies
// do not lock: they only merge.
bool SaveLiked(const std::filesystem::path& directory);

// Why a save failed: the system's error, and one plain line naming the file and the reason, such
// as "cannot write /home/u/tools/Liked.Dat: No space left on device", to show the user.
struct SaveError {
    std::error_code code;
    std::string message;
};

// The outcome of the latest SaveLiked: both fields empty when it worked (or before any save).
// Like gLiked, it belongs to the one thread that saves.
const SaveError& lastSaveError();

// What the latest SaveLiked did besides writing: where it kept a file it could not read, and one
// plain line telling the user, such as "/home/u/tools/Liked.Dat could not be read (it is damaged
// or cut short); it was kept as /home/u/tools/Liked.Dat.unreadable". Both empty when it kept
// none.
struct SaveNotice {
    std::filesystem::path kept;
    std::string message;
};
const SaveNotice& lastSaveNotice();

// True when the path names an existing regular file (a link to one counts). A file name holding
// '*' or '?' never exists; the folders on the way may hold them.
bool FileExists(const std::filesystem::path& path);

// The path of Liked.Dat in a directory; empty for an empty directory.
std::filesystem::path likedPath(const std::filesystem::path& directory);

// The file's bytes for a record, and the record for a file's bytes (nullopt when malformed).
std::vector<std::uint8_t> encodeLiked(const tLiked& record);
std::optional<tLiked> decodeLiked(std::span<const std::uint8_t> bytes);

// Test seam for the save. The program never sets it.
namespace seam {

    // The steps of a save, in the order they run. Keep runs only when the file being replaced
    // cannot be read.
    enum class SaveStep { Keep, OpenTemp, Write, SyncTemp, CloseTemp, Rename, SyncDir };

    // Called just before each step with the temp file's path, beside the file the save replaces
    // (where any links lead); returning 0 lets the step run, any other value makes it fail as
    // the system call would, with that value as errno. OpenTemp is called once per temp name
    // tried; Keep is called with the name the unreadable file is to be kept under, once per
    // name tried.
    using SaveHook = std::function<int(SaveStep step, const std::filesystem::path& temp)>;

    // Installs the hook (an empty one removes it).
    void setSaveHook(SaveHook hook);

} // namespace seam

} // namespace mPlFile
