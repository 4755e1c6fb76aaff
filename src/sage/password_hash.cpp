/*
 * Hashes passwords with libsodium's argon2id at its interactive costs, and checks a password
 * against a stored hash only after parsing that hash's memory, pass and lane settings and refusing
 * any outside the header's limits. The library is started once, on first use, and the outcome of
 * that start is kept.
 */
#include "sage/password_hash.h"

#include <sodium.h>

#include <charconv>
#include <stdexcept>
#include <string_view>

namespace Sage {
namespace {

// The static keeps the first outcome of sodium_init, so a failed start is never retried.
bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Reads "name=digits" at the front of `text` and moves past it.
bool ReadSetting(std::string_view& text, std::string_view name, unsigned long long& value) {
    // The text must be longer than the name so that text[name.size()] exists; e.g. "m=65536,t=2"
    // with name "m" passes.
    if (text.size() <= name.size() || text.substr(0, name.size()) != name ||
        text[name.size()] != '=')
        return false;
    text.remove_prefix(name.size() + 1);
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool Skip(std::string_view& text, std::string_view expected) {
    if (text.substr(0, expected.size()) != expected)
        return false;
    text.remove_prefix(expected.size());
    return true;
}

// "$argon2id$v=19$m=65536,t=2,p=1$salt$hash" with costs within the limits.
bool HashWithinLimits(std::string_view hash) {
    // A hash that would not fit libsodium's own buffer, or that holds a NUL that c_str() would cut
    // it at, is refused.
    if (hash.size() >= crypto_pwhash_STRBYTES || hash.find('\0') != std::string_view::npos)
        return false;
    unsigned long long memory = 0;
    unsigned long long passes = 0;
    unsigned long long lanes = 0;
    if (!Skip(hash, "$argon2id$v=19$") || !ReadSetting(hash, "m", memory) || !Skip(hash, ",") ||
        !ReadSetting(hash, "t", passes) || !Skip(hash, ",") || !ReadSetting(hash, "p", lanes) ||
        !Skip(hash, "$"))
        return false;
    // Zero is refused as well as too much; e.g. m=65536 lies within 262144.
    return memory > 0 && memory <= kMostHashMemoryKiB && passes > 0 && passes <= kMostHashPasses &&
           lanes > 0 && lanes <= kMostHashLanes;
}

} // namespace

std::optional<std::string> HashPassword(const std::string& password) {
    if (!SodiumReady())
        return std::nullopt;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return std::string(hash);
}

PasswordCheck CheckPassword(const std::string& password, const std::string& storedHash) {
    // A damaged hash is reported even when the library cannot start.
    if (!HashWithinLimits(storedHash))
        return PasswordCheck::DamagedHash;
    if (!SodiumReady())
        throw std::runtime_error("The password library cannot start");
    // Any nonzero result from verify counts as Wrong.
    return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0
               ? PasswordCheck::Matches
               : PasswordCheck::Wrong;
}

} // namespace Sage
