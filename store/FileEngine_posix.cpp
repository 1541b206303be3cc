// FileEngine on POSIX.
//
// Files are reached relative to their open folder (openat and friends), so a folder whose path is
// close to PATH_MAX still reaches the files inside it, and a save that has started keeps working
// on the folder it opened.
#include "FileEngine.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace mPlFile::FileEngine {

namespace {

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

    // Removes a file by name unless released first.
    class CreatedFile {
    public:
        CreatedFile(int folder, std::string name)
            : m_folder(folder)
            , m_name(std::move(name))
        {
        }
        CreatedFile(const CreatedFile&) = delete;
        CreatedFile& operator=(const CreatedFile&) = delete;
        ~CreatedFile()
        {
            if (!m_name.empty())
                ::unlinkat(m_folder, m_name.c_str(), 0);
        }
        void release() { m_name.clear(); }

    private:
        int m_folder;
        std::string m_name;
    };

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
        CreatedFile created(folder, to);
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

    bool sameFile(const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

} // namespace

void clearSystemError() { errno = 0; }

int lastSystemError() { return errno != 0 ? errno : EIO; }

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

LikedFile readLikedIn(const std::filesystem::path& directory)
{
    const Fd folder = openFolderToSearch(directory);
    if (!folder)
        return {};
    return readLikedAt(folder.get(), kLikedFileName, true);
}

bool isRegularFileIn(
    const std::filesystem::path& folder, const std::filesystem::path::value_type* name)
{
    if (folder.empty())
        return isRegularFileAt(AT_FDCWD, name);
    const Fd fd = openFolderToSearch(folder);
    return fd && isRegularFileAt(fd.get(), name);
}

struct SaveTarget::State {
    Fd folder;
    struct stat remembered { };
};

void SaveTarget::StateDeleter::operator()(State* state) const { delete state; }

// Follows Liked.Dat in directory through any chain of links to the file a save replaces, so the
// links stay links and the file they lead to gets the new bytes.
std::optional<SaveTarget> SaveTarget::open(
    const std::filesystem::path& directory, SaveError& failure)
{
    const std::filesystem::path link = likedPath(directory);
    Fd folder = openFolderToWrite(AT_FDCWD, directory.c_str());
    std::filesystem::path folderPath = directory;
    std::string name = kLikedFileName;
    if (!folder) {
        const int error = errno;
        failure = saveError(
            error, "cannot write " + link.string() + ": cannot open its folder: " + reason(error));
        return std::nullopt;
    }

    const auto dangling = [&](int error) {
        failure = saveError(error, link.string() + " is a link to a missing file");
        return std::nullopt;
    };
    const auto loop = [&] {
        failure = saveError(ELOOP, link.string() + " is a link in a loop of links");
        return std::nullopt;
    };
    const auto locked = [&]() -> std::optional<SaveTarget> {
        if (const int error = lockFolder(folder.get()); error != 0) {
            failure = saveError(error,
                "cannot write " + (folderPath / name).string()
                    + ": another copy of the program has been saving it for "
                    + std::to_string(kLockWait.count()) + " seconds");
            return std::nullopt;
        }
        return SaveTarget(
            std::move(folderPath), std::move(name), StatePtr(new State { std::move(folder) }));
    };
    for (int links = 0;; ++links) {
        const std::filesystem::path path = folderPath / name;
        struct stat status { };
        if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            // No Liked.Dat yet: the save makes one. A link to nothing is another matter.
            if (error == ENOENT && links == 0)
                return locked();
            if (error == ENOENT)
                return dangling(error);
            failure = cannotWrite(path, error);
            return std::nullopt;
        }
        if (S_ISDIR(status.st_mode)) {
            failure = cannotWrite(path, EISDIR);
            return std::nullopt;
        }
        // Only a regular file is replaced: a FIFO, a device or a socket someone put there, or
        // linked to, is theirs.
        if (!S_ISLNK(status.st_mode) && !S_ISREG(status.st_mode)) {
            failure = saveError(EINVAL,
                links == 0
                    ? link.string() + " is " + kindOf(status.st_mode) + ", not a regular file"
                    : link.string() + " is a link to " + kindOf(status.st_mode)
                        + ", not to a regular file");
            return std::nullopt;
        }
        // A file made read-only says it is not to be written, even to root, for whom its mode
        // stops nothing.
        if (S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0) {
            failure = saveError(EACCES, "cannot write " + path.string() + ": it is read-only");
            return std::nullopt;
        }
        if (!S_ISLNK(status.st_mode))
            return locked();
        if (links == kMaxLinks)
            return loop();

        const auto text = readLinkAt(folder.get(), name.c_str());
        if (!text) {
            const int error = errno;
            failure = cannotWrite(path, error);
            return std::nullopt;
        }
        const std::filesystem::path next(*text);
        const std::filesystem::path nextName = next.filename();
        if (nextName.empty() || nextName == "." || nextName == "..") {
            failure = saveError(EISDIR, link.string() + " is a link to a folder");
            return std::nullopt;
        }
        // A relative link is read from the folder holding it, as the kernel does; an absolute
        // one makes openat ignore that folder.
        const std::filesystem::path nextFolder = next.parent_path();
        if (!nextFolder.empty()) {
            Fd nextFd = openFolderToWrite(folder.get(), nextFolder.c_str());
            if (!nextFd) {
                const int error = errno;
                if (error == ENOENT || error == ENOTDIR)
                    return dangling(error);
                if (error == ELOOP)
                    return loop();
                failure = cannotWrite(folderPath / next, error);
                return std::nullopt;
            }
            folder = std::move(nextFd);
            folderPath = next.is_absolute() ? nextFolder : folderPath / nextFolder;
        }
        name = nextName.native();
    }
}

