/*
 * Carries out the session's journalled writes. Each field write ends the read hold, opens a
 * transaction of the hold's write kind, reads the old value, runs a cached UPDATE, journals the
 * old and new text, and commits before telling the product or chain reader what it wrote. A group
 * begun by BeginChanges is a write transaction kept in m_group until CommitChanges or
 * RollbackChanges takes it. An undo runs in a write transaction of its own. After an undo, a
 * failed commit or a rollback, the product and chain readers read again from the store.
 */
#include "sage/change_writes.h"

#include "sage/change_undo.h"
#include "sage/stock_data.h"
#include "sage/store_fields.h"

namespace Sage {

using MKesLib::Status;

// One empty statement slot for each field, so ProductUpdate and TranUpdate prepare each UPDATE
// only on its first use.
ChangeWrites::ChangeWrites(Sql::Database& database, ReadHold& hold, JournalWriter& journal,
                           ProductReads& products, ChainReads& chain, const CompanyLogin& login)
    : m_database(database), m_hold(hold), m_journal(journal), m_products(products), m_chain(chain),
      m_login(login), m_productUpdates(static_cast<std::size_t>(ProductFields().Size())),
      m_tranUpdates(static_cast<std::size_t>(TransactionFields().Size())) {}

ChangeWrites::~ChangeWrites() {
    // Closing the connection undoes a group of changes never committed; a
    // rollback sent first could wait long on a server that has gone away.
    if (m_group)
        m_group->Forget();
}

// The statements are emptied before the group goes, because every statement belongs to the
// connection that prepared it.
void ChangeWrites::Drop() {
    for (Sql::Statement& update : m_productUpdates)
        update = {};
    for (Sql::Statement& update : m_tranUpdates)
        update = {};
    // As in the destructor, the group is forgotten before it is let go, so no rollback is sent
    // over a connection that is gone.
    if (m_group)
        m_group->Forget();
    TakeGroup().reset();
}

std::unique_ptr<Sql::Transaction> ChangeWrites::TakeGroup() {
    // The hold stops counting a group as soon as the transaction leaves m_group, whatever the
    // caller then does with it.
    m_hold.SetInGroup(false);
    return std::move(m_group);
}

void ChangeWrites::ReadAgainAfterChange() {
    m_products.ReadAgainAfterChange();
    m_chain.ReadAgainAfterChange();
}

Sql::Statement& ChangeWrites::ProductUpdate(int index) {
    auto& statement = m_productUpdates[static_cast<std::size_t>(index)];
    // Only the first call for a given index prepares a statement; later writes to that field reuse
    // it. The column name comes from the field list, never from the caller.
    if (!statement.IsPrepared())
        statement =
            Sql::Statement(m_database, "UPDATE products SET " + ProductFields()[index].Name +
                                           " = ?1 WHERE rowid = ?2");
    return statement;
}

Sql::Statement& ChangeWrites::TranUpdate(int index) {
    auto& statement = m_tranUpdates[static_cast<std::size_t>(index)];
    if (!statement.IsPrepared())
        statement = Sql::Statement(m_database, "UPDATE transactions SET " +
                                                   TransactionFields()[index].Name +
                                                   " = ?1 WHERE RECORD_NUMBER = ?2");
    return statement;
}

Status ChangeWrites::WriteProductField(int index, const CheckedValue& value) {
    // Any read the hold keeps open is ended first, so the write transaction below can begin.
    m_hold.End();
    if (!m_products.HasProduct())
        return Status::Refused("No product is current");
    const std::string& name = ProductFields()[index].Name;
    Sql::Transaction transaction(m_database, m_hold.WriteKind());
    // The change scope is opened with !InGroup(), so the scope behaves differently inside a group
    // than outside one.
    ChangeScope change(m_journal, !InGroup());
    const std::optional<std::string> oldText = m_products.ReadForWrite(index);
    // Returning here skips Commit, so the transaction is left without being committed and nothing
    // is written or journalled.
    if (!oldText)
        return Status::NotFound("The current product no longer exists");
    Sql::Statement& update = ProductUpdate(index);
    BindValue(update, 1, value);
    update.Bind(2, m_products.RowId());
    update.Run();
    m_journal.Write(ProductFields().TableName(), m_products.Field(ProductColumn::StockCode), name,
                    *oldText, value.Text);
    transaction.Commit();
    // The reader is told only after the commit, so its copy changes only when the write landed.
    m_products.Written(index, value.Text);
    return {};
}

Status ChangeWrites::WriteTranField(long long recordNumber, int index, const CheckedValue& value) {
    m_hold.End();
    const std::string& name = TransactionFields()[index].Name;
    Sql::Transaction transaction(m_database, m_hold.WriteKind());
    ChangeScope change(m_journal, !InGroup());
    std::optional<ChainReads::BeforeWrite> before = m_chain.ReadForWrite(recordNumber, index);
    if (!before)
        return Status::NotFound("There is no transaction with record number " +
                                std::to_string(recordNumber));
    Sql::Statement& update = TranUpdate(index);
    BindValue(update, 1, value);
    update.Bind(2, recordNumber);
    update.Run();
    m_journal.Write(TransactionFields().TableName(), std::to_string(recordNumber), name,
                    before->OldText, value.Text);
    transaction.Commit();
    // The row read before the write is patched with the new text and handed to the chain, which
    // spares reading it again.
    before->Row[static_cast<std::size_t>(index)] = value.Text;
    m_chain.Written(recordNumber, std::move(before->Row));
    return {};
}

Status ChangeWrites::WriteNote(long long recordNumber, const std::string& note) {
    m_hold.End();
    Sql::Transaction transaction(m_database, m_hold.WriteKind());
    ChangeScope change(m_journal, !InGroup());
    if (!m_chain.Exists(recordNumber))
        return Status::NotFound("There is no transaction with record number " +
                                std::to_string(recordNumber));
    // A note changes no record: it is only a journal row with empty old text.
    m_journal.Write(TransactionFields().TableName(), std::to_string(recordNumber), "NOTE", "",
                    note);
    transaction.Commit();
    return {};
}

UndoPlan ChangeWrites::PlanUndo(long long change) {
    m_hold.End();
    // One snapshot: the journal and the records as of one moment.
    Sql::Transaction read(m_database,
                          InGroup() ? Sql::TransactionKind::Savepoint : Sql::TransactionKind::Read);
    return Sage::PlanUndo(m_database, change, m_login.ReferenceLength());
}

Status ChangeWrites::Undo(long long change, UndoPlan& plan) {
    if (InGroup())
        return Status::Refused("Changes have begun; commit or roll them back before an undo");
    m_hold.End();
    {
        Sql::Transaction transaction(m_database, Sql::TransactionKind::Write);
        ChangeScope scope(m_journal, true);
        // The plan is filled even when it is refused, so the caller sees every refusal, not only
        // the first.
        plan = ApplyUndo(m_database, m_journal, change, m_login.ReferenceLength());
        if (plan.Refused())
            return Status::Refused(plan.Refusals.empty() ? std::string() : plan.Refusals.front());
        transaction.Commit();
    }
    // The records are read again only after the write transaction has committed and closed.
    ReadAgainAfterChange();
    return {};
}

long long ChangeWrites::LastCorrection() {
    m_hold.End();
    return LastCorrectionOf(m_database, m_login.UserName());
}

std::vector<JournalRow> ChangeWrites::RecordHistory(const std::string& table,
                                                    const std::string& recordKey) {
    m_hold.End();
    return Sage::RecordHistory(m_database, table, recordKey);
}

Status ChangeWrites::BeginChanges() {
    if (InGroup())
        return Status::Refused("Changes have already begun; commit or roll them back first");
    m_hold.End();
    m_group = std::make_unique<Sql::Transaction>(m_database, Sql::TransactionKind::Write);
    m_hold.SetInGroup(true);
    // The journal's current change is closed before the group's writes begin.
    m_journal.EndChange();
    return {};
}

Status ChangeWrites::CommitChanges() {
    if (!InGroup())
        return Status::Refused("No changes have begun");
    // The group is over whatever happens below: unless its commit lands, it
    // rolls back as it leaves.
    std::unique_ptr<Sql::Transaction> group = TakeGroup();
    m_journal.EndChange();
    // The store already left the transaction after an earlier failure. The group is forgotten, not
    // rolled back, and the records are read as they are now.
    if (!m_database.InTransaction()) {
        group->Forget();
        ReadAgainAfterChange();
        throw ComponentError("The changes were lost: the company store undid them after an "
                             "earlier failure in the company " +
                             m_login.CompanyLabel());
    }
    try {
        group->Commit();
    } catch (const Sql::StoreError&) {
        // Rolled back before the records are read again, so that they are
        // read as the store holds them afterwards.
        group.reset();
        try {
            ReadAgainAfterChange();
        } catch (const Sql::StoreError&) {
            // The commit's failure is the one to report.
        }
        throw;
    }
    return {};
}

void ChangeWrites::RollbackChanges() {
    if (!InGroup())
        return;
    m_journal.EndChange();
    // The scan's row may be one the rollback takes back; the product is read
    // again below, by its record, from what the store holds afterwards.
    m_products.LetGoOfScan();
    TakeGroup().reset();
    ReadAgainAfterChange();
}

} // namespace Sage
