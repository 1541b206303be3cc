// Tests of Places: the folders favourites are read from and written to, the data directory made
// for them, and the folder of the running program.
#include "Places.h"
#include "TempFolder.h"
#ifndef _WIN32
#include "Unprivileged.h"
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <process.h>
#include <stdlib.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Names each parameterised case after its name field, so gtest reports it by that name; each name
// must be unique within its suite and use only letters, digits and underscores.
template <class Case> std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

void writeText(const fs::path& path, const std::string& text)
{
    // Binary and truncating, so the file holds exactly text, with no newline translation on
    // Windows and nothing left over from earlier contents.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every path under dir, for checking that nothing was made or removed.
std::set<std::string> pathsUnder(const fs::path& dir)
{
    std::set<std::string> paths;
    // Relative names keep two snapshots of the same folder comparable; without an error_code the
    // iterator throws if a folder under dir cannot be read.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        paths.insert(entry.path().lexically_relative(dir).string());
    return paths;
}

#ifndef _WIN32
mode_t modeOf(const fs::path& path)
{
    struct stat status { };
    // Keeps only the permission bits, including setuid, setgid and sticky, so results compare
    // directly with values such as 0700; a failed stat gives 0.
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}
#endif

// A fresh folder per test that an unprivileged user may reach into.
class PlacesDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = makeTempFolder("tst_places.");
        ASSERT_FALSE(m_dir.empty());
        // The unprivileged user must be able to traverse m_dir to reach the folders chowned to it,
        // and a folder from mkdtemp starts at 0700.
        fs::permissions(m_dir,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
    }

    void TearDown() override
    {
        std::error_code error;
        // Folders the tests made read-only would stop remove_all from deleting what they hold, so
        // each real directory gets its owner's rights back first. Links are skipped because
        // permissions would follow them to their targets, and every call takes error so teardown
        // never throws.
        for (const auto& entry : fs::recursive_directory_iterator(m_dir, error)) {
            if (entry.is_directory(error) && !entry.is_symlink(error))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
        fs::remove_all(m_dir, error);
    }

    fs::path m_dir;
};

// ---- which folders

enum class Program { Writable, ReadOnly, Missing, IsAFile };
enum class Data { NotGiven, Missing, Empty, WithLikedDat, WithLikedDatFolder };
enum class Where { ProgramDir, DataDir };

// One scenario, with the answer expected from Places::favouritesPlaces: where favourites load
// from, where they save to, and whether the save folder still has to be made.
struct PlacesCase {
    const char* name;
    const char* programName;
    Program program;
    const char* dataName;
    Data data;
    Where loadFrom;
    Where saveTo;
    // True in these cases only when saving goes to a data folder that does not exist yet.
    bool saveToNeedsCreating;
};

// Combines the per-test temp folder with a PlacesCase parameter.
class FavouritesPlaces : public PlacesDir, public ::testing::WithParamInterface<PlacesCase> { };

#ifdef _WIN32
// Windows is asked whether a folder is writable by making a file in it. The folders made here
// are always writable to the test (wine runs it with the rights of its Unix user), so the
// read-only cases run on POSIX only, decided there as the user nobody.
// A name given as UTF-8: Windows' own names are UTF-16, and a narrow string would be taken in
// the ANSI code page.
fs::path utf8Name(const char* name)
{
    const std::string_view bytes(name);
    return fs::path(std::u8string(bytes.begin(), bytes.end()));
}

TEST_P(FavouritesPlaces, FollowWhatTheProgramFolderAllows)
{
    const PlacesCase& c = GetParam();
    const fs::path programDir = m_dir / utf8Name(c.programName);
    // Every program folder that is made also gets a shipped Liked.Dat, so there is something to
    // load from it.
    if (c.program == Program::IsAFile) {
        writeText(programDir, "not a folder");
    } else if (c.program != Program::Missing) {
        fs::create_directory(programDir);
        writeText(programDir / "Liked.Dat", "shipped");
    }
    const fs::path dataDir = c.data == Data::NotGiven ? fs::path() : m_dir / utf8Name(c.dataName);
    if (c.data != Data::NotGiven && c.data != Data::Missing)
        fs::create_directories(dataDir);
    if (c.data == Data::WithLikedDat)
        writeText(dataDir / "Liked.Dat", "saved");
    if (c.data == Data::WithLikedDatFolder)
        fs::create_directory(dataDir / "Liked.Dat");
    // Taken after all setup, so the comparison at the end catches any file or folder that
    // favouritesPlaces made and left behind or removed.
    const auto before = pathsUnder(m_dir);

    // Turns a case's Where into the concrete path this run built.
    const auto expected
        = [&](Where where) { return where == Where::DataDir ? dataDir : programDir; };
    const auto places = Places::favouritesPlaces(programDir, dataDir);
    // Comparing native() strings demands the exact characters, so a path that is only equivalent
    // to the expected one still fails.
    EXPECT_EQ(places.loadFrom.native(), expected(c.loadFrom).native());
    EXPECT_EQ(places.saveTo.native(), expected(c.saveTo).native());
    EXPECT_EQ(places.saveToNeedsCreating, c.saveToNeedsCreating);
    // The file made to ask about the program's folder is gone again.
    EXPECT_EQ(pathsUnder(m_dir), before);
}

// Windows has no ReadOnly cases. MissingProgramAndDataFolders uses a nested data name, so the
// folder to be made has a parent that is missing too.
INSTANTIATE_TEST_SUITE_P(Folders, FavouritesPlaces,
    ::testing::Values(PlacesCase { "WritableProgramFolderKeepsItsOwn", "program", Program::Writable,
                          "data", Data::WithLikedDat, Where::ProgramDir, Where::ProgramDir, false },
        PlacesCase { "WritableProgramFolderWithoutDataFolder", "program", Program::Writable, "data",
            Data::Missing, Where::ProgramDir, Where::ProgramDir, false },
        PlacesCase { "WritableProgramFolderWithoutDataDirectory", "program", Program::Writable, "",
            Data::NotGiven, Where::ProgramDir, Where::ProgramDir, false },
        PlacesCase { "MissingProgramFolder", "program", Program::Missing, "data",
            Data::WithLikedDat, Where::DataDir, Where::DataDir, false },
        PlacesCase { "MissingProgramAndDataFolders", "program", Program::Missing, "AppData/quorvel",
            Data::Missing, Where::ProgramDir, Where::DataDir, true },
        PlacesCase { "ProgramPathIsAFile", "program", Program::IsAFile, "data", Data::Empty,
            Where::ProgramDir, Where::DataDir, false },
        PlacesCase { "ProgramPathIsAFileAndDataLikedDatIsAFolder", "program", Program::IsAFile,
            "data", Data::WithLikedDatFolder, Where::ProgramDir, Where::DataDir, false },
        PlacesCase { "NamesBeyondAnsi", "caf\xc3\xa9 \xd0\x96", Program::Writable,
            "donn\xc3\xa9"
            "es",
            Data::WithLikedDat, Where::ProgramDir, Where::ProgramDir, false }),
    caseName<PlacesCase>);

// The file carries this process's id and the suffix 0. The folder must still be reported as
// writable, and the file must be left exactly where it is.
TEST_F(PlacesDir, WritableProgramFolderHoldingAFileNamedLikeTheCheckStaysWritable)
{
    const fs::path programDir = m_dir / "program";
    fs::create_directory(programDir);
    writeText(programDir / (".quorvel-write-check-" + std::to_string(::_getpid()) + "-0"), "left");
    const auto before = pathsUnder(m_dir);

    // The data folder named here is never made, so only the program folder can be chosen.
    const auto places = Places::favouritesPlaces(programDir, m_dir / "data");
    EXPECT_EQ(places.saveTo.native(), programDir.native());
    EXPECT_EQ(pathsUnder(m_dir), before);
}
#else
// Decided as the user nobody, with folders only POSIX modes make read-only.

TEST_P(FavouritesPlaces, FollowWhatTheProgramFolderAllows)
{
    const PlacesCase& c = GetParam();
    // As root this is nobody; otherwise it is the current user, so the test needs no root to run.
    const auto user = unprivilegedUser();
    if (!user)
        GTEST_SKIP() << "running as root with no user nobody to decide as";

    // The folders belong to the user who decides, so only their permission bits matter.
    const fs::path programDir = m_dir / c.programName;
    if (c.program == Program::IsAFile) {
        writeText(programDir, "not a folder");
    } else if (c.program != Program::Missing) {
        fs::create_directory(programDir);
        writeText(programDir / "Liked.Dat", "shipped");
        // As non-root, user is the current user, who already owns these folders, so chown to the
        // same ids succeeds without privilege.
        ASSERT_EQ(::chown(programDir.c_str(), user->uid, user->gid), 0) << std::strerror(errno);
        // The owner is the deciding user, so 0555 takes away its write right; root would ignore
        // these bits, which is why the decision runs in the child.
        ASSERT_EQ(::chmod(programDir.c_str(), c.program == Program::Writable ? 0755 : 0555), 0);
    }
    const fs::path dataDir = c.data == Data::NotGiven ? fs::path() : m_dir / c.dataName;
    if (c.data != Data::NotGiven && c.data != Data::Missing) {
        fs::create_directories(dataDir);
        // The data folder belongs to the deciding user, so it may create files in it.
        ASSERT_EQ(::chown(dataDir.c_str(), user->uid, user->gid), 0) << std::strerror(errno);
    }
    if (c.data == Data::WithLikedDat)
        writeText(dataDir / "Liked.Dat", "saved");
    if (c.data == Data::WithLikedDatFolder)
        fs::create_directory(dataDir / "Liked.Dat");
    const auto before = pathsUnder(m_dir);

    const auto expected
        = [&](Where where) { return where == Where::DataDir ? dataDir : programDir; };
    // Bit flags let one exit status report every mismatch at once; their sum is at most 7, inside
    // the 0 to 253 a child can return.
    enum Wrong { LoadFrom = 1, SaveTo = 2, NeedsCreating = 4 };
    // The lambda runs in the forked child, on its own copy of the parent's memory. A gtest
    // assertion there would never reach the parent, so mismatches come back through the return
    // value.
    const int wrong = runUnprivileged(*user, [&] {
        const auto places = Places::favouritesPlaces(programDir, dataDir);
        int result = 0;
        if (places.loadFrom.native() != expected(c.loadFrom).native())
            result |= LoadFrom;
        if (places.saveTo.native() != expected(c.saveTo).native())
            result |= SaveTo;
        if (places.saveToNeedsCreating != c.saveToNeedsCreating)
            result |= NeedsCreating;
        return result;
    });

    // A negative value is one of runUnprivileged's own codes, not a sum of mismatches.
    EXPECT_EQ(wrong, 0) << "1: loadFrom, 2: saveTo, 4: saveToNeedsCreating (added up)";
    EXPECT_EQ(pathsUnder(m_dir), before);
}

// On POSIX, names are plain bytes, so these cases include bytes that are not valid UTF-8 as well
// as the read-only cases Windows lacks.
INSTANTIATE_TEST_SUITE_P(Folders, FavouritesPlaces,
    ::testing::Values(PlacesCase { "WritableProgramFolderKeepsItsOwn", "program", Program::Writable,
                          "data", Data::WithLikedDat, Where::ProgramDir, Where::ProgramDir, false },
        PlacesCase { "WritableProgramFolderWithoutDataFolder", "program", Program::Writable, "data",
            Data::Missing, Where::ProgramDir, Where::ProgramDir, false },
        PlacesCase { "ReadOnlyProgramFolderAndTheUsersLikedDat", "program", Program::ReadOnly,
            "data", Data::WithLikedDat, Where::DataDir, Where::DataDir, false },
        PlacesCase { "ReadOnlyProgramFolderSeedsAnEmptyDataFolder", "program", Program::ReadOnly,
            "data", Data::Empty, Where::ProgramDir, Where::DataDir, false },
        PlacesCase { "ReadOnlyProgramFolderSeedsAMissingDataFolder", "program", Program::ReadOnly,
            "share/quorvel", Data::Missing, Where::ProgramDir, Where::DataDir, true },
        PlacesCase { "DataLikedDatThatIsAFolderIsNotRead", "program", Program::ReadOnly, "data",
            Data::WithLikedDatFolder, Where::ProgramDir, Where::DataDir, false },
        PlacesCase { "ReadOnlyProgramFolderWithoutDataDirectory", "program", Program::ReadOnly, "",
            Data::NotGiven, Where::ProgramDir, Where::ProgramDir, false },
        PlacesCase { "MissingProgramFolder", "program", Program::Missing, "data",
            Data::WithLikedDat, Where::DataDir, Where::DataDir, false },
        PlacesCase { "ProgramPathIsAFile", "program", Program::IsAFile, "data", Data::Empty,
            Where::ProgramDir, Where::DataDir, false },
        PlacesCase { "NonUtf8WritableProgramFolder", "caf\xff tools?", Program::Writable, "data",
            Data::WithLikedDat, Where::ProgramDir, Where::ProgramDir, false },
        PlacesCase { "NonUtf8ReadOnlyProgramAndDataFolders", "caf\xff", Program::ReadOnly,
            "donn\xe9"
            "es*",
            Data::WithLikedDat, Where::DataDir, Where::DataDir, false }),
    caseName<PlacesCase>);

#endif

// ---- making the data directory

struct MakeCase {
    const char* name;
    // A null name gives an empty path, which must fail with invalid_argument.
    const char* dataName; // nullptr for an empty path
    void (*prepare)(const fs::path& dir);
    std::errc error; // std::errc() when the folder is made or already there
    // Relative to the test's folder; only checked when error is std::errc().
    const char* folder; // what must then be a folder, with the mode it must have
    unsigned mode;
};

void nothing(const fs::path&) { }
// Prepares a folder at 0755 that holds a file, for the cases that expect an existing data folder
// to keep both its mode and its contents.
void folderWithMode0755(const fs::path& dir)
{
    fs::create_directory(dir / "quorvel");
    fs::permissions(dir / "quorvel", fs::perms(0755));
    writeText(dir / "quorvel" / "Liked.Dat", "kept");
}
void fileNamedQuorvel(const fs::path& dir) { writeText(dir / "quorvel", "in the way"); }
void fileNamedShare(const fs::path& dir) { writeText(dir / "share", "in the way"); }
// On Windows, making a link can need rights the runner lacks, so the case is skipped there instead
// of failing.
void danglingLinkNamedQuorvel(const fs::path& dir)
{
#ifdef _WIN32
    std::error_code error;
    fs::create_symlink("missing", dir / "quorvel", error);
    if (error)
        GTEST_SKIP() << "links cannot be made here: " << error.message();
#else
    fs::create_symlink("missing", dir / "quorvel");
#endif
}

class MakeFavouritesFolder : public PlacesDir, public ::testing::WithParamInterface<MakeCase> { };

TEST_P(MakeFavouritesFolder, MakesTheDataDirectoryPrivateOrSaysWhyNot)
{
    const MakeCase& c = GetParam();
#ifdef _WIN32
    // Both characters are checked so Windows skips only the names it cannot represent.
    if (c.dataName && std::string_view(c.dataName).find_first_of("?\xff") != std::string_view::npos)
        GTEST_SKIP() << "Windows refuses '?' in names, and names are UTF-16, not bytes";
#endif
    c.prepare(m_dir);
    // GTEST_SKIP inside prepare only returned from prepare, so the test has to stop itself here.
    if (IsSkipped())
        return;
    const auto before = pathsUnder(m_dir);
    const fs::path dataDir = c.dataName ? (m_dir / c.dataName) : fs::path();

#ifdef _WIN32
    // error starts out non-zero, so a success that forgets to clear it fails EXPECT_FALSE(error).
    std::error_code error = std::make_error_code(std::errc::interrupted);
    const bool made = Places::makeFavouritesFolder(dataDir, error);
#else
    // A fixed umask of 022 makes modes predictable: a folder asked for with 0777 ends up 0755, as
    // ParentsGetTheUsualMode expects. The old mask is restored at once.
    const mode_t oldMask = ::umask(022);
    std::error_code error = std::make_error_code(std::errc::interrupted);
    const bool made = Places::makeFavouritesFolder(dataDir, error);
    ::umask(oldMask);
#endif

    // Success is expected exactly when the case names no error.
    EXPECT_EQ(made, c.error == std::errc());
    if (c.error == std::errc()) {
        EXPECT_FALSE(error) << error.message();
        EXPECT_TRUE(fs::is_directory(m_dir / c.folder));
#ifndef _WIN32
        // Windows folders take their access list from their parent instead.
        EXPECT_EQ(modeOf(m_dir / c.folder), c.mode);
#endif
    } else {
        // A failed attempt must leave the tree as it found it, with no partly made parents.
        EXPECT_EQ(error, c.error) << error.message();
        EXPECT_EQ(pathsUnder(m_dir), before);
    }
}

// The modes expect the data folder at 0700 and any parents at the usual 0755, while a folder that
// already exists keeps its own mode.
INSTANTIATE_TEST_SUITE_P(Folders, MakeFavouritesFolder,
    ::testing::Values(MakeCase { "MissingWithItsParents", ".local/share/quorvel", nothing,
                          std::errc(), ".local/share/quorvel", 0700 },
        MakeCase { "ParentsGetTheUsualMode", ".local/share/quorvel", nothing, std::errc(),
            ".local/share", 0755 },
        MakeCase {
            "TrailingSeparator", "share/quorvel/", nothing, std::errc(), "share/quorvel", 0700 },
        MakeCase {
            "NonUtf8Name", "caf\xff/quorvel?", nothing, std::errc(), "caf\xff/quorvel?", 0700 },
        MakeCase { "AlreadyThereKeepsItsModeAndContents", "quorvel", folderWithMode0755,
            std::errc(), "quorvel", 0755 },
        MakeCase { "FileInTheWay", "quorvel", fileNamedQuorvel, std::errc::file_exists, "", 0 },
        MakeCase { "DanglingLinkInTheWay", "quorvel", danglingLinkNamedQuorvel,
            std::errc::file_exists, "", 0 },
        MakeCase { "FileWhereAParentGoes", "share/quorvel", fileNamedShare,
            std::errc::not_a_directory, "", 0 },
        MakeCase { "EmptyPath", nullptr, nothing, std::errc::invalid_argument, "", 0 }),
    caseName<MakeCase>);

// Checks the contents on their own, separate from the mode check in the parameterised case.
TEST_F(PlacesDir, ExistingDataDirectoryKeepsWhatItHolds)
{
    folderWithMode0755(m_dir);
    std::error_code error;
    ASSERT_TRUE(Places::makeFavouritesFolder(m_dir / "quorvel", error));
    EXPECT_EQ(readText(m_dir / "quorvel" / "Liked.Dat"), "kept");
}

// ---- the program's folder

TEST(ExecutableDirectory, IsTheFolderOfThisTestProgram)
{
    const fs::path folder = Places::executableDirectory();
    EXPECT_TRUE(folder.is_absolute()) << folder;
    // fs::canonical makes the expected folder absolute and free of links and dot parts, so the two
    // can be compared exactly.
    EXPECT_EQ(folder, fs::canonical(TST_STORE_DIR));
}

#ifndef _WIN32
// Runs program and gives what it wrote to stdout; nullopt when it did not exit with 0.
std::optional<std::string> outputOf(const fs::path& program)
{
    // The child's stdout goes into this pipe and the parent reads the other end.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    // The child keeps only its stdout copy of the write end; if execv fails, status 127 makes
    // outputOf give nullopt.
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // execv takes non-const strings but does not change them, so the cast only satisfies its
        // signature.
        char* const argv[] = { const_cast<char*>(program.c_str()), nullptr };
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    // read returns 0 once every write end is closed, which needs the parent's copy closed above.
    // EINTR is retried and any other error stops reading. After a failed fork nothing writes, so
    // the loop ends at once.
    for (ssize_t got = 0; (got = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            output.append(buffer, std::size_t(got));
        else if (errno != EINTR)
            break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    // Waiting only after the pipe is drained keeps a child with a lot of output from blocking on a
    // full pipe.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

TEST_F(PlacesDir, ProgramInAFolderWithANonUtf8NameGetsThatFolderByteForByte)
{
    // Bytes that are not valid UTF-8, a space and shell wildcard characters, under a canonical
    // m_dir so links in the temp folder's path cannot make the comparison differ.
    const fs::path folder = fs::canonical(m_dir) / "bin \xff\xfe caf\xc3\xa9?*";
    fs::create_directory(folder);
    const fs::path copy = folder / "print_executable_directory";
    // A copy, so the running program's own folder is the unusual one.
    fs::copy_file(PRINT_EXECUTABLE_DIRECTORY, copy);
    // Replaces the copy's mode with 0700, so its owner can run it.
    fs::permissions(copy, fs::perms::owner_all);

    // The helper prints the folder without a trailing newline, so its output must equal the
    // folder's bytes exactly.
    EXPECT_EQ(outputOf(copy), folder.native());
}
#endif

} // namespace

// ---- the user's data directory

#ifdef _WIN32
struct AppDataCase {
    const char* name;
    // An empty value is what removes the variable in the test below.
    const wchar_t* appData; // nullptr: unset
    const wchar_t* expected;
};

class UserDataDirectory : public ::testing::TestWithParam<AppDataCase> {
protected:
    // Records APPDATA only when it is set; m_saved stays empty otherwise.
    void SetUp() override
    {
        if (const wchar_t* value = ::_wgetenv(L"APPDATA"))
            m_saved = value;
    }
    // An APPDATA that was unset is restored by setting it to the empty value.
    void TearDown() override { ::_wputenv_s(L"APPDATA", m_saved ? m_saved->c_str() : L""); }

private:
    std::optional<std::wstring> m_saved;
};

TEST_P(UserDataDirectory, IsTheProgramsFolderInAppData)
{
    const AppDataCase& c = GetParam();
    // An empty value removes the variable.
    ASSERT_EQ(::_wputenv_s(L"APPDATA", c.appData ? c.appData : L""), 0);
    // A relative or unset APPDATA is expected to give an empty path.
    EXPECT_EQ(Places::userDataDirectory("quorvel").native(), std::wstring(c.expected));
}

// A trailing separator must not double the separator, and characters outside the ANSI code page
// must come through unchanged.
INSTANTIATE_TEST_SUITE_P(Environments, UserDataDirectory,
    ::testing::Values(AppDataCase { "AppData", L"C:\\Users\\u\\AppData\\Roaming",
                          L"C:\\Users\\u\\AppData\\Roaming\\quorvel" },
        AppDataCase { "AppDataWithTrailingSeparator", L"C:\\Users\\u\\AppData\\Roaming\\",
            L"C:\\Users\\u\\AppData\\Roaming\\quorvel" },
        AppDataCase { "AppDataBeyondAnsi", L"C:\\Users\\\u0416\u00e9\\AppData\\Roaming",
            L"C:\\Users\\\u0416\u00e9\\AppData\\Roaming\\quorvel" },
        AppDataCase { "RelativeAppDataIsIgnored", L"Roaming", L"" },
        AppDataCase { "Unset", nullptr, L"" }),
    caseName<AppDataCase>);
#else

struct DataDirectoryCase {
    const char* name;
    const char* xdgDataHome; // nullptr: unset
    const char* home; // nullptr: unset
    const char* expected;
};

class UserDataDirectory : public ::testing::TestWithParam<DataDirectoryCase> {
protected:
    void SetUp() override
    {
        // Both variables are saved first, unset ones as nullopt, so TearDown can tell which to
        // unset again.
        for (const char* name : { "XDG_DATA_HOME", "HOME" }) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override
    {
        // Restores each variable exactly: reset to its old bytes, or removed if it was unset.
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_P(UserDataDirectory, KeepsTheEnvironmentsBytes)
{
    const DataDirectoryCase& c = GetParam();
    // A null value unsets the variable, as the case's fields use nullptr for unset.
    const auto set = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    set("XDG_DATA_HOME", c.xdgDataHome);
    set("HOME", c.home);
    EXPECT_EQ(Places::userDataDirectory("quorvel").native(), std::string(c.expected));
}

// A relative XDG_DATA_HOME is expected to fall back to HOME's .local/share, and bytes that are not
// valid UTF-8 must come through unchanged.
INSTANTIATE_TEST_SUITE_P(Environments, UserDataDirectory,
    ::testing::Values(DataDirectoryCase { "XdgDataHome", "/x/data", "/home/u", "/x/data/quorvel" },
        DataDirectoryCase { "XdgDataHomeNotUtf8",
            "/x/d\xff"
            "ata",
            "/home/u",
            "/x/d\xff"
            "ata/quorvel" },
        DataDirectoryCase {
            "RelativeXdgDataHomeIsIgnored", "data", "/home/u", "/home/u/.local/share/quorvel" },
        DataDirectoryCase { "HomeAlone", nullptr, "/home/\xfe", "/home/\xfe/.local/share/quorvel" },
        DataDirectoryCase { "Neither", nullptr, nullptr, "" }),
    caseName<DataDirectoryCase>);
#endif
