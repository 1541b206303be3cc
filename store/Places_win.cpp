// Places on Windows: the system's answers, with wide paths.
#include "Places.h"

#include "FolderChecks.h"

#include <cstdlib>
#include <string>
#include <utility>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace Places {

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

} // namespace

// Windows' rights on a folder come from its access list, which the read-only attribute does
// not show, so the folder is asked directly: a file created in it, removed when closed.
bool FolderChecks::isWritableFolder(const std::filesystem::path& folder)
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
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

bool FolderChecks::nothingAt(const std::filesystem::path& path)
{
    if (attributesOf(path) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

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

} // namespace Places
