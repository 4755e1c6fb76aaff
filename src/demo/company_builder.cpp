/*
 * Builds a new demo company store in a staged folder, either locally or on a server. Create checks
 * the options and writes the schema, the setup rows and the user, then prepares the statements
 * that insert transactions and link them. Callers then add every product, may optionally plan the
 * product of each coming transaction in order, add the transactions, and end with Finish. Failures
 * in the add calls are not returned; Fail keeps the first one in Impl, and Finish refuses the
 * whole company with it. Finish links the transaction chains, sums goods-out figures per period,
 * writes the products and commits. It then writes setup.dta and places the folder.
 */
#include "demo/company_builder.h"

#include "demo/server_company_tables.h"
#include "demo/staged_company_folder.h"
#include "demo/stock_code_index.h"

#include "sage/company_opening.h"
#include "sage/field_values.h"
#include "sage/journal_writer.h"
#include "sage/password_hash.h"
#include "sage/server_connection.h"
#include "sage/store_fields.h"
#include "shared/dates.h"
#include "shared/files.h"
#include "shared/paths.h"
#include "shared/setup_file.h"
#include "shared/tran_types.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace Sage {
namespace {

using MKesLib::Status;

// setup.dta holds one value a line: a value with a line end (or any other
// control character) would write lines of its own.
std::string CheckSetupValue(const char* what, const std::string& value) {
    // A count of zero refuses the value as not UTF-8. The company name never reaches here empty,
    // because CheckOptions refuses an empty name first.
    if (!CodePointCount(value))
        return std::string("The ") + what + " must be UTF-8 text";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Only bytes below 0x20 and DEL are refused, so the bytes of multi-byte UTF-8 characters
        // (0x80 and above) pass.
        if (byte < 0x20 || byte == 0x7f)
            return std::string("The ") + what +
                   " may not hold control characters (such as a "
                   "line end or a tab)";
    }
    return {};
}

// The checks run in order and the first problem found is returned; an empty string means the
// options can be used.
std::string CheckOptions(const CompanyOptions& options) {
    if (options.Name.empty())
        return "The company needs a name";
    if (std::string problem = CheckSetupValue("company name", options.Name); !problem.empty())
        return problem;
    if (!IsDataVersion(options.Version))
        return "The data version must be digits with an optional \".\" and digits, such as "
               "27.0, not \"" +
               options.Version + "\"";
    if (options.UserName.empty())
        return "The company needs a user name";
    if (options.Products < 0 || options.TransactionsPerProduct < 0)
        return "The numbers of products and transactions cannot be negative";
    if (options.StartMonth < 1 || options.StartMonth > 12)
        return "The financial year's first month must be 1 to 12";
    if (options.FinancialYear < kFirstFinancialYear || options.FinancialYear > kLastFinancialYear)
        return "The financial year must be a year from " + std::to_string(kFirstFinancialYear) +
               " to " + std::to_string(kLastFinancialYear);
    if (options.QuantityDecimals < 0 || options.QuantityDecimals > 15 || options.UnitDecimals < 0 ||
        options.UnitDecimals > 15)
        return "Decimal places must be 0 to 15";
    // The address is checked only when one is given; an empty address means a local store.
    if (const Status usable =
            options.ServerAddress.empty() ? Status() : CheckStoreAddress(options.ServerAddress);
        !usable.Ok())
        return "The server cannot be named that way: " + usable.Reason();
    return {};
}

// Finds where the date's period suffix sits in the list of suffixes; a suffix not in the list
// gives 0. Finish uses the result as the offset within each group of period figures.
std::size_t PeriodIndex(const MKesLib::Date& date, const CompanyOptions& options) {
    const std::string suffix =
        MKesLib::PeriodSuffix(date, options.FinancialYear, options.StartMonth);
    const auto& suffixes = MKesLib::PeriodSuffixes();
    for (std::size_t i = 0; i < suffixes.size(); ++i)
        if (suffixes[i] == suffix)
            return i;
    return 0;
}

// Example: Placeholders(3) gives "?1, ?2, ?3", one numbered parameter for each column.
std::string Placeholders(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return text;
}

} // namespace