LikedFile SaveTarget::readCurrent() const
{
    return readLikedAt(m_state->folder.get(), m_name.c_str(), false);
}

int SaveTarget::rememberFile()
{
    if (::fstatat(m_state->folder.get(), m_name.c_str(), &m_state->remembered, AT_SYMLINK_NOFOLLOW)
        != 0)
        return errno;
    return 0;
}

bool SaveTarget::isRememberedFile() const
{
    struct stat now { };
    return ::fstatat(m_state->folder.get(), m_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
        && sameFile(now, m_state->remembered);
}

bool SaveTarget::keepAs(const std::filesystem::path& kept)
{
    const int folder = m_state->folder.get();
    const char* name = m_name.c_str();
    const std::filesystem::path keptName = kept.filename();
    if (::linkat(folder, name, folder, keptName.c_str(), 0) == 0)
        return true;
    return errno != EEXIST && copyFileAt(folder, name, keptName.c_str());
}

void SaveTarget::removeKept(const std::filesystem::path& kept)
{
    ::unlinkat(m_state->folder.get(), kept.filename().c_str(), 0);
}

bool SaveTarget::syncFolder() { return ::fsync(m_state->folder.get()) == 0; }

// Regular files only: anything else with a temp name is not ours to remove.
void SaveTarget::removeStrayTemps(const StrayTemps& strays)
{
    const int folder = m_state->folder.get();
    Fd listing = openFolderToWrite(folder, ".");
    if (!listing)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing.get()), ::closedir);
    if (!dir)
        return;
    listing.release();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (strays.isTemp(entry->d_name))
            names.emplace_back(entry->d_name);
    }

    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto age = [&now](const timespec& then) {
        return std::chrono::seconds(now.tv_sec - then.tv_sec)
            + std::chrono::nanoseconds(now.tv_nsec - then.tv_nsec);
    };
    for (const std::string& name : names) {
        struct stat status { };
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode) && age(status.st_mtim) >= strays.age)
            ::unlinkat(folder, name.c_str(), 0);
    }
}

struct TempFile::State {
    const SaveTarget& target;
    Fd fd;
    std::string name; // set once created, cleared once renamed
};

TempFile::TempFile(const SaveTarget& target)
    : m_state(new State { target, {}, {} })
{
}

TempFile::~TempFile()
{
    if (!m_state->name.empty())
        ::unlinkat(m_state->target.m_state->folder.get(), m_state->name.c_str(), 0);
}

bool TempFile::create(const std::filesystem::path& path)
{
    const std::string name = path.filename().native();
    m_state->fd.reset(openAtRetrying(m_state->target.m_state->folder.get(), name.c_str(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!m_state->fd)
        return false;
    m_state->name = name;
    return true;
}

bool TempFile::isOpen() const { return bool(m_state->fd); }

bool TempFile::write(std::span<const std::uint8_t> bytes)
{
    return writeAll(m_state->fd.get(), bytes);
}

bool TempFile::sync() { return ::fsync(m_state->fd.get()) == 0; }

bool TempFile::close() { return m_state->fd.close(); }

bool TempFile::moveOverTarget()
{
    const int folder = m_state->target.m_state->folder.get();
    if (::renameat(folder, m_state->name.c_str(), folder, m_state->target.m_name.c_str()) != 0)
        return false;
    m_state->name.clear();
    return true;
}

} // namespace mPlFile::FileEngine
