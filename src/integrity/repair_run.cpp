/*
 * Repairs a company's store, or one product of it, by planning changes from a fresh read and
 * writing them. RepairCompany either does a dry run, which reads the folder as found, only probes
 * the claim and reports the plan, or calls Repair. Repair opens the store for writing, checks its
 * version, optionally checks a login, claims the company, upgrades an older store, then reads,
 * plans and applies each change through RepairWriter inside one write transaction. It reads the
 * records back and plans again before it commits. RepairOneProduct does the same for one stock
 * code. Failures thrown on the way become outcomes.
 */
#include "integrity/repair_run.h"

#include "integrity/company_claim.h"
#include "integrity/store_reader.h"
#include "sage/company_opening.h"
#include "sage/journal_writer.h"
#include "sage/store_errors.h"
#include "sage/store_fields.h"
#include "sage/store_upgrade.h"
#include "sage/stored_user.h"

#include <cerrno>
#include <optional>
#include <stdexcept>

namespace Integrity {
namespace {

// A change that would not land on exactly the one record it was planned for.
class UnplacedRecord : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the changes of a repair and journals each, inside the caller's
// transaction. Column names come from the field tables, never from the data.
class RepairWriter {
public:
    // Sizes one statement slot per field of each table so Update can index it by column; every
    // slot starts unprepared and is prepared on first use.
    RepairWriter(Sage::Sql::Database& database, std::string userName)
        : m_database(database), m_journal(database, std::move(userName)),
          m_productUpdates(static_cast<std::size_t>(Sage::ProductFields().Size())),
          m_tranUpdates(static_cast<std::size_t>(Sage::TransactionFields().Size())) {
        // The whole repair is one change.
        m_journal.NextChange(Sage::kChangeRepair);
    }

    // Binds the new value, whatever type the variant holds, and the row key (a product's rowid or
    // a transaction's RECORD_NUMBER), and requires exactly one row changed before journalling, so
    // the journal never holds a change that did not land on its one record.
    void Apply(const CompanyRecords& records, const FieldChange& change) {
        const Sage::FieldTable& table =
            change.InProduct ? Sage::ProductFields() : Sage::TransactionFields();
        Sage::Sql::Statement& update = Update(table, change.InProduct, change.Column);
        long long changed = 0;
        {
            // Resets the cached statement on leaving the block, even if Bind or Run throws, so the
            // next change to the same column can reuse it.
            Sage::Sql::ResetOnExit reset(update);
            std::visit([&](auto value) { update.Bind(1, value); }, change.NewValue);
            update.Bind(2, change.InProduct ? records.Products[change.Index].RowId
                                            : records.Transactions[change.Index].Record);
            changed = update.Run();
        }
        // Zero rows means the record is gone since the read, more than one that its key is shared;
        // either way UnplacedRecord is thrown before anything is journalled.
        if (changed != 1)
            throw UnplacedRecord(Unplaced(records, change, changed));
        // A product is journalled by its code and a transaction by its record number, never by the
        // rowid used to find it.
        m_journal.Write(table.TableName(),
                        change.InProduct
                            ? records.Products[change.Index].Code
                            : std::to_string(records.Transactions[change.Index].Record),
                        table[change.Column].Name, change.OldText, change.NewText);
    }

private:
    // Each change names one record, found when it was read.
    static std::string Unplaced(const CompanyRecords& records, const FieldChange& change,
                                long long changed) {
        const std::string record =
            change.InProduct
                ? "product \"" + records.Products[change.Index].Code + "\""
                : "record " + std::to_string(records.Transactions[change.Index].Record);
        // For example, 3 rows changed for transaction record 42 gives "record 42 is held by 3 rows
        // of the store, so a change to one of them cannot be made".
        if (changed == 0)
            return record + " is no longer in the store";
        return record + " is held by " + std::to_string(changed) +
               " rows of the store, so a change to one of them cannot be made";
    }

