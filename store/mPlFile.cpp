// mPlFile: the favourites record, its encoding and Liked.Dat on disk.
#include "mPlFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace mPlFile {

tLiked gLiked;
std::filesystem::path strAppPath;

namespace {

    // Liked.Dat, little-endian, no header, no padding, the fields of tLiked in order. Byte by
    // byte, with v = the version's length, m(k) = the length of entry k, c = the entry count:
    //
    //   offset                size  content
    //   0                     2     u16 v: length of strVersion
    //   2                     v     strVersion, one byte per character ("1.0"; not examined)
    //   2+v                   2     u16 dimensions of strCol: always 1
    //   4+v                   4     i32 c: element count of strCol
    //   8+v                   4     i32 lower bound of strCol: always 0
    //   12+v                  2     u16 m(0): length of strCol(0)
    //   14+v                  m(0)  strCol(0): decimal digits of a colour value
    //   ...                         entries 1 to c-1 likewise, 2 + m(k) bytes each
    //   12+v+E                4     i32 lngMax, where E = sum over k of (2 + m(k))
    //   16+v+E                2     u16 r: length of strReserved
    //   18+v+E                r     strReserved (empty)
    //
    // The default favourites make an 84-byte file starting
    //   03 00 '1' '.' '0' | 01 00 | 07 00 00 00 | 00 00 00 00 | 07 00 '8' '4' '5' '3' '9' '0' '8'
    //   ...
    //
    // The file is untrusted. A record loads only when it is complete, the dimensions are 1, the
    // lower bound is 0, 0 <= c, every count and length fits in what remains of the file,
    // lngMax >= 6, c >= lngMax + 1, and entries 0 to 6 are plain decimal numbers 0..16777215
    // (digits only, at least one). Bytes after strReserved are ignored; entries past the seventh
    // are kept as they are.
    //
    // A text longer than 65535 bytes cannot be described by its u16 length; the writer stores
    // its first 65535 bytes. The window's texts are at most a few characters long.

    constexpr std::size_t kMaxText = 0xFFFF;
    constexpr std::uint32_t kMaxColour = 0xFFFFFF;

    void putU16(std::vector<std::uint8_t>& out, std::uint16_t value)
    {
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }

    void putI32(std::vector<std::uint8_t>& out, std::int32_t value)
    {
        const auto bits = static_cast<std::uint32_t>(value);
        out.push_back(static_cast<std::uint8_t>(bits));
        out.push_back(static_cast<std::uint8_t>(bits >> 8));
        out.push_back(static_cast<std::uint8_t>(bits >> 16));
        out.push_back(static_cast<std::uint8_t>(bits >> 24));
    }

    void putText(std::vector<std::uint8_t>& out, std::string_view text)
    {
        const std::size_t length = std::min(text.size(), kMaxText);
        putU16(out, static_cast<std::uint16_t>(length));
        out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    }

    // Reads fields front to back; every read checks what remains first.
    class Reader {
    public:
        explicit Reader(std::span<const std::uint8_t> bytes)
            : m_bytes(bytes)
        {
        }

        std::size_t remaining() const { return m_bytes.size() - m_pos; }

        bool u16(std::uint16_t& value)
        {
            if (remaining() < 2)
                return false;
            value = static_cast<std::uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
            m_pos += 2;
            return true;
        }

        bool i32(std::int32_t& value)
        {
            if (remaining() < 4)
                return false;
            const std::uint32_t bits = static_cast<std::uint32_t>(m_bytes[m_pos])
                | static_cast<std::uint32_t>(m_bytes[m_pos + 1]) << 8
                | static_cast<std::uint32_t>(m_bytes[m_pos + 2]) << 16
                | static_cast<std::uint32_t>(m_bytes[m_pos + 3]) << 24;
            value = static_cast<std::int32_t>(bits);
            m_pos += 4;
            return true;
        }

        bool text(std::string& value)
        {
            std::uint16_t length = 0;
            if (!u16(length) || remaining() < length)
                return false;
            const auto* first = m_bytes.data() + m_pos;
            value.assign(first, first + length);
            m_pos += length;
            return true;
        }

    private:
        std::span<const std::uint8_t> m_bytes;
        std::size_t m_pos = 0;
    };

