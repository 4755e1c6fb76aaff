/*
 * Default answers for the StockData members beyond the component's interface. FindTran walks the
 * current product's chain from its first transaction, both value checks accept every value as
 * given, and each journal member throws ComponentError.
 */
#include "sage/stock_data.h"

namespace Sage {
namespace {

// Declared [[noreturn]], so the journal members that call it need no return statement of their
// own.
[[noreturn]] void NoJournal() {
    throw ComponentError("This company keeps no journal of changes");
}

} // namespace

bool StockData::FindTran(const std::string& recordNumber) {
    if (!StartTranScan(true))
        return false;
    // A match stops the walk there, leaving that transaction current for GetTranField; a false
    // start (no login, no transactions) is a plain no.
    while (NextTran())
        if (GetTranField("RECORD_NUMBER") == recordNumber)
            return true;
    return false;
}

std::optional<std::string> StockData::CheckTranField(const std::string& /*fieldName*/,
                                                     const std::string& value) {
    return value;
}

std::optional<std::string> StockData::CheckProductField(const std::string& /*fieldName*/,
                                                        const std::string& value) {
    return value;
}

UndoPlan StockData::PlanUndo(long long /*change*/) {
    NoJournal();
}

bool StockData::UndoChange(long long /*change*/, UndoPlan& /*plan*/) {
    NoJournal();
}

long long StockData::LastCorrection() {
    NoJournal();
}

std::vector<JournalRow> StockData::RecordHistory(const std::string& /*table*/,
                                                 const std::string& /*recordKey*/) {
    NoJournal();
}

} // namespace Sage
