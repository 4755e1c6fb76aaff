#pragma once

#include "demo/company_builder.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Exchange {

struct ImportRequest {
    std::string DataPath;
    std::string ProductsFile;
    std::string TransactionsFile;
    // Setup values, user and Replace. An empty Name is the folder's name.
    Sage::CompanyOptions Company;
    // Without it, the financial year is the calendar year of the newest
    // transaction (the current year when there is none).
    bool FinancialYearGiven = false;
};

inline constexpr std::size_t kMaxReportedProblems = 100;

struct ImportReport {
    bool Created = false;
    // "FILE:LINE: COLUMN: reason", the first kMaxReportedProblems of them.
    std::vector<std::string> Problems;
    std::size_t ProblemCount = 0;
    // Why a company with good files could not be made (a full disk ...).
    std::string Error;
    std::size_t Products = 0;
    std::size_t Transactions = 0;
};

// Called now and then with what is being done and how many records are done.
using ImportProgress = std::function<void(std::string_view stage, std::size_t done)>;

// Makes a company from a products file and a transactions file. Every value
// is checked as a write through the stock data component checks it, every
// problem of both files is counted, and the company is made only when there
// is none: built beside the folder and moved in when complete, as `create`
// does. Record numbers follow the transactions file's order, and so does each
// product's chain.
ImportReport ImportCompany(const ImportRequest& request, const ImportProgress& progress = {});

} // namespace Exchange
