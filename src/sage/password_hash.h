#pragma once

#include <optional>
#include <string>

namespace Sage {

// Password hashes as the users table keeps them: libsodium's argon2id string
// form, which carries its own salt and cost settings.
std::optional<std::string> HashPassword(const std::string& password);
bool PasswordMatches(const std::string& password, const std::string& storedHash);

} // namespace Sage
