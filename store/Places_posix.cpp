// Places on POSIX: the system's answers, as bytes.
#include "Places.h"

#include "FolderChecks.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Places {

namespace {

    bool isFolder(const std::filesystem::path& path)
    {
        struct stat status { };
        return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }

} // namespace

bool FolderChecks::isWritableFolder(const std::filesystem::path& folder)
{
    struct stat status { };
    // Write to add Liked.Dat and its temp file, search to reach them.
    return !folder.empty() && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)
        && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool FolderChecks::nothingAt(const std::filesystem::path& path)
{
    struct stat status { };
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

std::filesystem::path executableDirectory()
{
    // The link's text is taken as bytes, whatever their encoding.
    std::string text(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", text.data(), text.size());
        if (length <= 0)
            return {};
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            break;
        }
        text.resize(text.size() * 2);
    }
    const std::filesystem::path program(std::move(text));
    return program.is_absolute() ? program.parent_path() : std::filesystem::path();
}

std::filesystem::path userDataDirectory(const std::string& programName)
{
    // The environment's bytes as they are: a folder name need not be valid in any encoding.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return std::filesystem::path(data) / programName;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".local" / "share" / programName;
    return {};
}

bool makeFavouritesFolder(const std::filesystem::path& dataDir, std::error_code& error)
{
    error.clear();
    if (dataDir.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // "a/b/" names the folder b, as "a/b" does.
    const std::filesystem::path folder = dataDir.has_filename() ? dataDir : dataDir.parent_path();
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        std::filesystem::create_directories(parent, error);
        if (error)
            return false;
    }
    if (::mkdir(folder.c_str(), 0700) == 0)
        return true;
    const int failure = errno;
    if (failure == EEXIST && isFolder(folder))
        return true;
    error = std::error_code(failure, std::generic_category());
    return false;
}

} // namespace Places
