/*
 * Checks that the company tool and the copy code leave a PostgreSQL database on the shared test
 * cluster as they found it when they fail after writing to it, or else report what it still holds.
 * Each case gets a fresh database from NewDatabase. It then either runs the tool as a child
 * process through Run, or drives CompanyBuilder or CopyCompany directly. Afterwards it compares
 * Tables(address) with the tables it expects to remain. Tests that stop the cluster rely on a
 * RestartsCluster living longer than their assertions, so later tests find the server running
 * again.
 */
#include "demo/company_builder.h"
#include "exchange/company_copy.h"
#include "sage/company_fixture.h"
#include "sage/server_connection.h"
#include "sage/store_fields.h"
#include "shared/files.h"
#include "support/pg_cluster.h"
#include "support/small_disk.h"
#include "support/test_environment.h"
#include "tools/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using SageTests::Contains;
using SageTests::RawStore;
using TestSupport::PgCluster;

// Each call creates a new database on the one shared cluster and returns its connection string, so
// no test sees another's tables.
std::string NewDatabase() {
    PgCluster& cluster = PgCluster::Shared();
    return cluster.ConnInfo(cluster.CreateDatabase());
}

// The tables of the database, by name, with their columns: what a failed
// run must leave as it found it.
std::vector<std::string> Tables(const std::string& address) {
    // Each row is "name(col1,col2,...)" with columns in ordinal order and tables sorted by name,
    // so a compare checks layout as well as names. For example, a journal recreated with one
    // column shows as "journal(theirs)". An empty schema gives an empty vector.
    Sage::Sql::Database database(Sage::Sql::OpenServer(address));
    Sage::Sql::Statement tables(database,
                                "SELECT table_name || '(' || string_agg(column_name, ',' ORDER BY "
                                "ordinal_position) || ')' FROM information_schema.columns WHERE "
                                "table_schema = current_schema() GROUP BY table_name ORDER BY 1");
    std::vector<std::string> names;
    while (tables.Step())
        names.push_back(tables.Text(0));
    return names;
}

// Brings the shared cluster back however a test that stopped it ends.
struct RestartsCluster {
    // Runs on every exit from the test, including an ASSERT that returns early, and starts the
    // cluster only if it is stopped.
    ~RestartsCluster() {
        if (!PgCluster::Shared().Running())
            PgCluster::Shared().Start();
    }
};

class ServerLeftovers : public ::testing::Test {
protected:
    // The child's standard error goes to a file under Logs, and the result carries its exit code
    // and captured text.
    ToolTests::ToolResult Run(const std::vector<std::string>& arguments) {
        return ToolTests::RunTool(arguments, Logs.File("stderr"));
    }
    // Logs holds input CSVs and stderr captures, while Work holds the company folders, so each
    // kind has its own temporary directory.
    TestSupport::TempDir Logs;
    TestSupport::TempDir Work;
};

// setup.dta cannot be written when the company's folder is on a full disk:
// the database is left as empty as it was, so the same command succeeds once
// there is room.
TEST_F(ServerLeftovers, AServerCompanyThatCannotBeWrittenToAFullDiskLeavesTheDatabaseEmpty) {
    ASSERT_TRUE(
        MKesLib::WriteTextFile(Logs.File("p.csv"), "STOCK_CODE,DESCRIPTION\nA,Apple\n").Ok());
    ASSERT_TRUE(MKesLib::WriteTextFile(Logs.File("t.csv"), "STOCK_CODE,DATE,TYPE,QUANTITY\n"
                                                           "A,02/03/2026,AI,10\n")
                    .Ok());
    const std::string disk = Work.File("disk");
    // 64 << 10 is 65536 bytes, small enough to fill. Where such a disk cannot be mounted, the test
    // is skipped rather than failed.
    TestSupport::SmallDisk small(disk, 64 << 10);
    if (!small.Mounted())
        GTEST_SKIP() << small.WhyNot();
    // Each command runs twice with the same arguments: once on a full disk, where it must fail,
    // then again once room is freed, where it must succeed.
    for (const std::string command : {"create", "import"}) {
        SCOPED_TRACE(command);
        const std::string address = NewDatabase();
        std::vector<std::string> arguments{command, disk + "/Full Ltd", "--server", address};
        if (command == "import")
            arguments.insert(arguments.end(), {"--products", Logs.File("p.csv"), "--transactions",
                                               Logs.File("t.csv")});
        // The disk is filled before every failing run; without this, setup.dta could be written
        // and the case would prove nothing.
        ASSERT_TRUE(small.Fill());
        auto result = Run(arguments);
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_TRUE(Contains(result.Errors, "setup.dta")) << result.Errors;
        // An empty list means the failed command left no table behind in the database.
        EXPECT_EQ(Tables(address), std::vector<std::string>{});
        small.Free();
        result = Run(arguments);
        EXPECT_EQ(result.ExitCode, 0) << result.Errors;
        EXPECT_EQ(Run({"check", disk + "/Full Ltd"}).ExitCode, 0);
        // Removing the folder lets the next command start from nothing. It also gets a new
        // database from NewDatabase.
        std::filesystem::remove_all(disk + "/Full Ltd");
    }
}

