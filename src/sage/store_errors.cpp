/*
 * Turns a Sql::StoreError into a clause for the user about what went wrong in the company store,
 * and wraps that clause into a whole sentence with the action and the company. The system error
 * number is checked first, and only for kinds that come from the system, so a full disk or a
 * read-only file system reads the same whatever kind carried it. After that, a phrase is picked by
 * kind. Each text ends with the error's own message in parentheses.
 */
#include "sage/store_errors.h"

#include <cerrno>
#include <cstring>

namespace Sage {
namespace {

// Gives the C library's message for an error number, or an empty string for 0.
std::string SystemText(int systemError) {
    return systemError != 0 ? std::string(std::strerror(systemError)) : std::string();
}

} // namespace

std::string StoreErrorText(const Sql::StoreError& error) {
    using Sql::ErrorKind;
    // The system's error number is kept from the last call that failed in
    // the system, so it speaks only for the failures that come from there.
    const ErrorKind kind = error.Kind();
    // A Busy error with a leftover errno gets 0 here, so it is never taken for a full disk below.
    const bool fromSystem = kind == ErrorKind::Io || kind == ErrorKind::CannotOpen ||
                            kind == ErrorKind::ReadOnly || kind == ErrorKind::Full;
    const int system = fromSystem ? error.SystemError() : 0;
    const std::string detail = " (" + std::string(error.what()) + ")";
    // Checked before the switch, so an Io error with ENOSPC reads as a full disk rather than as a
    // failed read or write.
    if (kind == ErrorKind::Full || system == ENOSPC || system == EDQUOT)
        return "the disk that holds the company store is full" + detail;
    if (system == EROFS)
        return "the company store lies on a read-only file system" + detail;
    switch (kind) {
    case ErrorKind::Busy:
        // With kStoreBusyMilliseconds at 5000 this reads "longer than 5 seconds"; integer division
        // drops any part of a second.
        return "the company store is busy: another program has been writing to it for longer "
               "than " +
               std::to_string(kStoreBusyMilliseconds / 1000) + " seconds" + detail;
    case ErrorKind::Corrupt:
        return "the company store is damaged" + detail;
    case ErrorKind::NotAStore:
        return "the company store is damaged or is not a company store" + detail;
    case ErrorKind::ReadOnly:
        return "the company store can only be read" + detail;
    case ErrorKind::Permission:
        return "this user may not change the company store" + detail;
    case ErrorKind::CannotOpen:
        if (system == EACCES || system == EPERM)
            return "this user may not open the company store or a file beside it" + detail;
        return "the company store or a file beside it cannot be opened" + detail;
    case ErrorKind::Io:
        // When the system gave a number, "(what: system message)" replaces the plain detail.
        return "the disk failed to read or write the company store" +
               (system != 0 ? " (" + std::string(error.what()) + ": " + SystemText(system) + ")"
                            : detail);
    case ErrorKind::Unreachable:
        // The server may have been reached and have refused: the detail
        // says which.
        return "no connection could be made to the company's database" + detail;
    case ErrorKind::Lost:
        return "the connection to the database server that holds the company broke off; "
               "nothing of the unfinished change was kept" +
               detail;
    case ErrorKind::Full:
    case ErrorKind::Other:
    case ErrorKind::Range:
    case ErrorKind::Misuse:
        break;
    }
    return "the company store failed" + detail;
}

std::string StoreFailureText(std::string_view action, const std::string& company,
                             const Sql::StoreError& error) {
    // For example, "Reading the next product" in company Shop gives "Reading the next product
    // failed in the company Shop: the company store is damaged (...)".
    return std::string(action) + " failed in the company " + company + ": " + StoreErrorText(error);
}

} // namespace Sage
