/*
 * Journals saved field values, grouping rows into numbered changes. The writer prepares its insert
 * and next-number query once. The first Write after EndChange fetches the next number, and every
 * later Write reuses it, with the kind and undone change that NextChange set before that first
 * row. JournalTimeNow stamps each row.
 */
#include "sage/journal_writer.h"

#include "sage/store_fields.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace Sage {

std::string JournalTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds within the current second: an epoch time of 1234567 ms gives 567, printed
    // as ".567".
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm parts{};
    // gmtime_r fills the caller's struct with UTC, rather than the shared static result gmtime
    // returns.
    gmtime_r(&seconds, &parts);
    char buffer[40];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &parts);
    // A change journalled without its time would be a record that lies.
    if (length == 0)
        throw std::runtime_error("The time of a change could not be written");
    const int more = std::snprintf(buffer + length, sizeof buffer - length, ".%03dZ",
                                   static_cast<int>(milliseconds));
    // snprintf returns the length it wanted; a value not below the room left means the suffix was
    // cut.
    if (more < 0 || static_cast<std::size_t>(more) >= sizeof buffer - length)
        throw std::runtime_error("The time of a change could not be written");
    return buffer;
}

JournalWriter::JournalWriter(Sql::Database& database, std::string userName)
    : m_insert(database,
               "INSERT INTO journal(CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, FIELD_NAME, "
               "OLD_VALUE, NEW_VALUE, CHANGE_NUMBER, CHANGE_KIND, UNDOES) "
               "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"),
      m_nextNumber(database, "SELECT coalesce(max(CHANGE_NUMBER), 0) + 1 FROM journal"),
      m_userName(std::move(userName)), m_kind(kChangeSave) {}

void JournalWriter::NextChange(std::string kind, long long undoes) {
    if (m_change != 0)
        return;
    m_kind = std::move(kind);
    m_undoes = undoes;
}

void JournalWriter::Write(const std::string& table, const std::string& recordKey,
                          const std::string& field, const std::string& oldText,
                          const std::string& newText) {
    if (m_change == 0) {
        Sql::ResetOnExit reset(m_nextNumber);
        m_nextNumber.Step();
        // In an empty journal coalesce gives 0, so the first change is number 1.
        m_change = m_nextNumber.Integer(0);
    }
    Sql::ResetOnExit reset(m_insert);
    m_insert.Bind(1, JournalTimeNow())
        .Bind(2, m_userName)
        .Bind(3, table)
        .Bind(4, recordKey)
        .Bind(5, field)
        .Bind(6, oldText)
        .Bind(7, newText)
        .Bind(8, m_change)
        .Bind(9, m_kind)
        .Bind(10, m_undoes);
    m_insert.Run();
}

void JournalWriter::EndChange() {
    // Clearing the number makes the next Write fetch a fresh one, and the kind and undone change
    // go back to their defaults.
    m_change = 0;
    m_kind = kChangeSave;
    m_undoes = 0;
}

} // namespace Sage