// A company whose place was taken after its commit: the tables it made are
// dropped again.
TEST_F(ServerLeftovers, ABuiltCompanyThatCannotBePlacedDropsItsTables) {
    Sage::CompanyOptions options;
    options.ServerAddress = NewDatabase();
    const std::string target = Work.File("Taken");
    auto created = Sage::CompanyBuilder::Create(target, options);
    ASSERT_TRUE(created.Ok()) << created.Reason();
    auto builder = std::move(created).Value();
    builder->AddProduct("A", "Apple");
    // The transaction is committed to the server store before the folder is taken, so Finish fails
    // only at placing the company.
    ASSERT_GT(builder->AddTransaction("A", "02/03/2026", 1, "", "", 10, 0, 1, 2), 0);
    // Someone made a company in the folder meanwhile.
    std::filesystem::create_directories(target);
    // Writing setup.dta here makes the target hold a company between building and Finish.
    ASSERT_TRUE(MKesLib::WriteTextFile(target + "/setup.dta", "COMPANY_NAME=Theirs\n").Ok());
    const MKesLib::Status finished = builder->Finish();
    EXPECT_FALSE(finished.Ok());
    EXPECT_TRUE(Contains(finished.Reason(), "already holds a company")) << finished.Reason();
    // The third test shows "may still hold" as the wording for tables left behind, so its absence
    // means every table was dropped.
    EXPECT_FALSE(Contains(finished.Reason(), "may still hold")) << finished.Reason();
    EXPECT_EQ(Tables(options.ServerAddress), std::vector<std::string>{});
}

