// mPlFile: the favourites record, its encoding and Liked.Dat on disk.
#include "mPlFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    constexpr std::int32_t kFavourites = 7;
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

    // Records why the save failed; returns false for the caller to pass on.
    bool saveFailed(int error, std::string message)
    {
        g_lastSaveError = { std::error_code(error, std::generic_category()), std::move(message) };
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

    // ---- POSIX: everything below up to the end of this namespace talks to the system directly.

    // An open file descriptor, closed on every path.
    class Fd {
    public:
        Fd() = default;
        explicit Fd(int fd)
            : m_fd(fd)
        {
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

        // Closes now, reporting failure (a failed close can mean lost data on some systems).
        bool close()
        {
            const int fd = std::exchange(m_fd, -1);
            return ::close(fd) == 0;
        }

    private:
        int m_fd = -1;
    };

    int openRetrying(const char* path, int flags, mode_t mode = 0)
    {
        int fd = -1;
        do
            fd = ::open(path, flags, mode);
        while (fd < 0 && errno == EINTR);
        return fd;
    }

    // The whole of a regular file of at most maxBytes bytes; nullopt for anything else. Opening
    // without blocking means a FIFO swapped in after FileExists cannot hang us; fstat then
    // refuses it.
    std::optional<std::vector<std::uint8_t>> readSmallRegularFile(
        const std::filesystem::path& path, std::uintmax_t maxBytes)
    {
        Fd fd(openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!fd)
            return std::nullopt;
        struct stat status { };
        if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0
            || static_cast<std::uintmax_t>(status.st_size) > maxBytes)
            return std::nullopt;

        // Bytes the file gains after fstat are past any record we accept, so they are not read.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return std::nullopt;
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        bytes.resize(filled);
        return bytes;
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

    bool syncDirectory(const std::filesystem::path& directory)
    {
        Fd fd(openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return fd && ::fsync(fd.get()) == 0 && fd.close();
    }

    // Six letters or digits, different for every call in this process and, through the pid, from
    // other processes. They need not be secret: the temp file is created exclusively, so a
    // name someone planted only makes us try another.
    std::string tempSuffix()
    {
        static std::uint64_t counter = 0;
        std::uint64_t x = static_cast<std::uint64_t>(
                              std::chrono::steady_clock::now().time_since_epoch().count())
            ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15u);
        // splitmix64 finaliser: spreads the bits so neighbouring counters give unlike names.
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
        x ^= x >> 31;
        static constexpr std::string_view kAlphabet
            = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string suffix(6, ' ');
        for (char& c : suffix) {
            c = kAlphabet[x % kAlphabet.size()];
            x /= kAlphabet.size();
        }
        return suffix;
    }

    // Removes the temp file unless the rename has consumed it.
    class TempFile {
    public:
        explicit TempFile(std::filesystem::path path)
            : m_path(std::move(path))
        {
        }
        TempFile(const TempFile&) = delete;
        TempFile& operator=(const TempFile&) = delete;
        ~TempFile()
        {
            if (!m_path.empty())
                ::unlink(m_path.c_str());
        }
        void release() { m_path.clear(); }

    private:
        std::filesystem::path m_path;
    };

    constexpr int kTempNameAttempts = 32;

    // Replaces target with bytes so that a crash at any moment leaves the old file or the new one:
    // the bytes go to a fresh temp file beside target, are synced, and the temp file is renamed
    // over target; syncing the directory then makes the rename itself durable.
    bool replaceFile(const std::filesystem::path& directory, const std::filesystem::path& target,
        std::span<const std::uint8_t> bytes)
    {
        using seam::SaveStep;
        std::filesystem::path temp;
        Fd fd;
        int error = 0;
        for (int attempt = 0; attempt < kTempNameAttempts && !fd; ++attempt) {
            temp = target;
            temp += '.';
            temp += tempSuffix();
            // O_EXCL refuses any existing name, a link included, so nothing planted is followed.
            error = runStep(SaveStep::OpenTemp, temp, [&] {
                fd.reset(openRetrying(
                    temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
                return bool(fd);
            });
            if (error != 0 && error != EEXIST)
                return cannotWrite(target, error);
        }
        if (!fd)
            return saveFailed(EEXIST,
                "cannot write " + target.string() + ": every temp name tried beside it was taken");
        TempFile created(temp);

        error = runStep(SaveStep::Write, temp, [&] { return writeAll(fd.get(), bytes); });
        if (error == 0)
            error = runStep(SaveStep::SyncTemp, temp, [&] { return ::fsync(fd.get()) == 0; });
        if (error == 0)
            error = runStep(SaveStep::CloseTemp, temp, [&] { return fd.close(); });
        if (error == 0) {
            error = runStep(SaveStep::Rename, temp,
                [&] { return ::rename(temp.c_str(), target.c_str()) == 0; });
        }
        if (error != 0)
            return cannotWrite(target, error);
        created.release();

        error = runStep(SaveStep::SyncDir, temp, [&] { return syncDirectory(directory); });
        if (error != 0) {
            return saveFailed(error,
                target.string()
                    + " was replaced but its folder could not be synced: " + reason(error));
        }
        return true;
    }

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

    if (record.lngMax < kFavourites - 1
        || static_cast<std::int64_t>(count) < static_cast<std::int64_t>(record.lngMax) + 1)
        return std::nullopt;
    for (std::int32_t k = 0; k < kFavourites; ++k) {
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
    if (name.empty() || name.native().find_first_of("*?") != std::string::npos)
        return false;
    std::error_code error;
    // Follows links: a link to a regular file counts, one to anything else does not.
    return std::filesystem::is_regular_file(path, error);
}

bool LoadLiked(const std::filesystem::path& directory)
{
    try {
        if (directory.empty())
            return false;
        const std::filesystem::path path = likedPath(directory);
        if (!FileExists(path))
            return false;
        const auto bytes = readSmallRegularFile(path, kLikedMaxBytes);
        if (!bytes)
            return false;
        auto record = decodeLiked(*bytes);
        if (!record)
            return false;
        gLiked = std::move(*record);
        return true;
    } catch (const std::exception&) {
        // Out of memory for a path or the file's bytes: the caller falls back to defaults.
        return false;
    }
}

bool SaveLiked(const std::filesystem::path& directory)
{
    g_lastSaveError = {};
    try {
        if (directory.empty())
            return saveFailed(EINVAL, "cannot write favourites: no folder given");
        return replaceFile(directory, likedPath(directory), encodeLiked(gLiked));
    } catch (const std::bad_alloc&) {
        return saveFailed(ENOMEM, "cannot write favourites: " + reason(ENOMEM));
    } catch (const std::exception& error) {
        return saveFailed(EIO, std::string("cannot write favourites: ") + error.what());
    }
}

const SaveError& lastSaveError() { return g_lastSaveError; }

namespace seam {

    void setSaveHook(SaveHook hook) { g_saveHook = std::move(hook); }

} // namespace seam

} // namespace mPlFile
