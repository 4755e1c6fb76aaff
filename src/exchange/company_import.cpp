#include "exchange/company_import.h"

#include "exchange/csv_reader.h"
#include "exchange/import_rows.h"
#include "shared/text_rules.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <unordered_map>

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

    // Products: every one is kept, as the builder takes them at the end.
    std::vector<Sage::ProductEntry> products;
    std::unordered_map<std::string, long long> productLine;
    std::optional<ImportColumns> productColumns;
    const bool productsKnown =
        ReadFile(request.ProductsFile, ImportColumns::Table::Products, problems, productColumns,
                 [&](std::span<const std::string> fields, long long line) {
                     auto product = ProductFromRecord(*productColumns, fields, found);
                     problems.AddAll(request.ProductsFile, line, found);
                     if (!product)
                         return;
                     const auto [first, added] = productLine.emplace(product->Code, line);
                     if (!added) {
                         problems.Add(request.ProductsFile, line,
                                      "STOCK_CODE: \"" + product->Code +
                                          "\" is given twice (first on line " +
                                          std::to_string(first->second) + ")");
                         return;
                     }
                     products.push_back(std::move(*product));
                     tell("Checking products", products.size());
                 });

    // Transactions are stored as they are checked, in a company that is
    // thrown away (with its staging folder) at the first problem; from then
    // on they are only checked, so every problem of both files is counted.
    const Sage::CompanyOptions& given = request.Company;
    Sage::CompanyOptions options = given;
    if (options.Name.empty())
        options.Name = FolderName(request.DataPath);
    // Made at the first transaction that can be stored (or after the last
    // file when there is none), so a file that is wrong from its start
    // costs no company at all.
    std::unique_ptr<Sage::CompanyBuilder> builder;
    bool builderFailed = false;
    const auto startCompany = [&] {
        if (builder || builderFailed)
            return;
        builder = Sage::CompanyBuilder::Create(request.DataPath, options, &report.Error);
        builderFailed = !builder;
        if (!builder)
            return;
        for (Sage::ProductEntry& product : products)
            builder->AddProduct(std::move(product));
        report.Products = products.size();
        products = {};
    };

    const int referenceLength = MKesLib::ReferenceLength(given.Version);
    std::optional<MKesLib::Date> newest;
    std::size_t checked = 0;
    std::optional<ImportColumns> tranColumns;
    const auto byDate = [](const MKesLib::Date& date) {
        return date.Year * 10000 + date.Month * 100 + date.Day;
    };
    ReadFile(request.TransactionsFile, ImportColumns::Table::Transactions, problems, tranColumns,
             [&](std::span<const std::string> fields, long long line) {
                 const auto tran = TranFromRecord(*tranColumns, fields, referenceLength, found);
                 problems.AddAll(request.TransactionsFile, line, found);
                 if (!tran)
                     return;
                 if (!newest || byDate(tran->ParsedDate) > byDate(*newest))
                     newest = tran->ParsedDate;
                 tell("Importing transactions", ++checked);
                 if (!problems.Any())
                     startCompany();
                 // The builder knows the products, so a stored transaction
                 // costs one look-up of its stock code, not two.
                 const bool stored =
                     builder && !problems.Any() &&
                     builder->AddTransaction(tran->Code, tran->ParsedDate, tran->Type,
                                             tran->Reference, tran->Details, tran->Quantity,
                                             tran->QtyUsed, tran->CostPrice, tran->SalesPrice) > 0;
                 if (!stored && productsKnown && productLine.count(tran->Code) == 0)
                     problems.Add(request.TransactionsFile, line,
                                  "STOCK_CODE: no product \"" + tran->Code + "\" in " +
                                      request.ProductsFile);
                 if (problems.Any())
                     builder.reset();
             });
    if (problems.Any())
        return report;
    startCompany();
    if (!builder)
        return report;
    if (progress)
        progress("Finishing the company", checked);
    if (!request.FinancialYearGiven &&
        !builder->SetFinancialYear(newest ? newest->Year : CurrentYear(), &report.Error))
        return report;
    const auto count = [](std::size_t n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    const std::string note = "Imported " + count(report.Products, "product") + " from " +
                             request.ProductsFile + " and " + count(checked, "transaction") +
                             " from " + request.TransactionsFile;
    if (!builder->RecordImport(note, &report.Error) || !builder->Finish(&report.Error))
        return report;
    report.Transactions = checked;
    report.Created = true;
    return report;
}

} // namespace Exchange
