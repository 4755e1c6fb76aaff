#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Sage {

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
};

// Makes a company folder: setup.dta, and stock.db with the setup values, the
// user and generated products whose transaction chains look like a small
// trading business's year. The same options give the same company in every
// field (only the salted password hash differs). Refuses a folder that
// already holds a company.
bool CreateCompany(const std::string& dataPath, const CompanyOptions& options, std::string* error);

// A company made by hand, for tests that need exact data: Create makes it
// with its setup values and user and no products (Products and
// TransactionsPerProduct are ignored); products and chains follow, all in one
// database transaction that Finish commits. Nothing is stored if Finish is
// never called or fails, apart from the empty company.
class CompanyBuilder {
public:
    static std::unique_ptr<CompanyBuilder>
    Create(const std::string& dataPath, const CompanyOptions& options, std::string* error);
    ~CompanyBuilder();
    CompanyBuilder(const CompanyBuilder&) = delete;
    CompanyBuilder& operator=(const CompanyBuilder&) = delete;

    // Products are stored in the order they are added. Without an average
    // cost price, the last purchase price stands for it.
    void AddProduct(const std::string& code, const std::string& description,
                    double lastPurchasePrice = 0,
                    std::optional<double> averageCostPrice = std::nullopt);
    // Appends to the product's chain (links PREV_ITEM/NEXT_ITEM, sets
    // FIRST_TRAN, LAST_TRAN, NO_OF_TRAN) and returns the new RECORD_NUMBER,
    // or -1 when the product is unknown, the date no dd/mm/yyyy date or the
    // type not in the type table (Finish then reports it).
    long long AddTransaction(const std::string& code, const std::string& date, int type,
                             const std::string& reference, const std::string& details,
                             double quantity, double qtyUsed, double costPrice, double salesPrice);
    // Sets every period figure from the goods-out transactions and commits.
    bool Finish(std::string* error);

private:
    struct Impl;
    explicit CompanyBuilder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace Sage
