#include "sage/server_errors.h"

namespace Sage::Sql {

ErrorKind ServerErrorKind(std::string_view sqlState) {
    if (sqlState.size() != 5)
        return ErrorKind::Other;
    if (sqlState.substr(0, 2) == "08")
        return ErrorKind::Lost;
    struct Known {
        std::string_view State;
        ErrorKind Kind;
    };
    static constexpr Known known[] = {
        {"53100", ErrorKind::Full},       // disk full
        {"40001", ErrorKind::Busy},       // serialization failure
        {"40P01", ErrorKind::Busy},       // deadlock detected
        {"55P03", ErrorKind::Busy},       // lock not available (lock_timeout)
        {"57014", ErrorKind::Busy},       // query canceled (statement_timeout)
        {"42501", ErrorKind::Permission}, // insufficient privilege
        {"25006", ErrorKind::ReadOnly},   // read-only SQL transaction
        {"22003", ErrorKind::Range},      // numeric value out of range
        {"57P01", ErrorKind::Lost},       // admin shutdown
        {"57P02", ErrorKind::Lost},       // crash shutdown
        {"57P03", ErrorKind::Lost},       // cannot connect now
    };
    for (const Known& entry : known)
        if (entry.State == sqlState)
            return entry.Kind;
    return ErrorKind::Other;
}

std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    bool space = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            space = true;
            continue;
        }
        if (space && !line.empty())
            line += ' ';
        space = false;
        line += c;
    }
    return line;
}

} // namespace Sage::Sql
