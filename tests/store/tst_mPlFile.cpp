// Tests of mPlFile: the bytes of Liked.Dat, reading untrusted files, and saves that survive
// failures and crashes.
#include "TempFolder.h"
#ifndef _WIN32
#include "Unprivileged.h"
#endif
#include "mPlFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <process.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

namespace mPlFile {

// Readable failure messages.
void PrintTo(const tLiked& record, std::ostream* out)
{
    *out << "{version \"" << record.strVersion << "\", entries [";
    // Each entry is printed in quotes, so an empty entry or one made of spaces still shows in a
    // failure message. gtest finds this PrintTo by argument-dependent lookup, which is why it sits
    // in tLiked's own namespace rather than in the test's.
    for (const auto& entry : record.strCol)
        *out << " \"" << entry << '"';
    *out << " ], lngMax " << record.lngMax << ", reserved \"" << record.strReserved << "\"}";
}

} // namespace mPlFile

namespace fs = std::filesystem;
using mPlFile::tLiked;
using mPlFile::seam::SaveStep;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Gives gtest each case's own name as the suffix of the parameterised test. gtest accepts only
// non-empty, unique names made of letters, digits and underscores, and the case tables in this
// file keep to that.
template <class Case> std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// The window's default favourites: RGB(20 + 2k, 255, 128) as decimal texts.
tLiked defaultLiked()
{
    tLiked record;
    record.strVersion = "1.0";
    // Each row is the colour packed as red + green·256 + blue·65536. For k = 0 that is 20 + 65280
    // + 8388608 = 8453908, and for k = 6 it is 32 + 65280 + 8388608 = 8453920: the first and last
    // texts in kDefaultFile.
    for (int k = 0; k < 7; ++k)
        record.strCol.push_back(std::to_string((20 + 2 * k) + 255 * 256 + 128 * 65536));
    record.lngMax = 6;
    return record;
}

// Liked.Dat for the default favourites, byte by byte.
const Bytes kDefaultFile = {
    0x03, 0x00, '1', '.', '0', // version
    0x01, 0x00, // dimensions
    0x07, 0x00, 0x00, 0x00, // element count
    0x00, 0x00, 0x00, 0x00, // lower bound
    0x07, 0x00, '8', '4', '5', '3', '9', '0', '8', // RGB(20, 255, 128)
    0x07, 0x00, '8', '4', '5', '3', '9', '1', '0', //
    0x07, 0x00, '8', '4', '5', '3', '9', '1', '2', //
    0x07, 0x00, '8', '4', '5', '3', '9', '1', '4', //
    0x07, 0x00, '8', '4', '5', '3', '9', '1', '6', //
    0x07, 0x00, '8', '4', '5', '3', '9', '1', '8', //
    0x07, 0x00, '8', '4', '5', '3', '9', '2', '0', // RGB(32, 255, 128)
    0x06, 0x00, 0x00, 0x00, // lngMax
    0x00, 0x00, // reserved, empty
};

// A valid record longer on disk than the default one, different in every field.
tLiked longLiked()
{
    // Every field differs from defaultLiked: another version text, all seven rows at 16777215, an
    // eighth row, lngMax 7 and a non-empty reserved text. A load or save that mixes the two
    // records therefore shows up in a comparison.
    tLiked record;
    record.strVersion = "1.0-long";
    record.strCol.assign(7, "16777215");
    // With this eighth entry, lngMax may be 7. With only seven entries the decoder refuses 7
    // (LngMaxPastTheEntries).
    record.strCol.push_back("an eighth entry the window ignores");
    record.lngMax = 7;
    record.strReserved = "kept";
    return record;
}

// The parts of a file, written out independently of the code under test so a fault in the
// encoder cannot hide one in the decoder.
class Layout {
public:
    // Each setter replaces one field and returns the layout, so a case reads as one chain such as
    // Layout().entries(...).lngMax(7). The fields left alone keep the values that encode the
    // default favourites.
    Layout& version(std::string v) { return set(m_version, std::move(v)); }
    Layout& dimensions(std::uint16_t v) { return set(m_dimensions, v); }
    Layout& count(std::int32_t v) { return set(m_count, v); }
    Layout& lowerBound(std::int32_t v) { return set(m_lowerBound, v); }
    Layout& entries(std::vector<std::string> v) { return set(m_entries, std::move(v)); }
    Layout& lngMax(std::int32_t v) { return set(m_lngMax, v); }
    Layout& reserved(std::string v) { return set(m_reserved, std::move(v)); }
    Layout& tail(std::string v) { return set(m_tail, std::move(v)); }

    std::string m_version = "1.0";
    std::uint16_t m_dimensions = 1;
    // When empty, build writes the real number of entries. A value set here lets a case write a
    // count that disagrees with the entries that follow it.
    std::optional<std::int32_t> m_count; // default: the number of entries
    std::int32_t m_lowerBound = 0;
    // Starts as the seven default rows, so Layout() alone builds exactly the 84 bytes of
    // kDefaultFile.
    std::vector<std::string> m_entries = defaultLiked().strCol;
    std::int32_t m_lngMax = 6;
    std::string m_reserved;
    // Appended raw after the reserved text, with no length prefix of its own.
    std::string m_tail; // bytes after the record

private:
    // Shared by every setter: the value is moved into the field and the layout is returned for
    // chaining.
    template <class T, class V> Layout& set(T& field, V value)
    {
        field = std::move(value);
        return *this;
    }
};

// Little-endian, low byte first: 7 gives 07 00, as the length and dimension fields of kDefaultFile
// show.
void putU16(Bytes& out, std::uint16_t v)
{
    out.push_back(v & 0xFF);
    out.push_back(v >> 8);
}

// Casting to unsigned first makes the shifts well defined for negative values. Lowest byte first,
// -1 gives FF FF FF FF and INT32_MIN gives 00 00 00 80.
void putI32(Bytes& out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back((u >> shift) & 0xFF);
}

