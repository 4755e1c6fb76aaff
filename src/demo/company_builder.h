#pragma once

#include "sage/store_fields.h"
#include "shared/dates.h"
#include "shared/status.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sage {

// The years a financial year may start in.
inline constexpr int kFirstFinancialYear = 1000;
inline constexpr int kLastFinancialYear = 9998;

struct CompanyOptions {
    std::string Name = "Tallyrow Demo Trading Ltd";
    // The data version in setup.dta; below 12 the Reference field holds 8 characters.
    std::string Version = "27.0";
    int Products = 40;
    int TransactionsPerProduct = 12; // on average
    std::uint64_t Seed = 1;
    std::string UserName = "MANAGER";
    std::string Password; // blank
    int FinancialYear = 2026;
    int StartMonth = 1;
    int QuantityDecimals = 2;
    int UnitDecimals = 2;
    // Replace a company already in the folder once the new one is complete;
    // without it such a folder is refused.
    bool Replace = false;
    // A libpq connection string or service naming an empty database on a
    // server: the company's store goes there, and setup.dta names it in a
    // STORE= line. Empty: the store is stock.db in the folder.
    std::string ServerAddress;
};

// A data version this program understands: digits, with an optional "."
// and digits ("27.0", "9").
bool IsDataVersion(std::string_view text);

// One product as a builder takes it. Without Figures, the period figures are
// worked out from the goods-out transactions (so the company agrees from the
// start); with them they are stored as given.
struct ProductEntry {
    std::string Code;
    std::string Description;
    double LastPurchasePrice = 0;
    double AverageCostPrice = 0;
    double LastCostDiscount = 0;
    // QTY_SOLD_, COST_, SALES_, each BF, MTH1..MTH12, FUTURE.
    std::optional<PeriodFigures> Figures;
};

// Makes a company folder: setup.dta, and stock.db with the setup values, the
// user and generated products whose transaction chains look like a small
// trading business's year. The same options give the same company in every
// field (only the salted password hash differs). Refuses a folder that
// already holds a company, unless options.Replace. The company is built
// beside the folder and moved in only when complete (StagedCompanyFolder).
MKesLib::Status CreateCompany(const std::string& dataPath, const CompanyOptions& options);

// A period figure that would not be a finite number: the goods-out
// transaction whose sum first passed the largest number the store holds.
struct FigureOverflow {
    long long Record = 0;
    std::string Code;
    std::string Field; // COST_MTH3 ...
};

// A company made from given products and transactions (an import, or a test
// that needs exact data): Create starts it with its setup values and user
// (Products and TransactionsPerProduct are ignored); products and chains
// follow, all in one database transaction that Finish commits. The company is
// built in a staging folder beside its data path and moved there by Finish:
// nothing at all is left in the data path if Finish is never called or fails.
class CompanyBuilder {
public:
    static MKesLib::Result<std::unique_ptr<CompanyBuilder>> Create(const std::string& dataPath,
                                                                   const CompanyOptions& options);
    ~CompanyBuilder();
    CompanyBuilder(const CompanyBuilder&) = delete;
    CompanyBuilder& operator=(const CompanyBuilder&) = delete;

    // Products are stored in the order they are added. Without an average
    // cost price, the last purchase price stands for it.
    void AddProduct(const std::string& code, const std::string& description,
                    double lastPurchasePrice = 0,
                    std::optional<double> averageCostPrice = std::nullopt);
    void AddProduct(ProductEntry product);
    bool HasProduct(const std::string& code) const;
    // Appends to the product's chain (links PREV_ITEM/NEXT_ITEM, sets
    // FIRST_TRAN, LAST_TRAN, NO_OF_TRAN) and returns the new RECORD_NUMBER,
    // or -1 when the product is unknown, the date no dd/mm/yyyy date or the
    // type not in the type table (Finish then reports it).
    long long AddTransaction(const std::string& code, const std::string& date, int type,
                             const std::string& reference, const std::string& details,
                             double quantity, double qtyUsed, double costPrice, double salesPrice);
    long long AddTransaction(const std::string& code, const MKesLib::Date& date, int type,
                             const std::string& reference, const std::string& details,
                             double quantity, double qtyUsed, double costPrice, double salesPrice);
    // For a caller that knows every chain before it adds the transactions
    // (an import reads its file twice): the stock code of each transaction
    // to come, in the order they will be added. Each link is then written
    // with its transaction, not in a pass of its own at Finish, and the
    // product is found here once instead of again by AddTransaction; a
    // transaction that does not come as planned fails Finish.
    void PlanTransaction(std::string_view code);
    // Forgets what was planned, to plan again from the first transaction.
    void RestartPlan();
    // The year the financial year starts in, when it is known only once the
    // transactions are in (an import takes the newest transaction's year).
    MKesLib::Status SetFinancialYear(int year);
    // Opens the company's journal with one change of kind "import" by the
    // company's user, holding `note` (what was imported from where).
    MKesLib::Status RecordImport(const std::string& note);
    // Sets the period figures that were not given from the goods-out
    // transactions, commits and moves the company into its data path. A
    // figure that would not be finite stops it: nothing is made, and
    // Overflow() names the transaction. On a server, a failure once the
    // commit is sent drops the tables this company was made of; when they
    // cannot be dropped, the failure says what the database may hold and how
    // to clear it.
    MKesLib::Status Finish();
    const std::optional<FigureOverflow>& Overflow() const;

private:
    struct Impl;
    explicit CompanyBuilder(std::unique_ptr<Impl> impl);
    // Looks up the codes planned since the last time and links their chains.
    void PlanPending();
    std::unique_ptr<Impl> m_impl;
};

} // namespace Sage
