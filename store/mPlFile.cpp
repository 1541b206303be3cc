// mPlFile: the favourites record, its encoding and what a load or a save of Liked.Dat does; the
// system calls that carry it out are FileEngine's.
#include "mPlFile.h"

#include "FileEngine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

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

    using FileEngine::LikedFile;
    using FileEngine::reason;

    constexpr const char* kDamaged = "it is damaged or cut short";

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
        g_lastSaveError = FileEngine::saveError(error, std::move(message));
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

    bool cannotWrite(const std::filesystem::path& file, int error)
    {
        g_lastSaveError = FileEngine::cannotWrite(file, error);
        return false;
    }

    // Runs one step of a save unless the hook fails it first; 0 when it worked, else the errno.
    template <class Call>
    int runStep(seam::SaveStep step, const std::filesystem::path& temp, Call call)
    {
        if (g_saveHook) {
            if (const int injected = g_saveHook(step, temp); injected != 0)
                return injected;
        }
        FileEngine::clearSystemError();
        if (call())
            return 0;
        return FileEngine::lastSystemError();
    }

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
            ^ (static_cast<std::uint64_t>(FileEngine::currentProcessId()) << 32)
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

    // Keeps the file the save is about to replace under the first free kept name beside it: a
    // second name for the same file, or a copy where the file system or its rules allow no
    // second name. The kept path, or nullopt with the failure recorded.
    std::optional<std::filesystem::path> keepUnreadable(
        FileEngine::SaveTarget& target, const std::string& problem)
    {
        int error = EEXIST;
        for (int attempt = 1; attempt <= kKeepNames && error == EEXIST; ++attempt) {
            const std::filesystem::path kept = target.folder() / keptName(target.name(), attempt);
            error = runStep(seam::SaveStep::Keep, kept, [&] { return target.keepAs(kept); });
            if (error == 0)
                return kept;
        }
        saveFailed(error,
            "cannot write " + target.path().string() + ": it could not be read (" + problem
                + ") and could not be kept beside itself: " + reason(error));
        return std::nullopt;
    }

    // Replaces the target with bytes so that a crash at any moment leaves the old file or the new
    // one: the bytes go to a fresh temp file beside the target, are synced, and the temp file is
    // renamed over the target; syncing the folder then makes the rename itself durable.
    bool replaceFile(FileEngine::SaveTarget& target, std::span<const std::uint8_t> bytes)
    {
        using seam::SaveStep;
        FileEngine::TempFile temp(target);
        std::filesystem::path tempPath;
        int error = 0;
        for (int attempt = 0; attempt < kTempNameAttempts && !temp.isOpen(); ++attempt) {
            tempPath = target.folder() / tempName();
            error = runStep(SaveStep::OpenTemp, tempPath, [&] { return temp.create(tempPath); });
            if (error != 0 && error != EEXIST)
                return cannotWrite(target.path(), error);
        }
        if (!temp.isOpen()) {
            return saveFailed(EEXIST,
                "cannot write " + target.path().string()
                    + ": every temp name tried beside it was taken");
        }

        error = runStep(SaveStep::Write, tempPath, [&] { return temp.write(bytes); });
        if (error == 0)
            error = runStep(SaveStep::SyncTemp, tempPath, [&] { return temp.sync(); });
        if (error == 0)
            error = runStep(SaveStep::CloseTemp, tempPath, [&] { return temp.close(); });
        if (error == 0)
            error = runStep(SaveStep::Rename, tempPath, [&] { return temp.moveOverTarget(); });
        if (error != 0)
            return cannotWrite(target.path(), error);

        error = runStep(SaveStep::SyncDir, tempPath, [&] { return target.syncFolder(); });
        if (error != 0) {
            return saveFailed(error,
                target.path().string()
                    + " was replaced but its folder could not be synced: " + reason(error));
        }
        target.removeStrayTemps({ kTempPrefix, isTempName, kStrayAge });
        return true;
    }

    bool saveIn(const std::filesystem::path& directory, const tLiked& record)
    {
        SaveError failure;
        auto target = FileEngine::SaveTarget::open(directory, failure);
        if (!target) {
            g_lastSaveError = std::move(failure);
            return false;
        }

        const LikedFile current = target->readCurrent();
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

        std::optional<std::filesystem::path> kept;
        if (!problem.empty()) {
            if (const int error = target->rememberFile(); error != 0)
                return cannotWrite(target->path(), error);
            kept = keepUnreadable(*target, problem);
            if (!kept)
                return false;
        }

        const bool replaced
            = replaceFile(*target, encodeLiked(mergedRecord(record, onDisk ? &*onDisk : nullptr)));
        if (kept) {
            // A save that failed before its rename leaves the file where it was: the kept name
            // goes again, and the next save keeps it.
            if (!replaced && target->isRememberedFile())
                target->removeKept(*kept);
            else
                g_lastSaveNotice = { *kept, keptMessage(target->path(), problem, *kept) };
        }
        return replaced;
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
    return FileEngine::isRegularFileIn(path.parent_path(), name.c_str());
}

bool LoadLiked(const std::filesystem::path& directory)
{
    g_lastLoadProblem.clear();
    try {
        if (directory.empty())
            return false;
        // kLikedFileName passes FileExists's rule on names; the file is reached through its
        // open folder, so a folder path near PATH_MAX loads too.
        const LikedFile file = FileEngine::readLikedIn(directory);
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