// A text is a 16-bit length followed by its bytes, with no terminator: "1.0" becomes 03 00 '1' '.'
// '0'.
void putText(Bytes& out, std::string_view text)
{
    putU16(out, static_cast<std::uint16_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Writes the fields in file order, without using encodeLiked: version text, 16-bit dimension
// count, 32-bit element count, 32-bit lower bound, each entry as a text, 32-bit lngMax, reserved
// text, then the raw tail. For Layout() this comes to 5 + 2 + 4 + 4 + 7·9 + 4 + 2 = 84 bytes.
Bytes build(const Layout& layout)
{
    Bytes out;
    putText(out, layout.m_version);
    putU16(out, layout.m_dimensions);
    // value_or lets a descriptor case write a wrong count while the real entries still follow it.
    putI32(out, layout.m_count.value_or(static_cast<std::int32_t>(layout.m_entries.size())));
    putI32(out, layout.m_lowerBound);
    for (const auto& entry : layout.m_entries)
        putText(out, entry);
    putI32(out, layout.m_lngMax);
    putText(out, layout.m_reserved);
    out.insert(out.end(), layout.m_tail.begin(), layout.m_tail.end());
    return out;
}

// Gives the record a decoder should return for the layout. The tail and the descriptor fields have
// no place in a tLiked, so cases that only change those expect the same record.
tLiked recordOf(const Layout& layout)
{
    return { layout.m_version, layout.m_entries, layout.m_lngMax, layout.m_reserved };
}

// Starts from the default rows and sets row k. A k past the last row first grows the list with "0"
// rows, so withEntry(7, "x") gives the seven default rows plus "x" as an eighth.
std::vector<std::string> withEntry(std::size_t k, std::string text)
{
    auto entries = defaultLiked().strCol;
    if (k >= entries.size())
        entries.resize(k + 1, "0");
    entries[k] = std::move(text);
    return entries;
}

// The default file with bytes overwritten at an offset.
Bytes patched(std::size_t offset, Bytes replacement)
{
    // std::copy overwrites in place and never grows the vector, so offset plus replacement must
    // end within kDefaultFile's 84 bytes. Every caller's patch does.
    Bytes out = kDefaultFile;
    std::copy(replacement.begin(), replacement.end(), out.begin() + offset);
    return out;
}

// Reads the whole file as raw bytes. A missing or unopenable file gives an empty vector, because
// its stream yields no characters.
Bytes readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opened binary and truncating, so the bytes land exactly as given and nothing of a longer earlier
// file remains after them.
void writeBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Cases that need what only POSIX has are skipped on Windows, with the reason.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(reason) GTEST_SKIP() << (reason)
#else
// On POSIX the macro is an empty expression statement, so the test simply carries on.
#define SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

// Links, where the system lets this process make them. On Windows making one needs a privilege
// the tests may lack: the case is then skipped, and the caller returns when IsSkipped().
void makeLink(const fs::path& target, const fs::path& link)
{
#ifdef _WIN32
    std::error_code error;
    fs::create_symlink(target, link, error);
    if (error)
        GTEST_SKIP() << "links cannot be made here: " << error.message();
#else
    // On POSIX a link that cannot be made throws filesystem_error, which gtest reports as a
    // failure of the running test.
    fs::create_symlink(target, link);
#endif
}

// Same as makeLink, for a link that names a folder; Windows makes that as a different kind of
// link.
void makeFolderLink(const fs::path& target, const fs::path& link)
{
#ifdef _WIN32
    std::error_code error;
    fs::create_directory_symlink(target, link, error);
    if (error)
        GTEST_SKIP() << "links cannot be made here: " << error.message();
#else
    fs::create_directory_symlink(target, link);
#endif
}

#ifdef _WIN32
// GTEST_SKIP returns only from this helper. Callers, and the tests that use them, check
// IsSkipped() before going on.
void makeFifo(const fs::path&) { GTEST_SKIP() << "Windows has no FIFOs in its file system"; }
void makeSocket(const fs::path&) { GTEST_SKIP() << "Windows has no sockets in its file system"; }
#else
// A failed mkfifo records a fatal failure and ends only this helper. The test that called it
// carries on unless it checks.
void makeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }

void makeSocket(const fs::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The name must fit in sun_path with at least one byte to spare. The zero-initialised address
    // then supplies the terminating NUL after the copy.
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    path.native().copy(address.sun_path, path.native().size());
    // Binding is what creates the socket's name in the folder. The name stays after the descriptor
    // is closed, which is all the tests need.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}
#endif

// Every name under dir, with what it is: a file's bytes, a link's text, or a folder. Links are
// not followed.
std::map<std::string, std::string> treeOf(const fs::path& dir)
{
    std::map<std::string, std::string> tree;
    // recursive_directory_iterator does not descend into links to folders by default. A folder
    // link is therefore listed once with its text and never expanded, and the map gives a sorted
    // snapshot that compares as a whole.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).string();
        if (entry.is_symlink()) {
            // Records the link's own text, not its target, so a save that rewrote or replaced a
            // link shows up as a changed entry.
            tree[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            tree[name] = "folder";
        } else {
            // Every entry that is neither link nor folder is read as a file. A FIFO here would
            // block the read, so folders that may hold one use kindsOf instead.
            const Bytes bytes = readBytes(entry.path());
            tree[name] = "file " + std::string(bytes.begin(), bytes.end());
        }
    }
    return tree;
}

// Sets a name's modification time to secondsAgo before now, without following a link.
void makeOld(const fs::path& path, int secondsAgo)
{
#ifdef _WIN32
    // The name itself is opened, folders too, which the C runtime's time setters cannot do.
    const HANDLE handle = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
    FILETIME now {};
    ::GetSystemTimeAsFileTime(&now);
    constexpr std::int64_t kTicksPerSecond = 10'000'000; // FILETIME counts 100 ns
    // FILETIME is a 64-bit count of 100 ns ticks split in two 32-bit halves. The halves are
    // joined, secondsAgo·10^7 ticks are taken off and the result is split back: 61 seconds ago is
    // 610,000,000 ticks earlier.
    const auto then = static_cast<std::uint64_t>(
        static_cast<std::int64_t>((std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime)
        - secondsAgo * kTicksPerSecond);
    const FILETIME written { static_cast<DWORD>(then), static_cast<DWORD>(then >> 32) };
    // Only the last-write time is set; the creation and access times are left as they are.
    const bool set = ::SetFileTime(handle, nullptr, nullptr, &written) != 0;
    ::CloseHandle(handle);
    ASSERT_TRUE(set) << path;
#else
    timespec times[2] {};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    // times[1] is the modification time. A negative secondsAgo, as in FromTheFuture, puts it ahead
    // of now.
    times[1].tv_sec -= secondsAgo;
    // The access time in times[0] is set to the same instant.
    times[0] = times[1];
    // AT_SYMLINK_NOFOLLOW sets a link's own times, so a stray link can be made old apart from its
    // target.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
#endif
}

#ifndef _WIN32

// A chain of folders made one inside the other with mkdirat, so the whole path may be longer
// than the system takes in one call; the innermost stays open for reading what is inside.
class DeepFolder {
public:
    // Each step makes one folder relative to the descriptor of the one before, then opens it, so
    // no system call ever sees more than a single name. When every step works and the base is at
    // least two bytes short of length, the final path is exactly length bytes long.
    DeepFolder(const fs::path& base, std::size_t length)
        : m_path(base.native())
        , m_fd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        constexpr std::size_t kLongestName = 200;
        while (m_fd >= 0 && m_path.size() < length) {
            std::size_t room = length - m_path.size() - 1; // after the separator
            if (room > kLongestName)
                room = std::min(kLongestName, room - 2); // leaves room for "/x" at least
            const std::string name(room, 'd');
            // If mkdirat or openat fails the descriptor becomes -1. That ends the loop and makes
            // ok() false, though the path still gains the name that was tried.
            const int inner = ::mkdirat(m_fd, name.c_str(), 0755) == 0
                ? ::openat(m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                : -1;
            ::close(m_fd);
            m_fd = inner;
            m_path += '/' + name;
        }
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;
    ~DeepFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool ok() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }

    // The names inside, and the bytes of one of them.
    std::set<std::string> names() const
    {
        std::set<std::string> result;
        // A new descriptor for the same folder is opened because fdopendir takes over the one it
        // is given, and closedir would otherwise close m_fd. If that open fails, fdopendir gets -1
        // and returns null, and the set stays empty.
        DIR* dir = ::fdopendir(::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
                result.insert(entry->d_name);
        }
        if (dir)
            ::closedir(dir);
        return result;
    }

    Bytes bytesOf(const char* name) const
    {
        Bytes bytes;
        // Opened relative to the held folder, so the full path's length never matters. A name that
        // cannot be opened gives no bytes.
        const int fd = ::openat(m_fd, name, O_RDONLY | O_CLOEXEC);
        std::uint8_t buffer[4096];
        for (ssize_t got = 0; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + got);
        if (fd >= 0)
            ::close(fd);
        return bytes;
    }

private:
    // The textual path, which may be longer than PATH_MAX. m_fd is the open innermost folder, or
    // -1 once a step has failed.
    std::string m_path;
    int m_fd;
};
#endif

// A fresh directory per test; gLiked and the save hook are restored afterwards.
class LikedDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh folder per test keeps one test's files and stray temps out of the next. gLiked
        // is saved here because the tests write over the global.
        m_dir = makeTempFolder("tst_store.");
        ASSERT_FALSE(m_dir.empty());
        m_savedLiked = mPlFile::gLiked;
    }

    void TearDown() override
    {
        // The hook and the known rows are process-wide state of the code under test. They are
        // cleared so that no test's hook or rows reach the next test.
        mPlFile::seam::setSaveHook({});
        mPlFile::setKnownRows({});
        mPlFile::gLiked = m_savedLiked;
        std::error_code error;
        // Owner rights are restored first so remove_all can enter a folder a test left read-only,
        // as SaveIntoReadOnlyDirectoryFailsAndKeepsTheOldFile does. The error_code overloads keep
        // teardown from throwing.
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(m_dir, error);
    }

    fs::path liked() const { return m_dir / "Liked.Dat"; }

    // Every name in the directory; a temp file left behind shows up here.
    std::set<std::string> names() const { return namesIn(m_dir); }

    // Lists only the top level, by name, without following or opening anything.
    static std::set<std::string> namesIn(const fs::path& dir)
    {
        std::set<std::string> result;
        for (const auto& entry : fs::directory_iterator(dir))
            result.insert(entry.path().filename().string());
        return result;
    }

    // Saves record as Liked.Dat through the code under test, checking that it worked.
    void saveOld(const tLiked& record)
    {
        mPlFile::gLiked = record;
        ASSERT_TRUE(mPlFile::SaveLiked(m_dir));
        // Checking the bytes against encodeLiked gives each test that starts here a known old
        // file. After a failed save, the file is compared with that.
        ASSERT_EQ(readBytes(liked()), mPlFile::encodeLiked(record));
    }

    fs::path m_dir;
    tLiked m_savedLiked;
};

// A gLiked that no bad file may disturb.
tLiked sentinel()
{
    // Differs from longLiked only in its version text, a text no file in these tests carries. A
    // load that assigns gLiked, even in part, makes the later comparison fail.
    tLiked record = longLiked();
    record.strVersion = "sentinel";
    return record;
}

// ---- the bytes of the file

TEST(LikedBytes, DefaultFavouritesEncodeToTheExpected84Bytes)
{
    // Ties both the encoder and the decoder to the byte table, so the two cannot agree with each
    // other on a wrong format.
    EXPECT_EQ(mPlFile::encodeLiked(defaultLiked()), kDefaultFile);
    EXPECT_EQ(mPlFile::decodeLiked(kDefaultFile), defaultLiked());
}

TEST_F(LikedDir, SavingDefaultFavouritesWritesExactlyTheExpectedBytesWithMode0644)
{
#ifndef _WIN32
    // umask 022 makes the expected 0644 independent of the umask the tests run under. It is put
    // back before any assertion can return early.
    const mode_t oldMask = ::umask(022);
#endif
    mPlFile::gLiked = defaultLiked();
    const bool saved = mPlFile::SaveLiked(m_dir);
#ifndef _WIN32
    ::umask(oldMask);
#endif

    ASSERT_TRUE(saved);
    EXPECT_EQ(readBytes(liked()), kDefaultFile);
    // No temp file or other new name may remain after a save that worked.
    EXPECT_EQ(names(), std::set<std::string> { "Liked.Dat" });
#ifdef _WIN32
    // symlink_status, so a link left at Liked.Dat would not pass as a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(liked())));
#else
    struct stat status { };
    ASSERT_EQ(::stat(liked().c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type
    // bits.
    EXPECT_EQ(status.st_mode & 07777, 0644u);
#endif
}

// ---- where the file lives

struct PathCase {
    const char* name;
    const char* directory;
    const char* expected;
};

class LikedPath : public ::testing::TestWithParam<PathCase> { };

TEST_P(LikedPath, AppendsTheFileNameWithOneSeparator)
{
    // native() compares the exact text. fs::path's == compares element by element, and would take
    // a doubled separator, or a differently written one, as equal.
    EXPECT_EQ(
        mPlFile::likedPath(GetParam().directory).native(), fs::path(GetParam().expected).native());
}

#ifdef _WIN32
// On Windows a trailing separator of either kind is reused rather than doubled, and the slash kind
// is kept as given. An empty directory gives an empty path, not one relative to the working
// directory.
INSTANTIATE_TEST_SUITE_P(Directories, LikedPath,
    ::testing::Values(PathCase { "PlainDirectory", "C:\\quorvel", "C:\\quorvel\\Liked.Dat" },
        PathCase { "TrailingSeparatorIsNotDoubled", "C:\\quorvel\\", "C:\\quorvel\\Liked.Dat" },
        PathCase { "ForwardSlashSeparatorIsNotDoubled", "C:/quorvel/", "C:/quorvel/Liked.Dat" },
        PathCase { "RootDirectory", "C:\\", "C:\\Liked.Dat" },
        PathCase { "RelativeDirectory", "quorvel", "quorvel\\Liked.Dat" },
        PathCase { "EmptyDirectoryGivesEmptyPath", "", "" }),
    caseName<PathCase>);
#else
// The POSIX cases: the root folder gains no second slash, and a relative folder stays relative.
INSTANTIATE_TEST_SUITE_P(Directories, LikedPath,
    ::testing::Values(PathCase { "PlainDirectory", "/opt/quorvel", "/opt/quorvel/Liked.Dat" },
        PathCase { "TrailingSeparatorIsNotDoubled", "/opt/quorvel/", "/opt/quorvel/Liked.Dat" },
        PathCase { "RootDirectory", "/", "/Liked.Dat" },
        PathCase { "RelativeDirectory", "quorvel", "quorvel/Liked.Dat" },
        PathCase { "EmptyDirectoryGivesEmptyPath", "", "" }),
    caseName<PathCase>);
#endif

TEST_F(LikedDir, EmptyDirectoryNeitherLoadsNorSavesInTheWorkingDirectory)
{
    const fs::path before = fs::current_path();
    // The test works inside m_dir with a valid Liked.Dat present. If "" were taken as the current
    // folder, the load would change gLiked and the save would rewrite the file; both are checked
    // below.
    fs::current_path(m_dir);
    writeBytes("Liked.Dat", kDefaultFile);
    mPlFile::gLiked = longLiked();

    const bool loaded = mPlFile::LoadLiked("");
    const bool saved = mPlFile::SaveLiked("");
    // The working directory is put back before any check, so later tests and teardown run from
    // where they started.
    fs::current_path(before);

    EXPECT_FALSE(loaded);
    EXPECT_FALSE(saved);
    EXPECT_EQ(mPlFile::lastSaveError().code, std::errc::invalid_argument);
    EXPECT_EQ(mPlFile::lastSaveError().message, "cannot write favourites: no folder given");
    EXPECT_EQ(mPlFile::gLiked, longLiked());
    EXPECT_EQ(readBytes(liked()), kDefaultFile);
    EXPECT_EQ(names(), std::set<std::string> { "Liked.Dat" });
}

// ---- saving and loading valid records

struct RecordCase {
    const char* name;
    tLiked record;
};

class RoundTrip : public LikedDir, public ::testing::WithParamInterface<RecordCase> { };

TEST_P(RoundTrip, SavedRecordLoadsBackEqual)
{
    const tLiked& record = GetParam().record;
    // Checked in memory first, so a failure here points at the codec rather than at file handling.
    EXPECT_EQ(mPlFile::decodeLiked(mPlFile::encodeLiked(record)), record);

    mPlFile::gLiked = record;
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir));
    EXPECT_EQ(readBytes(liked()), mPlFile::encodeLiked(record));
    // The sentinel makes a LoadLiked that returns true without assigning gLiked fail the last
    // check.
    mPlFile::gLiked = sentinel();
    ASSERT_TRUE(mPlFile::LoadLiked(m_dir));
    EXPECT_EQ(mPlFile::gLiked, record);
}

// Each case goes through encode, decode, save and load. Together they cover empty and 300-byte
// texts, control bytes and NUL bytes inside texts (the explicit length 8 keeps the NULs a
// char-pointer constructor would stop at), the highest and lowest colours, and an eighth row.
INSTANTIATE_TEST_SUITE_P(Records, RoundTrip,
    ::testing::Values(RecordCase { "DefaultFavourites", defaultLiked() },
        RecordCase { "EightEntriesAndReservedText", longLiked() },
        RecordCase { "ExtremeColours",
            { "1.0", { "0", "16777215", "255", "65280", "16711680", "1", "8388608" }, 6, "" } },
        RecordCase {
            "EmptyVersionLongReserved", { "", defaultLiked().strCol, 6, std::string(300, 'r') } },
        // Bytes a text-mode stream would change or stop at: written and read as they are.
        RecordCase { "LineEndsAndEndOfFileByteStayBytes",
            { "1.0\r\n", defaultLiked().strCol, 6, std::string("\r\n\x1a\n\r\0z", 8) } }),
    caseName<RecordCase>);

TEST_F(LikedDir, ShorterSaveOverLongerFileLoadsExactlyTheNewRecord)
{
    saveOld(longLiked());
    // The old file must be the longer one. A save that wrote in place without truncating would
    // leave old bytes after the record, and since the decoder ignores a tail, only the byte
    // comparison below would catch that.
    ASSERT_GT(fs::file_size(liked()), kDefaultFile.size());

    mPlFile::gLiked = defaultLiked();
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir));
    EXPECT_EQ(readBytes(liked()), kDefaultFile);

    mPlFile::gLiked = sentinel();
    ASSERT_TRUE(mPlFile::LoadLiked(m_dir));
    EXPECT_EQ(mPlFile::gLiked, defaultLiked());
}

// A Liked.Dat made read-only is not to be written, though its folder may be: as root too, whom
// the mode does not stop.
struct ReadOnlyCase {
    const char* name;
    fs::perms mode;
    bool throughALink;
};

class ReadOnlyLikedDat : public LikedDir, public ::testing::WithParamInterface<ReadOnlyCase> { };

