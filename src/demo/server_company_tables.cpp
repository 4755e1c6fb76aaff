#include "demo/server_company_tables.h"

#include "sage/server_connection.h"

#include <algorithm>
#include <array>

namespace Sage {
namespace {

// Every table a company's store is made of. Only these are ever dropped, by
// these names, so no name read from the server goes into a statement.
constexpr std::array<const char*, 6> kCompanyTables = {"setup",        "users",   "products",
                                                       "transactions", "journal", "store_version"};

std::string TableList(const std::vector<std::pair<std::string, long long>>& tables) {
    std::string list;
    for (const auto& table : tables)
        list += (list.empty() ? "" : ", ") + table.first;
    return list;
}

} // namespace

void ServerCompanyTables::Note(Sql::Database& database) {
    // A table whose catalogue row this transaction wrote is one it made
    // (xmin holds the low 32 bits of the transaction's number).
    Sql::Statement made(database,
                        "SELECT c.relname::text, c.oid::bigint FROM pg_class c "
                        "JOIN pg_namespace n ON n.oid = c.relnamespace "
                        "WHERE n.nspname = current_schema() AND c.relkind = 'r' "
                        "AND c.xmin::text::bigint = txid_current() % 4294967296 ORDER BY 1");
    std::vector<std::pair<std::string, long long>> tables;
    while (made.Step()) {
        const std::string name = made.Text(0);
        const auto known = std::find_if(kCompanyTables.begin(), kCompanyTables.end(),
                                        [&name](const char* table) { return name == table; });
        if (known != kCompanyTables.end())
            tables.emplace_back(*known, made.Integer(1));
    }
    m_tables = std::move(tables);
}

MKesLib::Status ServerCompanyTables::Drop(const std::string& address) const {
    try {
        Sql::Database database(Sql::OpenServer(address));
        // Another client holding one of the tables must not hang the run.
        database.SetBusyTimeout(5000);
        Sql::Transaction dropping(database, Sql::TransactionKind::Write);
        // Resolved as DROP TABLE resolves the name; 0 when there is none.
        Sql::Statement find(database, "SELECT coalesce(to_regclass(?1::text)::oid::bigint, 0)");
        const auto numberOf = [&find](const std::string& name) {
            find.Bind(1, name);
            Sql::ResetOnExit resetting(find);
            return find.Step() ? find.Integer(0) : 0LL;
        };
        for (const auto& [name, number] : m_tables) {
            // Gone already, or a table someone else made since: not this run's.
            if (numberOf(name) != number)
                continue;
            // Locked before it is looked at again, so that the table dropped
            // is the one this run made.
            database.Execute("LOCK TABLE " + name + " IN ACCESS EXCLUSIVE MODE");
            if (numberOf(name) == number)
                database.Execute("DROP TABLE " + name);
        }
        dropping.Commit();
    } catch (const Sql::StoreError& failure) {
        return MKesLib::Status::Other(failure.what());
    }
    return {};
}

std::string ServerCompanyTables::ClearAfterFailure(const std::string& address) const {
    if (m_tables.empty())
        return {};
    const MKesLib::Status dropped = Drop(address);
    if (dropped.Ok())
        return {};
    const std::string tables = TableList(m_tables);
    return "The database " + address + " may still hold the tables this run made (" + tables +
           "): they could not be dropped (" + dropped.Reason() +
           "). To tell, list its tables once the server answers: psql \"" + address +
           "\" -c '\\dt'. If they are there and no company's setup.dta names this database in "
           "its STORE= line, clear them with DROP TABLE " +
           tables + "; the database is then empty again, as a new company needs it";
}

} // namespace Sage
