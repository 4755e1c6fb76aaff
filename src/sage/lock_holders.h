#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace Sage {

// A process that holds a flock on a file, as the system lists it.
struct LockHolder {
    long long ProcessId = 0;
    std::optional<uid_t> UserId; // unknown when the process cannot be looked at
    bool Exclusive = false;
};

// Who holds flock locks on the file (its device and inode), from the system's
// list of locks (/proc/locks); empty where the system keeps none or the file
// is not locked. Waiters are not holders and are left out.
std::vector<LockHolder> FlockHolders(const struct stat& file);

// The same, from the text of such a list: separate so it can be tested.
std::vector<LockHolder> FlockHoldersIn(const std::string& locksList, const struct stat& file);

// The name of a user, or the number when the system knows no name.
std::string UserNameOf(uid_t userId);

// "process 123 of user alice" for each holder, joined; "another process"
// when the system does not say.
std::string DescribeHolders(const std::vector<LockHolder>& holders);

} // namespace Sage
