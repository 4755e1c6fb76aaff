/*
 * Builds stock companies in temporary folders, exports their products and transactions to CSV text
 * through a sink, imports that text into a second company, and compares the two stores. The
 * comparison covers the product and transaction tables row by row and field by field, the setup
 * table, and the text a second export produces. Other tests check that a transaction chain whose
 * links do not follow record numbers keeps its order through export and import. They also check
 * export's column layout, its short type names, its filter to a single product, and its failures
 * for an unknown product, a sink that returns false and a path with no company.
 */
#include "demo/company_builder.h"
#include "exchange/company_export.h"
#include "exchange/company_import.h"
#include "sage/embedded_stock_data.h"
#include "sage/sqlite_connection.h"
#include "sage/store_fields.h"
#include "shared/files.h"
#include "shared/paths.h"
#include "support/status_assertions.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

namespace {

using Sage::Sql::Database;
using Sage::Sql::Statement;

// The sink appends each piece and returns true to keep export going; a sink that returns false
// makes export fail. std::nullopt asks for the transactions of every product.
std::string Export(const std::string& dataPath, bool products) {
    std::string text;
    const auto sink = [&](std::string_view piece) {
        text += piece;
        return true;
    };
    const MKesLib::Status done = products
                                     ? Exchange::ExportProducts(dataPath, sink)
                                     : Exchange::ExportTransactions(dataPath, std::nullopt, sink);
    EXPECT_TRUE(done.Ok()) << done.Reason();
    return text;
}

// Every row of a table, field by field: numbers as the exact doubles stored.
void ExpectSameTable(const std::string& first, const std::string& second,
                     const Sage::FieldTable& table) {
    // Both stores are opened read-only and read in rowid order, so the two result sets pair up row
    // for row.
    Database a = Sage::Sql::OpenEmbedded(MKesLib::JoinPath(first, Sage::kStoreFileName),
                                         Sage::Sql::OpenMode::ReadOnly);
    Database b = Sage::Sql::OpenEmbedded(MKesLib::JoinPath(second, Sage::kStoreFileName),
                                         Sage::Sql::OpenMode::ReadOnly);
    const std::string sql =
        "SELECT " + table.ColumnList() + " FROM " + table.TableName() + " ORDER BY rowid";
    Statement rowsA(a, sql);
    Statement rowsB(b, sql);
    int rows = 0;
    while (rowsA.Step()) {
        ASSERT_TRUE(rowsB.Step()) << "row " << rows;
        for (int i = 0; i < table.Size(); ++i) {
            // Number fields are compared as the exact doubles stored, and every other kind is
            // compared as text.
            if (table[i].Kind == Sage::FieldKind::Number)
                EXPECT_EQ(rowsA.Real(i), rowsB.Real(i)) << table[i].Name << " row " << rows;
            else
                EXPECT_EQ(rowsA.Text(i), rowsB.Text(i)) << table[i].Name << " row " << rows;
        }
        ++rows;
    }
    // The second table must have no extra rows. The first must have at least one, so the
    // comparison cannot pass on empty tables.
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
    ASSERT_TRUE(TestSupport::Succeeded(Sage::CreateCompany(first, options)));
    {
        // Texts with every CSV hazard, and a stored figure no short decimal writes.
        Sage::EmbeddedStockData data;
        // The braces end data's lifetime before the exports below open the same store.
        ASSERT_TRUE(data.Login(first, "MANAGER", ""));
        ASSERT_TRUE(data.StartProductScan("", ""));
        ASSERT_TRUE(data.NextProduct());
        ASSERT_TRUE(data.SetProductField("DESCRIPTION", " Caf\xC3\xA9, \"strong\" ^\r\nblend "));
        // "0.30000000000000004" is the double 0.1 + 0.2, a figure whose exact value only a long
        // decimal keeps.
        ASSERT_TRUE(data.SetProductField("COST_MTH2", "0.30000000000000004"));
        ASSERT_TRUE(data.StartTranScan(true));
        ASSERT_TRUE(data.NextTran());
        // The DETAILS field of the first transaction scanned, found through its own RECORD_NUMBER,
        // gets a line end, a comma and quotes.
        ASSERT_TRUE(data.SetTranField(data.GetTranField("RECORD_NUMBER"), "DETAILS",
                                      "line one\nline two, \"quoted\""));
    }
    const std::string products = Export(first, true);
    const std::string transactions = Export(first, false);
    ASSERT_TRUE(MKesLib::WriteTextFile(work.File("p.csv"), products).Ok());
    ASSERT_TRUE(MKesLib::WriteTextFile(work.File("t.csv"), transactions).Ok());

    Exchange::ImportRequest request;
    request.DataPath = work.File("Second");
    request.ProductsFile = work.File("p.csv");
    request.TransactionsFile = work.File("t.csv");
    request.Company = options;
    // The second company is given the same options as the first, so the setup rows can match too.
    request.FinancialYearGiven = true;
    const auto report = Exchange::ImportCompany(request);
    ASSERT_TRUE(report.Created) << report.Error
                                << (report.Problems.empty() ? "" : report.Problems.front());

    ExpectSameTable(first, request.DataPath, Sage::ProductFields());
    ExpectSameTable(first, request.DataPath, Sage::TransactionFields());
    Database a = Sage::Sql::OpenEmbedded(MKesLib::JoinPath(first, Sage::kStoreFileName),
                                         Sage::Sql::OpenMode::ReadOnly);
    Database b = Sage::Sql::OpenEmbedded(MKesLib::JoinPath(request.DataPath, Sage::kStoreFileName),
                                         Sage::Sql::OpenMode::ReadOnly);
    // All setup name=value pairs, sorted by name and joined with ";", are compared as one string.
    const char* setup = "SELECT group_concat(name || '=' || value, ';') FROM "
                        "(SELECT * FROM setup ORDER BY name)";
    EXPECT_EQ(a.QueryText(setup), b.QueryText(setup));
    // And the second company exports to the very same text.
    EXPECT_EQ(Export(request.DataPath, true), products);
    EXPECT_EQ(Export(request.DataPath, false), transactions);
}

// A product's references along its chain, from FIRST_TRAN by NEXT_ITEM.
std::vector<std::string> ChainOf(const std::string& dataPath, const std::string& code) {
    Database store = Sage::Sql::OpenEmbedded(MKesLib::JoinPath(dataPath, Sage::kStoreFileName),
                                             Sage::Sql::OpenMode::ReadOnly);
    Statement first(store, "SELECT FIRST_TRAN FROM products WHERE STOCK_CODE = ?1");
    first.Bind(1, code);
    std::vector<std::string> chain;
    long long link = first.Step() ? first.Integer(0) : 0;
    Statement next(store, "SELECT REFERENCE, NEXT_ITEM FROM transactions WHERE RECORD_NUMBER = ?1");
    while (link != 0 && chain.size() < 100) {
        next.Bind(1, link);
        if (!next.Step())
            break;
        chain.push_back(next.Text(0));
        link = next.Integer(1);
        next.Reset();
    }
    return chain;
}

// A chain whose links do not follow record numbers comes back in its own
// order: export writes it so, and import links in file order.
TEST(CsvRoundTrip, KeepsEachChainsOrderWhenItsLinksDoNotFollowRecordNumbers) {
    TestSupport::TempDir work;
    const std::string first = work.File("First");
    auto created = Sage::CompanyBuilder::Create(first, {});
    ASSERT_TRUE(created.Ok()) << created.Reason();
    auto builder = std::move(created).Value();
    builder->AddProduct("A", "Apple", 0.5);
    builder->AddProduct("B", "Banana", 0.25);
    // The four transactions take record numbers 1 to 4 in the order added: A1, B2, A3, A4. Type 3
    // is exported as GI and type 4 as GO.
    builder->AddTransaction("A", "02/01/2026", 3, "A1", "", 10, 0, 0.5, 0);
    builder->AddTransaction("B", "03/01/2026", 3, "B2", "", 2, 0, 0.25, 0);
    builder->AddTransaction("A", "04/01/2026", 4, "A3", "", 1, 0, 0.5, 1);
    builder->AddTransaction("A", "05/01/2026", 4, "A4", "", 1, 0, 0.5, 1);
    ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
    {
        // A's chain made 4, 1, 3 by hand, as years of corrections may leave it.
        Database store = Sage::Sql::OpenEmbedded(MKesLib::JoinPath(first, Sage::kStoreFileName),
                                                 Sage::Sql::OpenMode::ReadWrite);
        // A's links become 4 to 1 to 3: record 4 has no previous and points to 1, record 1 points
        // back to 4 and on to 3, and record 3 points back to 1 and ends the chain.
        store.Execute("UPDATE transactions SET PREV_ITEM = CASE RECORD_NUMBER WHEN 4 THEN 0 "
                      "WHEN 1 THEN 4 ELSE 1 END, NEXT_ITEM = CASE RECORD_NUMBER WHEN 4 THEN 1 "
                      "WHEN 1 THEN 3 ELSE 0 END WHERE STOCK_CODE = 'A'");
        store.Execute("UPDATE products SET FIRST_TRAN = 4, LAST_TRAN = 3 WHERE STOCK_CODE = 'A'");
    }
    ASSERT_EQ(ChainOf(first, "A"), (std::vector<std::string>{"A4", "A1", "A3"}));

    const std::string transactions = Export(first, false);
    // A's rows appear in chain order, A4, then A1, then A3, with B's single row among them, so
    // rows do not follow record-number order.
    EXPECT_EQ(transactions, "STOCK_CODE,DATE,TYPE,REFERENCE,DETAILS,QUANTITY,QTY_USED,"
                            "COST_PRICE,SALES_PRICE\r\n"
                            "A,05/01/2026,GO,A4,,1,0,0.5,1\r\n"
                            "B,03/01/2026,GI,B2,,2,0,0.25,0\r\n"
                            "A,02/01/2026,GI,A1,,10,0,0.5,0\r\n"
                            "A,04/01/2026,GO,A3,,1,0,0.5,1\r\n");
    std::string one;
    // Exporting A alone gives its three rows one after another, again in the chain order A4, A1,
    // A3.
    ASSERT_TRUE(Exchange::ExportTransactions(first, std::string("A"), [&](std::string_view piece) {
                    one += piece;
                    return true;
                }).Ok());
    EXPECT_NE(one.find("A4,,1,0,0.5,1\r\nA,02/01/2026,GI,A1,,10,0,0.5,0\r\nA,04/01/2026"),
              std::string::npos)
        << one;

    ASSERT_TRUE(MKesLib::WriteTextFile(work.File("p.csv"), Export(first, true)).Ok());
    ASSERT_TRUE(MKesLib::WriteTextFile(work.File("t.csv"), transactions).Ok());
    Exchange::ImportRequest request;
    request.DataPath = work.File("Second");
    request.ProductsFile = work.File("p.csv");
    request.TransactionsFile = work.File("t.csv");
    // No company options and no financial year are given here, so the import runs on the request's
    // defaults.
    const auto report = Exchange::ImportCompany(request);
    ASSERT_TRUE(report.Created) << report.Error;
    // Import links each product's transactions in file order, so A's chain is rebuilt as A4, A1,
    // A3 and B's holds only B2.
    EXPECT_EQ(ChainOf(request.DataPath, "A"), (std::vector<std::string>{"A4", "A1", "A3"}));
    EXPECT_EQ(ChainOf(request.DataPath, "B"), (std::vector<std::string>{"B2"}));
    EXPECT_EQ(Export(request.DataPath, false), transactions);
}

// B's reference holds a quote, but B is filtered out. Type 10 is written as WO, and an empty
// reference and empty details give empty fields.
TEST(CsvExport, WritesTheImportColumnsWithShortTypeNamesAndOneProductOnRequest) {
    TestSupport::TempDir work;
    const std::string path = work.File("Small");
    auto created = Sage::CompanyBuilder::Create(path, {});
    ASSERT_TRUE(created.Ok()) << created.Reason();
    auto builder = std::move(created).Value();
    builder->AddProduct("A", "Apple, red", 0.5);
    builder->AddProduct("B", "Banana", 0.25);
    builder->AddTransaction("A", "02/01/2026", 3, "PO1", "in", 10, 0, 0.5, 0);
    builder->AddTransaction("B", "03/01/2026", 4, "INV\"1", "out", 2, 0, 0.25, 0.4);
    builder->AddTransaction("A", "04/01/2026", 10, "", "", 1, 0, 0.5, 0);
    ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));

    std::string text;
    ASSERT_TRUE(Exchange::ExportTransactions(path, std::string("A"), [&](std::string_view piece) {
                    text += piece;
                    return true;
                }).Ok());
    EXPECT_EQ(text, "STOCK_CODE,DATE,TYPE,REFERENCE,DETAILS,QUANTITY,QTY_USED,COST_PRICE,"
                    "SALES_PRICE\r\n"
                    "A,02/01/2026,GI,PO1,in,10,0,0.5,0\r\n"
                    "A,04/01/2026,WO,,,1,0,0.5,0\r\n");
    // Asking for an unknown product fails, with a reason that names the product.
    const MKesLib::Status noProduct = Exchange::ExportTransactions(
        path, std::string("NOPE"), [](std::string_view) { return true; });
    EXPECT_FALSE(noProduct.Ok());
    EXPECT_NE(noProduct.Reason().find("No product \"NOPE\""), std::string::npos);
    // A sink that returns false, and a path holding no company, both make export fail.
    EXPECT_FALSE(Exchange::ExportProducts(path, [](std::string_view) { return false; }).Ok());
    EXPECT_FALSE(
        Exchange::ExportProducts(work.File("none"), [](std::string_view) { return true; }).Ok());
}

} // namespace
