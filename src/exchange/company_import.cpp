#include "exchange/company_import.h"

#include "demo/stock_code_index.h"
#include "exchange/csv_reader.h"
#include "exchange/import_rows.h"
#include "sage/store_fields.h"
#include "shared/text_rules.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <unordered_set>
#include <vector>

namespace Exchange {
namespace {

constexpr std::size_t kProgressEvery = 20000;

class Problems {
public:
    explicit Problems(ImportReport& report) : m_report(report) {}

    void Add(const std::string& file, long long line, const std::string& problem) {
        ++m_report.ProblemCount;
        if (m_report.Problems.size() < kMaxReportedProblems)
            m_report.Problems.push_back(file + ":" + std::to_string(line) + ": " + problem);
    }
    void AddAll(const std::string& file, long long line, std::vector<std::string>& problems) {
        for (const std::string& problem : problems)
            Add(file, line, problem);
        problems.clear();
    }
    void AddFailure(const std::string& file, const CsvFailure& failure,
                    const ImportColumns* columns) {
        if (failure.Line == 0) {
            Add(file, 0, failure.Reason);
            return;
        }
        const std::string column = columns && failure.Field < columns->Count()
                                       ? columns->Name(failure.Field)
                                       : "column " + std::to_string(failure.Field + 1);
        Add(file, failure.Line, column + ": " + failure.Reason);
    }
    bool Any() const { return m_report.ProblemCount > 0; }

private:
    ImportReport& m_report;
};

// Reads one file record by record: the header into `columns`, then each
// record to `onRecord`, unless the header itself has problems. True when
// the header was good (whatever the records held).
bool ReadFile(const std::string& path, ImportColumns::Table table, Problems& problems,
              std::optional<ImportColumns>& columns,
              const std::function<void(std::span<const std::string>, long long)>& onRecord) {
    std::vector<std::string> found;
    bool headerGood = false;
    const auto failure =
        ReadCsvFile(path, [&](std::span<const std::string> fields, long long line) {
            if (!columns) {
                columns.emplace(table, fields, found);
                headerGood = found.empty();
                problems.AddAll(path, line, found);
                return;
            }
            if (headerGood)
                onRecord(fields, line);
        });
    if (failure)
        problems.AddFailure(path, *failure, columns ? &*columns : nullptr);
    else if (!columns)
        problems.Add(path, 1, "the file is empty: its first line must name the columns");
    return headerGood;
}

int CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

// A column's name as the file gives it; the store's name when the file has
// no such column (a price left out counts as 0, yet can be named).
std::string ColumnName(const ImportColumns& columns, int field) {
    const std::size_t column = columns.ColumnOf(field);
    return column < columns.Count() ? columns.Name(column) : Sage::TransactionFields()[field].Name;
}

// Tells the builder the stock code of every transaction line before any is
// added, from the transactions file's STOCK_CODE column alone, so that it
// knows each chain before it writes (see CompanyBuilder::PlanTransaction).
// A line that then comes otherwise is a problem of the file, and nothing is
// made. A file without quotes, as most are, is read without the full CSV
// reader's work for each field.
void PlanTransactions(const std::string& path, Sage::CompanyBuilder& builder) {
    std::optional<ImportColumns> columns;
    std::size_t codeColumn = 0;
    std::vector<std::string> ignored;
    const auto header = [&](std::span<const std::string> fields) {
        columns.emplace(ImportColumns::Table::Transactions, fields, ignored);
        codeColumn = columns->ColumnOf(Sage::TranColumn::StockCode);
    };
    const auto plan = [&](std::string_view code) { builder.PlanTransaction(code); };
    const bool planned = ReadUnquotedCsvFile(path, [&](std::span<const std::string_view> fields) {
        if (!columns) {
            header(std::vector<std::string>(fields.begin(), fields.end()));
            return;
        }
        plan(codeColumn < fields.size() ? fields[codeColumn] : std::string_view());
    });
    if (planned)
        return;
    builder.RestartPlan();
    columns.reset();
    ReadCsvFile(path, [&](std::span<const std::string> fields, long long) {
        if (!columns) {
            header(fields);
            return;
        }
        plan(codeColumn < fields.size() ? std::string_view(fields[codeColumn])
                                        : std::string_view());
    });
}

// The STOCK_CODE field of a products line as it stands in the file.
std::optional<std::string> StockCodeText(const ImportColumns& columns,
                                         std::span<const std::string> fields) {
    const std::size_t column = columns.ColumnOf(Sage::ProductColumn::StockCode);
    if (column >= fields.size())
        return std::nullopt;
    return fields[column];
}

std::string FolderName(const std::string& path) {
    std::filesystem::path folder = std::filesystem::absolute(path).lexically_normal();
    if (!folder.has_filename())
        folder = folder.parent_path();
    return folder.filename().string();
}

} // namespace

ImportReport ImportCompany(const ImportRequest& request, const ImportProgress& progress) {
    ImportReport report;
    Problems problems(report);
    const auto tell = [&](std::string_view stage, std::size_t done) {
        if (progress && done % kProgressEvery == 0)
            progress(stage, done);
    };
    std::vector<std::string> found;

    const Sage::CompanyOptions& given = request.Company;
    Sage::CompanyOptions options = given;
    if (options.Name.empty())
        options.Name = FolderName(request.DataPath);
    // Products and transactions are stored as they are checked, in a company
    // that is made at the first good product and thrown away (with its
    // staging folder) at the first problem; from then on they are only
    // checked, so every problem of both files is counted. A file that is
    // wrong from its start costs no company at all.
    std::unique_ptr<Sage::CompanyBuilder> builder;
    bool builderFailed = false;
    const auto startCompany = [&] {
        if (builder || builderFailed || problems.Any())
            return;
        auto created = Sage::CompanyBuilder::Create(request.DataPath, options);
        builderFailed = !created.Ok();
        if (builderFailed)
            report.Error = created.Reason();
        else
            builder = std::move(created).Value();
    };

    // The products file's codes, and the line of each (at its number).
    Sage::StockCodeIndex productCodes;
    std::vector<long long> productLine;
    std::unordered_set<std::string> refusedCodes;
    std::optional<ImportColumns> productColumns;
    const bool productsKnown =
        ReadFile(request.ProductsFile, ImportColumns::Table::Products, problems, productColumns,
                 [&](std::span<const std::string> fields, long long line) {
                     auto product = ProductFromRecord(*productColumns, fields, found);
                     problems.AddAll(request.ProductsFile, line, found);
                     if (!product) {
                         // Its transactions are not "of no product": the
                         // product's own line says what is wrong.
                         if (const auto code = StockCodeText(*productColumns, fields))
                             refusedCodes.insert(*code);
                         builder.reset();
                         return;
                     }
                     if (const auto first = productCodes.Find(product->Code)) {
                         problems.Add(request.ProductsFile, line,
                                      "STOCK_CODE: \"" + product->Code +
                                          "\" is given twice (first on line " +
                                          std::to_string(productLine[*first]) + ")");
                         builder.reset();
                         return;
                     }
                     if (!productCodes.Add(product->Code)) {
                         problems.Add(request.ProductsFile, line,
                                      "STOCK_CODE: more products than a company can hold");
                         builder.reset();
                         return;
                     }
                     productLine.push_back(line);
                     startCompany();
                     if (builder)
                         builder->AddProduct(std::move(*product));
                     tell("Checking products", productLine.size());
                 });
    if (problems.Any())
        builder.reset();
    report.Products = productLine.size();
    // The chains are known from the stock codes alone, so each link is
    // written with its transaction instead of in a pass of its own.
    if (builder)
        PlanTransactions(request.TransactionsFile, *builder);

    const int referenceLength = MKesLib::ReferenceLength(given.Version);
    std::optional<MKesLib::Date> newest;
    long long newestLine = 0;
    // The file line of each stored record (record r at r - 1), so that a
    // figure the builder cannot sum is blamed on the line that made it.
    std::vector<long long> lineOfRecord;
    std::size_t checked = 0;
    std::optional<ImportColumns> tranColumns;
    TranValues tran;
    const auto byDate = [](const MKesLib::Date& date) {
        return date.Year * 10000 + date.Month * 100 + date.Day;
    };
    ReadFile(request.TransactionsFile, ImportColumns::Table::Transactions, problems, tranColumns,
             [&](std::span<const std::string> fields, long long line) {
                 const bool good =
                     TranFromRecord(*tranColumns, fields, referenceLength, tran, found);
                 problems.AddAll(request.TransactionsFile, line, found);
                 if (!good)
                     return;
                 if (!newest || byDate(tran.ParsedDate) > byDate(*newest)) {
                     newest = tran.ParsedDate;
                     newestLine = line;
                 }
                 tell("Importing transactions", ++checked);
                 startCompany();
                 // The builder found the product when the line was
                 // planned, so a stored transaction costs no look-up.
                 const bool stored =
                     builder && !problems.Any() &&
                     builder->AddTransaction(tran.Code, tran.ParsedDate, tran.Type, tran.Reference,
                                             tran.Details, tran.Quantity, tran.QtyUsed,
                                             tran.CostPrice, tran.SalesPrice) > 0;
                 if (stored)
                     lineOfRecord.push_back(line);
                 if (!stored && productsKnown && !productCodes.Find(tran.Code) &&
                     refusedCodes.count(tran.Code) == 0)
                     problems.Add(request.TransactionsFile, line,
                                  "STOCK_CODE: no product \"" + tran.Code + "\" in " +
                                      request.ProductsFile);
                 if (problems.Any())
                     builder.reset();
             });
    // Without a financial year given, the newest transaction's year is
    // taken, so that line is where a year no financial year can start in is.
    if (!request.FinancialYearGiven && newest &&
        (newest->Year < Sage::kFirstFinancialYear || newest->Year > Sage::kLastFinancialYear))
        problems.Add(request.TransactionsFile, newestLine,
                     tranColumns->Name(tranColumns->ColumnOf(Sage::TranColumn::Date)) +
                         ": the financial year is taken from the newest transaction, and " +
                         std::to_string(newest->Year) +
                         " is no year a financial year can start in (" +
                         std::to_string(Sage::kFirstFinancialYear) + " to " +
                         std::to_string(Sage::kLastFinancialYear) + "); give the financial year");
    if (problems.Any())
        return report;
    startCompany();
    if (!builder)
        return report;
    if (progress)
        progress("Finishing the company", checked);
    if (!request.FinancialYearGiven) {
        const MKesLib::Status yearSet =
            builder->SetFinancialYear(newest ? newest->Year : CurrentYear());
        if (!yearSet.Ok()) {
            report.Error = yearSet.Reason();
            return report;
        }
    }
    const auto count = [](std::size_t n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    const std::string note = "Imported " + count(report.Products, "product") + " from " +
                             request.ProductsFile + " and " + count(checked, "transaction") +
                             " from " + request.TransactionsFile;
    if (const MKesLib::Status recorded = builder->RecordImport(note); !recorded.Ok()) {
        report.Error = recorded.Reason();
        return report;
    }
    if (const MKesLib::Status finished = builder->Finish(); !finished.Ok()) {
        report.Error = finished.Reason();
        if (const auto& overflow = builder->Overflow()) {
            const auto record = static_cast<std::size_t>(overflow->Record);
            const int field = overflow->Field.starts_with("QTY_SOLD_") ? Sage::TranColumn::Quantity
                              : overflow->Field.starts_with("COST_")   ? Sage::TranColumn::CostPrice
                                                                     : Sage::TranColumn::SalesPrice;
            problems.Add(request.TransactionsFile,
                         record >= 1 && record <= lineOfRecord.size() ? lineOfRecord[record - 1]
                                                                      : 0,
                         ColumnName(*tranColumns, field) + ": with this line, " + overflow->Field +
                             " of product \"" + overflow->Code +
                             "\" adds up to more than the store can hold");
            report.Error.clear();
        }
        return report;
    }
    report.Transactions = checked;
    report.Created = true;
    return report;
}

} // namespace Exchange
