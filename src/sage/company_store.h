#pragma once

#include "sage/store_connection.h"
#include "shared/status.h"

#include <string>
#include <vector>

namespace Sage {

// Where a company folder keeps its store: the SQLite file beside setup.dta,
// or the database on a server that setup.dta's STORE= line names.
struct StoreLocation {
    std::string DataPath;
    std::string FilePath;      // stock.db in the folder
    std::string ServerAddress; // the STORE= value; empty for the file
    bool OnServer() const { return !ServerAddress.empty(); }
    // For messages: the file's path, or the server's address.
    std::string Label() const;
};

// Reads setup.dta's STORE= line, if any. Why not when the setup file cannot
// be read (unreadable) or its STORE= line may not be used (refused).
MKesLib::Result<StoreLocation> LocateStore(const std::string& dataPath);

// Opens the company's database on its server; with `readOnly` nothing that
// runs on the connection can change it. Throws StoreError (Unreachable
// names the server and says why).
Sql::Database OpenServerStore(const StoreLocation& where, bool readOnly);

// The login lock of a user of a server company: held by the connection for
// its whole life, gone with it (a program that dies or loses the network
// lets go of it at once). False when another connection holds it.
bool TryServerLoginLock(Sql::Database& database, const std::string& userName);
// Gives each user of a server company made by an older program its own
// login_key, in one transaction, so that two users' logins can never meet
// in one lock. Throws StoreError (a user who may not alter the users
// table: Permission); the logins work as the older program's till then.
void AddLoginKeys(Sql::Database& database);
// Whether another connection holds a user's login lock now, without taking it.
bool ServerLoginHeld(Sql::Database& database, const std::string& userName);
// Whether any user is logged in to the server company of a folder now; false
// for a company in a file, or when its server cannot be asked (nobody can be
// logged in to a server that cannot be reached).
bool AnyServerLoginHeld(const std::string& dataPath);

} // namespace Sage
