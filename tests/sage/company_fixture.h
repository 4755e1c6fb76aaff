#pragma once

#include "demo/company_builder.h"
#include "sage/company_store.h"
#include "sage/embedded_stock_data.h"
#include "sage/sqlite_connection.h"
#include "shared/files.h"
#include "shared/paths.h"
#include "shared/setup_file.h"
#include "support/pg_cluster.h"
#include "support/status_assertions.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace SageTests {

inline ::testing::AssertionResult Contains(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "\"" << text << "\" does not contain \"" << part << "\"";
}

// Where a test's company keeps its store: the store behaviour tests run on
// both, through INSTANTIATE_TEST_SUITE_P(Backends, Suite, kBothBackends).
enum class StoreKind { Embedded, Server };

inline const auto kBothBackends = ::testing::Values(StoreKind::Embedded, StoreKind::Server);

inline std::string BackendName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::Embedded ? "Embedded" : "Server";
}

// A fresh empty database of the test binary's cluster for a server company;
// nothing for an embedded one.
inline std::string ServerAddressFor(StoreKind kind) {
    if (kind == StoreKind::Embedded)
        return {};
    TestSupport::PgCluster& cluster = TestSupport::PgCluster::Shared();
    return cluster.ConnInfo(cluster.CreateDatabase());
}

// A copy of a company, the folder and on the server its database, so that a
// company made once serves many cases. No one may be logged in to `from`.
inline void CopyCompany(const std::string& from, const std::string& to) {
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
    const MKesLib::Result<Sage::StoreLocation> located = Sage::LocateStore(from);
    if (!located.Ok())
        throw std::runtime_error(located.Reason());
    const Sage::StoreLocation& where = located.Value();
    if (!where.OnServer())
        return;
    // The address is one ServerAddressFor made: its database name comes last.
    const std::size_t name = where.ServerAddress.rfind("dbname=");
    if (name == std::string::npos)
        throw std::runtime_error("no database named in " + where.ServerAddress);
    std::string database = where.ServerAddress.substr(name + 7);
    std::erase(database, '\'');
    TestSupport::PgCluster& cluster = TestSupport::PgCluster::Shared();
    const std::string copy = cluster.ConnInfo(cluster.CopyDatabase(database));
    MKesLib::Result<std::string> read = MKesLib::ReadSetupText(to);
    if (!read.Ok())
        throw std::runtime_error(read.Reason());
    std::string setup = std::move(read).Value();
    setup.replace(setup.find(where.ServerAddress), where.ServerAddress.size(), copy);
    if (!MKesLib::WriteTextFile(MKesLib::JoinPath(to, MKesLib::kSetupFileName), setup).Ok())
        throw std::runtime_error("the copy's setup file could not be written");
}

// A small company with chains known by heart. Records are numbered in the
// order added, so the two products' chains interleave:
//   BOLT-M6:  1 (AI)  3 (GO)  4 (GI)  6 (GO)
//   HOSE-15M: 2 (AI)  5 (GO)
// and PAINT-WHT5L has no transactions.
struct SmallCompany {
    TestSupport::TempDir Folder;
    std::string Path = Folder.Path() + "/Accdata";

    explicit SmallCompany(Sage::CompanyOptions options = {}, StoreKind kind = StoreKind::Embedded) {
        options.ServerAddress = ServerAddressFor(kind);
        auto created = Sage::CompanyBuilder::Create(Path, options);
        EXPECT_TRUE(created.Ok()) << created.Reason();
        auto builder = created.Ok() ? std::move(created).Value() : nullptr;
        if (!builder)
            return;
        builder->AddProduct("BOLT-M6", "Hex bolt M6 x 40mm (box 50)", 4.25, 4.10);
        builder->AddProduct("HOSE-15M", "Garden hose 15m reinforced", 12.40);
        builder->AddProduct("PAINT-WHT5L", "Emulsion paint brilliant white 5 litre", 14.90);
        builder->AddTransaction("BOLT-M6", "05/01/2026", 1, "O/BAL", "Opening stock", 40, 12.5,
                                4.10, 7.20);
        builder->AddTransaction("HOSE-15M", "06/01/2026", 1, "O/BAL", "Opening stock", 10, 0, 12.40,
                                19.99);
        builder->AddTransaction("BOLT-M6", "14/02/2026", 4, "INV1043", "Cash sale", 2.5, 0, 4.10,
                                7.20);
        builder->AddTransaction("BOLT-M6", "03/03/2026", 3, "PO2211", "Midland Fixings Supply", 20,
                                0, 4.25, 7.20);
        builder->AddTransaction("HOSE-15M", "20/12/2025", 4, "INV0999", "Hill Top Builders", 1, 0,
                                12.40, 19.99);
        builder->AddTransaction("BOLT-M6", "30/03/2026", 4, "INV1101", "Oak Lane Joinery", 10, 0,
                                4.25, 7.50);
        EXPECT_TRUE(TestSupport::Succeeded(builder->Finish()));
    }
};

// A raw connection to a company's store, for arranging damage and for
// checking what the store holds behind the component's back.
struct RawStore {
    Sage::Sql::Database Database;

    explicit RawStore(const std::string& companyPath) : Database(Open(companyPath)) {
        Database.SetBusyTimeout(5000);
    }
    static Sage::Sql::Database Open(const std::string& companyPath) {
        const MKesLib::Result<Sage::StoreLocation> located = Sage::LocateStore(companyPath);
        if (!located.Ok())
            throw std::runtime_error(located.Reason());
        const Sage::StoreLocation& where = located.Value();
        return where.OnServer()
                   ? Sage::OpenServerStore(where, false)
                   : Sage::Sql::OpenEmbedded(where.FilePath, Sage::Sql::OpenMode::ReadWrite);
    }
    void Execute(const std::string& sql) { Database.Execute(sql.c_str()); }
    std::string Text(const std::string& sql) { return Database.QueryText(sql.c_str()); }
    long long Integer(const std::string& sql) { return Database.QueryInteger(sql.c_str()); }
    // Every row of a query, each column as text, columns joined by "|".
    std::vector<std::string> Rows(const std::string& sql) {
        Sage::Sql::Statement statement(Database, sql);
        std::vector<std::string> rows;
        while (statement.Step()) {
            std::string row;
            for (int c = 0; c < statement.ColumnCount(); ++c)
                row += (c ? "|" : "") + statement.Text(c);
            rows.push_back(row);
        }
        return rows;
    }
};

// The record numbers of the current product's chain, walked forwards.
inline std::vector<std::string> WalkChain(Sage::StockData& data) {
    std::vector<std::string> records;
    if (!data.StartTranScan(true))
        return records;
    while (data.NextTran())
        records.push_back(data.GetTranField("RECORD_NUMBER"));
    return records;
}

} // namespace SageTests
