#include "sage/company_fixture.h"
#include "sage/embedded_stock_data.h"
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
    std::string text;
    std::string error;
    ASSERT_TRUE(MKesLib::ReadSetupText(company, text, &error)) << error;
    const std::size_t line = text.find("STORE=");
    ASSERT_NE(line, std::string::npos) << text;
    const std::size_t end = text.find('\n', line);
    text.replace(line, end == std::string::npos ? std::string::npos : end - line,
                 "STORE=" + address);
    ASSERT_TRUE(
        MKesLib::WriteTextFile(MKesLib::JoinPath(company, MKesLib::kSetupFileName), text, &error))
        << error;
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

TEST(ServerLogin, ADatabaseWithoutACompanyIsRefused) {
    SmallCompany company({}, StoreKind::Server);
    const std::string empty = SageTests::ServerAddressFor(StoreKind::Server);
    WriteStoreLine(company.Path, empty);
    Sage::EmbeddedStockData data;
    EXPECT_FALSE(data.Login(company.Path, "MANAGER", ""));
    EXPECT_TRUE(Contains(data.GetLastError(), "The database " + empty + " holds no company store"));
}

} // namespace