    bool isColourText(std::string_view text)
    {
        if (text.empty())
            return false;
        std::uint32_t value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            if (value > kMaxColour)
                return false;
        }
        return true;
    }

    seam::SaveHook g_saveHook;
    SaveError g_lastSaveError;
    SaveNotice g_lastSaveNotice;
    std::string g_lastLoadProblem;
    std::vector<std::string> g_knownRows;

    // What reading Liked.Dat found.
    struct LikedFile {
        enum class State { Missing, NotAFile, Unreadable, Read };
        State state = State::Missing;
        std::vector<std::uint8_t> bytes; // Read: the whole file
        std::string problem; // Unreadable: why, as in "it is larger than 1 MiB"
    };

    static_assert(kLikedMaxBytes == 1024 * 1024, "the text below names the limit");
    constexpr const char* kTooLarge = "it is larger than 1 MiB";
    constexpr const char* kDamaged = "it is damaged or cut short";

    LikedFile unreadableFile(std::string problem)
    {
        return { LikedFile::State::Unreadable, {}, std::move(problem) };
    }

    // The record a save writes over a file holding onDisk (nullptr when there is none to merge
    // with): mine, except that rows this copy has not changed since it last read or wrote them
    // are the file's, which another running copy may have stored meanwhile.
    tLiked mergedRecord(const tLiked& mine, const tLiked* onDisk)
    {
        tLiked merged = mine;
        if (!onDisk || g_knownRows.size() != std::size_t(kFavouriteCount))
            return merged;
        for (std::size_t k = 0; k < g_knownRows.size(); ++k) {
            if (k < merged.strCol.size() && k < onDisk->strCol.size()
                && merged.strCol[k] == g_knownRows[k])
                merged.strCol[k] = onDisk->strCol[k];
        }
        return merged;
    }

    // The names a file that cannot be read is kept under, in the order they are tried.
    constexpr int kKeepNames = 100;
    std::string keptName(const std::string& name, int attempt)
    {
        // Appended piece by piece: "." + std::to_string trips g++ 12's -Wrestrict.
        std::string kept = name;
        kept += ".unreadable";
        if (attempt > 1) {
            kept += '.';
            kept += std::to_string(attempt);
        }
        return kept;
    }

    std::string keptMessage(const std::filesystem::path& file, const std::string& problem,
        const std::filesystem::path& kept)
    {
        return file.string() + " could not be read (" + problem + "); it was kept as "
            + kept.string();
    }

    // Records why the save failed; returns false for the caller to pass on.
    bool saveFailed(int error, std::string message)
    {
        g_lastSaveError = { std::error_code(error, std::generic_category()), std::move(message) };
        return false;
    }

    // Out of memory, the message may not fit either; the code still tells.
    bool saveFailedWithoutMemory() noexcept
    {
        g_lastSaveError.code = std::error_code(ENOMEM, std::generic_category());
        try {
            g_lastSaveError.message = "cannot write favourites: out of memory";
        } catch (const std::exception&) {
            g_lastSaveError.message.clear();
        }
        return false;
    }

    std::string reason(int error) { return std::generic_category().message(error); }

    bool cannotWrite(const std::filesystem::path& file, int error)
    {
        return saveFailed(error, "cannot write " + file.string() + ": " + reason(error));
    }

    // Runs one step of a save unless the hook fails it first; 0 when it worked, else the errno.
    template <class Call>
    int runStep(seam::SaveStep step, const std::filesystem::path& temp, Call call)
    {
        if (g_saveHook) {
            if (const int injected = g_saveHook(step, temp); injected != 0)
                return injected;
        }
        errno = 0;
        if (call())
            return 0;
        // A call that failed without saying why still failed.
        return errno != 0 ? errno : EIO;
    }

    // The running process's id, which tells temp names of different processes apart.
    unsigned long currentProcessId();

    // Temp files are named Liked.Dat.XXXXXX: six letters or digits, different for every call in
    // this process and, through the pid, from other processes. They need not be secret: the temp
    // file is created exclusively, so a name someone planted only makes us try another.
    constexpr std::string_view kTempPrefix = "Liked.Dat.";
    constexpr std::size_t kTempSuffixLength = 6;

    std::string tempName()
    {
        static std::uint64_t counter = 0;
        std::uint64_t x = static_cast<std::uint64_t>(
                              std::chrono::steady_clock::now().time_since_epoch().count())
            ^ (static_cast<std::uint64_t>(currentProcessId()) << 32)
            ^ (++counter * 0x9E3779B97F4A7C15u);
        // splitmix64 finaliser: spreads the bits so neighbouring counters give unlike names.
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
        x ^= x >> 31;
        static constexpr std::string_view kAlphabet
            = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string name(kTempPrefix);
        for (std::size_t k = 0; k < kTempSuffixLength; ++k) {
            name += kAlphabet[x % kAlphabet.size()];
            x /= kAlphabet.size();
        }
        return name;
    }

    bool isTempName(std::string_view name)
    {
        if (name.size() != kTempPrefix.size() + kTempSuffixLength || !name.starts_with(kTempPrefix))
            return false;
        return std::all_of(name.begin() + kTempPrefix.size(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        });
    }

    // A temp file younger than this may belong to a save another running copy has in flight.
    constexpr std::chrono::seconds kStrayAge { 60 };

    constexpr int kTempNameAttempts = 32;

