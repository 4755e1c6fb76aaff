/*
 * Makes a repair the only user of a company by taking login locks: the repair's own lock first,
 * then one lock per user name. On a server the locks belong to the connection's session, so the
 * object keeps nothing. With a data folder, each Sage::LoginLock is kept in m_locks until Release
 * or destruction. Probe asks the same questions in the same order through the held-by queries and
 * takes nothing.
 */
#include "integrity/company_claim.h"

#include "sage/company_store.h"

namespace Integrity {
namespace {

// The name under which the repair takes a login lock of its own: with a
// space, so no user of a company is likely to carry it.
constexpr const char* kRepairLockName = "tallyrow-company repair";

// Reported when the repair's own lock is already held, before any user is looked at.
MKesLib::Status AnotherRepair(const std::string& dataPath) {
    return MKesLib::Status::Busy("Another repair of the company in " + dataPath + " is running");
}

// Names are joined with commas and a final "and": users u1, u2 and u3 give "u1, u2 and u3 are
// logged in", and a single u1 gives "u1 is".
MKesLib::Status LoggedIn(const std::string& dataPath, const std::vector<std::string>& users) {
    std::string names;
    for (std::size_t i = 0; i < users.size(); ++i)
        names += (i == 0 ? "" : i + 1 == users.size() ? " and " : ", ") + users[i];
    return MKesLib::Status::Busy(names + (users.size() == 1 ? " is" : " are") +
                                 " logged in to the company in " + dataPath +
                                 " (23); the repair needs the company to itself");
}

} // namespace

MKesLib::Status CompanyClaim::Claim(const std::string& dataPath,
                                    const std::vector<std::string>& userNames,
                                    Sage::Sql::Database* server) {
    // Releasing first means a second Claim on the same object never keeps locks from an earlier
    // one.
    Release();
    if (server) {
        // A login lock on the server is its connection's: the repair's
        // session holds the users' locks, and its own, until it closes.
        if (!Sage::TryServerLoginLock(*server, kRepairLockName)) {
            return AnotherRepair(dataPath);
        }
        // Every user is tried even after one is found busy, so the message names all users who are
        // logged in.
        std::vector<std::string> loggedIn;
        for (const std::string& user : userNames)
            if (!Sage::TryServerLoginLock(*server, user))
                loggedIn.push_back(user);
        if (loggedIn.empty())
            return {};
        return LoggedIn(dataPath, loggedIn);
    }
    // Locks are gathered in a local vector and moved into m_locks only when all were taken; on an
    // early return that vector and its locks are destroyed. The reference that emplace_back
    // returns is used only before the next emplace_back, which may move the vector's storage.
    std::vector<Sage::LoginLock> locks;
    std::vector<std::string> loggedIn;
    Sage::LoginLock& own = locks.emplace_back();
    if (const MKesLib::Status taken = own.Acquire(dataPath, kRepairLockName); !taken.Ok()) {
        if (taken.Is(MKesLib::FailureKind::Busy))
            return AnotherRepair(dataPath);
        return MKesLib::Status::Other(taken.Reason());
    }
    for (const std::string& user : userNames) {
        Sage::LoginLock& lock = locks.emplace_back();
        if (const MKesLib::Status taken = lock.Acquire(dataPath, user); !taken.Ok()) {
            // A failure other than Busy ends the claim at once with its reason, and the remaining
            // users are not tried.
            if (!taken.Is(MKesLib::FailureKind::Busy))
                return MKesLib::Status::Other(taken.Reason());
            loggedIn.push_back(user);
        }
    }
    if (!loggedIn.empty()) {
        return LoggedIn(dataPath, loggedIn);
    }
    m_locks = std::move(locks);
    return {};
}

MKesLib::Status CompanyClaim::Probe(const std::string& dataPath,
                                    const std::vector<std::string>& userNames,
                                    Sage::Sql::Database* server) {
    // One lambda picks the server query or the file query, so the server and file cases ask the
    // same questions in the same order.
    const auto held = [&](const std::string& name) {
        return server ? Sage::ServerLoginHeld(*server, name)
                      : Sage::LoginLock::HeldBy(dataPath, name);
    };
    if (held(kRepairLockName)) {
        return AnotherRepair(dataPath);
    }
    std::vector<std::string> loggedIn;
    for (const std::string& user : userNames)
        if (held(user))
            loggedIn.push_back(user);
    if (loggedIn.empty())
        return {};
    return LoggedIn(dataPath, loggedIn);
}

} // namespace Integrity
