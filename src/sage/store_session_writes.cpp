// The session's writes: fields, notes, setup values, groups of changes and
// the undo of a change, each journalled under the logged-in user.
#include "sage/change_undo.h"
#include "sage/stock_data.h"
#include "sage/store_fields.h"
#include "sage/store_session.h"

namespace Sage {

// Each field's update is prepared on first use and then kept in m_productUpdates for the rest of
// the session. The column name comes from ProductFields(), and only the value (?1) and the rowid
// (?2) are bound. `index` must be valid for both tables.
Sql::Statement& StoreSession::ProductUpdate(int index) {
    auto& statement = m_productUpdates[static_cast<std::size_t>(index)];
    if (!statement.IsPrepared())
        statement =
            Sql::Statement(m_database, "UPDATE products SET " + ProductFields()[index].Name +
                                           " = ?1 WHERE rowid = ?2");
    return statement;
}

// Prepared lazily in the same way, but it finds the record by RECORD_NUMBER instead of by rowid.
Sql::Statement& StoreSession::TranUpdate(int index) {
    auto& statement = m_tranUpdates[static_cast<std::size_t>(index)];
    if (!statement.IsPrepared())
        statement = Sql::Statement(m_database, "UPDATE transactions SET " +
                                                   TransactionFields()[index].Name +
                                                   " = ?1 WHERE RECORD_NUMBER = ?2");
    return statement;
}

// Inside a group begun by BeginChanges, a write nests as a savepoint in the group's open write
// transaction instead of beginning another.
Sql::TransactionKind StoreSession::WriteKind() const {
    return InGroup() ? Sql::TransactionKind::Savepoint : Sql::TransactionKind::Write;
}

bool StoreSession::WriteProductField(int index, const CheckedValue& value, std::string& reason) {
    EndRead();
    if (!HasProduct()) {
        reason = "No product is current";
        return false;
    }
    const std::string& name = ProductFields()[index].Name;
    Sql::Transaction transaction(m_database, WriteKind());
    // The flag is true only outside a group, where this write is a change of its own; inside a
    // group, BeginChanges and CommitChanges end the change instead.
    ChangeScope change(m_journal, !InGroup());
    std::string oldText;
    {
        // The record as stored now, not as we last saw it: the journal's old
        // text must be what the write replaced, as it was stored.
        Sql::ResetOnExit reset(m_productByRowId);
        m_productByRowId.Bind(1, m_productRowId);
        // A product deleted since it became current fails here, and the transaction leaves without
        // a commit.
        if (!m_productByRowId.Step()) {
            reason = "The current product no longer exists";
            return false;
        }
        // Refreshes m_productCopy from the store, so the stock code journalled below is the one
        // stored now.
        CopyProductRow(m_productByRowId);
        // In this read, the field's column is one place past its index in the field table.
        oldText = JournalText(ProductFields()[index], m_productByRowId, index + 1);
    }
    Sql::Statement& update = ProductUpdate(index);
    BindValue(update, 1, value);
    update.Bind(2, m_productRowId);
    update.Run();
    m_journal.Write(ProductFields().TableName(), m_productCopy[ProductColumn::StockCode], name,
                    oldText, value.Text);
    // The cached copy is updated only after the commit returns, so a commit that throws leaves the
    // copy matching the store.
    transaction.Commit();
    m_productCopy[static_cast<std::size_t>(index)] = value.Text;
    return true;
}

bool StoreSession::WriteTranField(long long recordNumber, int index, const CheckedValue& value,
                                  std::string& reason) {
    EndRead();
    const std::string& name = TransactionFields()[index].Name;
    Sql::Transaction transaction(m_database, WriteKind());
    ChangeScope change(m_journal, !InGroup());
    std::vector<std::string> row;
    std::string oldText;
    {
        Sql::ResetOnExit reset(m_tranByRecord);
        m_tranByRecord.Bind(1, recordNumber);
        if (!m_tranByRecord.Step()) {
            reason = "There is no transaction with record number " + std::to_string(recordNumber);
            return false;
        }
        // The whole row is kept from before the update so that, after the commit, the cached
        // current transaction can be replaced without reading it again.
        row = TranRow(m_tranByRecord);
        oldText = JournalText(TransactionFields()[index], m_tranByRecord, index);
    }
    Sql::Statement& update = TranUpdate(index);
    BindValue(update, 1, value);
    update.Bind(2, recordNumber);
    update.Run();
    m_journal.Write(TransactionFields().TableName(), std::to_string(recordNumber), name, oldText,
                    value.Text);
    transaction.Commit();
    // The cache is replaced only when the written record is the session's current transaction,
    // with the new text put in place.
    if (m_hasTran && m_tranRecord == recordNumber) {
        row[static_cast<std::size_t>(index)] = value.Text;
        m_tran = std::move(row);
    }
    return true;
}

// Checks only that the record exists; no column is updated, so the note lives only as a journal
// row with field NOTE and empty old text.
bool StoreSession::WriteNote(long long recordNumber, const std::string& note, std::string& reason) {
    EndRead();
    Sql::Transaction transaction(m_database, WriteKind());
    ChangeScope change(m_journal, !InGroup());
    {
        Sql::ResetOnExit reset(m_tranByRecord);
        m_tranByRecord.Bind(1, recordNumber);
        if (!m_tranByRecord.Step()) {
            reason = "There is no transaction with record number " + std::to_string(recordNumber);
            return false;
        }
    }
    m_journal.Write(TransactionFields().TableName(), std::to_string(recordNumber), "NOTE", "",
                    note);
    transaction.Commit();
    return true;
}

bool StoreSession::WriteSetupValue(const std::string& name, const std::string& value,
                                   std::string& reason) {
    EndRead();
    if (name.empty()) {
        reason = "A setup value needs a name";
        return false;
    }
    Sql::Transaction transaction(m_database, WriteKind());
    ChangeScope change(m_journal, !InGroup());
    // What the company allows is no correction of its records: a change of
    // its own kind, which the window's Undo Last Correction passes over.
    if (!InGroup())
        m_journal.NextChange(kChangeAllow);
    // Empty means there is no setup row yet, which differs from a row whose value is "". The
    // journal records both as "".
    std::optional<std::string> oldText;
    {
        Sql::Statement read(m_database, "SELECT value FROM setup WHERE name = ?1");
        read.Bind(1, name);
        if (read.Step())
            oldText = read.StoredText(0);
    }
    // Writing the same value returns true with nothing written or journalled. A new setup row
    // holding "" still differs, since an empty optional never equals "".
    if (oldText == value)
        return true;
    Sql::Statement write(m_database, "INSERT INTO setup(name, value) VALUES(?1, ?2) "
                                     "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
    write.Bind(1, name).Bind(2, value);
    write.Run();
    m_journal.Write("setup", name, "value", oldText.value_or(""), value);
    transaction.Commit();
    // Reloaded after the commit, so the session's setup values show what the store now holds.
    ReloadSetup();
    return true;
}

UndoPlan StoreSession::PlanUndo(long long change) {
    EndRead();
    // One snapshot: the journal and the records as of one moment.
    Sql::Transaction read(m_database,
                          InGroup() ? Sql::TransactionKind::Savepoint : Sql::TransactionKind::Read);
    // The plan is only worked out here; nothing is written.
    return Sage::PlanUndo(m_database, change, m_referenceLength);
}

bool StoreSession::Undo(long long change, UndoPlan& plan, std::string& reason) {
    if (InGroup()) {
        reason = "Changes have begun; commit or roll them back before an undo";
        return false;
    }
    EndRead();
    {
        // The transaction is scoped so that it commits, or rolls back on refusal, before
        // RefreshCurrent reads the records again; `plan` holds the outcome either way.
        Sql::Transaction transaction(m_database, Sql::TransactionKind::Write);
        ChangeScope scope(m_journal, true);
        plan = ApplyUndo(m_database, m_journal, change, m_referenceLength);
        if (plan.Refused())
            return false;
        transaction.Commit();
    }
    RefreshCurrent();
    return true;
}

long long StoreSession::LastCorrection() {
    EndRead();
    // Looks for the user's name as the session holds it, the stored form.
    return LastCorrectionOf(m_database, m_userName);
}

std::vector<JournalRow> StoreSession::RecordHistory(const std::string& table,
                                                    const std::string& recordKey) {
    EndRead();
    return Sage::RecordHistory(m_database, table, recordKey);
}

bool StoreSession::BeginChanges(std::string& reason) {
    if (InGroup()) {
        reason = "Changes have already begun; commit or roll them back first";
        return false;
    }
    EndRead();
    // m_group holds this write transaction until CommitChanges or RollbackChanges ends it. Ending
    // the journal's change here makes the group's writes begin a change of their own.
    m_group = std::make_unique<Sql::Transaction>(m_database, Sql::TransactionKind::Write);
    m_journal.EndChange();
    return true;
}

bool StoreSession::CommitChanges(std::string& reason) {
    if (!InGroup()) {
        reason = "No changes have begun";
        return false;
    }
    // The group is over whatever happens below: unless its commit lands, it
    // rolls back as it leaves.
    std::unique_ptr<Sql::Transaction> group = std::move(m_group);
    m_journal.EndChange();
    // No open transaction means the store itself rolled back the group after an earlier failure.
    // Forget keeps the discarded object from treating that transaction as still open; the records
    // are then read again before the loss is reported.
    if (!m_database.InTransaction()) {
        group->Forget();
        RefreshCurrent();
        throw ComponentError("The changes were lost: the company store undid them after an "
                             "earlier failure in the company " +
                             m_company);
    }
    try {
        group->Commit();
    } catch (const Sql::StoreError&) {
        // Rolled back before the records are read again, so that they are
        // read as the store holds them afterwards.
        group.reset();
        try {
            RefreshCurrent();
        } catch (const Sql::StoreError&) {
            // The commit's failure is the one to report.
        }
        // Rethrows the commit's own StoreError to the caller.
        throw;
    }
    return true;
}

void StoreSession::RollbackChanges() {
    // Does nothing outside a group.
    if (!InGroup())
        return;
    m_journal.EndChange();
    // The scan's row may be one the rollback takes back; the product is read
    // again below, by its record, from what the store holds afterwards.
    Scan().Reset();
    m_scanLive = false;
    // Destroying the uncommitted group transaction rolls it back.
    m_group.reset();
    RefreshCurrent();
}

} // namespace Sage
