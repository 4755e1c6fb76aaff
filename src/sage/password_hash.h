#pragma once

#include <optional>
#include <string>

namespace Sage {

// Password hashes as the users table keeps them: libsodium's argon2id string
// form, which carries its own salt and cost settings.
std::optional<std::string> HashPassword(const std::string& password);

enum class PasswordCheck { Matches, Wrong, DamagedHash };

// A stored hash is read before it is used: one that is not an argon2id
// string, or that asks for more memory, passes or lanes than any hash this
// program writes, is damaged. Verifying a crafted one would take the login
// hours, or all the machine's memory.
PasswordCheck CheckPassword(const std::string& password, const std::string& storedHash);

// The most a stored hash may ask for: well above what HashPassword writes.
inline constexpr unsigned long long kMostHashMemoryKiB = 256ULL * 1024;
inline constexpr unsigned long long kMostHashPasses = 10;
inline constexpr unsigned long long kMostHashLanes = 1;

} // namespace Sage
