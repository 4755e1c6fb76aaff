#include "demo/company_builder.h"
#include "exchange/company_export.h"
#include "exchange/company_import.h"
#include "sage/embedded_stock_data.h"
#include "sage/sqlite_handle.h"
#include "sage/store_fields.h"
#include "shared/files.h"
#include "shared/paths.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

namespace {

using Sage::Sql::Database;
using Sage::Sql::Statement;

std::string Export(const std::string& dataPath, bool products) {
    std::string text;
    std::string error;
    const auto sink = [&](std::string_view piece) {
        text += piece;
        return true;
    };
    const bool done = products ? Exchange::ExportProducts(dataPath, sink, error)
                               : Exchange::ExportTransactions(dataPath, std::nullopt, sink, error);
    EXPECT_TRUE(done) << error;
    return text;
}

// Every row of a table, field by field: numbers as the exact doubles stored.
void ExpectSameTable(const std::string& first, const std::string& second,
                     const Sage::FieldTable& table) {
    Database a(MKesLib::JoinPath(first, Sage::kStoreFileName), Database::Mode::ReadOnly);
    Database b(MKesLib::JoinPath(second, Sage::kStoreFileName), Database::Mode::ReadOnly);
    const std::string sql =
        "SELECT " + table.ColumnList() + " FROM " + table.TableName() + " ORDER BY rowid";
    Statement rowsA(a, sql);
    Statement rowsB(b, sql);
    int rows = 0;
    while (rowsA.Step()) {
        ASSERT_TRUE(rowsB.Step()) << "row " << rows;
        for (int i = 0; i < table.Size(); ++i) {
            if (table[i].Kind == Sage::FieldKind::Number)
                EXPECT_EQ(rowsA.Real(i), rowsB.Real(i)) << table[i].Name << " row " << rows;
            else
                EXPECT_EQ(rowsA.Text(i), rowsB.Text(i)) << table[i].Name << " row " << rows;
        }
        ++rows;
    }
    EXPECT_FALSE(rowsB.Step());
    EXPECT_GT(rows, 0);
}

TEST(CsvRoundTrip, ExportThenImportGivesTheSameCompanyFieldByField) {
    TestSupport::TempDir work;
    const std::string first = work.File("First");
    Sage::CompanyOptions options;
    options.Name = "Round Trip Ltd";
    options.Products = 30;
    options.Seed = 11;
    ASSERT_TRUE(Sage::CreateCompany(first, options, nullptr));
    {
        // Texts with every CSV hazard, and a stored figure no short decimal writes.
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(first, "MANAGER", ""));
        ASSERT_TRUE(data.StartProductScan("", ""));
        ASSERT_TRUE(data.NextProduct());
        ASSERT_TRUE(data.SetProductField("DESCRIPTION", " Caf\xC3\xA9, \"strong\" ^\r\nblend "));
        ASSERT_TRUE(data.SetProductField("COST_MTH2", "0.30000000000000004"));
        ASSERT_TRUE(data.StartTranScan(true));
        ASSERT_TRUE(data.NextTran());
        ASSERT_TRUE(data.SetTranField(data.GetTranField("RECORD_NUMBER"), "DETAILS",
                                      "line one\nline two, \"quoted\""));
    }
    const std::string products = Export(first, true);
    const std::string transactions = Export(first, false);
    ASSERT_TRUE(MKesLib::WriteTextFile(work.File("p.csv"), products));
    ASSERT_TRUE(MKesLib::WriteTextFile(work.File("t.csv"), transactions));

    Exchange::ImportRequest request;
    request.DataPath = work.File("Second");
    request.ProductsFile = work.File("p.csv");
    request.TransactionsFile = work.File("t.csv");
    request.Company = options;
    request.FinancialYearGiven = true;
    const auto report = Exchange::ImportCompany(request);
    ASSERT_TRUE(report.Created) << report.Error
                                << (report.Problems.empty() ? "" : report.Problems.front());

    ExpectSameTable(first, request.DataPath, Sage::ProductFields());
    ExpectSameTable(first, request.DataPath, Sage::TransactionFields());
    Database a(MKesLib::JoinPath(first, Sage::kStoreFileName), Database::Mode::ReadOnly);
    Database b(MKesLib::JoinPath(request.DataPath, Sage::kStoreFileName), Database::Mode::ReadOnly);
    const char* setup = "SELECT group_concat(name || '=' || value, ';') FROM "
                        "(SELECT * FROM setup ORDER BY name)";
    EXPECT_EQ(a.QueryText(setup), b.QueryText(setup));
    // And the second company exports to the very same text.
    EXPECT_EQ(Export(request.DataPath, true), products);
    EXPECT_EQ(Export(request.DataPath, false), transactions);
}

TEST(CsvExport, WritesTheImportColumnsWithShortTypeNamesAndOneProductOnRequest) {
    TestSupport::TempDir work;
    const std::string path = work.File("Small");
    std::string error;
    auto builder = Sage::CompanyBuilder::Create(path, {}, &error);
    ASSERT_TRUE(builder) << error;
    builder->AddProduct("A", "Apple, red", 0.5);
    builder->AddProduct("B", "Banana", 0.25);
    builder->AddTransaction("A", "02/01/2026", 3, "PO1", "in", 10, 0, 0.5, 0);
    builder->AddTransaction("B", "03/01/2026", 4, "INV\"1", "out", 2, 0, 0.25, 0.4);
    builder->AddTransaction("A", "04/01/2026", 10, "", "", 1, 0, 0.5, 0);
    ASSERT_TRUE(builder->Finish(&error)) << error;

    std::string text;
    ASSERT_TRUE(Exchange::ExportTransactions(
        path, std::string("A"),
        [&](std::string_view piece) {
            text += piece;
            return true;
        },
        error));
    EXPECT_EQ(text, "STOCK_CODE,DATE,TYPE,REFERENCE,DETAILS,QUANTITY,QTY_USED,COST_PRICE,"
                    "SALES_PRICE\r\n"
                    "A,02/01/2026,GI,PO1,in,10,0,0.5,0\r\n"
                    "A,04/01/2026,WO,,,1,0,0.5,0\r\n");
    EXPECT_FALSE(Exchange::ExportTransactions(
        path, std::string("NOPE"), [](std::string_view) { return true; }, error));
    EXPECT_NE(error.find("No product \"NOPE\""), std::string::npos);
    EXPECT_FALSE(Exchange::ExportProducts(
        path, [](std::string_view) { return false; }, error));
    EXPECT_FALSE(Exchange::ExportProducts(
        work.File("none"), [](std::string_view) { return true; }, error));
}

} // namespace
