#pragma once

#include "sage/store_connection.h"
#include "shared/status.h"

#include <optional>
#include <string>

namespace Sage {

// Finds a user of the company by the name a person types, whatever its
// letter case, the way a login finds it, so that every writer names the
// user in the journal as the company stores the name (and Undo Last
// Correction, which looks for the stored name, finds what was written).
class StoredUser {
public:
    StoredUser() = default;
    explicit StoredUser(Sql::Database& database);

    // The name as the users table holds it; nothing when it is no user.
    std::optional<std::string> NameOf(const std::string& typedName);
    // The stored name when `password` is that user's; the refusal otherwise
    // (a login's words: a stranger learns no more from it than from a login).
    MKesLib::Result<std::string> Check(const std::string& typedName, const std::string& password);

private:
    Sql::Statement m_lookup;
};

} // namespace Sage
