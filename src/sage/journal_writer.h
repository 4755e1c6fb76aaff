#pragma once

#include "sage/store_connection.h"

#include <string>

namespace Sage {

// Writes the rows of the journal, each into its change. A change begins
// with its first row, takes the next free change number then, and ends when
// EndChange is called; every row between carries its number and kind. Rows
// must be written inside the caller's write transaction, which makes the
// number its own: no other connection can take it before the commit.
class JournalWriter {
public:
    JournalWriter() = default;
    JournalWriter(Sql::Database& database, std::string userName);

    // The kind of the next change to begin, and for an undo the change it
    // takes back; a change already begun keeps its own.
    void NextChange(std::string kind, long long undoes = 0);
    void Write(const std::string& table, const std::string& recordKey, const std::string& field,
               const std::string& oldText, const std::string& newText);
    // The next row begins a new change, of kind "save" unless NextChange
    // says otherwise.
    void EndChange();
    // The number of the change begun, 0 when none is.
    long long CurrentChange() const { return m_change; }

private:
    Sql::Statement m_insert;
    Sql::Statement m_nextNumber;
    std::string m_userName;
    std::string m_kind;
    long long m_undoes = 0;
    long long m_change = 0;
};

// The time of a journal row: UTC to the millisecond, "2026-12-13T06:36:26.123Z".
std::string JournalTimeNow();

} // namespace Sage

namespace Sage {

// Ends the writer's change with the scope, when the write in it is a change
// of its own rather than one of a group.
class ChangeScope {
public:
    ChangeScope(JournalWriter& writer, bool ownChange) : m_writer(writer), m_own(ownChange) {}
    ~ChangeScope() {
        if (m_own)
            m_writer.EndChange();
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    JournalWriter& m_writer;
    bool m_own;
};

} // namespace Sage
