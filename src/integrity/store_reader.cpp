/*
 * Reads a company store for the integrity check and turns every store error and failed status into
 * ReadFailure, with a reason for the user. Prepare and Step wrap statement calls. RequireTables
 * asks the store for each needed table's columns, gathers everything missing, and throws once with
 * the whole list. The login and journal checks name the tables and columns they need. ReadSnapshot
 * makes both the beginning and the end of a reading snapshot throw on failure.
 */
#include "integrity/store_reader.h"

#include "sage/store_fields.h"
#include "shared/text_rules.h"

#include <set>

namespace Integrity {
namespace {

using Sage::Sql::StoreError;

// Never returns, which lets Prepare and Step end in a catch without a return value.
[[noreturn]] void Unreadable(const StoreError& error) {
    throw ReadFailure("The company store cannot be read: " + Sage::StoreFailureReason(error));
}

void RequireTables(Sage::Sql::Database& database, const std::string& storePath,
                   const std::vector<std::pair<std::string, std::vector<std::string>>>& needs,
                   const char* purpose) {
    std::vector<std::string> missing;
    Sage::Sql::Statement columns = Prepare(database, Sage::TableColumnsQuery(database));
    for (const auto& [table, needed] : needs) {
        Sage::Sql::ResetOnExit reset(columns);
        columns.Bind(1, table);
        std::set<std::string> present;
        while (Step(columns))
            present.insert(MKesLib::UpperAscii(columns.Text(0)));
        // A table with no reported columns counts as absent, and its columns are then not listed
        // one by one.
        if (present.empty()) {
            missing.push_back("the table " + table);
            continue;
        }
        std::string lacking;
        int count = 0;
        for (const std::string& column : needed)
            if (present.count(MKesLib::UpperAscii(column)) == 0) {
                // Example: a journal lacking OLD_VALUE and NEW_VALUE is reported as "the columns
                // OLD_VALUE, NEW_VALUE of journal".
                if (count++ > 0)
                    lacking += ", ";
                lacking += column;
            }
        if (count > 0)
            missing.push_back(std::string(count == 1 ? "the column " : "the columns ")
                                  .append(lacking)
                                  .append(" of ")
                                  .append(table));
    }
    if (missing.empty())
        return;
    std::string text = "The company store " + storePath + " lacks what " + purpose + " needs: ";
    // Missing items are joined by "; " in the order the needs were given.
    for (std::size_t i = 0; i < missing.size(); ++i)
        text += (i > 0 ? "; " : "") + missing[i];
    throw ReadFailure(text);
}

std::vector<std::string> Names(const Sage::FieldTable& table) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(table.Size()));
    for (int i = 0; i < table.Size(); ++i)
        names.push_back(table[i].Name);
    return names;
}

// What every readable version's journal has; a login's upgrade adds the rest.
const std::vector<std::string>& JournalColumns() {
    // Built once, on the first call, and shared by every later call.
    static const std::vector<std::string> columns = {"JOURNAL_ID", "CHANGED_AT", "USER_NAME",
                                                     "TABLE_NAME", "RECORD_KEY", "FIELD_NAME",
                                                     "OLD_VALUE",  "NEW_VALUE"};
    return columns;
}

const std::vector<std::string>& ChangeJournalColumns() {
    // Version 2 and later journals add these three columns to the base list. The list is built
    // once on first use.
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> all = JournalColumns();
        for (const char* column : {"CHANGE_NUMBER", "CHANGE_KIND", "UNDOES"})
            all.emplace_back(column);
        return all;
    }();
    return columns;
}

} // namespace

void Require(const MKesLib::Status& status) {
    if (!status.Ok())
        throw ReadFailure(status.Reason());
}

// Store errors raised while preparing become ReadFailure; any other exception passes through
// untouched.
Sage::Sql::Statement Prepare(Sage::Sql::Database& database, const std::string& sql) {
    try {
        return Sage::Sql::Statement(database, sql);
    } catch (const StoreError& error) {
        Unreadable(error);
    }
}

bool Step(Sage::Sql::Statement& statement) {
    try {
        return statement.Step();
    } catch (const StoreError& error) {
        Unreadable(error);
    }
}

// Throws from the constructor when the snapshot cannot begin, so any ReadSnapshot that exists has
// begun.
ReadSnapshot::ReadSnapshot(Sage::Sql::Database& database) : m_snapshot(database) {
    Require(m_snapshot.Began());
}

void ReadSnapshot::End() {
    Require(m_snapshot.End());
}

Sage::StoreLocation RequireStore(const std::string& dataPath) {
    auto where = Sage::FindCompanyStore(dataPath);
    Require(where.GetStatus());
    return std::move(where).Value();
}

Sage::ReadableStore OpenReadOnly(const std::string& dataPath) {
    auto store = Sage::OpenCompanyForReading(dataPath);
    Require(store.GetStatus());
    return std::move(store).Value();
}

void RequireSoundPages(Sage::Sql::Database& database, const std::string& storePath) {
    std::string found;
    try {
        // A store error raised by the damage check itself is reported as unreadable. A non-empty
        // result names the damage found.
        found = Sage::DamagedPages(database);
    } catch (const StoreError& error) {
        Unreadable(error);
    }
    if (!found.empty())
        throw ReadFailure("The company store " + storePath + " is damaged: " + found);
}

void RequireLoginSchema(Sage::Sql::Database& database, const std::string& storePath) {
    // A login needs setup and users with these columns, every field of the product and transaction
    // tables, and the base journal.
    RequireTables(database, storePath,
                  {{"setup", {"name", "value"}},
                   {"users", {"name", "password_hash"}},
                   {Sage::ProductFields().TableName(), Names(Sage::ProductFields())},
                   {Sage::TransactionFields().TableName(), Names(Sage::TransactionFields())},
                   {"journal", JournalColumns()}},
                  "a login");
}

void RequireJournalSchema(Sage::Sql::Database& database, const std::string& storePath,
                          long long schemaVersion) {
    // From schema version 2 on, the three change columns are required as well; below that, only
    // the base set.
    RequireTables(database, storePath,
                  {{"journal", schemaVersion >= 2 ? ChangeJournalColumns() : JournalColumns()}},
                  "the journal");
}

} // namespace Integrity
