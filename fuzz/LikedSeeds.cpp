// Writes the large seeds of fuzz_LoadLiked into a folder: files with texts of the longest length
// a field can state, and files at the size limit and one byte past it. They are made when the
// tests run rather than kept in the source tree, and give the fuzzer a start at sizes its own
// mutations take long to reach.
#include "mPlFile.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The longest text a u16 length can describe.
constexpr std::size_t kLongestText = 0xFFFF;

mPlFile::tLiked validRecord()
{
    mPlFile::tLiked record;
    record.strVersion = "1.0";
    record.strCol = { "0", "16777215", "255", "65280", "16711680", "8453908", "8453920" };
    record.lngMax = 6;
    return record;
}

bool writeSeed(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot make %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }

    mPlFile::tLiked longEntry = validRecord();
    longEntry.strCol.push_back(std::string(kLongestText, '7'));
    longEntry.lngMax = 7;
    mPlFile::tLiked longVersion = validRecord();
    longVersion.strVersion = std::string(kLongestText, 'v');
    mPlFile::tLiked longReserved = validRecord();
    longReserved.strReserved = std::string(kLongestText, 'r');

    std::vector<std::uint8_t> atLimit = mPlFile::encodeLiked(validRecord());
    atLimit.resize(mPlFile::kLikedMaxBytes, 0xAA);
    std::vector<std::uint8_t> pastLimit = atLimit;
    pastLimit.push_back(0xAA);

    const bool written = writeSeed(folder / "entry-65535", mPlFile::encodeLiked(longEntry))
        && writeSeed(folder / "version-65535", mPlFile::encodeLiked(longVersion))
        && writeSeed(folder / "reserved-65535", mPlFile::encodeLiked(longReserved))
        && writeSeed(folder / "at-the-size-limit", atLimit)
        && writeSeed(folder / "one-byte-past-the-size-limit", pastLimit);
    if (!written) {
        std::fprintf(stderr, "cannot write the seeds in %s\n", argv[1]);
        return 1;
    }
    return 0;
}
