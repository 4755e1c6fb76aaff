#pragma once

#include "sage/store_connection.h"

#include <string>

// What a refused login says, whichever backend holds the company.
namespace Sage::LoginTexts {

// The same for a name that is no user and for a wrong password, so that the
// answer does not tell a stranger which user names exist.
inline constexpr const char* kWrongUserOrPassword = "The user name or password is not correct";

inline std::string NotAStoreText(const std::string& storeLabel, const Sql::StoreError& error) {
    return "The store " + storeLabel +
           " is not a company store this program knows: " + error.what();
}

// A company that the login refuses because it can only be read; `why` names
// the file, folder or server and what it said.
inline std::string ReadOnlyText(const std::string& company, const std::string& why) {
    return "The company " + company + " can only be read, not changed: " + why;
}

inline std::string AlreadyLoggedInText(const std::string& userName) {
    return "User " + userName + " is already logged in to this company (23)";
}

} // namespace Sage::LoginTexts
