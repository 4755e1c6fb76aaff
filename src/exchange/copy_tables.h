#pragma once

#include "exchange/company_copy.h"
#include "exchange/held_values.h"
#include "sage/store_connection.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace Exchange {

// A copy that cannot be made as asked: a value the target cannot hold, a
// target database that is not empty. The text is for the user.
class CopyRefused : public std::runtime_error {
public:
    explicit CopyRefused(const std::string& text, Mending mending = Mending::None)
        : std::runtime_error(text), m_mending(mending) {}
    Mending HowMended() const { return m_mending; }

private:
    Mending m_mending;
};

// A failure to read the company being copied, told apart from a failure of
// the copy's own store; the text is the store's reason.
class SourceFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CopiedColumn {
    // What the source's SELECT reads: the column, or for a journal of an
    // older schema the value an upgrade gives the column it lacks.
    std::string Source;
    std::string Target;
    ColumnHolds Holds = ColumnHolds::Text;
    // Never shown in a message (a password hash).
    bool Secret = false;
};

struct CopiedTable {
    std::string Name;
    // The first column is the row's own number, and rows are read in its
    // order a page at a time; else the table is small and read whole.
    bool Numbered = false;
    // For messages: what a row is ("product") and the column that names it.
    std::string Record;
    int NamingColumn = 0;
    // Damage in it is what a repair puts right.
    bool Repaired = false;
    std::vector<CopiedColumn> Columns;
};

// Every table of a company store, in the order they are copied: setup,
// users, products, transactions, journal.
class CopyPlan {
public:
    explicit CopyPlan(long long sourceSchemaVersion);
    const std::vector<CopiedTable>& Tables() const { return m_tables; }

private:
    std::vector<CopiedTable> m_tables;
};

// Copies one table's rows; answers how many. Throws CopyRefused naming the
// record and field of a value the target cannot hold, SourceFailure when
// the source cannot be read, and Sql::StoreError when the target fails.
long long CopyTable(Sage::Sql::Database& source, Sage::Sql::Database& target,
                    const CopiedTable& table, bool server, const CopyProgress& progress);

} // namespace Exchange
