#pragma once

#include "integrity/company_records.h"
#include "integrity/stock_repair.h"

#include <functional>
#include <string>
#include <vector>

namespace Integrity {

struct RepairOptions {
    // Who the journal names for every change: the repair's own name, or with
    // Login a user of the company, whom the journal names as the company
    // stores the name, whatever its letter case here.
    std::string UserName = "REPAIR";
    // UserName is a user of the company, who gives Password; a name or
    // password the company does not know is refused and nothing is written.
    bool Login = false;
    std::string Password;
    // Work out and report every change, and write nothing at all.
    bool DryRun = false;
};

struct RepairOutcome {
    enum class Result {
        Done,    // every change written (or, in a dry run, reported)
        InUse,   // someone is logged in, or another repair runs: nothing written
        Failed,  // the company cannot be read or written: nothing written
        Refused, // the user name or password is not the company's: nothing written
    };
    Result Status = Result::Failed;
    std::string Error; // why, unless Done
    std::string ReadNote;
    // The name the journal holds for the changes written.
    std::string JournalledAs;
    int ProductsChecked = 0;
    int TransactionsChecked = 0;
    std::size_t Changes = 0;
    std::size_t ProductsChanged = 0;
    std::size_t ProductsLeft = 0;
    // What belongs to no product and was left.
    std::vector<std::string> CompanyLeft;

    bool LeftSomething() const { return ProductsLeft > 0 || !CompanyLeft.empty(); }
};

// Called for each product the repair changes or leaves something of, in
// record order, once all changes are committed (in a dry run: planned).
using RepairReport = std::function<void(const CompanyRecords&, const ProductRepair&)>;

// Puts right what follows from the transactions (see PlanRepair), with the
// company to itself (CompanyClaim) and in one store transaction, every change
// journalled with its old value exactly as stored: either every change lands
// or none does. On a server the products and transactions are locked from
// other writers before they are read, and what was written is read again
// and checked before the commit: a repair that would not leave the company
// agreeing commits nothing. A dry run reads as the check does and writes
// nothing.
RepairOutcome RepairCompany(const std::string& dataPath, const RepairOptions& options,
                            const RepairReport& report);

// The repair of one product for a program that is logged in to the company
// (the window's Repair Product): the same changes the company repair makes
// of it, in one store transaction, journalled under `userName` as the
// company stores that user's name (the caller's login found the user by
// it), and locked and checked again as the company repair is. It does not
// claim the company, since the caller's own login holds it; another login
// writing at the same moment makes it wait (a few seconds at most) and then
// refuse with the store's reason, nothing written.
struct ProductRepairOutcome {
    RepairOutcome::Result Status = RepairOutcome::Result::Failed;
    std::string Error;                // why, unless Done
    std::vector<std::string> Changed; // ChangeLine of each change written
    std::vector<std::string> Left;    // what only a person can put right
};
ProductRepairOutcome RepairOneProduct(const std::string& dataPath, const std::string& stockCode,
                                      const std::string& userName);

} // namespace Integrity
