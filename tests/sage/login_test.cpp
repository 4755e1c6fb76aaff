/*
 * Tests logging in to a company folder through EmbeddedStockData, mostly once for each store
 * backend. Each table case gets a fresh SmallCompany whose MANAGER has the password s3cret. An
 * Arrange function may spoil the folder or store, and ExpectLogin then checks either a working
 * login or a refusal. A refusal must carry an error containing a given phrase and leave the object
 * not logged in. Further tests cover an unreadable folder, every operation tried without a login,
 * and the per-user login lock (error 23). The lock is checked within one process, across
 * processes, and for two names whose hashes collide.
 */
#include "sage/company_fixture.h"
#include "sage/embedded_stock_data.h"
#include "sage/password_hash.h"
#include "sage/sqlite_connection.h"
#include "sage/stock_data.h"
#include "shared/files.h"
#include "shared/setup_file.h"
#include "support/other_user.h"
#include "tools/child_process.h"

#include <filesystem>
#include <functional>

namespace {

using SageTests::Contains;
using SageTests::SmallCompany;

// Options that differ from the defaults only in the password, so the cases can tell a right
// password from a wrong or blank one.
Sage::CompanyOptions WithPassword(const std::string& password) {
    Sage::CompanyOptions options;
    options.Password = password;
    return options;
}

// One row of a table-driven login test: Arrange runs on a freshly made company just before the
// login, and the remaining fields say who logs in and what must come back.
struct LoginCase {
    const char* Name;
    // Turns a good company into the case's folder; returns the path to log in to.
    std::function<std::string(const std::string& company)> Arrange;
    std::string User;
    std::string Password;
    const char* ErrorPart; // nullptr: the login succeeds
    // The store fails (ComponentError) rather than refusing the login (false).
    bool StoreFails = false;
};

// The wrong-password, blank-password and unknown-user cases all expect this same text, so a change
// in any one of those answers breaks the test.
constexpr const char* kWrongUserOrPassword = "The user name or password is not correct";

std::string AsIs(const std::string& company) {
    return company;
}

// Deletes stock.db and writes the given bytes in its place, so the login finds a file at the
// expected path whose contents are not a store; the folder path comes back unchanged.
std::string ReplaceStore(const std::string& company, const std::string& bytes) {
    MKesLib::DeleteFile(company + "/stock.db");
    EXPECT_TRUE(MKesLib::WriteTextFile(company + "/stock.db", bytes).Ok());
    return company;
}

// Swaps the store for a new embedded database holding only what the SQL creates; `other` goes out
// of scope when the function returns, before the login opens the same file.
std::string StoreOfAnotherShape(const std::string& company, const char* sql) {
    MKesLib::DeleteFile(company + "/stock.db");
    Sage::Sql::Database other =
        Sage::Sql::OpenEmbedded(company + "/stock.db", Sage::Sql::OpenMode::Create);
    other.Execute(sql);
    return company;
}

// Makes a new company for each call, so no case sees another's damage. StoreFails cases expect
// Login to throw ComponentError instead of returning false. Both kinds of failure must still set
// an error containing ErrorPart and leave no login.
void ExpectLogin(const LoginCase& test, SageTests::StoreKind kind) {
    SCOPED_TRACE(test.Name);
    SmallCompany company(WithPassword("s3cret"), kind);
    const std::string path = test.Arrange(company.Path);
    Sage::EmbeddedStockData data;
    if (test.StoreFails) {
        EXPECT_THROW(data.Login(path, test.User, test.Password), Sage::ComponentError);
        EXPECT_TRUE(Contains(data.GetLastError(), test.ErrorPart));
        EXPECT_FALSE(data.LoggedIn());
        return;
    }
    const bool ok = data.Login(path, test.User, test.Password);
    if (!test.ErrorPart) {
        EXPECT_TRUE(ok) << data.GetLastError();
        EXPECT_EQ(data.GetLastError(), "");
        // SmallCompany holds three products, so "3" can only come from a store that really opened.
        EXPECT_EQ(data.GetProductCount(), "3");
    } else {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(Contains(data.GetLastError(), test.ErrorPart));
        EXPECT_FALSE(data.LoggedIn());
    }
}

// What a login answers whichever backend keeps the users.
class Logins : public ::testing::TestWithParam<SageTests::StoreKind> {};

// Runs every TEST_P of Logins once for each store kind in kBothBackends, naming each run with
// BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, Logins, SageTests::kBothBackends, SageTests::BackendName);

// "manager" passing shows that user names match whatever their letter case. The "missing" path is
// a subfolder of the company that is never created.
TEST_P(Logins, AnswersEachUserAndPasswordAndAFolderWithoutACompany) {
    const std::vector<LoginCase> cases = {
        {"right name and password", AsIs, "MANAGER", "s3cret", nullptr},
        {"name in other letter case", AsIs, "manager", "s3cret", nullptr},
        // One answer for both, so that it tells a stranger no user names.
        {"wrong password", AsIs, "MANAGER", "S3cret", kWrongUserOrPassword},
        {"blank password for a user who has one", AsIs, "MANAGER", "", kWrongUserOrPassword},
        {"unknown user", AsIs, "CLERK", "s3cret", kWrongUserOrPassword},
        {"folder that does not exist",
         [](const std::string& company) { return company + "/missing"; }, "MANAGER", "s3cret",
         "does not exist"},
        {"folder without setup.dta",
         [](const std::string& company) {
             // Without setup.dta the folder is not taken for a company, and the error must name
             // that file.
             MKesLib::DeleteFile(company + "/setup.dta");
             return company;
         },
         "MANAGER", "s3cret", "setup.dta"},
    };
    // GetParam gives the backend for this run, and each case builds its own company on it.
    for (const LoginCase& test : cases)
        ExpectLogin(test, GetParam());
}

// The store file itself: missing, damaged or of another shape.
TEST(Login, AnswersEachKindOfStoreFile) {
    // These cases damage the local stock.db file, so they run on the embedded backend only.
    const std::vector<LoginCase> cases = {
        {"folder without stock.db",
         [](const std::string& company) {
             // Whichever way stock.db is removed, the refusal must name the missing file.
             std::filesystem::remove(company + "/stock.db");
             return company;
         },
         "MANAGER", "s3cret", "stock.db"},
        {"store of junk bytes",
         [](const std::string& company) {
             // 8192 filler bytes followed by text are not a database at all. Opening the store
             // therefore throws (StoreFails), rather than the login returning false.
             return ReplaceStore(company, std::string(8192, '\x5a') + "not a database");
         },
         "MANAGER", "s3cret", "is damaged or is not a company store", true},
        {"empty store file", [](const std::string& company) { return ReplaceStore(company, ""); },
         "MANAGER", "s3cret", "schema version 0"},
        {"store of this version with a table missing a column",
         [](const std::string& company) {
             // The tables exist and user_version is 2, but products and transactions have one
             // column each. The store must be rejected on its columns, not on its version number.
             return StoreOfAnotherShape(company,
                                        "CREATE TABLE setup(name, value); CREATE TABLE users(name, "
                                        "password_hash); CREATE TABLE products(STOCK_CODE); "
                                        "CREATE TABLE transactions(RECORD_NUMBER); "
                                        "PRAGMA user_version = 2");
         },
         "MANAGER", "s3cret", "not a company store this program knows"},
    };
    // Embedded backend only, for the same reason as the table above.
    for (const LoginCase& test : cases)
        ExpectLogin(test, SageTests::StoreKind::Embedded);
}

TEST(Login, UnreadableFolderIsRefusedWithItsReason) {
    namespace fs = std::filesystem;
    SmallCompany company;
    // Logs in with an empty password and hands back the error text, or "not refused" if the login
    // works, so the same check fits in-process and child-process runs.
    const auto logIn = [&] {
        Sage::EmbeddedStockData data;
        return data.Login(company.Path, "MANAGER", "") ? std::string("not refused")
                                                       : data.GetLastError();
    };
    // With no permission bits at all, an ordinary owner can no longer list or open anything in the
    // company folder.
    fs::permissions(company.Path, fs::perms::none);
    std::string error;
    // The superuser ignores permission bits, so as root the login must be tried by another user
    // for the refusal to happen.
    if (::geteuid() == 0) {
        // The superuser reads every folder: a user who may not is asked.
        TestSupport::OtherUser clerk("clk");
        if (!clerk.Made())
            GTEST_SKIP() << clerk.SkipReason();
        // Lets others pass through the parent folder, so the clerk's refusal comes from the
        // company folder itself and not from a folder above it.
        fs::permissions(company.Folder.Path(), fs::perms::owner_all | fs::perms::others_exec);
        // logIn runs in a child process as the clerk, and the error text it returns comes back
        // here.
        error = clerk.RunChild(logIn);
    } else {
        error = logIn();
    }
    // Gives the owner access back before checking, so the folder is usable again even when the
    // expectation fails.
    fs::permissions(company.Path, fs::perms::owner_all);
    EXPECT_TRUE(Contains(error, "cannot be read")) << error;
}

// Every operation but creation needs a login; before one and after a logout
// the Boolean ones answer false and the text ones throw, each with a reason.
TEST_P(Logins, EveryOperationFailsCleanlyWithoutALogin) {
    // Default options set no password, so MANAGER logs in with "".
    SmallCompany company({}, GetParam());
    // Operations that answer true or false: without a login each must return false and leave an
    // error text.
    const std::vector<std::pair<const char*, std::function<bool(Sage::StockData&)>>> answers = {
        {"StartProductScan", [](Sage::StockData& d) { return d.StartProductScan("", ""); }},
        {"NextProduct", [](Sage::StockData& d) { return d.NextProduct(); }},
        {"FindProduct", [](Sage::StockData& d) { return d.FindProduct("BOLT-M6"); }},
        {"SetProductField",
         [](Sage::StockData& d) { return d.SetProductField("DESCRIPTION", "x"); }},
        {"StartTranScan", [](Sage::StockData& d) { return d.StartTranScan(true); }},
        {"NextTran", [](Sage::StockData& d) { return d.NextTran(); }},
        {"SetTranField", [](Sage::StockData& d) { return d.SetTranField("1", "DETAILS", "x"); }},
        {"BeginChanges", [](Sage::StockData& d) { return d.BeginChanges(); }},
        {"CommitChanges", [](Sage::StockData& d) { return d.CommitChanges(); }},
    };
    // Operations that answer text: without a login each must throw ComponentError and still leave
    // an error text.
    const std::vector<std::pair<const char*, std::function<std::string(Sage::StockData&)>>> texts =
        {
            {"GetProductCount", [](Sage::StockData& d) { return d.GetProductCount(); }},
            {"GetProductField", [](Sage::StockData& d) { return d.GetProductField("STOCK_CODE"); }},
            {"GetTranCount", [](Sage::StockData& d) { return d.GetTranCount(); }},
            {"GetTranField", [](Sage::StockData& d) { return d.GetTranField("DATE"); }},
            {"GetSetupField", [](Sage::StockData& d) { return d.GetSetupField("STOCK_QTYDP"); }},
        };
    // Two ways of having no login: never having had one, and logging out after finding a product,
    // so nothing chosen before Logout may still work.
    Sage::EmbeddedStockData neverLoggedIn;
    Sage::EmbeddedStockData loggedOut;
    ASSERT_TRUE(loggedOut.Login(company.Path, "MANAGER", "")) << loggedOut.GetLastError();
    ASSERT_TRUE(loggedOut.FindProduct("BOLT-M6"));
    loggedOut.Logout();
    // Both objects are used through the StockData base, which is the interface the operation
    // tables take.
    for (Sage::StockData* data : {static_cast<Sage::StockData*>(&neverLoggedIn),
                                  static_cast<Sage::StockData*>(&loggedOut)}) {
        for (const auto& [name, operation] : answers) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(operation(*data));
            EXPECT_NE(data->GetLastError(), "");
        }
        for (const auto& [name, operation] : texts) {
            SCOPED_TRACE(name);
            EXPECT_THROW(operation(*data), Sage::ComponentError);
            EXPECT_NE(data->GetLastError(), "");
        }
        // RollbackChanges and Logout must do no harm without a login. ChainBroken and
        // ComponentVersion still answer, since neither needs a company.
        data->RollbackChanges();
        data->Logout();
        EXPECT_FALSE(data->ChainBroken());
        EXPECT_EQ(data->ComponentVersion(), "1.0 (embedded)");
    }
}