TEST_P(ReadOnlyLikedDat, IsNeverReplacedAndTheSaveSaysSo)
{
    const ReadOnlyCase& c = GetParam();
    fs::path file = liked();
    // Through a link, the read-only file is the link's target, so the expected message and the
    // later checks name that file rather than Liked.Dat.
    if (c.throughALink) {
        SKIP_ON_WINDOWS(
            "a save on Windows replaces a link named Liked.Dat instead of following it");
        fs::create_directory(m_dir / "real");
        file = m_dir / "real" / "favourites";
        makeLink("real/favourites", liked());
    }
    writeBytes(file, mPlFile::encodeLiked(longLiked()));
    fs::permissions(file, c.mode);
    // Taken before the save, so the check below shows the save did not change the file's mode to
    // get its way.
    const fs::perms before = fs::status(file).permissions();

    mPlFile::gLiked = defaultLiked();
    EXPECT_FALSE(mPlFile::SaveLiked(m_dir));
    EXPECT_EQ(mPlFile::lastSaveError().code, std::errc::permission_denied);
    EXPECT_EQ(
        mPlFile::lastSaveError().message, "cannot write " + file.string() + ": it is read-only");
    EXPECT_EQ(readBytes(file), mPlFile::encodeLiked(longLiked()));
    EXPECT_EQ(fs::status(file).permissions(), before);
    // No temp file may remain in the folder that holds the real file.
    EXPECT_EQ(c.throughALink ? namesIn(m_dir / "real") : names(),
        std::set<std::string> { file.filename().string() });

    // Made writable again, it saves.
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    // The same save, once owner write is back, works over the same file.
    EXPECT_TRUE(mPlFile::SaveLiked(m_dir)) << mPlFile::lastSaveError().message;
    EXPECT_EQ(readBytes(file), kDefaultFile);
}

// 0464 grants write to the group but not to the owner, and the save still refuses. The last case
// reaches a 0444 file through a relative link.
INSTANTIATE_TEST_SUITE_P(Modes, ReadOnlyLikedDat,
    ::testing::Values(ReadOnlyCase { "NoWriteBitForAnyone", fs::perms(0444), false },
        ReadOnlyCase { "OwnerMayOnlyRead", fs::perms(0400), false },
        ReadOnlyCase { "GroupMayWriteButNotTheOwner", fs::perms(0464), false },
        ReadOnlyCase { "LinkedFileIsReadOnly", fs::perms(0444), true }),
    caseName<ReadOnlyCase>);

TEST_F(LikedDir, ReadOnlyFileThatCannotBeReadIsNeitherKeptNorReplaced)
{
    // The first 40 bytes of the default file: unreadable and read-only. The save neither keeps a
    // copy beside it nor replaces it.
    const Bytes damaged(kDefaultFile.begin(), kDefaultFile.begin() + 40);
    writeBytes(liked(), damaged);
    fs::permissions(liked(), fs::perms(0444));
    mPlFile::gLiked = defaultLiked();
    EXPECT_FALSE(mPlFile::SaveLiked(m_dir));
    EXPECT_EQ(mPlFile::lastSaveError().code, std::errc::permission_denied);
    EXPECT_EQ(readBytes(liked()), damaged);
    EXPECT_EQ(names(), std::set<std::string> { "Liked.Dat" });
}

TEST_F(LikedDir, LinkToARegularLikedDatLoads)
{
    fs::create_directory(m_dir / "elsewhere");
    // Row 3 set to "123" makes the loaded record differ from the default one, so a load of some
    // other file would be seen.
    writeBytes(m_dir / "elsewhere" / "favourites", build(Layout().entries(withEntry(3, "123"))));
    makeLink("elsewhere/favourites", liked());
    // makeLink may have skipped on Windows; that skip ended only the helper.
    if (IsSkipped())
        return;

    ASSERT_TRUE(mPlFile::FileExists(liked()));
    ASSERT_TRUE(mPlFile::LoadLiked(m_dir));
    EXPECT_EQ(mPlFile::gLiked, recordOf(Layout().entries(withEntry(3, "123"))));
}

// ---- reading files the program did not write

struct AcceptCase {
    const char* name;
    Layout layout;
};

class DecodeAccepts : public LikedDir, public ::testing::WithParamInterface<AcceptCase> { };

TEST_P(DecodeAccepts, GivesTheRecordTheFileHolds)
{
    const Bytes bytes = build(GetParam().layout);
    // The expected record comes from the layout itself, not from decodeLiked, so the decoder is
    // checked against an answer worked out separately.
    const tLiked expected = recordOf(GetParam().layout);
    EXPECT_EQ(mPlFile::decodeLiked(bytes), expected);

    writeBytes(liked(), bytes);
    mPlFile::gLiked = sentinel();
    ASSERT_TRUE(mPlFile::LoadLiked(m_dir));
    EXPECT_EQ(mPlFile::gLiked, expected);
}

// Bytes after the record are ignored, entries past the seventh are not checked as colours, leading
// zeros are accepted, and the version and reserved texts are taken as they are.
INSTANTIATE_TEST_SUITE_P(GoodFiles, DecodeAccepts,
    ::testing::Values(AcceptCase { "BytesAfterTheRecordIgnored", Layout().tail("old tail bytes") },
        AcceptCase {
            "EighthEntryKeptWithoutBeingChecked", Layout().entries(withEntry(7, "not a colour")) },
        AcceptCase {
            "LngMaxSevenWithEightEntries", Layout().entries(withEntry(7, "42")).lngMax(7) },
        AcceptCase { "LowestAndHighestColours",
            Layout().entries({ "0", "16777215", "0", "16777215", "0", "16777215", "0" }) },
        AcceptCase { "LeadingZeros", Layout().entries(withEntry(0, "00000000016777215")) },
        AcceptCase { "VersionNotExamined", Layout().version("9.9 anything") },
        AcceptCase { "ReservedTextKept", Layout().reserved("notes") }),
    caseName<AcceptCase>);

struct RefuseCase {
    const char* name;
    Bytes bytes;
};

class DecodeRefuses : public LikedDir, public ::testing::WithParamInterface<RefuseCase> { };

TEST_P(DecodeRefuses, GivesNothingAndLeavesTheRecordAlone)
{
    // nullopt means no record. LoadLiked of the same bytes must also fail and leave the sentinel
    // untouched.
    EXPECT_EQ(mPlFile::decodeLiked(GetParam().bytes), std::nullopt);

    writeBytes(liked(), GetParam().bytes);
    mPlFile::gLiked = sentinel();
    EXPECT_FALSE(mPlFile::LoadLiked(m_dir));
    EXPECT_EQ(mPlFile::gLiked, sentinel());
}

// Offsets in kDefaultFile.
constexpr std::size_t kEntry0Length = 15;
// The version takes 5 bytes, dimensions 2, count 4 and lower bound 4, so entry 0's length starts
// at 15. Each default entry takes 2 + 7 = 9 bytes, so entry 6's length starts at 15 + 54 = 69.
constexpr std::size_t kEntry6Length = 15 + 6 * 9;
// The seven entries end at 15 + 63 = 78, and lngMax takes 4 bytes after them. The reserved text's
// length therefore sits at 82, the file's last two bytes.
constexpr std::size_t kReservedLength = 82;

// Each case changes one descriptor field of an otherwise valid file. The cases are: dimensions
// other than 1, a lower bound other than 0, and counts that are negative, extreme, or one off from
// the seven entries written.
INSTANTIATE_TEST_SUITE_P(Descriptor, DecodeRefuses,
    ::testing::Values(RefuseCase { "EmptyFile", {} },
        RefuseCase { "NoDimensions", build(Layout().dimensions(0)) },
        RefuseCase { "TwoDimensions", build(Layout().dimensions(2)) },
        RefuseCase { "LowerBoundOne", build(Layout().lowerBound(1)) },
        RefuseCase { "LowerBoundMinusOne", build(Layout().lowerBound(-1)) },
        RefuseCase { "CountMinusOne", build(Layout().count(-1)) },
        RefuseCase { "CountMostNegative", build(Layout().count(INT32_MIN)) },
        RefuseCase { "CountLargest", build(Layout().count(INT32_MAX)) },
        RefuseCase { "CountOneMoreThanEntries", build(Layout().count(8)) },
        RefuseCase { "CountOneLessThanEntries", build(Layout().count(6)) }),
    caseName<RefuseCase>);

// Each patch sets one length field to more bytes than remain. The version and first entry get
// 0xFFFF; the last entry gets 32 where only 13 bytes follow its length; the reserved text gets 1
// where none follow.
INSTANTIATE_TEST_SUITE_P(Lengths, DecodeRefuses,
    ::testing::Values(RefuseCase { "VersionLengthPastEnd", patched(0, { 0xFF, 0xFF }) },
        RefuseCase { "FirstEntryLengthPastEnd", patched(kEntry0Length, { 0xFF, 0xFF }) },
        RefuseCase { "LastEntryLengthPastEnd", patched(kEntry6Length, { 0x20, 0x00 }) },
        RefuseCase { "ReservedLengthPastEnd", patched(kReservedLength, { 0x01, 0x00 }) }),
    caseName<RefuseCase>);

// LngMaxFive writes six entries, so 5 would index within them, yet it is refused.
// LngMaxPastTheEntries writes 7 with seven entries, while DecodeAccepts takes 7 with eight.
INSTANTIATE_TEST_SUITE_P(LngMax, DecodeRefuses,
    ::testing::Values(RefuseCase { "LngMaxFive",
                          build(Layout().entries({ "1", "2", "3", "4", "5", "6" }).lngMax(5)) },
        RefuseCase { "LngMaxMinusOne", build(Layout().lngMax(-1)) },
        RefuseCase { "LngMaxMostNegative", build(Layout().lngMax(INT32_MIN)) },
        RefuseCase { "LngMaxPastTheEntries", build(Layout().lngMax(7)) },
        RefuseCase { "LngMaxLargest", build(Layout().lngMax(INT32_MAX)) }),
    caseName<RefuseCase>);

// Rows must be bare decimal digits no higher than 16777215. Signs, spaces, hexadecimal, a letter,
// an empty text and an embedded NUL are refused, as are values past 24, 32 or 64 bits. The
// explicit length 4 keeps the NUL between "12" and "3".
INSTANTIATE_TEST_SUITE_P(Entries, DecodeRefuses,
    ::testing::Values(RefuseCase { "EmptyEntry", build(Layout().entries(withEntry(0, ""))) },
        RefuseCase { "MinusSign", build(Layout().entries(withEntry(1, "-1"))) },
        RefuseCase { "PlusSign", build(Layout().entries(withEntry(2, "+5"))) },
        RefuseCase { "LeadingSpace", build(Layout().entries(withEntry(3, " 5"))) },
        RefuseCase { "TrailingSpace", build(Layout().entries(withEntry(4, "5 "))) },
        RefuseCase { "HexadecimalText", build(Layout().entries(withEntry(5, "0x10"))) },
        RefuseCase { "LetterInLastRow", build(Layout().entries(withEntry(6, "84539a0"))) },
        RefuseCase { "OnePastTheHighestColour", build(Layout().entries(withEntry(0, "16777216"))) },
        RefuseCase { "BeyondThirtyTwoBits", build(Layout().entries(withEntry(6, "4294967296"))) },
        RefuseCase {
            "TwentyDigits", build(Layout().entries(withEntry(6, "99999999999999999999"))) },
        RefuseCase { "NulByte", build(Layout().entries(withEntry(0, std::string("12\0003", 4)))) }),
    caseName<RefuseCase>);

TEST_F(LikedDir, EveryTruncationOfTheDefaultFileIsRefused)
{
    // Every prefix from 0 to 83 bytes is both decoded and loaded. The decoder must refuse each
    // one, and the sentinel must survive each load.
    for (std::size_t size = 0; size < kDefaultFile.size(); ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        const Bytes prefix(kDefaultFile.begin(), kDefaultFile.begin() + size);
        EXPECT_EQ(mPlFile::decodeLiked(prefix), std::nullopt);
        writeBytes(liked(), prefix);
        mPlFile::gLiked = sentinel();
        EXPECT_FALSE(mPlFile::LoadLiked(m_dir));
        EXPECT_EQ(mPlFile::gLiked, sentinel());
    }
}

TEST_F(LikedDir, FilesUpToTheSizeLimitLoadAndLargerOnesDoNot)
{
    Bytes bytes = kDefaultFile;
    // Padding with 0xAA up to exactly kLikedMaxBytes leaves the valid record at the front and a
    // tail the decoder ignores, so only the size decides the outcome. One byte more, and the load
    // is refused.
    bytes.resize(mPlFile::kLikedMaxBytes, 0xAA);
    writeBytes(liked(), bytes);
    mPlFile::gLiked = sentinel();
    ASSERT_TRUE(mPlFile::LoadLiked(m_dir));
    EXPECT_EQ(mPlFile::gLiked, defaultLiked());

    bytes.push_back(0xAA);
    writeBytes(liked(), bytes);
    mPlFile::gLiked = sentinel();
    EXPECT_FALSE(mPlFile::LoadLiked(m_dir));
    EXPECT_EQ(mPlFile::gLiked, sentinel());
}

// ---- what counts as a file

struct KindCase {
    const char* name;
    // Makes something at path, or leaves it missing.
    void (*make)(const fs::path& path);
    // Whether FileExists and LoadLiked should take the name as a file.
    bool regular;
};

