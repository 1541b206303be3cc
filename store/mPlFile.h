// mPlFile: the favourites record and its file, Liked.Dat, in the program's directory.
//
// The file layout is documented beside the code that reads and writes it, in mPlFile.cpp.
// No Qt here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mPlFile {

inline constexpr const char* kLikedFileName = "Liked.Dat";

// The favourites record.
struct tLiked {
    std::string strVersion;
    std::vector<std::string> strCol; // decimal texts of colour values, indexed from 0
    std::int32_t lngMax = 0; // highest index of strCol
    std::string strReserved;
};

// The one favourites record, alive for the whole run.
extern tLiked gLiked;

// The program's directory (or wherever favourites live), captured at start-up.
extern std::filesystem::path strAppPath;

// Fills gLiked from Liked.Dat in the directory; true when it did. A missing, unreadable or
// malformed file gives false and leaves gLiked unusable.
bool LoadLiked(const std::filesystem::path& directory);

// Writes gLiked to Liked.Dat in the directory, atomically; true when it did. On failure the old
// file is left as it was.
bool SaveLiked(const std::filesystem::path& directory);

// True when the path names an existing regular file (a link to one counts).
bool FileExists(const std::filesystem::path& path);

// The path of Liked.Dat in a directory; empty for an empty directory.
std::filesystem::path likedPath(const std::filesystem::path& directory);

// The file's bytes for a record, and the record for a file's bytes (nullopt when malformed).
std::vector<std::uint8_t> encodeLiked(const tLiked& record);
std::optional<tLiked> decodeLiked(std::span<const std::uint8_t> bytes);

} // namespace mPlFile