#ifndef _WIN32
    // ---- POSIX: everything below up to the Windows section talks to the system directly.
    //
    // Files are reached relative to their open folder (openat and friends), so a folder whose
    // path is close to PATH_MAX still reaches the files inside it, and a save that has started
    // keeps working on the folder it opened.

    // An open file descriptor, closed on every path.
    class Fd {
    public:
        Fd() = default;
        explicit Fd(int fd)
            : m_fd(fd)
        {
        }
        Fd(Fd&& other) noexcept
            : m_fd(std::exchange(other.m_fd, -1))
        {
        }
        Fd& operator=(Fd&& other) noexcept
        {
            reset(std::exchange(other.m_fd, -1));
            return *this;
        }
        Fd(const Fd&) = delete;
        Fd& operator=(const Fd&) = delete;
        ~Fd()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }

        void reset(int fd)
        {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = fd;
        }

        explicit operator bool() const { return m_fd >= 0; }
        int get() const { return m_fd; }
        int release() { return std::exchange(m_fd, -1); }

        // Closes now, reporting failure (a failed close can mean lost data on some systems).
        bool close()
        {
            const int fd = std::exchange(m_fd, -1);
            return ::close(fd) == 0;
        }

    private:
        int m_fd = -1;
    };

    int openAtRetrying(int folder, const char* path, int flags, mode_t mode = 0)
    {
        int fd = -1;
        do
            fd = ::openat(folder, path, flags, mode);
        while (fd < 0 && errno == EINTR);
        return fd;
    }

    // A folder to look names up in. O_PATH needs no read permission on it, only search.
    Fd openFolderToSearch(const std::filesystem::path& folder)
    {
        return Fd(openAtRetrying(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }

    // A folder to create files in and sync: fsync needs a descriptor opened for reading.
    Fd openFolderToWrite(int from, const char* folder)
    {
        return Fd(openAtRetrying(from, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }

    bool isRegularFileAt(int folder, const char* name)
    {
        struct stat status { };
        // Follows links: a link to a regular file counts, one to anything else does not.
        return ::fstatat(folder, name, &status, 0) == 0 && S_ISREG(status.st_mode);
    }

    bool isRegularFileIn(
        const std::filesystem::path& folder, const std::filesystem::path::value_type* name)
    {
        if (folder.empty())
            return isRegularFileAt(AT_FDCWD, name);
        const Fd fd = openFolderToSearch(folder);
        return fd && isRegularFileAt(fd.get(), name);
    }

    // Liked.Dat, or the file a save replaces, read whole through its open folder when it is a
    // regular file within the size limit. A link at name is followed only when followLinks says
    // so; the save has followed the links itself. The kind of file is checked before it is
    // opened, so no device is ever opened, and the opening does not block, so a FIFO swapped in
    // after the check cannot hang us: fstat then refuses it.
    LikedFile readLikedAt(int folder, const char* name, bool followLinks)
    {
        struct stat status { };
        if (::fstatat(folder, name, &status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
            return {};
        if (!S_ISREG(status.st_mode))
            return { LikedFile::State::NotAFile, {}, {} };
        Fd fd(openAtRetrying(folder, name,
            O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW)));
        if (!fd) {
            const int error = errno;
            if (error == ENOENT)
                return {};
            if (error == ELOOP)
                return { LikedFile::State::NotAFile, {}, {} };
            return unreadableFile(reason(error));
        }
        if (::fstat(fd.get(), &status) != 0)
            return unreadableFile(reason(errno));
        if (!S_ISREG(status.st_mode))
            return { LikedFile::State::NotAFile, {}, {} };
        if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > kLikedMaxBytes)
            return unreadableFile(kTooLarge);

        // Bytes the file gains after fstat are past any record we accept, so they are not read.
        LikedFile file { LikedFile::State::Read, {}, {} };
        file.bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t filled = 0;
        while (filled < file.bytes.size()) {
            const ssize_t got
                = ::read(fd.get(), file.bytes.data() + filled, file.bytes.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return unreadableFile(reason(errno));
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        file.bytes.resize(filled);
        return file;
    }

    LikedFile readLikedIn(const std::filesystem::path& directory)
    {
        const Fd folder = openFolderToSearch(directory);
        if (!folder)
            return {};
        return readLikedAt(folder.get(), kLikedFileName, true);
    }

    bool writeAll(int fd, std::span<const std::uint8_t> bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += static_cast<std::size_t>(put);
        }
        return true;
    }

    // The text of a link, however long; nullopt with errno set when it cannot be read.
    std::optional<std::string> readLinkAt(int folder, const char* name)
    {
        std::string text(256, '\0');
        for (;;) {
            const ssize_t length = ::readlinkat(folder, name, text.data(), text.size());
            if (length < 0)
                return std::nullopt;
            if (static_cast<std::size_t>(length) < text.size()) {
                text.resize(static_cast<std::size_t>(length));
                return text;
            }
            // Possibly cut short: try again with more room.
            text.resize(text.size() * 2);
        }
    }

    // Where a save writes: the open folder of the file it replaces and the file's name there.
    struct SaveTarget {
        Fd folder;
        std::filesystem::path folderPath; // for messages and the hook only
        std::string name;

        std::filesystem::path path() const { return folderPath / name; }
    };

    // What a file that is not a regular file or a folder is, for messages.
    std::string kindOf(mode_t mode)
    {
        if (S_ISFIFO(mode))
            return "a FIFO";
        if (S_ISCHR(mode) || S_ISBLK(mode))
            return "a device";
        if (S_ISSOCK(mode))
            return "a socket";
        return "something else";
    }

    // As many links as the kernel follows in one lookup before it calls it a loop.
    constexpr int kMaxLinks = 40;

    // Follows Liked.Dat in directory through any chain of links to the file a save replaces, so
    // the links stay links and the file they lead to gets the new bytes. nullopt, with the
    // failure recorded, when there is no such file to replace or it cannot be reached.
    std::optional<SaveTarget> findSaveTarget(const std::filesystem::path& directory)
    {
        const std::filesystem::path link = likedPath(directory);
        SaveTarget target { openFolderToWrite(AT_FDCWD, directory.c_str()), directory,
            kLikedFileName };
        if (!target.folder) {
            const int error = errno;
            saveFailed(error,
                "cannot write " + link.string() + ": cannot open its folder: " + reason(error));
            return std::nullopt;
        }

        const auto dangling = [&](int error) {
            saveFailed(error, link.string() + " is a link to a missing file");
            return std::nullopt;
        };
        const auto loop = [&] {
            saveFailed(ELOOP, link.string() + " is a link in a loop of links");
            return std::nullopt;
        };
        for (int links = 0;; ++links) {
            struct stat status { };
            if (::fstatat(target.folder.get(), target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW)
                != 0) {
                const int error = errno;
                // No Liked.Dat yet: the save makes one. A link to nothing is another matter.
                if (error == ENOENT && links == 0)
                    return target;
                if (error == ENOENT)
                    return dangling(error);
                cannotWrite(target.path(), error);
                return std::nullopt;
            }
            if (S_ISDIR(status.st_mode)) {
                cannotWrite(target.path(), EISDIR);
                return std::nullopt;
            }
            // Only a regular file is replaced: a FIFO, a device or a socket someone put there,
            // or linked to, is theirs.
            if (!S_ISLNK(status.st_mode) && !S_ISREG(status.st_mode)) {
                saveFailed(EINVAL,
                    links == 0
                        ? link.string() + " is " + kindOf(status.st_mode) + ", not a regular file"
                        : link.string() + " is a link to " + kindOf(status.st_mode)
                            + ", not to a regular file");
                return std::nullopt;
            }
            // A file made read-only says it is not to be written, even to root, for whom its
            // mode stops nothing.
            if (S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0) {
                saveFailed(EACCES, "cannot write " + target.path().string() + ": it is read-only");
                return std::nullopt;
            }
            if (!S_ISLNK(status.st_mode))
                return target;
            if (links == kMaxLinks)
                return loop();

            const auto text = readLinkAt(target.folder.get(), target.name.c_str());
            if (!text) {
                const int error = errno;
                cannotWrite(target.path(), error);
                return std::nullopt;
            }
            const std::filesystem::path next(*text);
            const std::filesystem::path nextName = next.filename();
            if (nextName.empty() || nextName == "." || nextName == "..") {
                saveFailed(EISDIR, link.string() + " is a link to a folder");
                return std::nullopt;
            }
            // A relative link is read from the folder holding it, as the kernel does; an
            // absolute one makes openat ignore that folder.
            const std::filesystem::path nextFolder = next.parent_path();
            if (!nextFolder.empty()) {
                Fd folder = openFolderToWrite(target.folder.get(), nextFolder.c_str());
                if (!folder) {
                    const int error = errno;
                    if (error == ENOENT || error == ENOTDIR)
                        return dangling(error);
                    if (error == ELOOP)
                        return loop();
                    cannotWrite(target.folderPath / next, error);
                    return std::nullopt;
                }
                target.folder = std::move(folder);
                target.folderPath
                    = next.is_absolute() ? nextFolder : target.folderPath / nextFolder;
            }
            target.name = nextName.native();
        }
    }

    // Removes temp files that a save killed part-way left in the folder: regular files with a
    // temp name, untouched for kStrayAge. Anything else with such a name is not ours to remove.
    void removeStrayTemps(int folder)
    {
        Fd listing = openFolderToWrite(folder, ".");
        if (!listing)
            return;
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing.get()), ::closedir);
        if (!dir)
            return;
        listing.release();
        std::vector<std::string> strays;
        while (const dirent* entry = ::readdir(dir.get())) {
            if (isTempName(entry->d_name))
                strays.emplace_back(entry->d_name);
        }

        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const auto age = [&now](const timespec& then) {
            return std::chrono::seconds(now.tv_sec - then.tv_sec)
                + std::chrono::nanoseconds(now.tv_nsec - then.tv_nsec);
        };
        for (const std::string& name : strays) {
            struct stat status { };
            if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(status.st_mode) && age(status.st_mtim) >= kStrayAge)
                ::unlinkat(folder, name.c_str(), 0);
        }
    }

    // Removes the temp file unless the rename has consumed it.
    class TempFile {
    public:
        TempFile(int folder, std::string name)
            : m_folder(folder)
            , m_name(std::move(name))
        {
        }
        TempFile(const TempFile&) = delete;
        TempFile& operator=(const TempFile&) = delete;
        ~TempFile()
        {
            if (!m_name.empty())
                ::unlinkat(m_folder, m_name.c_str(), 0);
        }
        void release() { m_name.clear(); }

    private:
        int m_folder;
        std::string m_name;
    };

    // Replaces the target with bytes so that a crash at any moment leaves the old file or the new
    // one: the bytes go to a fresh temp file beside the target, are synced, and the temp file is
    // renamed over the target; syncing the folder then makes the rename itself durable.
    bool replaceFile(const SaveTarget& target, std::span<const std::uint8_t> bytes)
    {
        using seam::SaveStep;
        const int folder = target.folder.get();
        std::string temp;
        std::filesystem::path tempPath;
        Fd fd;
        int error = 0;
        for (int attempt = 0; attempt < kTempNameAttempts && !fd; ++attempt) {
            temp = tempName();
            tempPath = target.folderPath / temp;
            // O_EXCL refuses any existing name, a link included, so nothing planted is followed.
            error = runStep(SaveStep::OpenTemp, tempPath, [&] {
                fd.reset(openAtRetrying(folder, temp.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
                return bool(fd);
            });
            if (error != 0 && error != EEXIST)
                return cannotWrite(target.path(), error);
        }
        if (!fd) {
            return saveFailed(EEXIST,
                "cannot write " + target.path().string()
                    + ": every temp name tried beside it was taken");
        }
        TempFile created(folder, temp);

        error = runStep(SaveStep::Write, tempPath, [&] { return writeAll(fd.get(), bytes); });
        if (error == 0)
            error = runStep(SaveStep::SyncTemp, tempPath, [&] { return ::fsync(fd.get()) == 0; });
        if (error == 0)
            error = runStep(SaveStep::CloseTemp, tempPath, [&] { return fd.close(); });
        if (error == 0) {
            error = runStep(SaveStep::Rename, tempPath,
                [&] { return ::renameat(folder, temp.c_str(), folder, target.name.c_str()) == 0; });
        }
        if (error != 0)
            return cannotWrite(target.path(), error);
        created.release();

        error = runStep(SaveStep::SyncDir, tempPath, [&] { return ::fsync(folder) == 0; });
        if (error != 0) {
            return saveFailed(error,
                target.path().string()
                    + " was replaced but its folder could not be synced: " + reason(error));
        }
        removeStrayTemps(folder);
        return true;
    }

    // Running copies of the program take turns at saving into a folder: each holds an exclusive
    // lock on the folder from reading the file to renaming the new one over it, so none writes
    // over a row another stored between its read and its rename. A copy stopped mid-save is
    // waited for this long; a file system without such locks leaves the merge alone.
    constexpr std::chrono::seconds kLockWait { 10 };

    // 0 when the folder is locked (or cannot be), else the errno after waiting kLockWait. The
    // lock goes when the folder's descriptor closes.
    int lockFolder(int folder)
    {
        const auto giveUp = std::chrono::steady_clock::now() + kLockWait;
        for (;;) {
            if (::flock(folder, LOCK_EX | LOCK_NB) == 0)
                return 0;
            const int error = errno;
            if (error == EINTR)
                continue;
            if (error != EWOULDBLOCK)
                return 0;
            if (std::chrono::steady_clock::now() >= giveUp)
                return error;
            const timespec pause { 0, 10'000'000 };
            ::nanosleep(&pause, nullptr);
        }
    }

    // Copies a regular file to a new name in the same folder; false with errno set, and no new
    // file left, when it cannot. The copy is the user's only: it may hold whatever was there.
    bool copyFileAt(int folder, const char* from, const char* to)
    {
        const Fd source(openAtRetrying(
            folder, from, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        struct stat status { };
        if (!source || ::fstat(source.get(), &status) != 0)
            return false;
        if (!S_ISREG(status.st_mode)) {
            errno = EINVAL;
            return false;
        }
        Fd copy(
            openAtRetrying(folder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!copy)
            return false;
        TempFile created(folder, to);
        std::vector<std::uint8_t> buffer(64 * 1024);
        for (;;) {
            const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                break;
            if (!writeAll(copy.get(), { buffer.data(), static_cast<std::size_t>(got) }))
                return false;
        }
        if (::fsync(copy.get()) != 0 || !copy.close())
            return false;
        created.release();
        return true;
    }

    // Keeps the file the save is about to replace under the first free kept name: a second
    // name for the same file, or a copy where the file system or its rules allow no second name.
    // The kept name, or nullopt with the failure recorded.
    std::optional<std::string> keepUnreadable(const SaveTarget& target, const std::string& problem)
    {
        const int folder = target.folder.get();
        const char* name = target.name.c_str();
        int error = EEXIST;
        for (int attempt = 1; attempt <= kKeepNames && error == EEXIST; ++attempt) {
            const std::string kept = keptName(target.name, attempt);
            error = runStep(seam::SaveStep::Keep, target.folderPath / kept, [&] {
                if (::linkat(folder, name, folder, kept.c_str(), 0) == 0)
                    return true;
                return errno != EEXIST && copyFileAt(folder, name, kept.c_str());
            });
            if (error == 0)
                return kept;
        }
        saveFailed(error,
            "cannot write " + target.path().string() + ": it could not be read (" + problem
                + ") and could not be kept beside itself: " + reason(error));
        return std::nullopt;
    }

    bool sameFile(const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    bool saveIn(const std::filesystem::path& directory, const tLiked& record)
    {
        const auto target = findSaveTarget(directory);
        if (!target)
            return false;
        if (const int error = lockFolder(target->folder.get()); error != 0) {
            return saveFailed(error,
                "cannot write " + target->path().string()
                    + ": another copy of the program has been saving it for "
                    + std::to_string(kLockWait.count()) + " seconds");
        }

        const LikedFile current = readLikedAt(target->folder.get(), target->name.c_str(), false);
        std::optional<tLiked> onDisk;
        std::string problem;
        switch (current.state) {
        case LikedFile::State::Missing:
            break;
        case LikedFile::State::NotAFile:
            // Swapped in since the links were followed.
            return saveFailed(EINVAL, target->path().string() + " is not a regular file");
        case LikedFile::State::Unreadable:
            problem = current.problem;
            break;
        case LikedFile::State::Read:
            onDisk = decodeLiked(current.bytes);
            if (!onDisk)
                problem = kDamaged;
            break;
        }

        std::optional<std::string> kept;
        struct stat original { };
        if (!problem.empty()) {
            if (::fstatat(
                    target->folder.get(), target->name.c_str(), &original, AT_SYMLINK_NOFOLLOW)
                != 0)
                return cannotWrite(target->path(), errno);
            kept = keepUnreadable(*target, problem);
            if (!kept)
                return false;
        }

        const bool replaced
            = replaceFile(*target, encodeLiked(mergedRecord(record, onDisk ? &*onDisk : nullptr)));
        if (kept) {
            // A save that failed before its rename leaves the file where it was: the kept name
            // goes again, and the next save keeps it.
            struct stat now { };
            if (!replaced
                && ::fstatat(target->folder.get(), target->name.c_str(), &now, AT_SYMLINK_NOFOLLOW)
                    == 0
                && sameFile(now, original)) {
                ::unlinkat(target->folder.get(), kept->c_str(), 0);
            } else {
                const std::filesystem::path keptPath = target->folderPath / *kept;
                g_lastSaveNotice = { keptPath, keptMessage(target->path(), problem, keptPath) };
            }
        }
        return replaced;
    }

    unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

#else
    // ---- Windows: everything from here to the end of this namespace talks to the system
    // directly, with wide paths. Files are opened binary (Win32 handles have no text mode) and
    // not inherited (no SECURITY_ATTRIBUTES asks for it). A link named Liked.Dat is not followed
    // by a save: the new file replaces the link itself, as MoveFileExW does. Windows has no way
    // to sync a folder, so that step of a save only gives the hook its turn.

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

    template <class Call>
    int runWin32Step(seam::SaveStep step, const std::filesystem::path& temp, Call call)
    {
        if (g_saveHook) {
            if (const int injected = g_saveHook(step, temp); injected != 0)
                return injected;
        }
        ::SetLastError(ERROR_SUCCESS);
        if (call())
            return 0;
        const DWORD error = ::GetLastError();
        return error != ERROR_SUCCESS ? errnoFrom(error) : EIO;
    }

    unsigned long currentProcessId() { return ::GetCurrentProcessId(); }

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

    bool isRegularFileIn(
        const std::filesystem::path& folder, const std::filesystem::path::value_type* name)
    {
        const std::filesystem::path path
            = folder.empty() ? std::filesystem::path(name) : folder / name;
        return isRegularFile(openToInspect(path, 0));
    }

    // Liked.Dat in a folder, read whole when it is a regular file within the size limit. Read
    // raw: no CR/LF or end-of-file byte is treated specially.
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

    // Removes temp files that a save killed part-way left in the folder: files with a temp name,
    // untouched for kStrayAge. Folders and links with such a name are not ours to remove.
    void removeStrayTemps(const std::filesystem::path& folder)
    {
        WIN32_FIND_DATAW found {};
        const std::filesystem::path pattern
            = folder / (std::wstring(kTempPrefix.begin(), kTempPrefix.end()) + L"*");
        const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        std::vector<std::wstring> strays;
        do {
            const std::wstring_view wide(found.cFileName);
            if (!std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return c > 0 && c < 0x80; }))
                continue;
            const std::string name(wide.begin(), wide.end());
            if (isTempName(name)
                && (found.dwFileAttributes
                       & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
                    == 0)
                strays.emplace_back(wide);
        } while (::FindNextFileW(search, &found) != 0);
        ::FindClose(search);

        FILETIME now {};
        ::GetSystemTimeAsFileTime(&now);
        const auto ticks = [](const FILETIME& time) {
            return static_cast<std::int64_t>(
                (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
        };
        constexpr std::int64_t kTicksPerSecond = 10'000'000; // FILETIME counts 100 ns
        for (const std::wstring& name : strays) {
            const std::filesystem::path path = folder / name;
            WIN32_FILE_ATTRIBUTE_DATA data {};
            if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0
                && (data.dwFileAttributes
                       & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
                    == 0
                && ticks(now) - ticks(data.ftLastWriteTime) >= kStrayAge.count() * kTicksPerSecond)
                ::DeleteFileW(path.c_str());
        }
    }

    // The temp file, closed and then removed unless the rename has consumed it: Windows cannot
    // remove a file that is still open without sharing delete.
    class TempFile {
    public:
        TempFile() = default;
        TempFile(const TempFile&) = delete;
        TempFile& operator=(const TempFile&) = delete;
        ~TempFile()
        {
            handle.reset(INVALID_HANDLE_VALUE);
            if (!path.empty())
                ::DeleteFileW(path.c_str());
        }

        Handle handle;
        std::filesystem::path path; // empty until created and after the rename
    };

    // Moves the temp file over the target, written through. A read-only target has been refused
    // before: its attribute says it is not to be written.
    bool moveOver(const std::filesystem::path& temp, const std::filesystem::path& target)
    {
        constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
        return ::MoveFileExW(temp.c_str(), target.c_str(), kFlags) != 0;
    }

    // Checks the folder and what stands at Liked.Dat; false with the failure recorded when the
    // save cannot go ahead.
    bool checkSaveTarget(const std::filesystem::path& directory)
    {
        const std::filesystem::path liked = likedPath(directory);
        const DWORD folder = ::GetFileAttributesW(directory.c_str());
        if (folder == INVALID_FILE_ATTRIBUTES || (folder & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            const int error = folder == INVALID_FILE_ATTRIBUTES ? lastError() : ENOTDIR;
            return saveFailed(error,
                "cannot write " + liked.string() + ": cannot open its folder: " + reason(error));
        }
        const DWORD existing = ::GetFileAttributesW(liked.c_str());
        if (existing == INVALID_FILE_ATTRIBUTES || (existing & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return true;
        if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return cannotWrite(liked, EISDIR);
        if ((existing & FILE_ATTRIBUTE_READONLY) != 0)
            return saveFailed(EACCES, "cannot write " + liked.string() + ": it is read-only");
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

    // Keeps Liked.Dat, which cannot be read, under the first free kept name beside it: a second
    // name for the same file where the volume allows, else a copy. The kept path, or nullopt
    // with the failure recorded.
    std::optional<std::filesystem::path> keepUnreadable(
        const std::filesystem::path& directory, const std::string& problem)
    {
        const std::filesystem::path liked = likedPath(directory);
        int error = EEXIST;
        for (int attempt = 1; attempt <= kKeepNames && error == EEXIST; ++attempt) {
            const std::filesystem::path kept = directory / keptName(kLikedFileName, attempt);
            error = runWin32Step(seam::SaveStep::Keep, kept, [&] {
                if (::CreateHardLinkW(kept.c_str(), liked.c_str(), nullptr) != 0)
                    return true;
                const DWORD failure = ::GetLastError();
                if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS)
                    return false;
                return ::CopyFileW(liked.c_str(), kept.c_str(), TRUE) != 0;
            });
            if (error == 0)
                return kept;
        }
        saveFailed(error,
            "cannot write " + liked.string() + ": it could not be read (" + problem
                + ") and could not be kept beside itself: " + reason(error));
        return std::nullopt;
    }

    // Replaces Liked.Dat with bytes so that a crash at any moment leaves the old file or the new
    // one: the bytes go to a fresh temp file beside it, are flushed to the disk, the handle is
    // closed and the temp file is moved over Liked.Dat, the move itself written through.
    bool replaceFile(const std::filesystem::path& directory, std::span<const std::uint8_t> bytes)
    {
        using seam::SaveStep;
        const std::filesystem::path target = likedPath(directory);
        TempFile temp;
        std::filesystem::path tempPath;
        int error = 0;
        for (int attempt = 0; attempt < kTempNameAttempts && !temp.handle; ++attempt) {
            tempPath = directory / tempName();
            // CREATE_NEW refuses any existing name, a link included, and opening the reparse
            // point itself means nothing planted is followed.
            error = runWin32Step(SaveStep::OpenTemp, tempPath, [&] {
                temp.handle.reset(::CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
                return bool(temp.handle);
            });
            if (error != 0 && error != EEXIST)
                return cannotWrite(target, error);
        }
        if (!temp.handle) {
            return saveFailed(EEXIST,
                "cannot write " + target.string() + ": every temp name tried beside it was taken");
        }
        temp.path = tempPath;

        error = runWin32Step(
            SaveStep::Write, tempPath, [&] { return writeAll(temp.handle.get(), bytes); });
        if (error == 0) {
            error = runWin32Step(SaveStep::SyncTemp, tempPath,
                [&] { return ::FlushFileBuffers(temp.handle.get()) != 0; });
        }
        if (error == 0)
            error
                = runWin32Step(SaveStep::CloseTemp, tempPath, [&] { return temp.handle.close(); });
        if (error == 0) {
            error = runWin32Step(
                SaveStep::Rename, tempPath, [&] { return moveOver(tempPath, target); });
        }
        if (error != 0)
            return cannotWrite(target, error);
        temp.path.clear();

        error = runWin32Step(SaveStep::SyncDir, tempPath, [] { return true; });
        if (error != 0) {
            return saveFailed(error,
                target.string()
                    + " was replaced but its folder could not be synced: " + reason(error));
        }
        removeStrayTemps(directory);
        return true;
    }

    // Windows has no folder lock as cheap as flock: running copies merge but do not take turns.
    bool saveIn(const std::filesystem::path& directory, const tLiked& record)
    {
        if (!checkSaveTarget(directory))
            return false;
        // A link named Liked.Dat is replaced, not followed, so what it leads to is never lost.
        const std::filesystem::path liked = likedPath(directory);
        const DWORD attributes = ::GetFileAttributesW(liked.c_str());
        const bool isLink = attributes != INVALID_FILE_ATTRIBUTES
            && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const LikedFile current = isLink ? LikedFile {} : readLikedIn(directory);
        std::optional<tLiked> onDisk;
        std::string problem;
        switch (current.state) {
        case LikedFile::State::Missing:
            break;
        case LikedFile::State::NotAFile:
            return saveFailed(EINVAL, liked.string() + " is not a regular file");
        case LikedFile::State::Unreadable:
            problem = current.problem;
            break;
        case LikedFile::State::Read:
            onDisk = decodeLiked(current.bytes);
            if (!onDisk)
                problem = kDamaged;
            break;
        }

        std::optional<std::filesystem::path> kept;
        std::optional<FileIdentity> original;
        if (!problem.empty()) {
            original = identityOf(liked);
            kept = keepUnreadable(directory, problem);
            if (!kept)
                return false;
        }
        const bool replaced = replaceFile(
            directory, encodeLiked(mergedRecord(record, onDisk ? &*onDisk : nullptr)));
        if (kept) {
            // A save that failed before its move leaves the file where it was: the kept name
            // goes again, and the next save keeps it.
            if (!replaced && original && identityOf(liked) == original)
                ::DeleteFileW(kept->c_str());
            else
                g_lastSaveNotice = { *kept, keptMessage(liked, problem, *kept) };
        }
        return replaced;
    }
#endif

} // namespace

std::vector<std::uint8_t> encodeLiked(const tLiked& record)
{
    std::vector<std::uint8_t> out;
    putText(out, record.strVersion);
    putU16(out, 1);
    putI32(out, static_cast<std::int32_t>(record.strCol.size()));
    putI32(out, 0);
    for (const std::string& entry : record.strCol)
        putText(out, entry);
    putI32(out, record.lngMax);
    putText(out, record.strReserved);
    return out;
}

std::optional<tLiked> decodeLiked(std::span<const std::uint8_t> bytes)
{
    Reader in(bytes);
    tLiked record;
    std::uint16_t dimensions = 0;
    std::int32_t count = 0;
    std::int32_t lowerBound = 0;
    if (!in.text(record.strVersion) || !in.u16(dimensions) || !in.i32(count) || !in.i32(lowerBound))
        return std::nullopt;
    if (dimensions != 1 || lowerBound != 0 || count < 0)
        return std::nullopt;
    // Each entry takes at least its two length bytes: a count the rest of the file cannot hold
    // is refused before anything is read for it.
    if (static_cast<std::size_t>(count) > in.remaining() / 2)
        return std::nullopt;
    for (std::int32_t k = 0; k < count; ++k) {
        std::string entry;
        if (!in.text(entry))
            return std::nullopt;
        record.strCol.push_back(std::move(entry));
    }
    if (!in.i32(record.lngMax) || !in.text(record.strReserved))
        return std::nullopt;

    if (record.lngMax < kFavouriteCount - 1
        || static_cast<std::int64_t>(count) < static_cast<std::int64_t>(record.lngMax) + 1)
        return std::nullopt;
    for (std::int32_t k = 0; k < kFavouriteCount; ++k) {
        if (!isColourText(record.strCol[static_cast<std::size_t>(k)]))
            return std::nullopt;
    }
    return record;
}

std::filesystem::path likedPath(const std::filesystem::path& directory)
{
    if (directory.empty())
        return {};
    // operator/ adds a separator only when the directory does not already end in one.
    return directory / kLikedFileName;
}

bool FileExists(const std::filesystem::path& path)
{
    // Wildcards are refused in the file's own name only: a copy kept in a folder such as
    // "what?" still finds its Liked.Dat.
    const std::filesystem::path name = path.filename();
    constexpr std::filesystem::path::value_type kWildcards[] = { '*', '?', 0 };
    if (name.empty() || name.native().find_first_of(kWildcards) != name.native().npos)
        return false;
    return isRegularFileIn(path.parent_path(), name.c_str());
}

bool LoadLiked(const std::filesystem::path& directory)
{
    g_lastLoadProblem.clear();
    try {
        if (directory.empty())
            return false;
        // kLikedFileName passes FileExists's rule on names; the file is reached through its
        // open folder, so a folder path near PATH_MAX loads too.
        const LikedFile file = readLikedIn(directory);
        std::string problem = file.problem;
        if (file.state == LikedFile::State::Read) {
            if (auto record = decodeLiked(file.bytes)) {
                gLiked = std::move(*record);
                return true;
            }
            problem = kDamaged;
        }
        if (!problem.empty())
            g_lastLoadProblem = "cannot read " + likedPath(directory).string() + ": " + problem;
        return false;
    } catch (const std::exception&) {
        // Out of memory for a path or the file's bytes: the caller falls back to defaults.
        return false;
    }
}

const std::string& lastLoadProblem() { return g_lastLoadProblem; }

void setKnownRows(std::vector<std::string> rows) { g_knownRows = std::move(rows); }

const std::vector<std::string>& knownRows() { return g_knownRows; }

bool SaveLiked(const std::filesystem::path& directory)
{
    g_lastSaveError = {};
    g_lastSaveNotice = {};
    try {
        if (directory.empty())
            return saveFailed(EINVAL, "cannot write favourites: no folder given");
        if (!saveIn(directory, gLiked))
            return false;
        // What this copy wrote is what it now knows the file holds, row by row.
        if (!g_knownRows.empty()) {
            const std::size_t rows = std::min<std::size_t>(gLiked.strCol.size(), kFavouriteCount);
            g_knownRows.assign(
                gLiked.strCol.begin(), gLiked.strCol.begin() + static_cast<std::ptrdiff_t>(rows));
        }
        return true;
    } catch (const std::bad_alloc&) {
        return saveFailedWithoutMemory();
    } catch (const std::exception& error) {
        try {
            return saveFailed(EIO, std::string("cannot write favourites: ") + error.what());
        } catch (const std::exception&) {
            return saveFailedWithoutMemory();
        }
    }
}

const SaveError& lastSaveError() { return g_lastSaveError; }

const SaveNotice& lastSaveNotice() { return g_lastSaveNotice; }

namespace seam {

    void setSaveHook(SaveHook hook) { g_saveHook = std::move(hook); }

} // namespace seam

} // namespace mPlFile