void makeRegular(const fs::path& path) { writeBytes(path, kDefaultFile); }
void makeDirectory(const fs::path& path) { fs::create_directory(path); }
void makeLinkToRegular(const fs::path& path)
{
    // The link text is the relative "target", which resolves beside the link inside the test's
    // folder.
    makeRegular(path.parent_path() / "target");
    makeLink("target", path);
}
void makeLinkToDirectory(const fs::path& path)
{
    makeDirectory(path.parent_path() / "target");
    makeLink("target", path);
}
void makeLinkToFifo(const fs::path& path)
{
    makeFifo(path.parent_path() / "target");
    makeLink("target", path);
}
void makeDanglingLink(const fs::path& path) { makeLink("missing", path); }
void makeLinkToDevice(const fs::path& path)
{
    // Links to the system's /dev/null rather than making a device node of its own, which needs
    // privilege.
    SKIP_ON_WINDOWS("Windows has no /dev/null to link to");
    makeLink("/dev/null", path);
}
void makeNothing(const fs::path&) { }

// A link counts as regular only when it ends at a regular file. Links to folders, FIFOs, devices
// and missing names do not, and neither do those things named Liked.Dat directly.
const auto kKinds = ::testing::Values(KindCase { "RegularFile", makeRegular, true },
    KindCase { "LinkToRegularFile", makeLinkToRegular, true },
    KindCase { "Missing", makeNothing, false }, KindCase { "Directory", makeDirectory, false },
    KindCase { "Fifo", makeFifo, false }, KindCase { "Socket", makeSocket, false },
    KindCase { "LinkToDevice", makeLinkToDevice, false },
    KindCase { "LinkToDirectory", makeLinkToDirectory, false },
    KindCase { "LinkToFifo", makeLinkToFifo, false },
    KindCase { "DanglingLink", makeDanglingLink, false });

class FileKinds : public LikedDir, public ::testing::WithParamInterface<KindCase> { };

TEST_P(FileKinds, OnlyRegularFilesExistAndLoad)
{
    GetParam().make(liked());
    // A skip inside a maker ended only the maker, so the test returns here.
    if (IsSkipped())
        return;
    EXPECT_EQ(mPlFile::FileExists(liked()), GetParam().regular);

    // A FIFO opened for reading would block here until a writer came.
    mPlFile::gLiked = sentinel();
    EXPECT_EQ(mPlFile::LoadLiked(m_dir), GetParam().regular);
    EXPECT_EQ(mPlFile::gLiked, GetParam().regular ? defaultLiked() : sentinel());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileKinds, kKinds, caseName<KindCase>);

struct NameCase {
    const char* name;
    const char* fileName;
};

class WildcardNames : public LikedDir, public ::testing::WithParamInterface<NameCase> { };

TEST_P(WildcardNames, NeverExistEvenWhenSuchAFileDoes)
{
    SKIP_ON_WINDOWS("Windows refuses '*' and '?' in file names");
    const fs::path path = m_dir / GetParam().fileName;
    writeBytes(path, kDefaultFile);
    // The file really exists under its literal name, so FileExists must be refusing the name
    // itself, not failing to find it.
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_FALSE(mPlFile::FileExists(path));
}

INSTANTIATE_TEST_SUITE_P(Wildcards, WildcardNames,
    ::testing::Values(NameCase { "Star", "Liked*.Dat" }, NameCase { "QuestionMark", "Liked?Dat" }),
    caseName<NameCase>);

TEST(FileExists, EmptyPathDoesNotExist) { EXPECT_FALSE(mPlFile::FileExists("")); }

class OddFolderNames : public LikedDir, public ::testing::WithParamInterface<NameCase> { };

TEST_P(OddFolderNames, HoldALikedDatThatSavesAndLoads)
{
#ifdef _WIN32
    if (std::string_view(GetParam().fileName).find_first_of("*?\xff") != std::string_view::npos)
        GTEST_SKIP() << "Windows refuses '*' and '?' in names, and names are UTF-16, not bytes";
    // Given as UTF-8: a narrow string would be taken in the ANSI code page.
    const std::string_view utf8(GetParam().fileName);
    // u8string makes the bytes count as UTF-8 when they are turned into the wide names Windows
    // uses.
    const fs::path folder = m_dir / fs::path(std::u8string(utf8.begin(), utf8.end()));
#else
    // On POSIX names are bytes, so the \xff folder is made exactly as written.
    const fs::path folder = m_dir / GetParam().fileName;
#endif
    // create_directories builds every level of the nested case.
    fs::create_directories(folder);
    mPlFile::gLiked = longLiked();
    ASSERT_TRUE(mPlFile::SaveLiked(folder));
    EXPECT_EQ(readBytes(folder / "Liked.Dat"), mPlFile::encodeLiked(longLiked()));
    EXPECT_EQ(namesIn(folder), std::set<std::string> { "Liked.Dat" });

    EXPECT_TRUE(mPlFile::FileExists(folder / "Liked.Dat"));
    mPlFile::gLiked = sentinel();
    ASSERT_TRUE(mPlFile::LoadLiked(folder));
    EXPECT_EQ(mPlFile::gLiked, longLiked());
}

// Wildcards, a space, a byte that is not UTF-8, letters beyond ASCII, and the nested case with odd
// names at every level: none may change where the file goes.
INSTANTIATE_TEST_SUITE_P(Folders, OddFolderNames,
    ::testing::Values(NameCase { "Star", "tools*" }, NameCase { "QuestionMark", "what?" },
        NameCase { "Space", "my tools" }, NameCase { "NonUtf8Byte", "caf\xff" },
        NameCase { "BeyondAnsi", "caf\xc3\xa9 \xd0\x96" },
        NameCase { "WildcardsInEveryLevel", "what?/*/deeper \xff?" }),
    caseName<NameCase>);

// ---- saves that cannot finish

TEST_F(LikedDir, SaveRunsItsStepsInOrderOnATempFileBesideLikedDat)
{
    std::vector<SaveStep> steps;
    std::set<fs::path> temps;
    // Records every step and the temp path it concerns. Returning 0 lets each step go ahead.
    mPlFile::seam::setSaveHook([&](SaveStep step, const fs::path& temp) {
        steps.push_back(step);
        temps.insert(temp);
        return 0;
    });
    mPlFile::gLiked = defaultLiked();
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir));

    // The data are synced before the rename and the folder after it, so after a crash the name
    // holds either the whole old bytes or the whole new ones.
    EXPECT_EQ(steps,
        (std::vector { SaveStep::OpenTemp, SaveStep::Write, SaveStep::SyncTemp, SaveStep::CloseTemp,
            SaveStep::Rename, SaveStep::SyncDir }));
    // One temp path across all six steps.
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(temps.begin()->parent_path(), m_dir);
    // rfind with position 0 returns 0 only when the name starts with "Liked.Dat.".
    EXPECT_EQ(temps.begin()->filename().string().rfind("Liked.Dat.", 0), 0u);
    EXPECT_EQ(names(), std::set<std::string> { "Liked.Dat" });
}

struct StepCase {
    const char* name;
    SaveStep step;
    bool newFileInPlace; // the rename has happened before the step
    int error; // what the step fails with, where it fails
};

// Each step fails with an errno it could meet for real. SyncDir is the only step that comes after
// the rename.
const auto kSteps = ::testing::Values(StepCase { "OpenTemp", SaveStep::OpenTemp, false, EACCES },
    StepCase { "Write", SaveStep::Write, false, ENOSPC },
    StepCase { "SyncTemp", SaveStep::SyncTemp, false, EIO },
#ifdef _WIN32
    StepCase { "CloseTemp", SaveStep::CloseTemp, false, EFBIG }, // Windows has no EDQUOT
#else
    StepCase { "CloseTemp", SaveStep::CloseTemp, false, EDQUOT },
#endif
    StepCase { "Rename", SaveStep::Rename, false, EROFS },
    StepCase { "SyncDir", SaveStep::SyncDir, true, EIO });

// What lastSaveError() says when the step fails while saving into dir.
std::string failureMessage(const StepCase& c, const fs::path& dir)
{
    // Before the rename, the message says the file could not be written. After it, the message
    // says the file was replaced but its folder's sync failed. Both end with strerror's text for
    // the errno.
    const std::string file = (dir / "Liked.Dat").string();
    const std::string reason = std::strerror(c.error);
    return c.newFileInPlace ? file + " was replaced but its folder could not be synced: " + reason
                            : "cannot write " + file + ": " + reason;
}

class FailingStep : public LikedDir, public ::testing::WithParamInterface<StepCase> { };

TEST_P(FailingStep, ReportsFailureKeepsTheOldFileAndLeavesNoTempFile)
{
    saveOld(longLiked());
    const fs::path fresh = m_dir / "fresh";
    fs::create_directory(fresh);

    const StepCase failing = GetParam();
    // The hook returns the case's errno at its step and 0 elsewhere. The save takes a nonzero
    // return as that step's failure with that errno.
    mPlFile::seam::setSaveHook([failing](SaveStep step, const fs::path&) {
        return step == failing.step ? failing.error : 0;
    });
    mPlFile::gLiked = defaultLiked();

    // Over an existing file.
    EXPECT_FALSE(mPlFile::SaveLiked(m_dir));
    EXPECT_EQ(
        mPlFile::lastSaveError().code, std::error_code(failing.error, std::generic_category()));
    EXPECT_EQ(mPlFile::lastSaveError().message, failureMessage(failing, m_dir));
    // Only a SyncDir failure leaves the new bytes in place, since the rename has already happened.
    EXPECT_EQ(readBytes(liked()),
        failing.newFileInPlace ? kDefaultFile : mPlFile::encodeLiked(longLiked()));
    // Only Liked.Dat and "fresh" remain: the failed save removed its temp file.
    EXPECT_EQ(names(), (std::set<std::string> { "Liked.Dat", "fresh" }));

    // With no file yet.
    EXPECT_FALSE(mPlFile::SaveLiked(fresh));
    EXPECT_EQ(mPlFile::lastSaveError().message, failureMessage(failing, fresh));
    if (failing.newFileInPlace) {
        EXPECT_EQ(readBytes(fresh / "Liked.Dat"), kDefaultFile);
        EXPECT_EQ(namesIn(fresh), std::set<std::string> { "Liked.Dat" });
    } else {
        EXPECT_EQ(namesIn(fresh), std::set<std::string> {});
    }

    // The next save that works clears the report.
    mPlFile::seam::setSaveHook({});
    // With the hook cleared, the next save works and its success empties both the code and the
    // message.
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir));
    EXPECT_EQ(mPlFile::lastSaveError().code, std::error_code());
    EXPECT_EQ(mPlFile::lastSaveError().message, "");
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingStep, kSteps, caseName<StepCase>);

#ifndef _WIN32
// A save killed part-way, by a child process that SIGKILLs itself: fork is POSIX only.
class CrashingSave : public LikedDir, public ::testing::WithParamInterface<StepCase> { };

TEST_P(CrashingSave, LeavesTheOldFileOrTheNewOneWhole)
{
    saveOld(longLiked());

    // The save runs in a child so SIGKILL at the chosen step ends it with no cleanup at all: no
    // destructors run, and nothing removes the temp file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const SaveStep crashAt = GetParam().step;
        mPlFile::seam::setSaveHook([crashAt](SaveStep step, const fs::path&) {
            if (step == crashAt)
                ::kill(::getpid(), SIGKILL);
            return 0;
        });
        mPlFile::gLiked = defaultLiked();
        // _exit is reached only if the step never came, and the parent treats that as the save not
        // being cut off.
        mPlFile::SaveLiked(m_dir);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not cut off";

    // Killed before the rename, the old file must stand whole. Killed at SyncDir, the rename has
    // happened, so the new file must.
    const tLiked expected = GetParam().newFileInPlace ? defaultLiked() : longLiked();
    EXPECT_EQ(readBytes(liked()), mPlFile::encodeLiked(expected));
    mPlFile::gLiked = sentinel();
    ASSERT_TRUE(mPlFile::LoadLiked(m_dir));
    EXPECT_EQ(mPlFile::gLiked, expected);

    // A temp file the crash left behind does not get in the way of the next save.
    mPlFile::gLiked = defaultLiked();
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir));
    EXPECT_EQ(readBytes(liked()), kDefaultFile);
}

INSTANTIATE_TEST_SUITE_P(Steps, CrashingSave, kSteps, caseName<StepCase>);
#endif

struct FailCase {
    const char* name;
    // Prepares the directory and gives the one to save into.
    fs::path (*prepare)(const fs::path& dir);
    std::errc error;
};

// A folder that is not there.
fs::path missingDirectory(const fs::path& dir) { return dir / "missing"; }
// A regular file where the folder should be.
fs::path fileAsDirectory(const fs::path& dir)
{
    writeBytes(dir / "plain", kDefaultFile);
    return dir / "plain";
}
// A folder at Liked.Dat's name, with a file inside whose presence is checked afterwards.
fs::path directoryAsLikedDat(const fs::path& dir)
{
    fs::create_directory(dir / "Liked.Dat");
    writeBytes(dir / "Liked.Dat" / "inside", kDefaultFile);
    return dir;
}

class UnwritableSave : public LikedDir, public ::testing::WithParamInterface<FailCase> { };

