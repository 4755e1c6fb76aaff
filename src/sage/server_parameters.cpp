/*
 * Rewrites SQL written with SQLite-style ? and ?N parameters into the server's $N form. Quoted
 * literals, quoted names and comments are copied untouched, so a ? inside them stays as written.
 * TranslateParameters walks the text once, using QuotedEnd and BlockCommentEnd to skip those
 * spans, and keeps the highest parameter number seen.
 */
#include "sage/server_parameters.h"

#include "sage/store_connection.h"

#include <algorithm>

namespace Sage::Sql {
namespace {

// SQLite's own limit: SQL text written for both backends stays within it.
constexpr long kHighestParameter = 32766;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The end of a literal or quoted name that starts at `start` with `quote`;
// a doubled quote stands for one inside it.
std::size_t QuotedEnd(std::string_view sql, std::size_t start, char quote) {
    // Starts past the opening quote; an unclosed literal runs to the end of the text, so the rest
    // is copied as it stands.
    std::size_t at = start + 1;
    while (at < sql.size()) {
        if (sql[at] == quote) {
            if (at + 1 < sql.size() && sql[at + 1] == quote) {
                at += 2;
                continue;
            }
            return at + 1;
        }
        ++at;
    }
    return sql.size();
}

// The end of a block comment; the server lets them nest.
std::size_t BlockCommentEnd(std::string_view sql, std::size_t start) {
    int depth = 0;
    std::size_t at = start;
    while (at + 1 < sql.size()) {
        if (sql[at] == '/' && sql[at + 1] == '*') {
            ++depth;
            at += 2;
        } else if (sql[at] == '*' && sql[at + 1] == '/') {
            at += 2;
            if (--depth == 0)
                return at;
        } else {
            ++at;
        }
    }
    return sql.size();
}

} // namespace

ServerSql TranslateParameters(std::string_view sql) {
    ServerSql result;
    result.Text.reserve(sql.size() + 8);
    std::size_t at = 0;
    while (at < sql.size()) {
        const char c = sql[at];
        std::size_t end = at + 1;
        if (c == '\'' || c == '"') {
            end = QuotedEnd(sql, at, c);
        } else if (c == '-' && at + 1 < sql.size() && sql[at + 1] == '-') {
            // A line comment ends before its newline, which the next pass copies as an ordinary
            // character.
            end = sql.find('\n', at);
            end = end == std::string_view::npos ? sql.size() : end;
        } else if (c == '/' && at + 1 < sql.size() && sql[at + 1] == '*') {
            end = BlockCommentEnd(sql, at);
        } else if (c == '?') {
            long number = 0;
            while (end < sql.size() && IsDigit(sql[end])) {
                number = number * 10 + (sql[end] - '0');
                // Checked inside the loop so that a long run of digits stops before number can
                // overflow.
                if (number > kHighestParameter)
                    throw StoreError(ErrorKind::Misuse,
                                     "a parameter number is too large in: " + std::string(sql));
                ++end;
            }
            // A bare ? takes the number after the highest so far: "?3, ?" becomes "$3, $4".
            if (end == at + 1) {
                number = result.ParameterCount + 1;
                if (number > kHighestParameter)
                    throw StoreError(ErrorKind::Misuse,
                                     "too many parameters in: " + std::string(sql));
            } else if (number == 0) {
                throw StoreError(ErrorKind::Misuse,
                                 "parameters are numbered from 1 in: " + std::string(sql));
            }
            // ParameterCount holds the highest number, not how many markers appear: "?2 ?2" gives
            // 2.
            result.ParameterCount = std::max(result.ParameterCount, static_cast<int>(number));
            result.Text += '$';
            result.Text += std::to_string(number);
            at = end;
            continue;
        }
        result.Text.append(sql.substr(at, end - at));
        at = end;
    }
    return result;
}

} // namespace Sage::Sql
