// Unprivileged: runs a check as a user the file system's permissions apply to.
//
// Root may write into any folder, so a check that a folder is off limits cannot run as root.
// When the tests run as root the check runs in a child process that has become the user
// nobody; otherwise it runs in a child process as the current user. The child's exit status
// carries the result back.
#pragma once

#include <functional>
#include <optional>

#include <sys/types.h>

struct UnprivilegedUser {
    uid_t uid;
    gid_t gid;
};

// nobody when running as root, else the current user; nullopt when root has no nobody to be.
std::optional<UnprivilegedUser> unprivilegedUser();

// Exit statuses runUnprivileged gives for a child that did not get to report.
inline constexpr int kCouldNotFork = -1;
inline constexpr int kCouldNotBecomeUser = -2;
inline constexpr int kChildDied = -3;
inline constexpr int kCheckThrew = -4;

// Runs check in a child process as user; its return value (0 to 253), or one of the codes above.
int runUnprivileged(const UnprivilegedUser& user, const std::function<int()>& check);