TEST_P(UnwritableSave, ReportsFailureAndChangesNothing)
{
    const fs::path target = GetParam().prepare(m_dir);
    const auto before = names();
    mPlFile::gLiked = defaultLiked();

    EXPECT_FALSE(mPlFile::SaveLiked(target));
    EXPECT_EQ(mPlFile::lastSaveError().code, GetParam().error);
    const std::string& message = mPlFile::lastSaveError().message;
    // The message must name the Liked.Dat path and carry the system's text for the error, all on
    // one line.
    EXPECT_NE(message.find((target / "Liked.Dat").string()), std::string::npos) << message;
    EXPECT_NE(message.find(std::make_error_code(GetParam().error).message()), std::string::npos)
        << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    // No name appears in, or goes from, the test's folder.
    EXPECT_EQ(names(), before);
    if (fs::is_directory(liked())) {
        EXPECT_EQ(namesIn(liked()), std::set<std::string> { "inside" });
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, UnwritableSave,
    ::testing::Values(
        FailCase { "DirectoryMissing", missingDirectory, std::errc::no_such_file_or_directory },
        FailCase { "DirectoryIsAFile", fileAsDirectory, std::errc::not_a_directory },
        FailCase { "LikedDatIsADirectory", directoryAsLikedDat, std::errc::is_a_directory }),
    caseName<FailCase>);

#ifndef _WIN32
// A tmpfs of a few pages, unmounted on every path out of the test.
class SmallDisk {
public:
    // After unshare, the whole tree is remounted private and recursively, so the tmpfs mount does
    // not propagate back to the namespace the process came from. Any failure is kept in m_error
    // for the test to skip or fail on.
    SmallDisk(const fs::path& where, const char* size)
        : m_where(where)
    {
        // In a mount namespace of our own the mount cannot outlive the process, even if the
        // test dies before the destructor runs.
        if (::unshare(CLONE_NEWNS) != 0
            || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            m_error = errno;
            return;
        }
        // mode=0755 gives the mount's root the mode of an ordinary folder. MS_NOSUID and MS_NODEV
        // stop set-id bits and device nodes from taking effect on it.
        const std::string options = std::string("size=") + size + ",mode=0755";
        if (::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            m_error = errno;
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk()
    {
        // Unmounted only when the mount was made. MNT_DETACH unmounts even while files on it are
        // still open.
        if (m_error == 0)
            ::umount2(m_where.c_str(), MNT_DETACH);
    }

    int error() const { return m_error; }

private:
    fs::path m_where;
    int m_error = 0;
};

// Writes to path until the disk refuses more; the errno that stopped it.
int fillDisk(const fs::path& path)
{
    // O_EXCL makes the filler a new file every time, never one already there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    const std::vector<char> block(4096, 'x');
    int error = 0;
    // Whole pages first, then single bytes for the tail of the last one.
    for (const std::size_t chunk : { block.size(), std::size_t(1) }) {
        // Each pass writes until write stops returning a positive count, and keeps the errno of
        // that last call. The one-byte pass uses up room smaller than a page.
        while (::write(fd, block.data(), chunk) > 0) { }
        error = errno;
    }
    ::close(fd);
    return error;
}

TEST_F(LikedDir, SaveOntoAFullDiskFailsSaysSoAndKeepsTheOldFile)
{
    const fs::path disk = m_dir / "disk";
    fs::create_directory(disk);
    // 64 KiB holds Liked.Dat and little else, so the filler can use up all the rest.
    const SmallDisk mounted(disk, "64k");
    // EPERM or EACCES means this process may not mount; any other error fails the test.
    if (mounted.error() == EPERM || mounted.error() == EACCES)
        GTEST_SKIP() << "this process may not mount a tmpfs: " << std::strerror(mounted.error());
    ASSERT_EQ(mounted.error(), 0) << std::strerror(mounted.error());

    mPlFile::gLiked = longLiked();
    // A first save while there is room, so there is an old file to keep.
    ASSERT_TRUE(mPlFile::SaveLiked(disk));
    ASSERT_EQ(fillDisk(disk / "filler"), ENOSPC);

    mPlFile::gLiked = defaultLiked();
    EXPECT_FALSE(mPlFile::SaveLiked(disk));
    EXPECT_EQ(mPlFile::lastSaveError().code, std::errc::no_space_on_device);
    EXPECT_EQ(mPlFile::lastSaveError().message,
        "cannot write " + (disk / "Liked.Dat").string() + ": No space left on device");
    EXPECT_EQ(readBytes(disk / "Liked.Dat"), mPlFile::encodeLiked(longLiked()));
    // The failed save's temp file is gone: only the old file and the filler remain.
    EXPECT_EQ(namesIn(disk), (std::set<std::string> { "Liked.Dat", "filler" }));

    // Room made, the same save works.
    fs::remove(disk / "filler");
    ASSERT_TRUE(mPlFile::SaveLiked(disk));
    EXPECT_EQ(readBytes(disk / "Liked.Dat"), kDefaultFile);
}

TEST_F(LikedDir, SaveIntoReadOnlyDirectoryFailsAndKeepsTheOldFile)
{
    // Root passes folder permissions, so the save must run as another user for the folder's mode
    // to refuse it.
    const auto user = unprivilegedUser();
    if (!user)
        GTEST_SKIP() << "running as root with no user nobody to run the save as";
    saveOld(longLiked());
    // The folder belongs to the user the save runs as, and that user may only read it.
    ASSERT_EQ(::chown(m_dir.c_str(), user->uid, user->gid), 0) << std::strerror(errno);
    // Read and enter, but no write: no new name can be made in the folder, so the temp file cannot
    // be created.
    fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);

    // The lambda's result comes back as an int. Refused is 0, and the others are the 1, 2 and 3
    // named in the failure message.
    enum Outcome { Refused, Saved, OtherError, OtherMessage };
    const std::string expected = "cannot write " + liked().string() + ": Permission denied";
    const int outcome = runUnprivileged(*user, [&] {
        // Set inside the lambda, so the code running as the other user has the record to save.
        mPlFile::gLiked = defaultLiked();
        if (mPlFile::SaveLiked(m_dir))
            return Saved;
        if (mPlFile::lastSaveError().code != std::errc::permission_denied)
            return OtherError;
        return mPlFile::lastSaveError().message == expected ? Refused : OtherMessage;
    });

    EXPECT_EQ(outcome, Refused) << "1: saved, 2: not EACCES, 3: not \"" << expected << '"';
    EXPECT_EQ(readBytes(liked()), mPlFile::encodeLiked(longLiked()));
    EXPECT_EQ(names(), std::set<std::string> { "Liked.Dat" });
}

// ---- long paths and folders that go away

TEST_F(LikedDir, FolderWhoseFilePathsPassPathMaxStillSavesAndLoads)
{
    // The folder's own path fits in PATH_MAX; the paths of Liked.Dat and the temp file do not.
    const DeepFolder deep(m_dir, PATH_MAX - 6);
    ASSERT_TRUE(deep.ok());
    ASSERT_LT(deep.path().size(), std::size_t(PATH_MAX));
    // The folder path is PATH_MAX − 6 bytes. Adding "/Liked.Dat" (10 bytes) gives PATH_MAX + 4, so
    // a save that opened the file by its full path could not reach it.
    ASSERT_GE(deep.path().size() + std::string_view("/Liked.Dat").size(), std::size_t(PATH_MAX));

    mPlFile::gLiked = longLiked();
    ASSERT_TRUE(mPlFile::SaveLiked(deep.path())) << mPlFile::lastSaveError().message;
    // Read back through the held folder descriptor, since the full path is too long to open.
    EXPECT_EQ(deep.bytesOf("Liked.Dat"), mPlFile::encodeLiked(longLiked()));
    EXPECT_EQ(deep.names(), std::set<std::string> { "Liked.Dat" });

    EXPECT_TRUE(mPlFile::FileExists(fs::path(deep.path()) / "Liked.Dat"));
    mPlFile::gLiked = sentinel();
    ASSERT_TRUE(mPlFile::LoadLiked(deep.path()));
    EXPECT_EQ(mPlFile::gLiked, longLiked());
}

TEST_F(LikedDir, FolderWhosePathPassesPathMaxFailsCleanly)
{
    // PATH_MAX + 100 is too long even for the folder's own path, so opening the folder fails with
    // ENAMETOOLONG before anything is made.
    const DeepFolder deep(m_dir, PATH_MAX + 100);
    ASSERT_TRUE(deep.ok());

    mPlFile::gLiked = defaultLiked();
    EXPECT_FALSE(mPlFile::SaveLiked(deep.path()));
    EXPECT_EQ(mPlFile::lastSaveError().code, std::errc::filename_too_long);
    EXPECT_EQ(mPlFile::lastSaveError().message,
        "cannot write " + deep.path() + "/Liked.Dat: cannot open its folder: File name too long");
    // Nothing was made inside the folder, temp files included.
    EXPECT_EQ(deep.names(), std::set<std::string> {});
    EXPECT_FALSE(mPlFile::LoadLiked(deep.path()));
}
#endif

struct VanishCase {
    const char* name;
    void (*vanish)(const fs::path& folder);
    bool whileSaving; // after the save has opened the folder
    const char* message; // {file} stands for the path of Liked.Dat
};

void removeFolder(const fs::path& folder) { fs::remove_all(folder); }
void renameFolder(const fs::path& folder) { fs::rename(folder, folder.string() + ".moved"); }

class VanishedFolder : public LikedDir, public ::testing::WithParamInterface<VanishCase> { };

TEST_P(VanishedFolder, IsNotMadeAgainAndTheSaveSaysSo)
{
    const fs::path folder = m_dir / "tools";
    fs::create_directory(folder);
    mPlFile::gLiked = longLiked();
    ASSERT_TRUE(mPlFile::SaveLiked(folder));

    if (GetParam().whileSaving) {
        // The hook runs at every OpenTemp. The exists check makes the folder vanish only at the
        // first one, after the save has opened the folder.
        mPlFile::seam::setSaveHook([&](SaveStep step, const fs::path&) {
            if (step == SaveStep::OpenTemp && fs::exists(folder))
                GetParam().vanish(folder);
            return 0;
        });
    } else {
        GetParam().vanish(folder);
    }
    // A snapshot for the cases where the folder vanished before the save. In the while-saving case
    // the hook itself changes the tree during the save, so the tree is not compared.
    const auto before = treeOf(m_dir);
    mPlFile::gLiked = defaultLiked();
    EXPECT_FALSE(mPlFile::SaveLiked(folder));

    EXPECT_EQ(mPlFile::lastSaveError().code, std::errc::no_such_file_or_directory);
    std::string expected = GetParam().message;
    // "{file}" is six characters long; it is replaced by the Liked.Dat path.
    expected.replace(expected.find("{file}"), 6, (folder / "Liked.Dat").string());
    EXPECT_EQ(mPlFile::lastSaveError().message, expected);
    // The folder's name must still be free: the save does not make the folder again.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    if (!GetParam().whileSaving) {
        EXPECT_EQ(treeOf(m_dir), before);
    }
}

// Before the save, the folder cannot be opened at all. Once the save holds it, the removal shows
// only at a later step, so that message lacks "cannot open its folder".
INSTANTIATE_TEST_SUITE_P(Folders, VanishedFolder,
    ::testing::Values(
        VanishCase { "RemovedBeforeTheSave", removeFolder, false,
            "cannot write {file}: cannot open its folder: No such file or directory" },
        VanishCase { "RenamedBeforeTheSave", renameFolder, false,
            "cannot write {file}: cannot open its folder: No such file or directory" },
        VanishCase { "RemovedWhileSaving", removeFolder, true,
            "cannot write {file}: No such file or directory" }),
    caseName<VanishCase>);

TEST_F(LikedDir, FolderRenamedWhileSavingGetsTheFileWhereItNowIs)
{
    SKIP_ON_WINDOWS("Windows does not rename a folder while a file in it is open");
    const fs::path folder = m_dir / "tools";
    fs::create_directory(folder);
    // Renamed at Write, after the temp file was opened in the folder. The save must still finish
    // in that same folder, now under its new name.
    mPlFile::seam::setSaveHook([&](SaveStep step, const fs::path&) {
        if (step == SaveStep::Write)
            renameFolder(folder);
        return 0;
    });
    mPlFile::gLiked = defaultLiked();
    ASSERT_TRUE(mPlFile::SaveLiked(folder)) << mPlFile::lastSaveError().message;
    // No folder took the old name, and tools.moved holds the new file and nothing else.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    EXPECT_EQ(readBytes(m_dir / "tools.moved" / "Liked.Dat"), kDefaultFile);
    EXPECT_EQ(namesIn(m_dir / "tools.moved"), std::set<std::string> { "Liked.Dat" });
}

// ---- saving through links

struct LinkCase {
    const char* name;
    // Makes Liked.Dat in dir a link, or a chain of them, and gives the file it finally names.
    fs::path (*link)(const fs::path& dir);
};

// The real file starts with longLiked's bytes, so the default bytes the save writes are easy to
// tell apart from them.
fs::path realFile(const fs::path& dir, const char* name)
{
    fs::create_directories(dir / "real");
    writeBytes(dir / "real" / name, mPlFile::encodeLiked(longLiked()));
    return dir / "real" / name;
}

// Liked.Dat → real/favourites, a relative link.
fs::path relativeLink(const fs::path& dir)
{
    const fs::path target = realFile(dir, "favourites");
    makeLink("real/favourites", dir / "Liked.Dat");
    return target;
}

// An absolute link whose target is also named Liked.Dat, in another folder.
fs::path absoluteLink(const fs::path& dir)
{
    const fs::path target = realFile(dir, "Liked.Dat");
    makeLink(target, dir / "Liked.Dat");
    return target;
}

fs::path chainOfLinks(const fs::path& dir)
{
    const fs::path target = realFile(dir, "Liked.Dat");
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    makeLink("a/first", dir / "Liked.Dat");
    // Read relative to the link's own folder a, so "../b/second" reaches b.
    makeLink("../b/second", dir / "a" / "first");
    // The last link is absolute, so the chain mixes both kinds.
    makeLink(target, dir / "b" / "second");
    return target;
}

fs::path linkThroughALinkedFolder(const fs::path& dir)
{
    const fs::path target = realFile(dir, "favourites");
    makeFolderLink("real", dir / "shared");
    // The link passes through the folder link "shared" and a "." step, so its folder is real under
    // another name.
    makeLink("shared/./favourites", dir / "Liked.Dat");
    return target;
}

fs::path linkUpAndAcross(const fs::path& dir)
{
    const fs::path target = realFile(dir, "favourites");
    fs::create_directories(dir / "program");
    // program/Liked.Dat points up and across to ../real/favourites, and Liked.Dat points down to
    // it.
    makeLink("../real/favourites", dir / "program" / "Liked.Dat");
    makeLink("program/Liked.Dat", dir / "Liked.Dat");
    return target;
}

class LinkedLikedDat : public LikedDir, public ::testing::WithParamInterface<LinkCase> { };

TEST_P(LinkedLikedDat, SaveReplacesTheFileTheLinkNamesAndKeepsTheLinks)
{
    SKIP_ON_WINDOWS("a save on Windows replaces a link named Liked.Dat instead of following it");
    const fs::path target = GetParam().link(m_dir);
    // The expected tree is the present tree with only the final file's bytes changed: every link
    // keeps its text, and no new name appears.
    auto expected = treeOf(m_dir);
    const std::string targetName = target.lexically_relative(m_dir).string();
    expected[targetName] = "file " + std::string(kDefaultFile.begin(), kDefaultFile.end());

    std::set<fs::path> temps;
    mPlFile::seam::setSaveHook([&](SaveStep, const fs::path& temp) {
        temps.insert(temp);
        return 0;
    });
    mPlFile::gLiked = defaultLiked();
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir)) << mPlFile::lastSaveError().message;
    // A save through links leaves no error text.
    EXPECT_EQ(mPlFile::lastSaveError().message, "");

    EXPECT_EQ(treeOf(m_dir), expected);
    ASSERT_EQ(temps.size(), 1u);
    // equivalent compares the folders on disk, since the temp path may reach real through shared.
    EXPECT_TRUE(fs::equivalent(temps.begin()->parent_path(), target.parent_path()));
    EXPECT_EQ(temps.begin()->filename().string().rfind("Liked.Dat.", 0), 0u);

    mPlFile::gLiked = sentinel();
    ASSERT_TRUE(mPlFile::LoadLiked(m_dir));
    EXPECT_EQ(mPlFile::gLiked, defaultLiked());
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedLikedDat,
    ::testing::Values(LinkCase { "RelativeLink", relativeLink },
        LinkCase { "AbsoluteLink", absoluteLink }, LinkCase { "ChainOfLinks", chainOfLinks },
        LinkCase { "LinkThroughALinkedFolder", linkThroughALinkedFolder },
        LinkCase { "ChainUpAndAcrossFolders", linkUpAndAcross }),
    caseName<LinkCase>);

