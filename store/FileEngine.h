// FileEngine: the system calls behind Liked.Dat, for mPlFile only.
//
// mPlFile decides what a load or a save does (the record, the merge, the order of a save's steps
// and what each failure means); the engine carries the steps out on one system: it reads a file
// whole, finds the file a save replaces, keeps a file beside itself, writes, syncs and renames a
// temp file and tidies the folder. Failures are errno values on every system, so messages and the
// save hook read the same everywhere. FileEngine_posix.cpp and FileEngine_win.cpp implement it;
// CMake builds the one for the system. No Qt here.
#pragma once

#include "mPlFile.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace mPlFile::FileEngine {

// The system's words for an errno value, as messages quote them.
inline std::string reason(int error) { return std::generic_category().message(error); }

// What reading Liked.Dat found.
struct LikedFile {
    enum class State { Missing, NotAFile, Unreadable, Read };
    State state = State::Missing;
    std::vector<std::uint8_t> bytes; // Read: the whole file
    std::string problem; // Unreadable: why, as in "it is larger than 1 MiB"
};

static_assert(kLikedMaxBytes == 1024 * 1024, "the text below names the limit");
inline constexpr const char* kTooLarge = "it is larger than 1 MiB";

inline LikedFile unreadableFile(std::string problem)
{
    return { LikedFile::State::Unreadable, {}, std::move(problem) };
}

// A failure as SaveLiked reports it.
inline SaveError saveError(int error, std::string message)
{
    return { std::error_code(error, std::generic_category()), std::move(message) };
}

inline SaveError cannotWrite(const std::filesystem::path& file, int error)
{
    return saveError(error, "cannot write " + file.string() + ": " + reason(error));
}

// Forgets the calling thread's last system error, so that a call that fails can be told from one
// that failed earlier.
void clearSystemError();

// The errno value for the calling thread's last system error; EIO when a call failed without
// saying why.
int lastSystemError();

// The running process's id, which tells temp names of different processes apart.
unsigned long currentProcessId();

// Liked.Dat in the directory, read whole when it is a regular file (a link to one counts) within
// kLikedMaxBytes. A folder path near the system's limit still reaches the file inside it.
LikedFile readLikedIn(const std::filesystem::path& directory);

// True when name in folder (the current folder when empty) is a regular file, or a link to one.
bool isRegularFileIn(
    const std::filesystem::path& folder, const std::filesystem::path::value_type* name);

// Which leftovers of killed saves a folder is tidied of: files whose name starts with prefix and
// that isTemp accepts, unchanged for at least age.
struct StrayTemps {
    std::string_view prefix;
    bool (*isTemp)(std::string_view name) = nullptr;
    std::chrono::seconds age { 0 };
};

// The file a save replaces, reached the same way for the whole save.
//
// On POSIX a Liked.Dat that is a link is followed to the file it leads to, and running copies
// take turns through a lock on that file's folder, held until the target goes. On Windows the
// target is Liked.Dat itself, a link included, and nothing is locked.
class SaveTarget {
public:
    // The target for a save into directory, or nullopt with failure telling why the save cannot
    // go ahead: no such folder, something that is not a regular file, a read-only file, a link
    // to nothing or a loop of links, or another copy saving for too long.
    static std::optional<SaveTarget> open(
        const std::filesystem::path& directory, SaveError& failure);

    // The target's folder and its name there, for messages, the hook and names beside it.
    const std::filesystem::path& folder() const { return m_folder; }
    const std::string& name() const { return m_name; }
    std::filesystem::path path() const { return m_folder / m_name; }

    // The file as it stands now, read without following a link swapped in since open.
    LikedFile readCurrent() const;

    // Notes which file stands at the target, so that isRememberedFile can tell later whether
    // a failed save left it there; 0, or the errno when it cannot be told.
    int rememberFile();
    bool isRememberedFile() const;

    // Gives the target a second name, kept, in its folder, or copies it there where the file
    // system allows no second name; false with the system error set (EEXIST when kept is taken).
    bool keepAs(const std::filesystem::path& kept);
    void removeKept(const std::filesystem::path& kept);

    // Makes the latest rename in the folder durable; Windows cannot, and says it did.
    bool syncFolder();

    void removeStrayTemps(const StrayTemps& strays);

private:
    friend class TempFile;
    // The system's handles for the target, which each engine defines.
    struct State;
    struct StateDeleter {
        void operator()(State* state) const;
    };
    using StatePtr = std::unique_ptr<State, StateDeleter>;

    SaveTarget(std::filesystem::path folder, std::string name, StatePtr state)
        : m_folder(std::move(folder))
        , m_name(std::move(name))
        , m_state(std::move(state))
    {
    }

    std::filesystem::path m_folder;
    std::string m_name;
    StatePtr m_state;
};

// A new file beside a save's target that becomes the target by a rename; closed and removed when
// it goes, unless the rename has consumed it. Each call returns false with the system error set.
class TempFile {
public:
    explicit TempFile(const SaveTarget& target);
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    // Creates path, in the target's folder, exclusively: an existing name, a link included, is
    // refused with EEXIST and nothing planted is followed.
    bool create(const std::filesystem::path& path);
    bool isOpen() const;
    bool write(std::span<const std::uint8_t> bytes);
    bool sync();
    bool close();
    bool moveOverTarget();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace mPlFile::FileEngine
