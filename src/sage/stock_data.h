#pragma once

#include "sage/journal_rows.h"
#include "sage/stored_value.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Sage {

// A failing component operation, as opposed to a false answer. Callers that
// load data let it pass up to the handler that started the load, which shows
// it to the user.
class ComponentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stock data component: the only way to the company's records. Field
// values cross as text; numbers are decimal texts with "." whatever the
// locale. One product and one transaction are current at a time.
//
// The first fifteen members are the component's interface, in its order.
// Every operation but creation needs a login: before one, the Boolean
// operations answer false and the text operations throw ComponentError, and
// GetLastError says why. A Boolean answer of false means "no" or "no more";
// an operation that could not be done (the store damaged, unreadable, full)
// throws ComponentError, Login included.
class StockData {
public:
    virtual ~StockData() = default;

    virtual std::string GetLastError() = 0;
    virtual std::string GetProductCount() = 0;
    virtual bool Login(const std::string& dataPath, const std::string& userName,
                       const std::string& password) = 0;
    virtual void Logout() = 0;
    virtual bool StartProductScan(const std::string& from, const std::string& to) = 0;
    virtual bool NextProduct() = 0;
    virtual bool FindProduct(const std::string& stockCode) = 0;
    virtual std::string GetProductField(const std::string& fieldName) = 0;
    virtual std::string GetTranCount() = 0;
    virtual bool SetProductField(const std::string& fieldName, const std::string& value) = 0;
    virtual bool StartTranScan(bool fromFirst) = 0;
    virtual bool NextTran() = 0;
    virtual std::string GetTranField(const std::string& fieldName) = 0;
    virtual bool SetTranField(const std::string& recordNumber, const std::string& fieldName,
                              const std::string& value) = 0;
    virtual std::string GetSetupField(const std::string& fieldName) = 0;

    // Members beyond the component's interface.

    // The version of the component, shown in the about box.
    virtual std::string ComponentVersion() = 0;

    // Makes the current product's transaction with this record number the
    // current transaction, read by its record instead of reached by a walk of
    // the chain, so that GetTranField answers for it; a walk under way ends.
    // False when there is no such record or it belongs to another product
    // (GetLastError says which). A component that cannot read a record by its
    // number walks the product's chain to it.
    virtual bool FindTran(const std::string& recordNumber);

    // The current transaction's fields, as GetTranField answers each of
    // them, in the order of the store's transaction fields (TranColumn in
    // sage/store_fields.h): what a walk of a long chain reads of every row,
    // without a call and a copy for each field. Valid until the component is
    // next asked anything. Nothing when no transaction is current, or from a
    // component that does not hand its fields out so (a wrapper that answers
    // GetTranField itself must not pass this on); the caller then asks
    // GetTranField.
    virtual const std::vector<std::string>* CurrentTranFields() { return nullptr; }

    // True when the last transaction walk stopped at a link that leaves the
    // product's chain (a loop, another product's record, a missing record);
    // BrokenChainText then says where.
    virtual bool ChainBroken() = 0;
    virtual std::string BrokenChainText() = 0;

    // Groups the writes of one save so that the company store holds all of
    // them or none: a crash between Begin and Commit leaves none. A write
    // refused inside the group is still only a refusal.
    virtual bool BeginChanges() = 0;
    virtual bool CommitChanges() = 0;
    virtual void RollbackChanges() = 0;

    // Records in the company's audit trail, under the transaction's record
    // number, why a change was made as it was (say, that nothing could be
    // taken out of a period that cannot be named). Inside a group it stands
    // or falls with the group. False when it cannot be kept; GetLastError
    // says why.
    virtual bool AddJournalNote(const std::string& recordNumber, const std::string& note) = 0;

    // What the company would keep for a value, without writing it: the text
    // it would then read back, or nothing when it would refuse the value
    // (GetLastError says why). A write checks the value the same way. A
    // component that cannot tell takes every value as it is.
    virtual std::optional<std::string> CheckTranField(const std::string& fieldName,
                                                      const std::string& value);
    virtual std::optional<std::string> CheckProductField(const std::string& fieldName,
                                                         const std::string& value);

    // The journal's changes. A component that keeps none answers every one
    // of them with ComponentError.

    // What undoing a change would write back, or why it is refused; writes
    // nothing.
    virtual UndoPlan PlanUndo(long long change);
    // Undoes the change as one change of its own, all or nothing. False when
    // it is refused (the plan says why) or cannot begin (GetLastError says
    // why); nothing is written then.
    virtual bool UndoChange(long long change, UndoPlan& plan);
    // The logged-in user's last change still in effect that an undo may
    // take back; 0 when there is none.
    virtual long long LastCorrection();
    // The journal's rows about one record, oldest first.
    virtual std::vector<JournalRow> RecordHistory(const std::string& table,
                                                  const std::string& recordKey);

    // What the company check reads beside the texts: values exactly as
    // stored, in the order of the store's field tables. A component that
    // cannot tell answers with nothing, and the check then goes by the texts.

    // The current product's record.
    virtual StoredRow StoredProductRow() { return {}; }
    // The current transaction of a walk; valid until the walk moves on.
    virtual const StoredRow& StoredTranRow() { return NoStoredRow(); }
    // After a walk that ended at a record of another product: that record.
    virtual StoredRow StoredBreakRow() { return {}; }
    // After a walk: the records of the walked product that it did not reach,
    // in record-number order; they belong in no chain as it stands.
    virtual std::vector<StoredRow> StoredRowsOutsideWalk() { return {}; }

protected:
    static const StoredRow& NoStoredRow() {
        static const StoredRow none;
        return none;
    }
};

} // namespace Sage
