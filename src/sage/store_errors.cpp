#include "sage/store_session.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace Sage {
namespace {

std::string SystemText(int systemError) {
    return systemError != 0 ? std::string(std::strerror(systemError)) : std::string();
}

} // namespace

std::string StoreErrorText(const Sql::SqliteError& error) {
    // The system's error number is kept from the last call that failed in
    // the system, so it speaks only for the failures that come from there.
    const int code = error.Code();
    const bool fromSystem = code == SQLITE_IOERR || code == SQLITE_CANTOPEN ||
                            code == SQLITE_READONLY || code == SQLITE_FULL;
    const int system = fromSystem ? error.SystemError() : 0;
    const std::string detail = " (" + std::string(error.what()) + ")";
    if (code == SQLITE_FULL || system == ENOSPC || system == EDQUOT)
        return "the disk that holds the company store is full" + detail;
    if (system == EROFS)
        return "the company store lies on a read-only file system" + detail;
    switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "the company store is busy: another program has been writing to it for longer "
               "than " +
               std::to_string(kStoreBusyMilliseconds / 1000) + " seconds" + detail;
    case SQLITE_CORRUPT:
        return "the company store is damaged" + detail;
    case SQLITE_NOTADB:
        return "the company store is damaged or is not a company store" + detail;
    case SQLITE_READONLY:
        return "the company store can only be read" + detail;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return "this user may not change the company store" + detail;
    case SQLITE_CANTOPEN:
        if (system == EACCES || system == EPERM)
            return "this user may not open the company store or a file beside it" + detail;
        return "the company store or a file beside it cannot be opened" + detail;
    case SQLITE_IOERR:
        return "the disk failed to read or write the company store" +
               (system != 0 ? " (" + std::string(error.what()) + ": " + SystemText(system) + ")"
                            : detail);
    default:
        return "the company store failed" + detail;
    }
}

std::string StoreFailureText(std::string_view action, const std::string& company,
                             const Sql::SqliteError& error) {
    return std::string(action) + " failed in the company " + company + ": " + StoreErrorText(error);
}

} // namespace Sage
