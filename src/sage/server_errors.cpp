#include "sage/server_errors.h"

#include <algorithm>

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

namespace {

bool IsStateCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

} // namespace

ConnectionFailure ReadConnectionFailure(std::string_view verbose) {
    // Each error the server sent reads "SEVERITY:  XXXXX: words", then
    // lines of detail, the last "LOCATION:  function, file:line"; libpq
    // may have tried more than once, and the last attempt's state counts.
    ConnectionFailure failure;
    std::string kept;
    while (!verbose.empty()) {
        const std::size_t end = verbose.find('\n');
        std::string_view line = verbose.substr(0, end);
        verbose.remove_prefix(end == std::string_view::npos ? verbose.size() : end + 1);
        if (line.starts_with("LOCATION:  "))
            continue;
        const std::size_t severity = line.find(":  ");
        if (severity != std::string_view::npos && line.size() >= severity + 10 &&
            line.substr(severity + 8, 2) == ": ") {
            const std::string_view state = line.substr(severity + 3, 5);
            if (std::all_of(state.begin(), state.end(), IsStateCharacter)) {
                failure.State = state;
                kept.append(line.substr(0, severity + 3));
                line.remove_prefix(severity + 10);
            }
        }
        kept.append(line);
        kept += '\n';
    }
    failure.Text = OneLine(kept);
    return failure;
}

} // namespace Sage::Sql