// Example: "27" and "27.0" pass. "27.", ".0" and "27.0.1" fail, because the part after the first
// dot must be digits only.
bool IsDataVersion(std::string_view text) {
    const auto digits = [](std::string_view part) {
        return !part.empty() &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return digits(text);
    return digits(text.substr(0, dot)) && digits(text.substr(dot + 1));
}

struct CompanyBuilder::Impl {
    // What every transaction of a product reads and writes, kept apart from
    // the rest so that a million transactions touch a small table.
    struct Product {
        // These are record numbers, and 0 means none yet; record numbers start at 1, so 0 is never
        // a real record.
        long long FirstTran = 0;
        long long LastTran = 0;
        long long NoOfTran = 0;
        // When the caller gives a product's figures, its goods-out transactions are not added into
        // them (see AddTransaction).
        bool FiguresGiven = false;
    };
    // The rest of a product, read again only by Finish.
    struct ProductDetails {
        std::string Description;
        double LastPurchasePrice = 0;
        double AverageCostPrice = 0;
        double LastCostDiscount = 0;
        // QTY_SOLD_, COST_, SALES_, each BF, MTH1..MTH12, FUTURE.
        PeriodFigures Figures{};
    };

    // A goods-out transaction of a product whose figures are worked out; the
    // figures are summed at Finish, when the financial year is sure.
    struct GoodsOut {
        long long Record;
        std::size_t Product;
        MKesLib::Date Date;
        double Quantity;
        double CostPrice;
        double SalesPrice;
    };

    // Impl holds the whole state of one build; Create fills it, and the public methods read and
    // change it in the order of the calls.
    CompanyOptions Options;
    std::unique_ptr<StagedCompanyFolder> Staging;
    Sql::Database Database;
    // The write transaction that the bulk load runs in, open from the end of Create until Finish
    // commits it or a failure resets it.
    std::optional<Sql::Transaction> Writing;
    // Prepared once in Create with one parameter for each transaction field, and bound again for
    // every transaction.
    Sql::Statement InsertTransaction;
    Sql::Statement LinkNext;
    // Products by number: their codes, what their transactions change and
    // the rest (a deque: a million products are not copied as it grows).
    StockCodeIndex Codes;
    // Products, Details and the indexes in Codes stay in step: AddProduct appends to all three
    // together, so one number p refers to the same product in each.
    std::vector<Product> Products;
    std::deque<ProductDetails> Details;
    std::vector<GoodsOut> GoodsOuts;
    // (record, its NEXT_ITEM), written at Finish in record order: one pass
    // over the table instead of a jump back for every transaction.
    std::vector<std::pair<long long, long long>> Links;
    // When the caller planned the transactions: the next record of each
    // record in its chain, and its product (kNoProduct for a code that is
    // none), each at [record - 1]; the last planned record of each product
    // while planning.
    std::vector<long long> PlannedNext;
    std::vector<std::uint32_t> PlannedProduct;
    std::vector<long long> PlannedLast;
    // Codes planned but not yet looked up, back to back, and where each
    // ends: they are looked up together (StockCodeIndex::FindMany).
    std::string PendingCodes;
    std::vector<std::size_t> PendingEnds;
    // Set by the first PlanTransaction call. From then on, AddProduct is refused, and Links are
    // not collected because NEXT_ITEM is bound when each row is inserted.
    bool LinksPlanned = false;
    // Set by the first transaction added after planning.
    bool PlanClosed = false;
    // Record numbers start at 1. While this is still 1, no transaction has been stored, which
    // PlanTransaction and RestartPlan check.
    long long NextRecord = 1;
    std::string FirstError;
    std::optional<FigureOverflow> Overflow;
    bool Finished = false;

    // Marks a planned slot whose code named no product; a transaction in that slot is refused.
    static constexpr std::uint32_t kNoProduct = UINT32_MAX;

    // The tables made on a server, for a failure once they may be committed.
    ServerCompanyTables Tables;

    // Only the first failure is kept, so a cascade of later refusals does not hide its cause.
    void Fail(const std::string& text) {
        if (FirstError.empty())
            FirstError = text;
    }

    // What a failure that came once the company may have been committed
    // leaves on a server: nothing when its tables could be dropped, else
    // what the user must know to clear them.
    std::string LeftOnServer(bool mayBeCommitted) const {
        // Nothing is reported for a local store or for a failure before the commit, since the open
        // write transaction is reset in that case.
        if (!mayBeCommitted || Options.ServerAddress.empty())
            return {};
        const std::string left = Tables.ClearAfterFailure(Options.ServerAddress);
        // The leading ". " lets callers append the text straight onto their own message.
        return left.empty() ? left : ". " + left;
    }
};

CompanyBuilder::CompanyBuilder(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

CompanyBuilder::~CompanyBuilder() = default;

MKesLib::Result<std::unique_ptr<CompanyBuilder>>
CompanyBuilder::Create(const std::string& dataPath, const CompanyOptions& options) {
    // Options are checked before anything is staged, so refused options touch no folder and no
    // database.
    if (const std::string problem = CheckOptions(options); !problem.empty())
        return Status::Refused(problem);
    auto begun = StagedCompanyFolder::Begin(dataPath, options.Replace);
    if (!begun.Ok())
        return begun.GetStatus();
    std::unique_ptr<StagedCompanyFolder> staging = std::move(begun).Value();
    const std::string storePath = MKesLib::JoinPath(staging->Folder(), kStoreFileName);
    const auto hash = HashPassword(options.Password);
    if (!hash) {
        return Status::Other("Cannot make the password hash");
    }

    auto impl = std::make_unique<Impl>();
    impl->Options = options;
    impl->Staging = std::move(staging);
    const bool server = !options.ServerAddress.empty();
    const std::string storeLabel = server ? options.ServerAddress : storePath;
    try {
        Sql::Database& database = impl->Database;
        std::optional<Sql::Transaction> schema;
        // The bulk load is one transaction, so the disk is synced only when
        // Finish commits it.
        database = OpenNewStore(storePath, options.ServerAddress);
        // A database that already holds tables is refused, so a company is never mixed with other
        // data.
        if (HoldsTables(database)) {
            return Status::Refused("The database " + options.ServerAddress +
                                   " is not empty: a company is made in a database of its own");
        }
        // On a server, everything through Finish is one transaction. Locally, the schema is
        // committed on its own and a second write transaction is opened for the bulk load.
        if (server) {
            // One transaction from the tables to the last product: a company
            // that is not finished leaves the database as empty as it was.
            impl->Writing.emplace(database, Sql::TransactionKind::Write);
        } else {
            schema.emplace(database, Sql::TransactionKind::Write);
        }
        {
            // Empty statements in the schema list are skipped.
            for (const std::string& statement : StoreSchemaStatements(server))
                if (!statement.empty())
                    database.Execute(statement);
            database.SetSchemaVersion(kStoreSchemaVersion);
            Sql::Statement setup(database, "INSERT INTO setup(name, value) VALUES(?1, ?2)");
            // The five setup rows; options.Version is not stored here but written into setup.dta
            // at Finish.
            const std::pair<const char*, std::string> values[] = {
                {"COMPANY_NAME", options.Name},
                {"STOCK_QTYDP", std::to_string(options.QuantityDecimals)},
                {"STOCK_UNITDP", std::to_string(options.UnitDecimals)},
                {"FINANCIAL_YEAR", std::to_string(options.FinancialYear)},
                {"START_MONTH", std::to_string(options.StartMonth)},
            };
            for (const auto& [name, value] : values) {
                setup.Bind(1, name).Bind(2, value);
                setup.Run();
            }
            Sql::Statement user(database, "INSERT INTO users(name, password_hash) VALUES(?1, ?2)");
            user.Bind(1, options.UserName).Bind(2, *hash);
            user.Run();
            if (schema) {
                schema->Commit();
                impl->Writing.emplace(database, Sql::TransactionKind::Write);
            }
        }
        // Parameters are numbered from 1 in column order, so column c is bound at 1 + c, as
        // AddTransaction does.
        impl->InsertTransaction = Sql::Statement(
            database, "INSERT INTO transactions(" + TransactionFields().ColumnList() + ") VALUES(" +
                          Placeholders(TransactionFields().Size()) + ")");
        impl->LinkNext = Sql::Statement(
            database, "UPDATE transactions SET NEXT_ITEM = ?1 WHERE RECORD_NUMBER = ?2");
    } catch (const Sql::StoreError& failure) {
        // The write transaction is reset before Impl is destroyed with the failed attempt.
        impl->Writing.reset();
        return Status::WriteFailed("Cannot make the company store " + storeLabel + ": " +
                                   failure.what());
    }
    return std::unique_ptr<CompanyBuilder>(new CompanyBuilder(std::move(impl)));
}

void CompanyBuilder::AddProduct(const std::string& code, const std::string& description,
                                double lastPurchasePrice, std::optional<double> averageCostPrice) {
    ProductEntry product;
    product.Code = code;
    product.Description = description;
    product.LastPurchasePrice = lastPurchasePrice;
    // Without an average cost, the last purchase price is used for both figures.
    product.AverageCostPrice = averageCostPrice.value_or(lastPurchasePrice);
    AddProduct(std::move(product));
}

void CompanyBuilder::AddProduct(ProductEntry entry) {
    Impl& impl = *m_impl;
    // Short-circuit order matters: Codes.Add runs only when the other checks pass, so a refused
    // product never enters the index. The message reports AddProduct after Finish first, then
    // after planning, and otherwise an empty or repeated code.
    if (impl.Finished || entry.Code.empty() || impl.LinksPlanned || !impl.Codes.Add(entry.Code)) {
        impl.Fail(impl.Finished ? "AddProduct after Finish"
                  : impl.LinksPlanned
                      ? "AddProduct after PlanTransaction"
                      : "Stock code \"" + entry.Code + "\" is empty or added twice");
        return;
    }
    // Both containers grow together, keeping product number p the same in Products, Details and
    // Codes.
    Impl::Product& product = impl.Products.emplace_back();
    Impl::ProductDetails& details = impl.Details.emplace_back();
    details.Description = std::move(entry.Description);
    details.LastPurchasePrice = entry.LastPurchasePrice;
    details.AverageCostPrice = entry.AverageCostPrice;
    details.LastCostDiscount = entry.LastCostDiscount;
    if (entry.Figures) {
        product.FiguresGiven = true;
        details.Figures = *entry.Figures;
    }
}

bool CompanyBuilder::HasProduct(const std::string& code) const {
    return m_impl->Codes.Find(code).has_value();
}

long long CompanyBuilder::AddTransaction(const std::string& code, const std::string& date, int type,
                                         const std::string& reference, const std::string& details,
                                         double quantity, double qtyUsed, double costPrice,
                                         double salesPrice) {
    // A date that cannot be parsed is refused in the same way as any other bad transaction: Fail
    // is called and -1 returned.
    const auto parsedDate = MKesLib::ParseStoreDate(date);
    if (!parsedDate) {
        m_impl->Fail("AddTransaction refused for \"" + code + "\" on \"" + date + "\"");
        return -1;
    }
    return AddTransaction(code, *parsedDate, type, reference, details, quantity, qtyUsed, costPrice,
                          salesPrice);
}

long long CompanyBuilder::AddTransaction(const std::string& code, const MKesLib::Date& date,
                                         int type, const std::string& reference,
                                         const std::string& details, double quantity,
                                         double qtyUsed, double costPrice, double salesPrice) {
    Impl& impl = *m_impl;
    // The record number is taken but advances only after a successful insert, so refused
    // transactions leave no gaps.
    const long long record = impl.NextRecord;
    std::size_t productIndex = Impl::kNoProduct;
    long long next = 0;
    if (impl.LinksPlanned) {
        // The first transaction after planning looks up any codes still pending. It then frees
        // PlannedLast, which is needed only while chains are being built.
        if (!impl.PlanClosed) {
            PlanPending();
            impl.PlanClosed = true;
            impl.PlannedLast = {};
        }
        // Every record so far came with its planned product, so the chain
        // this one joins is the planned one, and so is its next record. The
        // product of a record a little further on is asked for now, so that
        // its code is near when that record comes to be compared with it.
        const auto slot = static_cast<std::size_t>(record - 1);
        // These are look-ahead distances in records: the place in the code index is fetched 16
        // records ahead and the code text 8 records ahead.
        constexpr std::size_t kPlaceAhead = 16;
        constexpr std::size_t kTextAhead = 8;
        const auto plannedAt = [&impl](std::size_t at) {
            return at < impl.PlannedProduct.size() ? impl.PlannedProduct[at] : Impl::kNoProduct;
        };
        if (const std::uint32_t later = plannedAt(slot + kPlaceAhead); later != Impl::kNoProduct)
            impl.Codes.PrefetchPlace(later);
        if (const std::uint32_t later = plannedAt(slot + kTextAhead); later != Impl::kNoProduct)
            impl.Codes.PrefetchText(later);
        const std::uint32_t planned = plannedAt(slot);
        // The planned slot is used only when its product's code equals this code. If another known
        // code arrives instead, the plan is broken and the transaction is refused. An unknown code
        // falls through and is refused below.
        if (planned != Impl::kNoProduct && impl.Codes.Code(planned) == code) {
            productIndex = planned;
            next = impl.PlannedNext[slot];
        } else if (impl.Codes.Find(code)) {
            impl.Fail("The transactions of \"" + code +
                      "\" did not come as their chain was "
                      "planned");
            return -1;
        }
    } else if (const auto found = impl.Codes.Find(code)) {
        productIndex = *found;
    }
    if (impl.Finished || productIndex == Impl::kNoProduct ||
        !MKesLib::IsValidDate(date.Year, date.Month, date.Day) ||
        MKesLib::TranTypeText(type) == "??") {
        impl.Fail("AddTransaction refused for \"" + code + "\" on " +
                  MKesLib::FormatStoreDate(date) + ", type " + std::to_string(type));
        return -1;
    }
    Impl::Product& product = impl.Products[productIndex];
    try {
        // The texts outlive the run, so they need not be copied.
        const std::string storeDate = StoreDate(date);
        Sql::Statement& insert = impl.InsertTransaction;
        // PREV_ITEM is the product's previous record, or 0 for its first. NEXT_ITEM is the planned
        // next record, or 0, in which case Links fills it in at Finish.
        insert.Bind(1 + TranColumn::RecordNumber, record)
            .BindUncopied(1 + TranColumn::StockCode, code)
            .Bind(1 + TranColumn::PrevItem, product.LastTran)
            .Bind(1 + TranColumn::NextItem, next)
            .BindUncopied(1 + TranColumn::Date, storeDate)
            .Bind(1 + TranColumn::Type, type)
            .BindUncopied(1 + TranColumn::Reference, reference)
            .BindUncopied(1 + TranColumn::Details, details)
            .Bind(1 + TranColumn::Quantity, quantity)
            .Bind(1 + TranColumn::QtyUsed, qtyUsed)
            .Bind(1 + TranColumn::CostPrice, costPrice)
            .Bind(1 + TranColumn::SalesPrice, salesPrice);
        insert.Run();
    } catch (const Sql::StoreError& failure) {
        // No binding may point at this call's texts once it returns.
        impl.InsertTransaction.Reset();
        impl.Fail(std::string("Cannot store a transaction: ") + failure.what());
        return -1;
    }
    // Everything below runs only after the row is stored, so the chains never point at a record
    // that failed.
    ++impl.NextRecord;
    // Example without a plan: product A at records 1 and 3 adds (1, 3) here, and Finish later sets
    // record 1's NEXT_ITEM to 3.
    if (product.LastTran != 0 && !impl.LinksPlanned)
        impl.Links.emplace_back(product.LastTran, record);
    if (product.FirstTran == 0)
        product.FirstTran = record;
    product.LastTran = record;
    ++product.NoOfTran;
    // Goods-out figures are summed only at Finish, because SetFinancialYear can still change which
    // period a date falls in.
    if (type == MKesLib::kTypeGoodsOut && !product.FiguresGiven)
        impl.GoodsOuts.push_back({record, productIndex, date, quantity, costPrice, salesPrice});
    return record;
}

// Each call names the product of the next record in order, so the n-th call plans record n. Codes
// are gathered and looked up 64 at a time.
void CompanyBuilder::PlanTransaction(std::string_view code) {
    Impl& impl = *m_impl;
    // Planning must end before the first transaction; once a transaction is stored, the plan is
    // fixed.
    if (impl.NextRecord != 1 || impl.PlanClosed) {
        impl.Fail("PlanTransaction after the first transaction");
        return;
    }
    if (!impl.LinksPlanned) {
        impl.LinksPlanned = true;
        // PlannedLast is sized by the product count, which is final because AddProduct is refused
        // from here on.
        impl.PlannedLast.assign(impl.Products.size(), 0);
    }
    impl.PendingCodes.append(code);
    impl.PendingEnds.push_back(impl.PendingCodes.size());
    constexpr std::size_t kPlannedTogether = 64;
    if (impl.PendingEnds.size() >= kPlannedTogether)
        PlanPending();
}

// Example: pending codes A, B, A give records 1, 2 and 3. PlannedNext becomes [3, 0, 0] and
// PlannedProduct becomes [A, B, A].
void CompanyBuilder::PlanPending() {
    Impl& impl = *m_impl;
    const std::size_t count = impl.PendingEnds.size();
    if (count == 0)
        return;
    std::vector<std::string_view> codes(count);
    // PendingCodes is cut at each stored end offset to give back the separate codes in the order
    // they were planned.
    for (std::size_t i = 0, begin = 0; i < count; begin = impl.PendingEnds[i], ++i)
        codes[i] = std::string_view(impl.PendingCodes).substr(begin, impl.PendingEnds[i] - begin);
    std::vector<std::optional<std::uint32_t>> found(count);
    impl.Codes.FindMany(codes, found);
    // Where each chain ends so far is asked for before it is read and then
    // linked on, in the order the transactions will come.
    for (const auto& product : found)
        if (product)
            __builtin_prefetch(impl.PlannedLast.data() + *product);
    for (const auto& product : found) {
        const auto record = static_cast<long long>(impl.PlannedNext.size()) + 1;
        impl.PlannedNext.push_back(0);
        // An unknown code still takes a record slot, so later planned records keep their numbers;
        // the transaction for that slot is refused when it comes.
        if (!product) {
            impl.PlannedProduct.push_back(Impl::kNoProduct);
            continue;
        }
        long long& last = impl.PlannedLast[*product];
        // The product's previous planned record now points forward to this one.
        if (last != 0)
            impl.PlannedNext[static_cast<std::size_t>(last - 1)] = record;
        last = record;
        impl.PlannedProduct.push_back(*product);
    }
    impl.PendingCodes.clear();
    impl.PendingEnds.clear();
}

// Drops every planned record but leaves LinksPlanned set, so AddProduct stays refused. PlannedLast
// is zeroed rather than freed because its size matches the product count.
void CompanyBuilder::RestartPlan() {
    Impl& impl = *m_impl;
    if (impl.NextRecord != 1 || impl.PlanClosed) {
        impl.Fail("RestartPlan after the first transaction");
        return;
    }
    impl.PlannedNext.clear();
    impl.PlannedProduct.clear();
    impl.PendingCodes.clear();
    impl.PendingEnds.clear();
    std::fill(impl.PlannedLast.begin(), impl.PlannedLast.end(), 0);
}

// The new year is checked on a copy, so a refused year changes nothing. Options is updated only
// after the stored row changes, and Finish's period sums then use the new year.
Status CompanyBuilder::SetFinancialYear(int year) {
    Impl& impl = *m_impl;
    CompanyOptions options = impl.Options;
    options.FinancialYear = year;
    if (const std::string problem = CheckOptions(options); !problem.empty())
        return Status::Refused(problem);
    try {
        Sql::Statement update(impl.Database,
                              "UPDATE setup SET value = ?1 WHERE name = 'FINANCIAL_YEAR'");
        update.Bind(1, std::to_string(year));
        update.Run();
    } catch (const Sql::StoreError& failure) {
        return Status::WriteFailed(std::string("Cannot store the financial year: ") +
                                   failure.what());
    }
    impl.Options.FinancialYear = year;
    return {};
}

const std::optional<FigureOverflow>& CompanyBuilder::Overflow() const {
    return m_impl->Overflow;
}

Status CompanyBuilder::RecordImport(const std::string& note) {
    Impl& impl = *m_impl;
    // A missing write transaction, as after a failure that reset it, is reported in the same way
    // as a finished company.
    if (impl.Finished || !impl.Writing)
        return Status::Other("The company is finished already");
    try {
        JournalWriter journal(impl.Database, impl.Options.UserName);
        // The note is written inside the open write transaction, so it is committed with the
        // company or not at all.
        journal.NextChange(kChangeImport);
        journal.Write("company", "", "NOTE", "", note);
    } catch (const Sql::StoreError& failure) {
        return Status::WriteFailed(std::string("Cannot write the journal: ") + failure.what());
    }
    return {};
}

Status CompanyBuilder::Finish() {
    Impl& impl = *m_impl;
    if (impl.Finished)
        return Status::Other("The company is finished already");
    // Finished is set first, so a second call is refused even when this one fails.
    impl.Finished = true;
    // Every planned chain must have ended where its last transaction came.
    if (impl.LinksPlanned) {
        if (!impl.PlanClosed)
            PlanPending();
        // A product's last stored record must have no planned successor. Example: A planned at
        // records 1 and 5 but stored only at 1 leaves PlannedNext[0] = 5 and fails.
        for (std::size_t p = 0; p < impl.Products.size(); ++p) {
            const long long last = impl.Products[p].LastTran;
            if (last != 0 && impl.PlannedNext[static_cast<std::size_t>(last - 1)] != 0)
                impl.Fail("The chain of \"" +
                          std::string(impl.Codes.Code(static_cast<std::uint32_t>(p))) +
                          "\" did not end as planned");
        }
        impl.PlannedNext = {};
        impl.PlannedProduct = {};
    }
    // Any earlier failure refuses the whole company, and the open write transaction is reset.
    if (!impl.FirstError.empty()) {
        impl.Writing.reset();
        return Status::Refused(impl.FirstError);
    }
    const FieldTable& fields = ProductFields();
    // The figures hold three groups of this size: quantity, cost value and sales value.
    constexpr std::size_t group = ProductColumn::PeriodFigureCount;
    for (const Impl::GoodsOut& goodsOut : impl.GoodsOuts) {
        const std::string_view code = impl.Codes.Code(static_cast<std::uint32_t>(goodsOut.Product));
        PeriodFigures& figures = impl.Details[goodsOut.Product].Figures;
        const std::size_t period = PeriodIndex(goodsOut.Date, impl.Options);
        // Example: with group size g and period 3, the sums land at 3, g+3 and 2g+3.
        const std::size_t sums[] = {period, group + period, 2 * group + period};
        figures[sums[0]] += goodsOut.Quantity;
        figures[sums[1]] += goodsOut.Quantity * goodsOut.CostPrice;
        figures[sums[2]] += goodsOut.Quantity * goodsOut.SalesPrice;
        for (const std::size_t i : sums) {
            // A sum that is no longer finite is recorded as the Overflow, with its record, code
            // and field, and the company is refused.
            if (std::isfinite(figures[i]))
                continue;
            const std::string field =
                fields[ProductColumn::FirstPeriodFigure + static_cast<int>(i)].Name;
            impl.Overflow = FigureOverflow{goodsOut.Record, std::string(code), field};
            impl.Writing.reset();
            return Status::Refused("The " + field + " figure of product \"" + std::string(code) +
                                   "\" would pass the largest number the store holds at record " +
                                   std::to_string(goodsOut.Record));
        }
    }
    // The goods-out list is freed once its figures are summed.
    impl.GoodsOuts = {};
    const CompanyOptions& options = impl.Options;
    const bool server = !options.ServerAddress.empty();
    // On a server, setup.dta also names the store with a STORE line.
    const auto writeSetup = [&] {
        return MKesLib::WriteTextFile(
            MKesLib::JoinPath(impl.Staging->Folder(), MKesLib::kSetupFileName),
            MKesLib::SetupText(options.Name, options.Version) +
                (server ? "STORE=" + options.ServerAddress + "\n" : std::string()));
    };
    // Whether the store may hold the company: from the moment its commit is
    // sent, since an answer lost with the connection leaves that open.
    bool committing = false;
    try {
        std::sort(impl.Links.begin(), impl.Links.end());
        for (const auto& [record, next] : impl.Links) {
            impl.LinkNext.Bind(1, next).Bind(2, record);
            impl.LinkNext.Run();
        }
        impl.Links = {};
        // Products are written only after every transaction, since their first and last records
        // and transaction counts are known only now.
        Sql::Statement insert(impl.Database, "INSERT INTO products(" + fields.ColumnList() +
                                                 ") VALUES(" + Placeholders(fields.Size()) + ")");
        for (std::size_t p = 0; p < impl.Products.size(); ++p) {
            const Impl::Product& product = impl.Products[p];
            const Impl::ProductDetails& details = impl.Details[p];
            insert
                .Bind(1 + ProductColumn::StockCode, impl.Codes.Code(static_cast<std::uint32_t>(p)))
                .Bind(1 + ProductColumn::Description, details.Description)
                .Bind(1 + ProductColumn::FirstTran, product.FirstTran)
                .Bind(1 + ProductColumn::LastTran, product.LastTran)
                .Bind(1 + ProductColumn::NoOfTran, product.NoOfTran)
                .Bind(1 + ProductColumn::LastPurchasePrice, details.LastPurchasePrice)
                .Bind(1 + ProductColumn::AverageCostPrice, details.AverageCostPrice)
                .Bind(1 + ProductColumn::LastCostDiscount, details.LastCostDiscount);
            for (std::size_t i = 0; i < kPeriodFigureCount; ++i)
                insert.Bind(1 + ProductColumn::FirstPeriodFigure + static_cast<int>(i),
                            details.Figures[i]);
            insert.Run();
        }
        IndexNewStore(impl.Database);
        // setup.dta marks a folder as a company, so it goes in last; on a
        // server before the commit all the same (Place moves it in last), so
        // that a disk too full for it leaves the database as empty as it was.
        if (Status written = server ? writeSetup() : Status(); !written.Ok()) {
            impl.Writing.reset();
            return written;
        }
        // The tables are noted before the commit, so LeftOnServer can deal with them after any
        // later failure.
        if (server)
            impl.Tables.Note(impl.Database);
        committing = true;
        impl.Writing->Commit();
        impl.Writing.reset();
        // Both prepared statements are released before the store is finished and closed.
        impl.InsertTransaction = Sql::Statement();
        impl.LinkNext = Sql::Statement();
        FinishNewStore(impl.Database);
        impl.Database.Close();
    } catch (const Sql::StoreError& failure) {
        impl.Writing.reset();
        impl.Database.Close();
        // The message tells whether the failure came before the commit was sent or from then on.
        return Status::WriteFailed(std::string(committing ? "Cannot finish the company store: "
                                                          : "Cannot store the products: ") +
                                   failure.what() + impl.LeftOnServer(committing));
    }
    // Locally, setup.dta is written only after the store is closed; on a server it was written
    // before the commit.
    if (Status written = server ? Status() : writeSetup(); !written.Ok())
        return written;
    // If placing fails, a server company is already committed, so LeftOnServer is asked as if it
    // may be.
    const Status placed = impl.Staging->Place();
    if (placed.Ok())
        return {};
    return Status::Failure(placed.Kind(), placed.Reason() + impl.LeftOnServer(true));
}

} // namespace Sage