struct BadLinkCase {
    const char* name;
    void (*link)(const fs::path& dir);
    std::errc error;
    const char* message; // {dir} stands for the test's folder
};

void danglingLink(const fs::path& dir) { makeLink("missing", dir / "Liked.Dat"); }
void linkIntoMissingFolder(const fs::path& dir)
{
    makeLink("nowhere/Liked.Dat", dir / "Liked.Dat");
}
void chainEndingNowhere(const fs::path& dir)
{
    makeLink("first", dir / "Liked.Dat");
    // An absolute link in the middle of the chain, between two relative ones.
    makeLink(dir / "second", dir / "first");
    makeLink("missing", dir / "second");
}
void linkToItself(const fs::path& dir) { makeLink("Liked.Dat", dir / "Liked.Dat"); }
void twoLinksInALoop(const fs::path& dir)
{
    makeLink("other", dir / "Liked.Dat");
    makeLink("Liked.Dat", dir / "other");
}
void loopInAFolderLink(const fs::path& dir)
{
    // The folder link "loop" names itself, so resolving loop/Liked.Dat never ends.
    makeFolderLink("loop", dir / "loop");
    makeLink("loop/Liked.Dat", dir / "Liked.Dat");
}
void linkToAFolder(const fs::path& dir)
{
    fs::create_directory(dir / "real");
    makeLink("real", dir / "Liked.Dat");
}
void linkEndingInDots(const fs::path& dir)
{
    fs::create_directory(dir / "real");
    // "real/.." resolves to the test's folder itself.
    makeLink("real/..", dir / "Liked.Dat");
}

class BrokenLink : public LikedDir, public ::testing::WithParamInterface<BadLinkCase> { };

TEST_P(BrokenLink, FailsCleanlyAndSaysWhy)
{
    SKIP_ON_WINDOWS("a save on Windows replaces a link named Liked.Dat instead of following it");
    GetParam().link(m_dir);
    const auto before = treeOf(m_dir);
    mPlFile::gLiked = defaultLiked();

    EXPECT_FALSE(mPlFile::SaveLiked(m_dir));
    EXPECT_EQ(mPlFile::lastSaveError().code, GetParam().error);
    std::string expected = GetParam().message;
    expected.replace(expected.find("{dir}"), 5, m_dir.string());
    EXPECT_EQ(mPlFile::lastSaveError().message, expected);
    // The failed save adds, removes and changes nothing in the tree.
    EXPECT_EQ(treeOf(m_dir), before);
}

// A link that names a folder directly is reported through that folder's path. One whose text ends
// in ".." is reported as a link to a folder. Both carry is_a_directory.
INSTANTIATE_TEST_SUITE_P(Links, BrokenLink,
    ::testing::Values(BadLinkCase { "Dangling", danglingLink, std::errc::no_such_file_or_directory,
                          "{dir}/Liked.Dat is a link to a missing file" },
        BadLinkCase { "IntoAMissingFolder", linkIntoMissingFolder,
            std::errc::no_such_file_or_directory, "{dir}/Liked.Dat is a link to a missing file" },
        BadLinkCase { "ChainEndingNowhere", chainEndingNowhere,
            std::errc::no_such_file_or_directory, "{dir}/Liked.Dat is a link to a missing file" },
        BadLinkCase { "ToItself", linkToItself, std::errc::too_many_symbolic_link_levels,
            "{dir}/Liked.Dat is a link in a loop of links" },
        BadLinkCase { "TwoInALoop", twoLinksInALoop, std::errc::too_many_symbolic_link_levels,
            "{dir}/Liked.Dat is a link in a loop of links" },
        BadLinkCase { "ThroughAFolderLinkLoop", loopInAFolderLink,
            std::errc::too_many_symbolic_link_levels,
            "{dir}/Liked.Dat is a link in a loop of links" },
        BadLinkCase { "ToAFolder", linkToAFolder, std::errc::is_a_directory,
            "cannot write {dir}/real: Is a directory" },
        BadLinkCase { "EndingInDots", linkEndingInDots, std::errc::is_a_directory,
            "{dir}/Liked.Dat is a link to a folder" }),
    caseName<BadLinkCase>);

// ---- a Liked.Dat that cannot be read is kept before it is written over

struct UnreadableCase {
    const char* name;
    Bytes (*bytes)();
    const char* problem;
};

Bytes oneByteOverTheLimit()
{
    Bytes bytes = kDefaultFile;
    bytes.resize(mPlFile::kLikedMaxBytes + 1, 0xAA);
    return bytes;
}
// The first 40 bytes of the default file, cut off inside row 2.
Bytes cutShort() { return Bytes(kDefaultFile.begin(), kDefaultFile.begin() + 40); }
// Offset 5 holds the dimension count; 2 makes the descriptor invalid.
Bytes twoDimensions() { return patched(5, { 0x02, 0x00 }); }
// The 'x' makes row 2 no decimal number.
Bytes letterInARow() { return build(Layout().entries(withEntry(2, "84539x2"))); }
Bytes empty() { return {}; }

class UnreadableLikedDat : public LikedDir,
                           public ::testing::WithParamInterface<UnreadableCase> { };

TEST_P(UnreadableLikedDat, IsKeptBesideItselfBeforeTheFirstSaveOverIt)
{
    const Bytes original = GetParam().bytes();
    writeBytes(liked(), original);
    ASSERT_EQ(fs::file_size(liked()), original.size());

    mPlFile::gLiked = sentinel();
    // The load fails and records a problem text naming the file. The same reason appears again in
    // the save's notice below.
    EXPECT_FALSE(mPlFile::LoadLiked(m_dir));
    EXPECT_EQ(
        mPlFile::lastLoadProblem(), "cannot read " + liked().string() + ": " + GetParam().problem);

    mPlFile::gLiked = defaultLiked();
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir)) << mPlFile::lastSaveError().message;
    // The copy is kept as Liked.Dat.unreadable beside the file, and the notice says where.
    const fs::path kept = m_dir / "Liked.Dat.unreadable";
    EXPECT_EQ(readBytes(liked()), kDefaultFile);
    EXPECT_EQ(readBytes(kept), original);
    EXPECT_EQ(names(), (std::set<std::string> { "Liked.Dat", "Liked.Dat.unreadable" }));
    EXPECT_EQ(mPlFile::lastSaveNotice().kept, kept);
    EXPECT_EQ(mPlFile::lastSaveNotice().message,
        liked().string() + " could not be read (" + GetParam().problem + "); it was kept as "
            + kept.string());

    // The file now in place reads; the next save keeps nothing more.
    ASSERT_TRUE(mPlFile::LoadLiked(m_dir));
    // A file that reads leaves no problem text.
    EXPECT_EQ(mPlFile::lastLoadProblem(), "");
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir));
    // An empty kept path and an empty message mean this save kept nothing.
    EXPECT_EQ(mPlFile::lastSaveNotice().kept, fs::path());
    EXPECT_EQ(mPlFile::lastSaveNotice().message, "");
    // The earlier copy stays as it was, and no second copy appears.
    EXPECT_EQ(names(), (std::set<std::string> { "Liked.Dat", "Liked.Dat.unreadable" }));
    EXPECT_EQ(readBytes(kept), original);
}

// An empty file counts as damaged, unlike a missing file or a folder, which the two tests below
// treat as no problem at all.
INSTANTIATE_TEST_SUITE_P(Files, UnreadableLikedDat,
    ::testing::Values(UnreadableCase { "OneByteOverTheSizeLimit", oneByteOverTheLimit,
                          "it is larger than 1 MiB" },
        UnreadableCase { "CutShort", cutShort, "it is damaged or cut short" },
        UnreadableCase { "Empty", empty, "it is damaged or cut short" },
        UnreadableCase { "DamagedDescriptor", twoDimensions, "it is damaged or cut short" },
        UnreadableCase { "RowThatIsNoColour", letterInARow, "it is damaged or cut short" }),
    caseName<UnreadableCase>);

TEST_F(LikedDir, AMissingLikedDatIsNotUnreadable)
{
    mPlFile::gLiked = sentinel();
    EXPECT_FALSE(mPlFile::LoadLiked(m_dir));
    // No file is no problem: the load fails quietly, and the save keeps no copy.
    EXPECT_EQ(mPlFile::lastLoadProblem(), "");
    mPlFile::gLiked = defaultLiked();
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir));
    EXPECT_EQ(mPlFile::lastSaveNotice().message, "");
    EXPECT_EQ(names(), std::set<std::string> { "Liked.Dat" });
}

TEST_F(LikedDir, AFolderNamedLikedDatIsNoUnreadableFile)
{
    // A folder at the name is not read, so it leaves no problem text.
    fs::create_directory(liked());
    EXPECT_FALSE(mPlFile::LoadLiked(m_dir));
    EXPECT_EQ(mPlFile::lastLoadProblem(), "");
}

