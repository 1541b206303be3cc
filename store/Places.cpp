// Places: where favourites live, decided from what the file system allows.
#include "Places.h"

#include "mPlFile.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Places {

#ifndef _WIN32
// ---- POSIX: everything from here to the Windows section talks to the system directly. The
// Windows section gives the same functions.

namespace {

    bool isWritableFolder(const std::filesystem::path& folder)
    {
        struct stat status { };
        // Write to add Liked.Dat and its temp file, search to reach them.
        return !folder.empty() && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)
            && ::access(folder.c_str(), W_OK | X_OK) == 0;
    }

    bool nothingAt(const std::filesystem::path& path)
    {
        struct stat status { };
        return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
    }

    bool isFolder(const std::filesystem::path& path)
    {
        struct stat status { };
        return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }

} // namespace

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

#else
// ---- Windows: everything from here to the next marker talks to the system directly, with wide
// paths.

namespace {

    DWORD attributesOf(const std::filesystem::path& path)
    {
        return ::GetFileAttributesW(path.c_str());
    }

    bool isFolder(const std::filesystem::path& path)
    {
        const DWORD attributes = attributesOf(path);
        return attributes != INVALID_FILE_ATTRIBUTES
            && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }

    // Windows' rights on a folder come from its access list, which the read-only attribute does
    // not show, so the folder is asked directly: a file created in it, removed when closed.
    bool isWritableFolder(const std::filesystem::path& folder)
    {
        if (folder.empty() || !isFolder(folder))
            return false;
        // A name another check holds (another thread, or a copy of this one) only means trying
        // the next one.
        constexpr int kAttempts = 8;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const std::filesystem::path probe = folder
                / (L".quorvel-write-check-" + std::to_wstring(::GetCurrentProcessId()) + L"-"
                    + std::to_wstring(attempt));
            const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                ::CloseHandle(file);
                return true;
            }
            if (::GetLastError() != ERROR_FILE_EXISTS)
                return false;
        }
        return false;
    }

    bool nothingAt(const std::filesystem::path& path)
    {
        if (attributesOf(path) != INVALID_FILE_ATTRIBUTES)
            return false;
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }

} // namespace

std::filesystem::path executableDirectory()
{
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length
            = ::GetModuleFileNameW(nullptr, text.data(), static_cast<DWORD>(text.size()));
        if (length == 0)
            return {};
        // A name that filled the buffer may have been cut short: try again with more room.
        if (length < text.size()) {
            text.resize(length);
            break;
        }
        if (text.size() >= 32768)
            return {};
        text.resize(text.size() * 2);
    }
    const std::filesystem::path program(std::move(text));
    return program.is_absolute() ? program.parent_path() : std::filesystem::path();
}

std::filesystem::path userDataDirectory(const std::string& programName)
{
    // %APPDATA% as the system's UTF-16, so a user name in any script survives.
    const wchar_t* data = ::_wgetenv(L"APPDATA");
    if (!data || !std::filesystem::path(data).is_absolute())
        return {};
    return std::filesystem::path(data) / programName;
}

bool makeFavouritesFolder(const std::filesystem::path& dataDir, std::error_code& error)
{
    error.clear();
    if (dataDir.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // Something else in the way is reported as mkdir reports it on POSIX.
    if (const DWORD attributes = attributesOf(dataDir);
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = std::make_error_code(std::errc::file_exists);
        return false;
    }
    // The folder inherits its access list from %APPDATA%, which is the user's own already.
    std::filesystem::create_directories(dataDir, error);
    if (error)
        return false;
    if (isFolder(dataDir))
        return true;
    error = std::make_error_code(std::errc::not_a_directory);
    return false;
}

#endif

// ---- Every platform.

FavouritesPlaces favouritesPlaces(
    const std::filesystem::path& programDir, const std::filesystem::path& dataDir)
{
    if (dataDir.empty() || isWritableFolder(programDir))
        return { programDir, programDir, false };
    const bool dataHasFavourites = mPlFile::FileExists(mPlFile::likedPath(dataDir));
    return { dataHasFavourites ? dataDir : programDir, dataDir, nothingAt(dataDir) };
}

} // namespace Places
