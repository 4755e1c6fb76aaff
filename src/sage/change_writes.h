#pragma once

#include "sage/chain_reads.h"
#include "sage/company_login.h"
#include "sage/field_values.h"
#include "sage/journal_rows.h"
#include "sage/journal_writer.h"
#include "sage/product_reads.h"
#include "sage/read_hold.h"
#include "sage/store_connection.h"
#include "shared/status.h"

#include <memory>
#include <string>
#include <vector>

namespace Sage {

// The session's writes of records, each journalled under the logged-in
// user: fields of the current product and of a transaction, notes, the undo
// of a change, and groups of changes that are stored whole or not at all.
// Also the journal's history, read for the undo and the row history.
class ChangeWrites {
public:
    ChangeWrites(Sql::Database& database, ReadHold& hold, JournalWriter& journal,
                 ProductReads& products, ChainReads& chain, const CompanyLogin& login);
    ~ChangeWrites();
    ChangeWrites(const ChangeWrites&) = delete;
    ChangeWrites& operator=(const ChangeWrites&) = delete;

    // The connection goes away: its statements go first, and a group of
    // changes under way, which the server undid as the connection broke, is
    // over (a commit asked for now finds none and says so).
    void Drop();

    MKesLib::Status WriteProductField(int index, const CheckedValue& value);
    MKesLib::Status WriteTranField(long long recordNumber, int index, const CheckedValue& value);
    // A note in the journal about the transaction (FIELD_NAME "NOTE").
    MKesLib::Status WriteNote(long long recordNumber, const std::string& note);

    // The journal's changes (see sage/change_undo.h). Undo runs in its own
    // write transaction, and refuses inside a group of changes; a refused
    // plan gives its first refusal.
    UndoPlan PlanUndo(long long change);
    MKesLib::Status Undo(long long change, UndoPlan& plan);
    long long LastCorrection();
    std::vector<JournalRow> RecordHistory(const std::string& table, const std::string& recordKey);

    MKesLib::Status BeginChanges();
    // Throws ComponentError or StoreError when the group was not stored; it
    // is over all the same, rolled back.
    MKesLib::Status CommitChanges();
    void RollbackChanges();

private:
    Sql::Statement& ProductUpdate(int index);
    Sql::Statement& TranUpdate(int index);
    bool InGroup() const { return m_group != nullptr; }
    // The group under way, which is then over as far as the session knows.
    std::unique_ptr<Sql::Transaction> TakeGroup();
    void ReadAgainAfterChange();

    Sql::Database& m_database;
    ReadHold& m_hold;
    JournalWriter& m_journal;
    ProductReads& m_products;
    ChainReads& m_chain;
    const CompanyLogin& m_login;

    std::vector<Sql::Statement> m_productUpdates;
    std::vector<Sql::Statement> m_tranUpdates;
    // The group of changes under way (BeginChanges), none outside one.
    std::unique_ptr<Sql::Transaction> m_group;
};

} // namespace Sage
