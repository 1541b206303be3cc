// Feeds arbitrary bytes to the Liked.Dat reader through a real file. LoadLiked must agree with
// decodeLiked on every file up to kLikedMaxBytes and refuse larger ones, leaving gLiked alone
// whenever it refuses. Whatever decodes must encode back to exactly the bytes read (the file's
// tail aside) and decode again to the same record.
#include "mPlFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A folder of this process's own for Liked.Dat, made on first use and removed at exit.
class PrivateFolder {
public:
    PrivateFolder()
    {
        std::string name
            = (std::filesystem::temp_directory_path() / "fuzz_LoadLiked.XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) {
            std::perror("fuzz_LoadLiked: cannot make a temp folder");
            std::abort();
        }
        m_path = name;
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

const std::filesystem::path& folder()
{
    static const PrivateFolder folder;
    return folder.path();
}

// Replaces Liked.Dat in the folder with bytes. A file that cannot be written is no finding about
// the reader, but going on would test nothing, so it stops the run loudly.
void writeLikedDat(std::span<const std::uint8_t> bytes)
{
    const std::filesystem::path path = folder() / mPlFile::kLikedFileName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
            break;
        done += static_cast<std::size_t>(put);
    }
    if (fd < 0 || done != bytes.size() || ::close(fd) != 0) {
        std::perror("fuzz_LoadLiked: cannot write Liked.Dat");
        std::abort();
    }
}

// A record no valid file decodes to (lngMax is below 6), so any change to gLiked shows.
const mPlFile::tLiked kUntouched { "untouched", { "not a colour" }, -1, "untouched" };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const auto record = mPlFile::decodeLiked(bytes);

    writeLikedDat(bytes);
    mPlFile::gLiked = kUntouched;
    const bool loadable = record && size <= mPlFile::kLikedMaxBytes;
    if (mPlFile::LoadLiked(folder()) != loadable)
        std::abort();
    if (!(mPlFile::gLiked == (loadable ? *record : kUntouched)))
        std::abort();
    if (!record)
        return 0;

    const auto encoded = mPlFile::encodeLiked(*record);
    if (encoded.size() > size || !std::equal(encoded.begin(), encoded.end(), data))
        std::abort();
    const auto again = mPlFile::decodeLiked(encoded);
    if (!again || !(*again == *record))
        std::abort();
    return 0;
}
