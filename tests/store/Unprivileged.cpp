// Unprivileged: runs a check in a child process as a user without root's rights.
#include "Unprivileged.h"

#include <cerrno>
#include <exception>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kStatusCouldNotBecomeUser = 255;
constexpr int kStatusThrew = 254;

} // namespace

std::optional<UnprivilegedUser> unprivilegedUser()
{
    if (::geteuid() != 0)
        return UnprivilegedUser { ::geteuid(), ::getegid() };
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid == 0)
        return std::nullopt;
    return UnprivilegedUser { nobody->pw_uid, nobody->pw_gid };
}

int runUnprivileged(const UnprivilegedUser& user, const std::function<int()>& check)
{
    const pid_t child = ::fork();
    if (child < 0)
        return kCouldNotFork;
    if (child == 0) {
        // The group first: once the user is dropped there is no right left to change it.
        if (::geteuid() != user.uid
            && (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0))
            ::_exit(kStatusCouldNotBecomeUser);
        if (::geteuid() == 0)
            ::_exit(kStatusCouldNotBecomeUser);
        int result = kStatusThrew;
        try {
            result = check();
        } catch (const std::exception&) {
        }
        // _exit: the child must not run the parent's test framework teardown.
        ::_exit(result & 0xFF);
    }
    int status = 0;
    pid_t waited = -1;
    do
        waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != child || !WIFEXITED(status))
        return kChildDied;
    switch (WEXITSTATUS(status)) {
    case kStatusCouldNotBecomeUser:
        return kCouldNotBecomeUser;
    case kStatusThrew:
        return kCheckThrew;
    default:
        return WEXITSTATUS(status);
    }
}