// What befalls a copy once its store is committed on the server, as it is
// verified: its place taken, a table replaced by another writer, the server
// gone. Only the copy's own tables are dropped; what cannot be dropped is
// named with the way to clear it.
TEST_F(ServerLeftovers, ACopyThatFailsAfterItsCommitLeavesTheDatabaseAsFoundOrSaysWhatItHolds) {
    const std::string source = Work.File("Source");
    ASSERT_EQ(Run({"create", source, "--products", "5"}).ExitCode, 0);
    // Builds the table list of a complete store by running the schema statements, skipping empty
    // ones, in a scratch database. This list is the expected remainder when the server is gone.
    const std::vector<std::string> company = [] {
        const std::string address = NewDatabase();
        Sage::Sql::Database database(Sage::Sql::OpenServer(address));
        for (const std::string& statement : Sage::StoreSchemaStatements(true))
            if (!statement.empty())
                database.Execute(statement);
        database.SetSchemaVersion(Sage::kStoreSchemaVersion);
        return Tables(address);
    }();
    ASSERT_EQ(company.size(), 6u);

    // Declared before the cases so that the cluster is started again even if an assertion ends the
    // test while it is stopped.
    RestartsCluster restarts;
    // AfterCommit runs when the copy reaches the "Verifying" stage. Left is the table list
    // expected afterwards, and Told says whether ServerLeftovers must be non-empty.
    const struct {
        std::string Name;
        std::function<void(const std::string& address, const std::string& to)> AfterCommit;
        std::vector<std::string> Left;
        bool Told;
    } cases[] = {
        {"place taken",
         [](const std::string&, const std::string& to) {
             std::filesystem::create_directories(to);
             static_cast<void>(MKesLib::WriteTextFile(to + "/setup.dta", "COMPANY_NAME=Theirs\n"));
         },
         {},
         false},
        {"a table replaced",
         [](const std::string& address, const std::string& to) {
             // Another writer's journal replaces the copy's. Only the copy's own tables are
             // dropped, so "journal(theirs)" remains and nothing is reported.
             Sage::Sql::Database(Sage::Sql::OpenServer(address))
                 .Execute("DROP TABLE journal; CREATE TABLE journal(theirs INTEGER)");
             std::filesystem::create_directories(to);
             static_cast<void>(MKesLib::WriteTextFile(to + "/setup.dta", "COMPANY_NAME=Theirs\n"));
         },
         {"journal(theirs)"},
         false},
        {"server gone",
         [](const std::string&, const std::string&) {
             // With the server stopped nothing can be dropped, so all six tables remain and the
             // report must name them.
             PgCluster::Shared().Stop(PgCluster::StopMode::Fast);
         },
         company, true},
    };
    for (const auto& run : cases) {
        SCOPED_TRACE(run.Name);
        Exchange::CopyRequest request;
        request.From = source;
        request.To = Work.File(run.Name);
        request.ServerAddress = NewDatabase();
        const auto report =
            Exchange::CopyCompany(request, [&](std::string_view stage, std::size_t) {
                if (stage == "Verifying")
                    run.AfterCommit(request.ServerAddress, request.To);
            });
        EXPECT_FALSE(report.Copied);
        // Tables needs a running server, so the cluster is started again after the "server gone"
        // case.
        if (!PgCluster::Shared().Running())
            PgCluster::Shared().Start();
        EXPECT_EQ(Tables(request.ServerAddress), run.Left);
        // The report is empty exactly when the case expects no leftovers to be told.
        EXPECT_EQ(report.ServerLeftovers.empty(), !run.Told) << report.ServerLeftovers;
        if (!run.Told)
            continue;
        EXPECT_TRUE(Contains(report.ServerLeftovers, "The database " + request.ServerAddress +
                                                         " may still hold the tables"))
            << report.ServerLeftovers;
        // What it says clears the database, and the copy can then be made.
        const std::string drop = "DROP TABLE ";
        // The statement runs from "DROP TABLE " up to, but not including, the first ';' after it.
        // If there is no ';', find returns npos and substr takes the rest.
        const std::size_t start = report.ServerLeftovers.find(drop);
        ASSERT_NE(start, std::string::npos);
        const std::string statement =
            report.ServerLeftovers.substr(start, report.ServerLeftovers.find(';', start) - start);
        // Running the reported statement as given must clear every leftover table.
        Sage::Sql::Database(Sage::Sql::OpenServer(request.ServerAddress)).Execute(statement);
        EXPECT_EQ(Tables(request.ServerAddress), std::vector<std::string>{});
        std::filesystem::remove_all(request.To);
        // Once the database is empty and the failed copy's folder is gone, a copy with the same
        // target and database must succeed.
        const auto again = Run({"copy", source, request.To, "--server", request.ServerAddress});
        EXPECT_EQ(again.ExitCode, 0) << again.Errors;
    }
}

// A copy that cannot read its source names the source's store, not the
// copy's.
TEST_F(ServerLeftovers, ACopyNamesTheStoreItCouldNotRead) {
    const std::string inFile = Work.File("InFile");
    const std::string onServer = Work.File("OnServer");
    const std::string address = NewDatabase();
    ASSERT_EQ(Run({"create", inFile, "--products", "3"}).ExitCode, 0);
    // One source company keeps its store in a file, the other on the database server.
    ASSERT_EQ(Run({"create", onServer, "--products", "3", "--server", address}).ExitCode, 0);
    const struct {
        std::string From;
        std::string Store;
    } sources[] = {{inFile, inFile + "/stock.db"},
                   {onServer, "on the database server (" + address + ")"}};
    for (const auto& [from, store] : sources) {
        SCOPED_TRACE(from);
        // Dropping journal makes the source's store unreadable. It is done once per source, before
        // both copy attempts.
        RawStore(from).Execute("DROP TABLE journal");
        // Each broken source is copied both to a file target and to a server target, and the error
        // must name the source's store either way.
        for (const bool toServer : {false, true}) {
            std::vector<std::string> arguments{"copy", from, Work.File(toServer ? "A" : "B")};
            if (toServer)
                arguments.insert(arguments.end(), {"--server", NewDatabase()});
            const auto result = Run(arguments);
            EXPECT_EQ(result.ExitCode, 1);
            EXPECT_TRUE(Contains(result.Errors, "Cannot read the company store " + store + ": "))
                << result.Errors;
            EXPECT_FALSE(Contains(result.Errors, "copy's store")) << result.Errors;
        }
    }
}

} // namespace