TEST_F(LikedDir, EarlierKeptCopiesAreNeverWrittenOver)
{
    // Names are tried as .unreadable, .unreadable.2, .unreadable.3 and on. With the first two
    // taken, the copy goes to .3, and neither earlier file is written over.
    writeBytes(m_dir / "Liked.Dat.unreadable", { 'f', 'i', 'r', 's', 't' });
    writeBytes(m_dir / "Liked.Dat.unreadable.2", { 's', 'e', 'c', 'o', 'n', 'd' });
    writeBytes(liked(), cutShort());

    mPlFile::gLiked = defaultLiked();
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir)) << mPlFile::lastSaveError().message;
    EXPECT_EQ(readBytes(m_dir / "Liked.Dat.unreadable"), (Bytes { 'f', 'i', 'r', 's', 't' }));
    EXPECT_EQ(
        readBytes(m_dir / "Liked.Dat.unreadable.2"), (Bytes { 's', 'e', 'c', 'o', 'n', 'd' }));
    EXPECT_EQ(readBytes(m_dir / "Liked.Dat.unreadable.3"), cutShort());
    EXPECT_EQ(mPlFile::lastSaveNotice().kept, m_dir / "Liked.Dat.unreadable.3");
    EXPECT_EQ(readBytes(liked()), kDefaultFile);
}

TEST_F(LikedDir, AnUnreadableFileThatCannotBeKeptIsNotWrittenOver)
{
    writeBytes(liked(), cutShort());
    std::vector<fs::path> tried;
    mPlFile::seam::setSaveHook([&](SaveStep step, const fs::path& path) {
        if (step != SaveStep::Keep)
            return 0;
        tried.push_back(path);
        // The first Keep attempt reports EEXIST, a taken name, so the save tries the next name.
        // The second reports EIO, which ends the save without touching Liked.Dat.
        return tried.size() == 1 ? EEXIST : EIO;
    });
    mPlFile::gLiked = defaultLiked();

    EXPECT_FALSE(mPlFile::SaveLiked(m_dir));
    EXPECT_EQ(
        tried, (std::vector { m_dir / "Liked.Dat.unreadable", m_dir / "Liked.Dat.unreadable.2" }));
    EXPECT_EQ(mPlFile::lastSaveError().code, std::errc::io_error);
    EXPECT_EQ(mPlFile::lastSaveError().message,
        "cannot write " + liked().string()
            + ": it could not be read (it is damaged or cut short) and could not be kept beside "
              "itself: "
            + std::strerror(EIO));
    EXPECT_EQ(readBytes(liked()), cutShort());
    // No copy and no temp file remain.
    EXPECT_EQ(names(), std::set<std::string> { "Liked.Dat" });
}

TEST_F(LikedDir, ASaveThatFailsAfterKeepingLeavesTheFileAsItWasAndKeepsItNextTime)
{
    writeBytes(liked(), cutShort());
    mPlFile::seam::setSaveHook(
        [](SaveStep step, const fs::path&) { return step == SaveStep::Rename ? EROFS : 0; });
    mPlFile::gLiked = defaultLiked();
    EXPECT_FALSE(mPlFile::SaveLiked(m_dir));
    EXPECT_EQ(readBytes(liked()), cutShort());
    EXPECT_EQ(names(), std::set<std::string> { "Liked.Dat" });
    // No kept copy is left and no notice is given, so the damaged file stays only at its own name.
    EXPECT_EQ(mPlFile::lastSaveNotice().message, "");

    mPlFile::seam::setSaveHook({});
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir));
    // Once the save works, the file is kept then, under the first name.
    EXPECT_EQ(names(), (std::set<std::string> { "Liked.Dat", "Liked.Dat.unreadable" }));
    EXPECT_EQ(readBytes(m_dir / "Liked.Dat.unreadable"), cutShort());
}

TEST_F(LikedDir, AnUnreadableLinkedFileIsKeptBesideItselfAndTheLinkStays)
{
    SKIP_ON_WINDOWS("a save on Windows replaces a link named Liked.Dat instead of following it");
    fs::create_directory(m_dir / "real");
    writeBytes(m_dir / "real" / "favourites", oneByteOverTheLimit());
    makeLink("real/favourites", liked());

    mPlFile::gLiked = defaultLiked();
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir)) << mPlFile::lastSaveError().message;
    // The copy is named after the link's target and made in the target's folder, and the link
    // keeps its text.
    EXPECT_EQ(
        namesIn(m_dir / "real"), (std::set<std::string> { "favourites", "favourites.unreadable" }));
    EXPECT_EQ(readBytes(m_dir / "real" / "favourites.unreadable"), oneByteOverTheLimit());
    EXPECT_EQ(readBytes(m_dir / "real" / "favourites"), kDefaultFile);
    EXPECT_EQ(fs::read_symlink(liked()), "real/favourites");
}

// ---- copies of the program running side by side

// One running copy's view: the rows it shows, and the rows it last read or wrote.
struct Copy {
    tLiked shown;
    // The rows as the copy last read or wrote them. A row shown unchanged from these is one the
    // copy did not touch.
    std::vector<std::string> known;
};

// Saves as that copy would, and takes back what the save left it knowing.
bool saveAs(Copy& copy, const fs::path& dir)
{
    mPlFile::gLiked = copy.shown;
    // The known rows are set before the save and read back after it, so this copy's next saveAs
    // starts from what this save left it knowing.
    mPlFile::setKnownRows(copy.known);
    const bool saved = mPlFile::SaveLiked(dir);
    copy.known = mPlFile::knownRows();
    return saved;
}

// Takes the record by value and returns the changed copy.
tLiked withRow(tLiked record, std::size_t k, std::string text)
{
    record.strCol[k] = std::move(text);
    return record;
}

struct ClosingCase {
    const char* name;
    bool firstClosesFirst;
};

class TwoCopies : public LikedDir, public ::testing::WithParamInterface<ClosingCase> { };

TEST_P(TwoCopies, KeepWhatEachStoredInEitherClosingOrder)
{
    saveOld(defaultLiked());
    // Both copies start from the default file, showing and knowing its rows.
    Copy first { defaultLiked(), defaultLiked().strCol };
    Copy second = first;

    // Each stores a row and saves a second later; then both close, each saving again.
    first.shown = withRow(first.shown, 1, "111");
    ASSERT_TRUE(saveAs(first, m_dir));
    second.shown = withRow(second.shown, 4, "444");
    ASSERT_TRUE(saveAs(second, m_dir));
    first.shown = withRow(first.shown, 6, "666");
    ASSERT_TRUE(saveAs(first, m_dir));
    Copy& closesFirst = GetParam().firstClosesFirst ? first : second;
    Copy& closesLast = GetParam().firstClosesFirst ? second : first;
    // Closing saves with no new changes, in either order, must not bring back any old row.
    ASSERT_TRUE(saveAs(closesFirst, m_dir));
    ASSERT_TRUE(saveAs(closesLast, m_dir));

    // Worked through: first writes row 1. Second shows row 1 as it knew it, so its save keeps the
    // file's 111 and adds 444. First then adds 666 while its row 4 is unchanged from what it knew,
    // so 444 stays.
    tLiked expected = withRow(withRow(withRow(defaultLiked(), 1, "111"), 4, "444"), 6, "666");
    EXPECT_EQ(readBytes(liked()), mPlFile::encodeLiked(expected));
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoCopies,
    ::testing::Values(ClosingCase { "FirstStartedClosesFirst", true },
        ClosingCase { "FirstStartedClosesLast", false }),
    caseName<ClosingCase>);

TEST_F(LikedDir, ARowBothCopiesChangedHoldsTheLaterSave)
{
    saveOld(defaultLiked());
    Copy first { withRow(defaultLiked(), 3, "333"), defaultLiked().strCol };
    // Both copies changed row 3 from the same known value; the file holds the one saved last.
    Copy second { withRow(defaultLiked(), 3, "3"), defaultLiked().strCol };
    ASSERT_TRUE(saveAs(first, m_dir));
    ASSERT_TRUE(saveAs(second, m_dir));
    EXPECT_EQ(readBytes(liked()), mPlFile::encodeLiked(withRow(defaultLiked(), 3, "3")));
}

TEST_F(LikedDir, OneCopyWritesWhatItShowsByteForByte)
{
    // A file with an eighth entry, other texts and a row written with leading zeros, as another
    // version may leave it: the copy's save is its own record of seven rows, as a whole save is.
    Layout layout = Layout().entries(withEntry(0, "0012")).version("0.9").reserved("r");
    // An eighth entry together with lngMax 7, a pairing the decoder accepts.
    layout.m_entries.push_back("an eighth entry");
    layout.lngMax(7);
    writeBytes(liked(), build(layout));
    ASSERT_TRUE(mPlFile::LoadLiked(m_dir));
    // Only the seven rows the window shows are taken as known.
    const std::vector<std::string> loaded(
        mPlFile::gLiked.strCol.begin(), mPlFile::gLiked.strCol.begin() + 7);

    tLiked shown = defaultLiked();
    shown.strCol = loaded;
    shown.strCol[0] = "12"; // as the window writes the row it shows
    shown.strCol[2] = "222";
    Copy only { shown, loaded };
    ASSERT_TRUE(saveAs(only, m_dir));
    // The file becomes exactly the shown record: version 1.0, no eighth entry, an empty reserved
    // text, and "12" without its leading zeros.
    EXPECT_EQ(readBytes(liked()), mPlFile::encodeLiked(shown));
    // After the save, the copy knows the rows it wrote.
    EXPECT_EQ(only.known, shown.strCol);
}

