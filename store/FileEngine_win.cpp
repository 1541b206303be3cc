// FileEngine on Windows, with wide paths.
//
// Files are opened binary (Win32 handles have no text mode) and not inherited (no
// SECURITY_ATTRIBUTES asks for it). A link named Liked.Dat is not followed by a save: the new
// file replaces the link itself, as MoveFileExW does. Windows has no way to sync a folder, so that
// step of a save only gives the hook its turn.
#include "FileEngine.h"

#include <algorithm>
#include <cerrno>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace mPlFile::FileEngine {

namespace {

    // A handle from CreateFileW, closed on every path.
    class Handle {
    public:
        Handle() = default;
        explicit Handle(HANDLE handle)
            : m_handle(handle)
        {
        }
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle()
        {
            if (*this)
                ::CloseHandle(m_handle);
        }

        void reset(HANDLE handle)
        {
            if (*this)
                ::CloseHandle(m_handle);
            m_handle = handle;
        }

        explicit operator bool() const { return m_handle != INVALID_HANDLE_VALUE; }
        HANDLE get() const { return m_handle; }

        // Closes now, reporting failure.
        bool close()
        {
            const HANDLE handle = std::exchange(m_handle, INVALID_HANDLE_VALUE);
            return ::CloseHandle(handle) != 0;
        }

    private:
        HANDLE m_handle = INVALID_HANDLE_VALUE;
    };

    // The errno value nearest a Win32 error, so failures read the same on every system.
    int errnoFrom(DWORD error)
    {
        switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_INVALID_NAME:
            return EINVAL;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ELOOP;
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_BUSY:
        case ERROR_PATH_BUSY:
            return EBUSY;
        case ERROR_NOT_READY:
            return ENXIO;
        case ERROR_NOT_SUPPORTED:
            return ENOSYS;
        default:
            return EIO;
        }
    }

    // The errno value for the calling thread's last Win32 error.
    int lastError() { return errnoFrom(::GetLastError()); }

    // Opens an existing name for reading what it is, following links; a folder opens too.
    Handle openToInspect(const std::filesystem::path& path, DWORD access)
    {
        return Handle(::CreateFileW(path.c_str(), access,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    }

    bool isRegularFile(const Handle& file)
    {
        BY_HANDLE_FILE_INFORMATION info {};
        return file && ::GetFileType(file.get()) == FILE_TYPE_DISK
            && ::GetFileInformationByHandle(file.get(), &info) != 0
            && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }

    bool writeAll(HANDLE file, std::span<const std::uint8_t> bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD put = 0;
            const auto chunk
                = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
            if (::WriteFile(file, bytes.data() + done, chunk, &put, nullptr) == 0)
                return false;
            if (put == 0) {
                ::SetLastError(ERROR_WRITE_FAULT);
                return false;
            }
            done += put;
        }
        return true;
    }

    // Which file a name leads to: its volume and its index there.
    struct FileIdentity {
        DWORD volume;
        DWORD indexHigh;
        DWORD indexLow;
        friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    };

    std::optional<FileIdentity> identityOf(const std::filesystem::path& path)
    {
        const Handle file = openToInspect(path, 0);
        BY_HANDLE_FILE_INFORMATION info {};
        if (!file || ::GetFileInformationByHandle(file.get(), &info) == 0)
            return std::nullopt;
        return FileIdentity { info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow };
    }

} // namespace

void clearSystemError() { ::SetLastError(ERROR_SUCCESS); }

int lastSystemError()
{
    const DWORD error = ::GetLastError();
    return error != ERROR_SUCCESS ? errnoFrom(error) : EIO;
}

unsigned long currentProcessId() { return ::GetCurrentProcessId(); }

// Read raw: no CR/LF or end-of-file byte is treated specially.
LikedFile readLikedIn(const std::filesystem::path& directory)
{
    const std::filesystem::path path = likedPath(directory);
    const Handle file = openToInspect(path, GENERIC_READ);
    if (!file) {
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return {};
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return { LikedFile::State::NotAFile, {}, {} };
        return unreadableFile(reason(errnoFrom(error)));
    }
    if (!isRegularFile(file))
        return { LikedFile::State::NotAFile, {}, {} };
    LARGE_INTEGER size {};
    if (::GetFileSizeEx(file.get(), &size) == 0)
        return unreadableFile(reason(lastError()));
    if (size.QuadPart < 0 || static_cast<std::uintmax_t>(size.QuadPart) > kLikedMaxBytes)
        return unreadableFile(kTooLarge);

    LikedFile read { LikedFile::State::Read, {}, {} };
    read.bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t filled = 0;
    while (filled < read.bytes.size()) {
        DWORD got = 0;
        if (::ReadFile(file.get(), read.bytes.data() + filled,
                static_cast<DWORD>(read.bytes.size() - filled), &got, nullptr)
            == 0)
            return unreadableFile(reason(lastError()));
        if (got == 0)
            break;
        filled += got;
    }
    read.bytes.resize(filled);
    return read;
}

bool isRegularFileIn(
    const std::filesystem::path& folder, const std::filesystem::path::value_type* name)
{
    const std::filesystem::path path = folder.empty() ? std::filesystem::path(name) : folder / name;
    return isRegularFile(openToInspect(path, 0));
}

