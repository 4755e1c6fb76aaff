/*
 * Wraps another Sage::StockData, forwarding every call to it and tallying most operations by name,
 * so a test can read the tally with Calls and clear it with ResetCounts. The wrapper owns the
 * inner object. Counting happens before forwarding, so a call is tallied even when the inner one
 * throws or fails. The row accessors, ComponentVersion and the chain checks pass through
 * uncounted.
 */
#pragma once

#include "sage/stock_data.h"

#include <map>
#include <memory>
#include <string>

namespace TestSupport {

// Wraps a component and counts the calls of each operation, so a test can
// show what a window asked of the company (a scan or none, a login or none).
class CountingStockData : public Sage::StockData {
public:
    // Takes ownership of the inner component; every method later dereferences it, so it must not
    // be null.
    explicit CountingStockData(std::unique_ptr<Sage::StockData> inner)
        : m_inner(std::move(inner)) {}

    // An operation never called, or named wrongly, reads as 0 rather than being added to the map.
    int Calls(const std::string& operation) const {
        auto it = m_calls.find(operation);
        return it == m_calls.end() ? 0 : it->second;
    }
    // Lets a test count only what happens after its setup, such as after Open has loaded the
    // window.
    void ResetCounts() { m_calls.clear(); }
    // Calls made through this reference bypass the tally.
    Sage::StockData& Inner() { return *m_inner; }

    // The comma operator runs Count first, then yields the inner call's value as the result.
    std::string GetLastError() override { return Count("GetLastError"), m_inner->GetLastError(); }
    std::string GetProductCount() override {
        return Count("GetProductCount"), m_inner->GetProductCount();
    }
    bool Login(const std::string& p, const std::string& u, const std::string& w) override {
        return Count("Login"), m_inner->Login(p, u, w);
    }
    // The same comma form with a void call: Count runs, then Logout is forwarded.
    void Logout() override { Count("Logout"), m_inner->Logout(); }
    bool StartProductScan(const std::string& a, const std::string& b) override {
        return Count("StartProductScan"), m_inner->StartProductScan(a, b);
    }
    bool NextProduct() override { return Count("NextProduct"), m_inner->NextProduct(); }
    bool FindProduct(const std::string& code) override {
        return Count("FindProduct"), m_inner->FindProduct(code);
    }
    std::string GetProductField(const std::string& f) override {
        return Count("GetProductField"), m_inner->GetProductField(f);
    }
    std::string GetTranCount() override { return Count("GetTranCount"), m_inner->GetTranCount(); }
    bool SetProductField(const std::string& f, const std::string& v) override {
        return Count("SetProductField"), m_inner->SetProductField(f, v);
    }
    bool StartTranScan(bool first) override {
        return Count("StartTranScan"), m_inner->StartTranScan(first);
    }
    bool NextTran() override { return Count("NextTran"), m_inner->NextTran(); }
    std::string GetTranField(const std::string& f) override {
        return Count("GetTranField"), m_inner->GetTranField(f);
    }
    bool SetTranField(const std::string& r, const std::string& f, const std::string& v) override {
        return Count("SetTranField"), m_inner->SetTranField(r, f, v);
    }
    std::string GetSetupField(const std::string& f) override {
        return Count("GetSetupField"), m_inner->GetSetupField(f);
    }
    bool FindTran(const std::string& r) override { return Count("FindTran"), m_inner->FindTran(r); }
    // Forwarded without counting, so Calls("ComponentVersion") stays 0.
    std::string ComponentVersion() override { return m_inner->ComponentVersion(); }
    Sage::StoredRow StoredProductRow() override { return m_inner->StoredProductRow(); }
    // Returns the inner component's own reference, valid only as long as that component keeps the
    // row.
    const Sage::StoredRow& StoredTranRow() override { return m_inner->StoredTranRow(); }
    Sage::StoredRow StoredBreakRow() override { return m_inner->StoredBreakRow(); }
    std::vector<Sage::StoredRow> StoredRowsOutsideWalk() override {
        return Count("StoredRowsOutsideWalk"), m_inner->StoredRowsOutsideWalk();
    }
    // The chain checks are forwarded uncounted.
    bool ChainBroken() override { return m_inner->ChainBroken(); }
    std::string BrokenChainText() override { return m_inner->BrokenChainText(); }
    bool BeginChanges() override { return Count("BeginChanges"), m_inner->BeginChanges(); }
    bool CommitChanges() override { return Count("CommitChanges"), m_inner->CommitChanges(); }
    void RollbackChanges() override { Count("RollbackChanges"), m_inner->RollbackChanges(); }
    bool AddJournalNote(const std::string& r, const std::string& note) override {
        return Count("AddJournalNote"), m_inner->AddJournalNote(r, note);
    }
    std::optional<std::string> CheckTranField(const std::string& f, const std::string& v) override {
        return Count("CheckTranField"), m_inner->CheckTranField(f, v);
    }
    std::optional<std::string> CheckProductField(const std::string& f,
                                                 const std::string& v) override {
        return Count("CheckProductField"), m_inner->CheckProductField(f, v);
    }
    Sage::UndoPlan PlanUndo(long long change) override {
        return Count("PlanUndo"), m_inner->PlanUndo(change);
    }
    // The plan is passed by reference, so changes the inner component makes to it reach the
    // caller.
    bool UndoChange(long long change, Sage::UndoPlan& plan) override {
        return Count("UndoChange"), m_inner->UndoChange(change, plan);
    }
    long long LastCorrection() override {
        return Count("LastCorrection"), m_inner->LastCorrection();
    }
    std::vector<Sage::JournalRow> RecordHistory(const std::string& t,
                                                const std::string& k) override {
        return Count("RecordHistory"), m_inner->RecordHistory(t, k);
    }

private:
    // operator[] inserts a zero for a new name before incrementing, so the first call leaves a
    // count of 1.
    void Count(const char* operation) { ++m_calls[operation]; }
    std::unique_ptr<Sage::StockData> m_inner;
    // Keyed by the method's name, as spelled in each Count call.
    std::map<std::string, int> m_calls;
};

} // namespace TestSupport