#ifndef _WIN32
// Another copy saving while this one is between reading the file and renaming the new one over
// it: it must wait, and then merge with what this one wrote. The other copy is a child process
// started from inside the save; it closes the descriptors it inherited, the locked folder's
// among them, as a separately started program would not have them.
TEST_F(LikedDir, ACopySavingWhileAnotherIsMidSaveWaitsAndKeepsBothRows)
{
    saveOld(defaultLiked());
    const std::vector<std::string> loaded = defaultLiked().strCol;
    pid_t other = -1;
    bool otherFinishedMidSave = false;
    mPlFile::seam::setSaveHook([&](SaveStep step, const fs::path&) {
        // Any step other than OpenTemp, and any OpenTemp after the fork, passes straight through.
        if (step != SaveStep::OpenTemp || other >= 0)
            return 0;
        other = ::fork();
        if (other == 0) {
            // The hook stays: with other 0 it lets this save's steps run.
            ::close_range(3, ~0U, 0);
            // The child is a copy that knew the same rows and changed row 4.
            mPlFile::gLiked = withRow(defaultLiked(), 4, "444");
            mPlFile::setKnownRows(loaded);
            ::_exit(mPlFile::SaveLiked(m_dir) ? 0 : 1);
        }
        // Give the other copy a second to get through if nothing holds it back; a save it
        // finished now would be written over by this one's rename.
        for (int waited = 0; other > 0 && waited < 100 && !otherFinishedMidSave; ++waited) {
            int status = 0;
            // WNOHANG polls without waiting: up to 100 polls 10 ms apart, about one second in all.
            otherFinishedMidSave = ::waitpid(other, &status, WNOHANG) == other;
            const timespec pause { 0, 10'000'000 };
            ::nanosleep(&pause, nullptr);
        }
        return 0;
    });
    mPlFile::gLiked = withRow(defaultLiked(), 1, "111");
    mPlFile::setKnownRows(loaded);
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir)) << mPlFile::lastSaveError().message;
    // The fork must have happened inside this save.
    ASSERT_GT(other, 0);
    int status = 0;
    // A child already reaped by the poll cannot be waited for again.
    if (!otherFinishedMidSave) {
        ASSERT_EQ(::waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // Finishing during this save would mean the child did not wait for it.
    EXPECT_FALSE(otherFinishedMidSave);
    // Both rows survive: the child's save, run after this one, found row 1 in the file and added
    // row 4.
    EXPECT_EQ(readBytes(liked()),
        mPlFile::encodeLiked(withRow(withRow(defaultLiked(), 1, "111"), 4, "444")));
}
#endif

// ---- FIFOs, devices and sockets at Liked.Dat or at the end of its links

#ifndef _WIN32
// A private character device in the test's folder, with /dev/null's numbers; skipped where this
// process may not make device nodes.
void makeDevice(const fs::path& path)
{
    // EPERM or EACCES skip the test, and any other errno is a fatal failure. Either one ends only
    // this helper, so callers check IsSkipped and HasFatalFailure.
    if (::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0) {
        const int error = errno;
        if (error == EPERM || error == EACCES)
            GTEST_SKIP() << "device nodes cannot be made here: " << std::strerror(error);
        FAIL() << std::strerror(error);
    }
}

// Every name under dir with what it is, links not followed, without opening anything: a FIFO
// opened to read its bytes would wait for a writer.
std::map<std::string, std::string> kindsOf(const fs::path& dir)
{
    std::map<std::string, std::string> kinds;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).string();
        struct stat status { };
        if (::lstat(entry.path().c_str(), &status) != 0) {
            // A name gone between listing and lstat is recorded as gone rather than failing the
            // test.
            kinds[name] = "gone";
        } else if (S_ISLNK(status.st_mode)) {
            kinds[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (S_ISREG(status.st_mode)) {
            const Bytes bytes = readBytes(entry.path());
            kinds[name] = "file " + std::string(bytes.begin(), bytes.end());
        } else {
            // For FIFOs, sockets and devices the mode, device number and inode are recorded, so a
            // node replaced by a new one of the same kind still shows as changed.
            kinds[name] = "mode " + std::to_string(status.st_mode) + " device "
                + std::to_string(status.st_rdev) + " inode " + std::to_string(status.st_ino);
        }
    }
    return kinds;
}

struct SpecialCase {
    const char* name;
    void (*make)(const fs::path& dir);
    const char* message; // {dir} stands for the test's folder
};

void linkToAFifo(const fs::path& dir)
{
    makeFifo(dir / "pipe");
    makeLink("pipe", dir / "Liked.Dat");
}
void linkToADevice(const fs::path& dir)
{
    makeDevice(dir / "device");
    makeLink("device", dir / "Liked.Dat");
}
void chainToAFifo(const fs::path& dir)
{
    fs::create_directory(dir / "a");
    makeFifo(dir / "a" / "pipe");
    makeLink("a/link", dir / "Liked.Dat");
    // An absolute link to the FIFO at the end of a relative one.
    makeLink(dir / "a" / "pipe", dir / "a" / "link");
}
void linkToASocket(const fs::path& dir)
{
    makeSocket(dir / "socket");
    makeLink("socket", dir / "Liked.Dat");
}
void fifoItself(const fs::path& dir) { makeFifo(dir / "Liked.Dat"); }
void deviceItself(const fs::path& dir) { makeDevice(dir / "Liked.Dat"); }

class SpecialTarget : public LikedDir, public ::testing::WithParamInterface<SpecialCase> { };

TEST_P(SpecialTarget, IsNeverReplacedAndTheSaveSaysWhy)
{
    GetParam().make(m_dir);
    // A skip or fatal failure in the maker ended only the maker.
    if (IsSkipped() || HasFatalFailure())
        return;
    // Taken without opening anything, since opening the FIFO to read would hang.
    const auto before = kindsOf(m_dir);
    mPlFile::gLiked = defaultLiked();

    EXPECT_FALSE(mPlFile::SaveLiked(m_dir));
    EXPECT_EQ(mPlFile::lastSaveError().code, std::errc::invalid_argument);
    std::string expected = GetParam().message;
    expected.replace(expected.find("{dir}"), 5, m_dir.string());
    EXPECT_EQ(mPlFile::lastSaveError().message, expected);
    EXPECT_EQ(kindsOf(m_dir), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, SpecialTarget,
    ::testing::Values(SpecialCase { "LinkToAFifo", linkToAFifo,
                          "{dir}/Liked.Dat is a link to a FIFO, not to a regular file" },
        SpecialCase { "LinkToADevice", linkToADevice,
            "{dir}/Liked.Dat is a link to a device, not to a regular file" },
        SpecialCase { "ChainOfLinksToAFifo", chainToAFifo,
            "{dir}/Liked.Dat is a link to a FIFO, not to a regular file" },
        SpecialCase { "LinkToASocket", linkToASocket,
            "{dir}/Liked.Dat is a link to a socket, not to a regular file" },
        SpecialCase {
            "FifoNamedLikedDat", fifoItself, "{dir}/Liked.Dat is a FIFO, not a regular file" },
        SpecialCase { "DeviceNamedLikedDat", deviceItself,
            "{dir}/Liked.Dat is a device, not a regular file" }),
    caseName<SpecialCase>);
#endif

// ---- temp files a killed save left behind

enum class Kind { Regular, Folder, Link };

struct StrayCase {
    const char* name;
    const char* fileName;
    Kind kind;
    // How far back the name's modification time is set, in seconds; negative means in the future.
    int secondsOld;
    // Whether the next save must remove the name.
    bool removed;
};

class StrayTemps : public LikedDir, public ::testing::WithParamInterface<StrayCase> { };

TEST_P(StrayTemps, OnlyOldRegularFilesWithATempNameAreRemovedByTheNextSave)
{
    const StrayCase& stray = GetParam();
#ifdef _WIN32
    if (std::string_view(stray.fileName).find('\xff') != std::string_view::npos)
        GTEST_SKIP() << "names on Windows are UTF-16, not bytes";
#endif
    const fs::path path = m_dir / stray.fileName;
    // A file outside the temp pattern, which is also the link case's target. It must survive every
    // case unchanged.
    writeBytes(m_dir / "elsewhere", kDefaultFile);
    switch (stray.kind) {
    case Kind::Regular:
        writeBytes(path, { 'h', 'a', 'l', 'f' });
        break;
    case Kind::Folder:
        fs::create_directory(path);
        break;
    case Kind::Link:
        makeLink("elsewhere", path);
        if (IsSkipped())
            return;
        // The target is made old as well, so the link stays whether its age is read from the link
        // itself or through it.
        makeOld(m_dir / "elsewhere", stray.secondsOld);
        break;
    }
    // makeOld does not follow links, so for the link case this sets the link's own time.
    makeOld(path, stray.secondsOld);

    mPlFile::gLiked = defaultLiked();
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir));
    std::set<std::string> expected = { "Liked.Dat", "elsewhere" };
    if (!stray.removed)
        expected.insert(stray.fileName);
    // Only the stray may go; Liked.Dat and elsewhere must both be present.
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(readBytes(m_dir / "elsewhere"), kDefaultFile);
}

// Removed here are regular files named "Liked.Dat." plus six letters or digits, 61 seconds or a
// day old. Left in place are 0 or 59 seconds old, a future time, five or seven characters, another
// prefix or letter case, a byte outside letters and digits, a folder, and a link.
INSTANTIATE_TEST_SUITE_P(Names, StrayTemps,
    ::testing::Values(StrayCase { "OldTemp", "Liked.Dat.Ab12Cd", Kind::Regular, 61, true },
        StrayCase { "DayOldTemp", "Liked.Dat.zzzzzz", Kind::Regular, 86400, true },
        StrayCase { "YoungTempOfAnotherSave", "Liked.Dat.Ab12Cd", Kind::Regular, 0, false },
        StrayCase { "FiftyNineSecondsOld", "Liked.Dat.Ab12Cd", Kind::Regular, 59, false },
        StrayCase { "FromTheFuture", "Liked.Dat.Ab12Cd", Kind::Regular, -3600, false },
        StrayCase { "SevenCharacters", "Liked.Dat.Ab12Cde", Kind::Regular, 3600, false },
        StrayCase { "FiveCharacters", "Liked.Dat.Ab12C", Kind::Regular, 3600, false },
        StrayCase { "OtherPrefix", "Loved.Dat.Ab12Cd", Kind::Regular, 3600, false },
        StrayCase { "PrefixInOtherCase", "liked.dat.Ab12Cd", Kind::Regular, 3600, false },
        StrayCase { "NotALetterOrDigit", "Liked.Dat.Ab-2Cd", Kind::Regular, 3600, false },
        StrayCase { "NonAsciiByte",
            "Liked.Dat.Ab\xff"
            "12C",
            Kind::Regular, 3600, false },
        StrayCase { "Folder", "Liked.Dat.Ab12Cd", Kind::Folder, 3600, false },
        StrayCase { "LinkToAnOldFile", "Liked.Dat.Ab12Cd", Kind::Link, 3600, false }),
    caseName<StrayCase>);

TEST_F(LikedDir, StraysAreRemovedInTheFolderTheSaveWroteInto)
{
    SKIP_ON_WINDOWS("a save on Windows replaces a link named Liked.Dat instead of following it");
    fs::create_directory(m_dir / "real");
    writeBytes(m_dir / "real" / "Liked.Dat", mPlFile::encodeLiked(longLiked()));
    makeLink("real/Liked.Dat", liked());
    // An old stray in each folder. Only the one beside the real file should go, since that is the
    // folder the save writes into.
    for (const fs::path& folder : { m_dir, m_dir / "real" }) {
        writeBytes(folder / "Liked.Dat.Ab12Cd", { 'h', 'a', 'l', 'f' });
        makeOld(folder / "Liked.Dat.Ab12Cd", 3600);
    }

    mPlFile::gLiked = defaultLiked();
    ASSERT_TRUE(mPlFile::SaveLiked(m_dir));
    EXPECT_EQ(namesIn(m_dir / "real"), std::set<std::string> { "Liked.Dat" });
    // The stray beside the link stays.
    EXPECT_EQ(names(), (std::set<std::string> { "Liked.Dat", "Liked.Dat.Ab12Cd", "real" }));
}

TEST_F(LikedDir, FailedSaveLeavesStraysAlone)
{
    writeBytes(m_dir / "Liked.Dat.Ab12Cd", { 'h', 'a', 'l', 'f' });
    makeOld(m_dir / "Liked.Dat.Ab12Cd", 3600);
    mPlFile::seam::setSaveHook(
        [](SaveStep step, const fs::path&) { return step == SaveStep::Write ? ENOSPC : 0; });
    mPlFile::gLiked = defaultLiked();
    EXPECT_FALSE(mPlFile::SaveLiked(m_dir));
    // The failed Write leaves the old stray, and no Liked.Dat was made.
    EXPECT_EQ(names(), std::set<std::string> { "Liked.Dat.Ab12Cd" });
}

// ---- names planted where the temp file goes

struct PlantCase {
    const char* name;
    bool targetExists;
};

class PlantedLink : public LikedDir, public ::testing::WithParamInterface<PlantCase> { };

TEST_P(PlantedLink, IsNeverFollowed)
{
    const fs::path victim = m_dir / "victim";
    const Bytes victimBytes = { 'm', 'i', 'n', 'e' };
    // In the Dangling case victim does not exist, so a save that followed the link would create
    // it.
    if (GetParam().targetExists)
        writeBytes(victim, victimBytes);

    // Plant a link at the first temp name, just before the save opens it.
    fs::path planted;
    mPlFile::seam::setSaveHook([&](SaveStep step, const fs::path& temp) {
        // Only at the first OpenTemp; later names are left free, so the save can go on with
        // another one.
        if (step == SaveStep::OpenTemp && planted.empty()) {
            planted = temp;
            makeLink(victim, temp);
            // A skip in makeLink ended only makeLink. EPERM from the hook then ends the save too.
            if (IsSkipped())
                return EPERM;
        }
        return 0;
    });
    mPlFile::gLiked = defaultLiked();
    const bool saved = mPlFile::SaveLiked(m_dir);
    if (IsSkipped())
        return;
    ASSERT_TRUE(saved);

    EXPECT_EQ(readBytes(liked()), kDefaultFile);
    EXPECT_FALSE(fs::is_symlink(liked()));
    // The planted link is left as it was, text included: the save neither followed it nor removed
    // it.
    EXPECT_TRUE(fs::is_symlink(planted));
    EXPECT_EQ(fs::read_symlink(planted), victim);
    if (GetParam().targetExists)
        EXPECT_EQ(readBytes(victim), victimBytes);
    else
        EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
    // Only Liked.Dat, the planted link, and victim when it existed: no temp file remains.
    std::set<std::string> expected = { "Liked.Dat", planted.filename().string() };
    if (GetParam().targetExists)
        expected.insert("victim");
    EXPECT_EQ(names(), expected);
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLink,
    ::testing::Values(PlantCase { "ToAnExistingFile", true }, PlantCase { "Dangling", false }),
    caseName<PlantCase>);

TEST_F(LikedDir, SaveGivesUpWhenEveryTempNameIsTaken)
{
    saveOld(longLiked());
    std::set<std::string> planted;
    mPlFile::seam::setSaveHook([&](SaveStep step, const fs::path& temp) {
        if (step == SaveStep::OpenTemp) {
            // Every temp name tried gets a link to Liked.Dat planted just before it is opened.
            makeLink("Liked.Dat", temp);
            if (IsSkipped())
                return EPERM;
            planted.insert(temp.filename().string());
        }
        return 0;
    });
    mPlFile::gLiked = defaultLiked();

    EXPECT_FALSE(mPlFile::SaveLiked(m_dir));
    if (IsSkipped())
        return;
    EXPECT_EQ(mPlFile::lastSaveError().code, std::errc::file_exists);
    EXPECT_EQ(mPlFile::lastSaveError().message,
        "cannot write " + liked().string() + ": every temp name tried beside it was taken");
    EXPECT_EQ(readBytes(liked()), mPlFile::encodeLiked(longLiked()));
    // planted holds one name per attempt, so the save gave up after a finite number of tries, left
    // every planted link where it was, and made no temp file.
    planted.insert("Liked.Dat");
    EXPECT_EQ(names(), planted);
}

} // namespace
