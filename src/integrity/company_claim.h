#pragma once

#include "sage/login_lock.h"
#include "sage/store_connection.h"
#include "shared/status.h"

#include <string>
#include <vector>

namespace Integrity {

// A company to oneself, for as long as the object lives: the login lock of
// every user of the company, so no login starts meanwhile (a login takes its
// user's lock first and is refused with "(23)" while we hold it), and a lock
// of the repair's own, so two repairs never run at once.
class CompanyClaim {
public:
    // `userNames`: every user of the company. Busy, saying who holds the
    // company, when someone does; another failure when no lock could be
    // taken. Nothing is held unless it succeeds.
    // `server`: the connection to a server company's database, whose
    // session then holds the locks until it closes.
    MKesLib::Status Claim(const std::string& dataPath, const std::vector<std::string>& userNames,
                          Sage::Sql::Database* server = nullptr);
    // The same answer without taking a lock or making a file (a dry run
    // must leave the folder as it is).
    static MKesLib::Status Probe(const std::string& dataPath,
                                 const std::vector<std::string>& userNames,
                                 Sage::Sql::Database* server = nullptr);
    void Release() { m_locks.clear(); }

private:
    std::vector<Sage::LoginLock> m_locks;
};

} // namespace Integrity