    // Prepares one statement per table and column and reuses it for every later change to that
    // column; the SQL is built from table and field names only, and the value and key are passed
    // as the parameters ?1 and ?2.
    Sage::Sql::Statement& Update(const Sage::FieldTable& table, bool inProduct, int column) {
        auto& statements = inProduct ? m_productUpdates : m_tranUpdates;
        Sage::Sql::Statement& statement = statements[static_cast<std::size_t>(column)];
        if (!statement.IsPrepared())
            statement = Sage::Sql::Statement(
                m_database, "UPDATE " + table.TableName() + " SET " + table[column].Name +
                                " = ?1 WHERE " + (inProduct ? "rowid" : "RECORD_NUMBER") + " = ?2");
        return statement;
    }

    Sage::Sql::Database& m_database;
    Sage::JournalWriter m_journal;
    std::vector<Sage::Sql::Statement> m_productUpdates;
    std::vector<Sage::Sql::Statement> m_tranUpdates;
};

// Why a repair could not open the store to write it, as an outcome says it.
template <typename Outcome> Outcome CannotWrite(const MKesLib::Status& status) {
    // Only a Busy failure becomes InUse; any other failure leaves Status at the outcome's default,
    // with the reason in Error.
    Outcome outcome;
    outcome.Error = status.Reason();
    if (status.Is(MKesLib::FailureKind::Busy))
        outcome.Status = RepairOutcome::Result::InUse;
    return outcome;
}

// Counts come from the records read and the plan, not from what was written; a product with both
// changes and something left counts in both ProductsChanged and ProductsLeft.
void Count(const CompanyRecords& records, const RepairPlan& plan, RepairOutcome& outcome) {
    outcome.ProductsChecked = static_cast<int>(records.Products.size());
    outcome.TransactionsChecked = static_cast<int>(records.Transactions.size());
    outcome.Changes = plan.ChangeCount;
    for (const ProductRepair& product : plan.Products) {
        outcome.ProductsChanged += product.Changes.empty() ? 0 : 1;
        outcome.ProductsLeft += product.Left.empty() ? 0 : 1;
    }
    outcome.CompanyLeft = plan.CompanyLeft;
}

// The records read again after the repair's writes, inside its transaction:
// the repair says the company agrees only once it has seen so.
class NotSettled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed read-back throws with its reason; a successful one whose plan still finds changes
// throws with the count (1 gives "still needs 1 change", 2 "still needs 2 changes"). Zero changes
// returns, and the caller may commit.
void RequireSettled(const MKesLib::Result<CompanyRecords>& after, std::size_t changes) {
    if (!after.Ok())
        throw NotSettled("what was written cannot be read back: " + after.Reason());
    if (changes > 0)
        throw NotSettled("read back inside the repair, the company still needs " +
                         std::to_string(changes) + (changes == 1 ? " change" : " changes") +
                         " (was it changed by another program meanwhile?); run the repair again");
}

// The records as the check reads them, leaving the folder exactly as it was
// found (see Sage::OpenCompanyAsFound).
MKesLib::Result<CompanyRecords> ReadAsFound(const std::string& dataPath,
                                            std::optional<Sage::ReadableStore>& store) {
    auto opened = Sage::OpenCompanyAsFound(dataPath);
    if (!opened.Ok())
        return opened.GetStatus();
    // The store is kept in the caller's optional so that it outlives this read and the caller can
    // check it afterwards.
    store.emplace(std::move(opened).Value());
    try {
        ReadSnapshot snapshot(store->Database);
        MKesLib::Result<CompanyRecords> records = ReadCompanyRecords(store->Database, dataPath);
        // A read that failed says why; ending its transaction could only
        // say that it failed, so the snapshot rolls back as it leaves.
        if (records.Ok()) {
            snapshot.End();
            // The note from opening travels with the records so the outcome can show how the
            // folder was read.
            records.Value().ReadNote = store->Note;
        }
        return records;
    } catch (const ReadFailure& failure) {
        return MKesLib::Status::Unreadable(failure.what());
    } catch (const Sage::Sql::StoreError& failure) {
        // A full disk refuses the write-ahead log's files; the reader that
        // only reads knows how to do without them, or says why it cannot.
        if (failure.Kind() == Sage::Sql::ErrorKind::Full || failure.SystemError() == ENOSPC ||
            failure.SystemError() == EDQUOT) {
            // The store is released before the path-only ReadCompanyRecords reads the folder
            // again.
            store.reset();
            return ReadCompanyRecords(dataPath);
        }
        return MKesLib::Status::Unreadable("The company store " + store->Where.Label() +
                                           " cannot be read: " + failure.what());
    }
}

// Plans and reports as a repair would but writes nothing: the company is only probed, not claimed,
// so a held company gives InUse without anything being planned.
RepairOutcome DryRun(const std::string& dataPath, const RepairReport& report) {
    RepairOutcome outcome;
    std::optional<Sage::ReadableStore> store;
    // A failed read keeps the default status, with its reason in Error.
    const MKesLib::Result<CompanyRecords> read = ReadAsFound(dataPath, store);
    if (!read.Ok()) {
        outcome.Error = read.Reason();
        return outcome;
    }
    const CompanyRecords* records = &read.Value();
    outcome.ReadNote = records->ReadNote;
    // The probe gets the store's database only when logins are locked in the store itself;
    // otherwise it gets null.
    Sage::Sql::Database* lockedThrough =
        store && Sage::LoginLocksInStore(store->Database) ? &store->Database : nullptr;
    if (const MKesLib::Status claimed =
            CompanyClaim::Probe(dataPath, records->UserNames, lockedThrough);
        !claimed.Ok()) {
        outcome.Error = claimed.Reason();
        outcome.Status = RepairOutcome::Result::InUse;
        return outcome;
    }
    // Planned from the as-found read, so the report matches what a repair would plan only while
    // the company stays unchanged in between.
    const RepairPlan plan = PlanRepair(*records);
    for (const ProductRepair& product : plan.Products)
        report(*records, product);
    Count(*records, plan, outcome);
    outcome.Status = RepairOutcome::Result::Done;
    return outcome;
}

std::vector<std::string> UserNames(Sage::Sql::Database& database) {
    std::vector<std::string> names;
    Sage::Sql::Statement users(database, "SELECT name FROM users ORDER BY name");
    while (users.Step())
        names.push_back(users.Text(0));
    return names;
}

RepairOutcome Repair(const std::string& dataPath, const RepairOptions& options,
                     const RepairReport& report) {
    RepairOutcome outcome;
    // RequireStore and the version check below throw ReadFailure, which RepairCompany turns into
    // an outcome with the message as its Error.
    const Sage::StoreLocation where = RequireStore(dataPath);
    const std::string storePath = where.Label();
    auto opened = Sage::OpenCompanyForWriting(where);
    if (!opened.Ok())
        return CannotWrite<RepairOutcome>(opened.GetStatus());
    Sage::Sql::Database& database = opened.Value();
    const long long version = database.SchemaVersion();
    // Any version from the oldest readable up to the current one is accepted, because an older
    // store is upgraded once the company is claimed.
    if (version < Sage::kOldestReadableSchemaVersion || version > Sage::kStoreSchemaVersion)
        throw ReadFailure("The company store " + storePath +
                          " is not a company store of the version this program reads");
    RequireLoginSchema(database, storePath);
    // As a login would, before anything else is done to the company.
    outcome.JournalledAs = options.UserName;
    // With Login set, the password is checked and the name the store holds for the user is
    // journalled; without it, the name as given is journalled.
    if (options.Login) {
        Sage::StoredUser user(database);
        auto storedName = user.Check(options.UserName, options.Password);
        if (!storedName.Ok()) {
            outcome.Error = storedName.Reason();
            outcome.Status = RepairOutcome::Result::Refused;
            return outcome;
        }
        outcome.JournalledAs = std::move(storedName).Value();
    }

    // The claim object lives until Repair returns, so whatever it holds spans the upgrade, the
    // writes and the commit.
    CompanyClaim claim;
    if (const MKesLib::Status claimed = claim.Claim(
            dataPath, UserNames(database), Sage::LoginLocksInStore(database) ? &database : nullptr);
        !claimed.Ok()) {
        outcome.Error = claimed.Reason();
        // Only a Busy claim reports InUse; any other failure keeps the default status.
        if (claimed.Is(MKesLib::FailureKind::Busy))
            outcome.Status = RepairOutcome::Result::InUse;
        return outcome;
    }

    // A repair writes as a login would, so an older store is upgraded first.
    if (version != Sage::kStoreSchemaVersion)
        Sage::UpgradeStore(database);
    // Every write and the read-back share this one transaction; a throw from Apply or
    // RequireSettled skips the Commit below.
    Sage::Sql::Transaction transaction(database, Sage::Sql::TransactionKind::Write);
    Sage::LockForRepair(database);
    // Read inside the write transaction: what is planned is what is replaced.
    const MKesLib::Result<CompanyRecords> read = ReadCompanyRecords(database, dataPath);
    if (!read.Ok()) {
        outcome.Error = read.Reason();
        return outcome;
    }
    const CompanyRecords* records = &read.Value();
    const RepairPlan plan = PlanRepair(*records);
    // With no changes planned, nothing is written or read back, but the transaction is still
    // committed.
    if (plan.ChangeCount > 0) {
        RepairWriter writer(database, outcome.JournalledAs);
        // Changes are applied product by product in plan order; the first one that does not land
        // throws, and the rest are never tried.
        for (const ProductRepair& product : plan.Products)
            for (const FieldChange& change : product.Changes)
                writer.Apply(*records, change);
        // When the read fails, the count passed is 0 and RequireSettled throws on the failed read
        // alone.
        const MKesLib::Result<CompanyRecords> after = ReadCompanyRecords(database, dataPath);
        RequireSettled(after, after.Ok() ? PlanRepair(after.Value()).ChangeCount : 0);
    }
    transaction.Commit();
    // Only what is committed is reported as changed: a repair stopped before
    // its commit has said nothing that did not happen.
    for (const ProductRepair& product : plan.Products)
        report(*records, product);
    Count(*records, plan, outcome);
    outcome.Status = RepairOutcome::Result::Done;
    return outcome;
}

// Unlike Repair, this refuses a store of any other schema version instead of upgrading it, and
// makes no login check and no claim; it only requires that the name is still a user of the
// company.
ProductRepairOutcome RepairProduct(const std::string& dataPath, const std::string& stockCode,
                                   const std::string& userName) {
    ProductRepairOutcome outcome;
    const Sage::StoreLocation where = RequireStore(dataPath);
    const std::string storePath = where.Label();
    auto opened = Sage::OpenCompanyForWriting(where);
    if (!opened.Ok())
        return CannotWrite<ProductRepairOutcome>(opened.GetStatus());
    Sage::Sql::Database& database = opened.Value();
    if (database.SchemaVersion() != Sage::kStoreSchemaVersion)
        throw ReadFailure("The company store " + storePath +
                          " is not a company store of the version this program reads");
    RequireLoginSchema(database, storePath);
    Sage::Sql::Transaction transaction(database, Sage::Sql::TransactionKind::Write);
    Sage::LockForRepair(database);
    // The caller's login found the user by the name as typed; the journal
    // holds it as the company does, as a save's does.
    const auto journalName = Sage::StoredUser(database).NameOf(userName);
    // NameOf gives nothing when no user matches, and this is found out before any read or write.
    if (!journalName) {
        outcome.Error = "Nothing was repaired: " + userName + " is no longer a user of the company";
        return outcome;
    }
    // Read inside the write transaction: what is planned is what is replaced.
    const MKesLib::Result<CompanyRecords> read = ReadProductRecords(database, dataPath, stockCode);
    if (!read.Ok()) {
        outcome.Error = read.Reason();
        return outcome;
    }
    const CompanyRecords* records = &read.Value();
    // Products[0] must be the product asked for, because both the plan and the read-back use index
    // 0.
    if (records->Products.size() != 1) {
        outcome.Error = "The product " + stockCode + " is no longer in the company";
        return outcome;
    }
    const ProductRepair repair = PlanProductRepair(*records, 0);
    RepairWriter writer(database, *journalName);
    for (const FieldChange& change : repair.Changes) {
        writer.Apply(*records, change);
        // Lines are collected as changes are applied; if the read-back throws, RepairOneProduct
        // returns a fresh outcome, so these lines are not reported.
        outcome.Changed.push_back(ChangeLine(*records, change));
    }
    // Commits only when something was written; with no changes the transaction is never committed
    // and only Left is reported.
    if (!repair.Changes.empty()) {
        MKesLib::Result<CompanyRecords> after = ReadProductRecords(database, dataPath, stockCode);
        // A read that succeeds but no longer finds exactly one product is turned into a failed
        // read, so RequireSettled throws on it.
        if (after.Ok() && after.Value().Products.size() != 1)
            after = MKesLib::Status::NotFound("the product is no longer in the company");
        RequireSettled(after, after.Ok() ? PlanProductRepair(after.Value(), 0).Changes.size() : 0);
        transaction.Commit();
    }
    // Left holds what only a person can put right, reported whether or not anything was changed.
    outcome.Left = repair.Left;
    outcome.Status = RepairOutcome::Result::Done;
    return outcome;
}

} // namespace

// Turns failures into outcomes: a ReadFailure keeps its own message, a failed read-back or store
// error is prefixed "Nothing was repaired: ", and a Busy store error gives InUse, any other
// Failed.
ProductRepairOutcome RepairOneProduct(const std::string& dataPath, const std::string& stockCode,
                                      const std::string& userName) {
    try {
        return RepairProduct(dataPath, stockCode, userName);
    } catch (const ReadFailure& failure) {
        ProductRepairOutcome outcome;
        outcome.Error = failure.what();
        return outcome;
    } catch (const NotSettled& failure) {
        ProductRepairOutcome outcome;
        outcome.Error = std::string("Nothing was repaired: ") + failure.what();
        return outcome;
    } catch (const Sage::Sql::StoreError& error) {
        ProductRepairOutcome outcome;
        outcome.Status = error.Kind() == Sage::Sql::ErrorKind::Busy ? RepairOutcome::Result::InUse
                                                                    : RepairOutcome::Result::Failed;
        outcome.Error = "Nothing was repaired: " + Sage::StoreErrorText(error);
        return outcome;
    }
}

// DryRun is called outside the try, so none of these catches apply to it; on the write path every
// caught failure but ReadFailure is prefixed "Nothing was repaired: ".
RepairOutcome RepairCompany(const std::string& dataPath, const RepairOptions& options,
                            const RepairReport& report) {
    if (options.DryRun)
        return DryRun(dataPath, report);
    try {
        return Repair(dataPath, options, report);
    } catch (const ReadFailure& failure) {
        RepairOutcome outcome;
        outcome.Error = failure.what();
        return outcome;
    } catch (const UnplacedRecord& failure) {
        RepairOutcome outcome;
        outcome.Error = std::string("Nothing was repaired: ") + failure.what();
        return outcome;
    } catch (const NotSettled& failure) {
        RepairOutcome outcome;
        outcome.Error = std::string("Nothing was repaired: ") + failure.what();
        return outcome;
    } catch (const Sage::Sql::StoreError& error) {
        RepairOutcome outcome;
        outcome.Status = error.Kind() == Sage::Sql::ErrorKind::Busy ? RepairOutcome::Result::InUse
                                                                    : RepairOutcome::Result::Failed;
        outcome.Error = "Nothing was repaired: " + Sage::StoreErrorText(error);
        return outcome;
    }
}

} // namespace Integrity