struct SaveTarget::State {
    std::optional<FileIdentity> remembered;
};

void SaveTarget::StateDeleter::operator()(State* state) const { delete state; }

// Checks the folder and what stands at Liked.Dat. Windows has no folder lock as cheap as flock:
// running copies merge but do not take turns.
std::optional<SaveTarget> SaveTarget::open(
    const std::filesystem::path& directory, SaveError& failure)
{
    const std::filesystem::path liked = likedPath(directory);
    const DWORD folder = ::GetFileAttributesW(directory.c_str());
    if (folder == INVALID_FILE_ATTRIBUTES || (folder & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const int error = folder == INVALID_FILE_ATTRIBUTES ? lastError() : ENOTDIR;
        failure = saveError(
            error, "cannot write " + liked.string() + ": cannot open its folder: " + reason(error));
        return std::nullopt;
    }
    const DWORD existing = ::GetFileAttributesW(liked.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            failure = cannotWrite(liked, EISDIR);
            return std::nullopt;
        }
        if ((existing & FILE_ATTRIBUTE_READONLY) != 0) {
            failure = saveError(EACCES, "cannot write " + liked.string() + ": it is read-only");
            return std::nullopt;
        }
    }
    return SaveTarget(directory, kLikedFileName, StatePtr(new State {}));
}

// A link named Liked.Dat is replaced, not followed, so what it leads to is never lost: nothing
// is read through it.
LikedFile SaveTarget::readCurrent() const
{
    const DWORD attributes = ::GetFileAttributesW(path().c_str());
    const bool isLink
        = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return isLink ? LikedFile {} : readLikedIn(m_folder);
}

// A file that cannot be told apart later is simply not removed again.
int SaveTarget::rememberFile()
{
    m_state->remembered = identityOf(path());
    return 0;
}

bool SaveTarget::isRememberedFile() const
{
    return m_state->remembered && identityOf(path()) == m_state->remembered;
}

bool SaveTarget::keepAs(const std::filesystem::path& kept)
{
    const std::filesystem::path liked = path();
    if (::CreateHardLinkW(kept.c_str(), liked.c_str(), nullptr) != 0)
        return true;
    const DWORD failure = ::GetLastError();
    if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS)
        return false;
    return ::CopyFileW(liked.c_str(), kept.c_str(), TRUE) != 0;
}

void SaveTarget::removeKept(const std::filesystem::path& kept) { ::DeleteFileW(kept.c_str()); }

bool SaveTarget::syncFolder() { return true; }

// Folders and links with a temp name are not ours to remove.
void SaveTarget::removeStrayTemps(const StrayTemps& strays)
{
    const std::filesystem::path& folder = m_folder;
    WIN32_FIND_DATAW found {};
    const std::filesystem::path pattern
        = folder / (std::wstring(strays.prefix.begin(), strays.prefix.end()) + L"*");
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::wstring> names;
    do {
        const std::wstring_view wide(found.cFileName);
        if (!std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return c > 0 && c < 0x80; }))
            continue;
        const std::string name(wide.begin(), wide.end());
        if (strays.isTemp(name)
            && (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
                == 0)
            names.emplace_back(wide);
    } while (::FindNextFileW(search, &found) != 0);
    ::FindClose(search);

    FILETIME now {};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    constexpr std::int64_t kTicksPerSecond = 10'000'000; // FILETIME counts 100 ns
    for (const std::wstring& name : names) {
        const std::filesystem::path path = folder / name;
        WIN32_FILE_ATTRIBUTE_DATA data {};
        if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0
            && (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
                == 0
            && ticks(now) - ticks(data.ftLastWriteTime) >= strays.age.count() * kTicksPerSecond)
            ::DeleteFileW(path.c_str());
    }
}

// Windows cannot remove a file that is still open without sharing delete: the handle closes
// first.
struct TempFile::State {
    const SaveTarget& target;
    Handle handle;
    std::filesystem::path path; // set once created, cleared once moved
};

TempFile::TempFile(const SaveTarget& target)
    : m_state(new State { target, {}, {} })
{
}

TempFile::~TempFile()
{
    m_state->handle.reset(INVALID_HANDLE_VALUE);
    if (!m_state->path.empty())
        ::DeleteFileW(m_state->path.c_str());
}

// Opening the reparse point itself means nothing planted is followed.
bool TempFile::create(const std::filesystem::path& path)
{
    m_state->handle.reset(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!m_state->handle)
        return false;
    m_state->path = path;
    return true;
}

bool TempFile::isOpen() const { return bool(m_state->handle); }

bool TempFile::write(std::span<const std::uint8_t> bytes)
{
    return writeAll(m_state->handle.get(), bytes);
}

bool TempFile::sync() { return ::FlushFileBuffers(m_state->handle.get()) != 0; }

bool TempFile::close() { return m_state->handle.close(); }

// Written through. A read-only target has been refused before: its attribute says it is not to
// be written.
bool TempFile::moveOverTarget()
{
    constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (::MoveFileExW(m_state->path.c_str(), m_state->target.path().c_str(), kFlags) == 0)
        return false;
    m_state->path.clear();
    return true;
}

} // namespace mPlFile::FileEngine
