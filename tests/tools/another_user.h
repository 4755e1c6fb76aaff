#pragma once

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace ToolTests {

// A user without rights to what the tests make, to prove what happens where
// permissions refuse: root ignores them. Made when missing (as root), so a
// test can run a program as that user through setpriv. Empty when that
// cannot be done; `why` then says why, for the skip.
inline std::string AnotherUser(std::string& why) {
    static const char* name = "tallyrow-test-other";
    if (::geteuid() != 0) {
        why = "not root, so no other user can be switched to";
        return {};
    }
    if (::access("/usr/bin/setpriv", X_OK) != 0) {
        why = "/usr/bin/setpriv is missing";
        return {};
    }
    if (!::getpwnam(name)) {
        const std::string command = std::string("useradd --system --no-create-home --shell "
                                                "/usr/sbin/nologin ") +
                                    name + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || !::getpwnam(name)) {
            why = "the user " + std::string(name) + " cannot be made";
            return {};
        }
    }
    return name;
}

// The start of a command line that runs the rest as `user`.
inline std::vector<std::string> AsUser(const std::string& user) {
    return {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", "--"};
}

} // namespace ToolTests