TEST_P(Logins, SameUserTwiceInOneProcessIsRefusedWith23UntilTheFirstLogsOut) {
    SmallCompany company({}, GetParam());
    Sage::EmbeddedStockData first;
    Sage::EmbeddedStockData second;
    ASSERT_TRUE(first.Login(company.Path, "MANAGER", "")) << first.GetLastError();
    // The name is matched without regard to case, and the error gives the stored upper-case name
    // with code 23.
    EXPECT_FALSE(second.Login(company.Path, "manager", ""));
    EXPECT_EQ(second.GetLastError(), "User MANAGER is already logged in to this company (23)");
    first.Logout();
    // Logout frees the user, so the same second object can now log in.
    EXPECT_TRUE(second.Login(company.Path, "manager", "")) << second.GetLastError();
}

TEST_P(Logins, UserHeldByAnotherProcessIsRefusedWith23AndFreedWhenThatProcessDies) {
    SmallCompany company({}, GetParam());
    TestSupport::TempDir logs;
    // A separate program holds MANAGER's login ("Manager" in mixed case), with its stderr going to
    // a file in the temporary folder.
    ToolTests::ChildProcess holder(
        {ToolTests::CompanyTool(), "open", company.Path, "--user", "Manager"}, "",
        logs.File("stderr"));
    ASSERT_TRUE(holder.Started());
    // Nothing is tried until the child says it holds the login; if that line never comes, the
    // child's output shows why.
    ASSERT_NE(holder.WaitForLine("Holding the login"), "") << holder.Output();

    Sage::EmbeddedStockData data;
    EXPECT_FALSE(data.Login(company.Path, "MANAGER", ""));
    EXPECT_TRUE(Contains(data.GetLastError(), "(23)"));

    // No clean logout: the lock must go with the process all the same.
    holder.Signal(SIGKILL);
    // Wait reports a death by signal as 128 plus the signal number, so killing the child must give
    // exactly that.
    EXPECT_EQ(holder.Wait(), 128 + SIGKILL);
    EXPECT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
}

