#pragma once

#include "sage/login_lock.h"
#include "sage/store_connection.h"

#include <string>
#include <vector>

namespace Integrity {

// A company to oneself, for as long as the object lives: the login lock of
// every user of the company, so no login starts meanwhile (a login takes its
// user's lock first and is refused with "(23)" while we hold it), and a lock
// of the repair's own, so two repairs never run at once.
class CompanyClaim {
public:
    enum class Result { Claimed, InUse, Failed };

    // `userNames`: every user of the company. On InUse `message` says who
    // holds the company; on Failed why no lock could be taken. Nothing is
    // held unless Claimed.
    // `server`: the connection to a server company's database, whose
    // session then holds the locks until it closes.
    Result Claim(const std::string& dataPath, const std::vector<std::string>& userNames,
                 std::string& message, Sage::Sql::Database* server = nullptr);
    // The same answer without taking a lock or making a file (a dry run
    // must leave the folder as it is).
    static Result Probe(const std::string& dataPath, const std::vector<std::string>& userNames,
                        std::string& message, Sage::Sql::Database* server = nullptr);
    void Release() { m_locks.clear(); }

private:
    std::vector<Sage::LoginLock> m_locks;
};

} // namespace Integrity
