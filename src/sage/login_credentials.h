#pragma once

#include <string>

namespace Sage {

// The secret of the program's one login, kept out of the program-wide state:
// only the start-up (which reads the remembered one), the login dialog (which
// asks for it) and the session (which logs in with it) are handed this. The
// user name stays in the state, where the status bar and the journal read it.
struct LoginCredentials {
    std::string Password;
};

} // namespace Sage