// Two names whose 32-bit hashes meet (hashtext of the lower-case names,
// which the server's login locks once used): each is a user of its own.
TEST_P(Logins, TwoUsersWhoseNamesHashAlikeAreLoggedInAtOnce) {
    SmallCompany company({}, GetParam());
    {
        // RawStore writes straight into the store; it is kept to this block and is gone before any
        // login is made.
        SageTests::RawStore raw(company.Path);
        // hashtext is a server function, so the names are proved to collide only on the server; if
        // they ever stopped colliding, the test would prove nothing.
        if (GetParam() == SageTests::StoreKind::Server) {
            ASSERT_EQ(raw.Integer("SELECT count(DISTINCT hashtext(lower(n))) FROM "
                                  "(VALUES ('CLERK13959'), ('CLERK194574')) AS names(n)"),
                      1);
        }
        Sage::Sql::Statement user(raw.Database,
                                  "INSERT INTO users(name, password_hash) VALUES(?1, ?2)");
        for (const char* name : {"CLERK13959", "CLERK194574"}) {
            // Both users get the hash of an empty password; the one statement is bound again and
            // run once for each name.
            user.Bind(1, name).Bind(2, *Sage::HashPassword(""));
            user.Run();
        }
    }
    Sage::EmbeddedStockData first;
    Sage::EmbeddedStockData second;
    Sage::EmbeddedStockData again;
    // Logging in with the lower-case name works; the stored names are upper case.
    ASSERT_TRUE(first.Login(company.Path, "clerk13959", "")) << first.GetLastError();
    EXPECT_TRUE(second.Login(company.Path, "CLERK194574", "")) << second.GetLastError();
    // Each is still kept from logging in twice.
    EXPECT_FALSE(again.Login(company.Path, "CLERK194574", ""));
    EXPECT_EQ(again.GetLastError(), "User CLERK194574 is already logged in to this company (23)");
    EXPECT_FALSE(again.Login(company.Path, "CLERK13959", ""));
    EXPECT_EQ(again.GetLastError(), "User CLERK13959 is already logged in to this company (23)");
}

} // namespace
