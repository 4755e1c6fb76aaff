#pragma once

#include "sage/stock_data.h"

#include <memory>
#include <string>
#include <string_view>

namespace Sage {

class StoreSession;

// The stock data component over a company folder of the embedded store:
// setup.dta beside an SQLite stock.db (see sage/store_fields.h for its
// tables). Everything that exists only while logged in lives in a session
// that Login makes and Logout drops.
//
// Choices the interface leaves open:
// - StartProductScan(from, to): an empty text is no bound; otherwise only
//   stock codes from `from` to `to` (inclusive, byte order) are delivered.
//   Products come in record order either way. FindProduct and Logout end a
//   scan.
// - StartTranScan(true) walks the chain from FIRST_TRAN along NEXT_ITEM;
//   StartTranScan(false) from LAST_TRAN along PREV_ITEM.
// - A transaction walk or product scan reads its rows in one read
//   transaction, renewed when a row comes more than a tenth of a second after
//   it began. It ends with the walk or scan, and before any write,
//   BeginChanges, FindProduct, GetProductCount, a new walk or scan and the
//   re-read of the year below, so none of them waits on it or sees old data.
// - DATE crosses as dd/mm/yyyy; the store keeps yyyy-mm-dd.
// - A walk keeps its rows as stored (StoredTranRow, StoredBreakRow) only once
//   StoredProductRow has been asked for the product found last: a walk that
//   nobody checks costs nothing more.
// - Setup values are read at login and answered from memory. FINANCIAL_YEAR
//   and START_MONTH can be changed by the accounting program while we are
//   logged in (its year end), so before answering either of them the setup
//   values are read again if another connection has committed anything since
//   the last read; ReloadSetup() reads them again unconditionally.
// - GetLastError is emptied at the start of every operation that can fail,
//   so it always speaks of the last one.
// - A Boolean operation answers false only for "no" or "no more" (no such
//   product, the walk is at its end, a refused value, no login, a login
//   refused); when the store fails underneath (damaged, unreadable, full,
//   busy past the timeout, read-only) it throws ComponentError naming the
//   company and what happened, as the text operations do.
class EmbeddedStockData final : public StockData {
public:
    EmbeddedStockData();
    ~EmbeddedStockData() override;
    EmbeddedStockData(const EmbeddedStockData&) = delete;
    EmbeddedStockData& operator=(const EmbeddedStockData&) = delete;

    std::string GetLastError() override;
    std::string GetProductCount() override;
    bool Login(const std::string& dataPath, const std::string& userName,
               const std::string& password) override;
    void Logout() override;
    bool StartProductScan(const std::string& from, const std::string& to) override;
    bool NextProduct() override;
    bool FindProduct(const std::string& stockCode) override;
    std::string GetProductField(const std::string& fieldName) override;
    std::string GetTranCount() override;
    bool SetProductField(const std::string& fieldName, const std::string& value) override;
    bool StartTranScan(bool fromFirst) override;
    bool NextTran() override;
    std::string GetTranField(const std::string& fieldName) override;
    bool SetTranField(const std::string& recordNumber, const std::string& fieldName,
                      const std::string& value) override;
    std::string GetSetupField(const std::string& fieldName) override;

    // Reads the record in one statement: no walk, whatever the chain's length.
    bool FindTran(const std::string& recordNumber) override;
    std::string ComponentVersion() override;
    const std::vector<std::string>* CurrentTranFields() override;
    bool ChainBroken() override;
    std::string BrokenChainText() override;
    bool BeginChanges() override;
    bool CommitChanges() override;
    void RollbackChanges() override;
    // The note goes into the journal table with FIELD_NAME "NOTE", an empty
    // old value and the note as the new value.
    bool AddJournalNote(const std::string& recordNumber, const std::string& note) override;
    std::optional<std::string> CheckTranField(const std::string& fieldName,
                                              const std::string& value) override;
    std::optional<std::string> CheckProductField(const std::string& fieldName,
                                                 const std::string& value) override;
    UndoPlan PlanUndo(long long change) override;
    bool UndoChange(long long change, UndoPlan& plan) override;
    long long LastCorrection() override;
    std::vector<JournalRow> RecordHistory(const std::string& table,
                                          const std::string& recordKey) override;
    StoredRow StoredProductRow() override;
    const StoredRow& StoredTranRow() override;
    StoredRow StoredBreakRow() override;
    std::vector<StoredRow> StoredRowsOutsideWalk() override;

    // Reads every setup value from the store again.
    bool ReloadSetup();
    bool LoggedIn() const { return m_session != nullptr; }

private:
    template <typename Operation> auto Run(std::string_view action, Operation&& operation);
    template <typename Operation> bool Answer(std::string_view action, Operation&& operation);
    template <typename Operation>
    std::string AnswerText(std::string_view action, Operation&& operation);
    bool Refuse(const std::string& reason);

    std::unique_ptr<StoreSession> m_session;
    std::string m_lastError;
    bool m_connectionLost = false;
};

} // namespace Sage
