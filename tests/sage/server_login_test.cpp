#include "sage/company_fixture.h"
#include "sage/embedded_stock_data.h"
#include "sage/password_hash.h"
#include "shared/files.h"
#include "shared/paths.h"
#include "shared/setup_file.h"

// What a login to a server company answers when its setup file's STORE=
// line cannot be used or leads nowhere. The logins that behave alike on
// both backends (wrong passwords, "(23)", a holder killed) are in the
// parameterised suites of login_test.cpp.

namespace {

using SageTests::Contains;
using SageTests::SmallCompany;
using SageTests::StoreKind;

// The company's setup file with its STORE= line made to read `address`.
void WriteStoreLine(const std::string& company, const std::string& address) {
    MKesLib::Result<std::string> read = MKesLib::ReadSetupText(company);
    ASSERT_TRUE(read.Ok()) << read.Reason();
    std::string text = std::move(read).Value();
    const std::size_t line = text.find("STORE=");
    ASSERT_NE(line, std::string::npos) << text;
    const std::size_t end = text.find('\n', line);
    text.replace(line, end == std::string::npos ? std::string::npos : end - line,
                 "STORE=" + address);
    const MKesLib::Status written =
        MKesLib::WriteTextFile(MKesLib::JoinPath(company, MKesLib::kSetupFileName), text);
    ASSERT_TRUE(written.Ok()) << written.Reason();
}

TEST(ServerLogin, AStoreLineHoldingAPasswordIsRefusedAndSaysWhy) {
    SmallCompany company({}, StoreKind::Server);
    TestSupport::PgCluster& cluster = TestSupport::PgCluster::Shared();
    const std::string address = cluster.ConnInfo("postgres");
    for (const std::string& line :
         {address + " password=Tr0ub4dor", address + " sslpassword=Tr0ub4dor",
          std::string("postgresql://postgres:Tr0ub4dor@localhost/acme")}) {
        SCOPED_TRACE(line);
        WriteStoreLine(company.Path, line);
        Sage::EmbeddedStockData data;
        EXPECT_FALSE(data.Login(company.Path, "MANAGER", ""));
        EXPECT_FALSE(data.LoggedIn());
        const std::string error = data.GetLastError();
        EXPECT_TRUE(Contains(error, "The STORE= line of " + company.Path + "/setup.dta"));
        EXPECT_TRUE(Contains(error, "holds a password"));
        EXPECT_TRUE(Contains(error, "~/.pgpass"));
        // A message may be shown or logged: the password stays where it was.
        EXPECT_FALSE(Contains(error, "Tr0ub4dor")) << error;
    }
}

TEST(ServerLogin, AServerThatCannotBeReachedIsNamedWithItsReason) {
    SmallCompany company({}, StoreKind::Server);
    // A socket folder where no server listens.
    TestSupport::TempDir nowhere;
    WriteStoreLine(company.Path, "host=" + nowhere.Path() + " port=5439 dbname=acme");
    Sage::EmbeddedStockData data;
    EXPECT_FALSE(data.Login(company.Path, "MANAGER", ""));
    EXPECT_FALSE(data.LoggedIn());
    const std::string error = data.GetLastError();
    EXPECT_TRUE(Contains(error, "the database server on the socket folder " + nowhere.Path() +
                                    ", port 5439 cannot be reached: "));
    // libpq's own words for the reason, whatever its version.
    EXPECT_TRUE(Contains(error, "No such file or directory"));
}

// The server answered: the user must look for the database, not the server.
TEST(ServerLogin, ADatabaseThatDoesNotExistIsNamedAsSuch) {
    SmallCompany company({}, StoreKind::Server);
    TestSupport::PgCluster& cluster = TestSupport::PgCluster::Shared();
    WriteStoreLine(company.Path, cluster.ConnInfo("tallyrow_no_such_books"));
    Sage::EmbeddedStockData data;
    EXPECT_FALSE(data.Login(company.Path, "MANAGER", ""));
    EXPECT_FALSE(data.LoggedIn());
    const std::string error = data.GetLastError();
    EXPECT_TRUE(Contains(error, "the database server on the socket folder " + cluster.Folder() +
                                    ", port " + std::to_string(cluster.Port()) +
                                    " was reached, but it has no database tallyrow_no_such_books"))
        << error;
    EXPECT_FALSE(Contains(error, "cannot be reached")) << error;
}

TEST(ServerLogin, ADatabaseWithoutACompanyIsRefused) {
    SmallCompany company({}, StoreKind::Server);
    const std::string empty = SageTests::ServerAddressFor(StoreKind::Server);
    WriteStoreLine(company.Path, empty);
    Sage::EmbeddedStockData data;
    EXPECT_FALSE(data.Login(company.Path, "MANAGER", ""));
    EXPECT_TRUE(Contains(data.GetLastError(), "The database " + empty + " holds no company store"));
}

// A company made by an older program, whose users have no login_key, while
// a desk of that program holds MANAGER's login as it took it: a hash of the
// name alone. The first login that may write gives every user a key, and
// older and newer desks still keep one user from logging in twice.
TEST(ServerLogin, UsersGetLoginKeysAndAnOlderProgramsLoginsStillCount) {
    SmallCompany company({}, StoreKind::Server);
    SageTests::RawStore raw(company.Path);
    raw.Execute("ALTER TABLE users DROP COLUMN login_key");
    {
        Sage::Sql::Statement user(raw.Database,
                                  "INSERT INTO users(name, password_hash) VALUES(?1, ?2)");
        user.Bind(1, "CLERK").Bind(2, *Sage::HashPassword(""));
        user.Run();
    }
    const std::string olderLogin = "SELECT pg_try_advisory_lock(1414682738, "
                                   "hashtext(lower('MANAGER')))::int";
    SageTests::RawStore older(company.Path);
    ASSERT_EQ(older.Integer(olderLogin), 1);

    Sage::EmbeddedStockData data;
    EXPECT_FALSE(data.Login(company.Path, "manager", ""));
    EXPECT_EQ(data.GetLastError(), "User MANAGER is already logged in to this company (23)");
    // Added all at once, each user a key of its own.
    EXPECT_EQ(raw.Integer("SELECT count(DISTINCT login_key) FROM users"), 2);
    Sage::EmbeddedStockData clerk;
    EXPECT_TRUE(clerk.Login(company.Path, "CLERK", "")) << clerk.GetLastError();

    older.Execute("SELECT pg_advisory_unlock_all()");
    ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
    // Now the older program finds MANAGER logged in.
    EXPECT_EQ(older.Integer(olderLogin), 0);
}

} // namespace
