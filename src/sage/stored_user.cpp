/*
 * Looks up a company user by the name a person types and checks a password against that user's
 * stored hash, both through one prepared statement built for the connection's backend. NameOf and
 * Check each bind the typed name, read at most one row and reset the statement as they leave, so
 * either can run after the other. Both answer with the name as the users table holds it, never the
 * typed one.
 */
#include "sage/stored_user.h"

#include "sage/login_texts.h"
#include "sage/password_hash.h"

namespace Sage {

StoredUser::StoredUser(Sql::Database& database)
    : m_lookup(database,
               // The embedded users table compares its names without case
               // itself; a server's compares them as they are.
               database.Kind() == Sql::Backend::Embedded
                   ? "SELECT name, password_hash FROM users WHERE name = ?1"
                   : "SELECT name, password_hash FROM users WHERE lower(name) = lower(?1)") {}

// Only the first matching row is read; a typed name that matches no row gives nothing rather than
// an error.
std::optional<std::string> StoredUser::NameOf(const std::string& typedName) {
    Sql::ResetOnExit reset(m_lookup);
    m_lookup.Bind(1, typedName);
    if (!m_lookup.Step())
        return std::nullopt;
    return m_lookup.Text(0);
}

MKesLib::Result<std::string> StoredUser::Check(const std::string& typedName,
                                               const std::string& password) {
    // The name and hash are copied out inside the block so they outlive the statement's reset.
    std::string storedName;
    std::string storedHash;
    {
        Sql::ResetOnExit reset(m_lookup);
        m_lookup.Bind(1, typedName);
        if (!m_lookup.Step())
            return MKesLib::Status::Refused(LoginTexts::kWrongUserOrPassword);
        storedName = m_lookup.Text(0);
        storedHash = m_lookup.Text(1);
    }
    // Only Matches yields the stored name. A wrong password gets the same refusal as an unknown
    // name, so the two cannot be told apart, while a hash that CheckPassword cannot read is
    // reported as damage naming the stored user.
    switch (CheckPassword(password, storedHash)) {
    case PasswordCheck::Matches:
        return storedName;
    case PasswordCheck::Wrong:
        return MKesLib::Status::Refused(LoginTexts::kWrongUserOrPassword);
    case PasswordCheck::DamagedHash:
        return MKesLib::Status::Damaged("The record of user " + storedName +
                                        " is damaged: its password hash is not one this program "
                                        "writes");
    }
    // Reached only for a result outside the three cases above; refusing then grants nothing.
    return MKesLib::Status::Refused(LoginTexts::kWrongUserOrPassword);
}

} // namespace Sage
