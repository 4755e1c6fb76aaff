// Saves of a company kept on a database server, by several desks at once,
// and by one whose server goes away in the middle.
#include "editing/period_moves.h"
#include "editing/save_correction.h"
#include "integrity/company_records.h"
#include "integrity/stock_check.h"
#include "sage/company_fixture.h"
#include "sage/password_hash.h"
#include "support/counting_stock_data.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

using SageTests::RawStore;
using SageTests::SmallCompany;
using SageTests::StoreKind;

// Tests saves of corrections to a company whose store lives on a database server. In the first
// test, two forked processes log in as different users and each save many quantity corrections to
// its own goods-out transaction of one product. Afterwards the product's monthly sold figures and
// the whole-company check must show every period move. The second test stops the server right
// after the save writes its transaction field. It expects the save to fail with a reason naming
// the database server, nothing of it kept, and the same component to work again once the server
// restarts. QuantityOf builds the one-field request both tests send, and AddUser gives the second
// desk a login with an empty password.
Editing::SaveRequest QuantityOf(const std::string& record, int quantity) {
    Editing::SaveRequest request;
    request.StockCode = "BOLT-M6";
    request.RecordNumber = record;
    request.Edits = {{"QUANTITY", std::to_string(quantity)}};
    return request;
}

void AddUser(const std::string& companyPath, const std::string& name) {
    RawStore raw(companyPath);
    Sage::Sql::Statement user(raw.Database,
                              "INSERT INTO users(name, password_hash) VALUES(?1, ?2)");
    user.Bind(1, name).Bind(2, *Sage::HashPassword(""));
    user.Run();
}

// The goods-out transactions of BOLT-M6 are 3 (February) and 6 (March).
TEST(ServerSaves, TwoDesksSavingGoodsOutOfOneProductLoseNoPeriodMove) {
    SmallCompany company({}, StoreKind::Server);
    // The second desk needs a user of its own; it gets the hash of the empty password so both
    // children log in with "".
    AddUser(company.Path, "CLERK");
    constexpr int kSaves = 500;
    // The parent gets the child's pid back at once, so both desks run together. A child reports
    // only through its exit code: 10 for a failed login, 11 for a failed or unsaved save, 0 when
    // all saves went through. _exit keeps the child from running the parent's exit handlers.
    const auto desk = [&](const char* user, const char* record) -> pid_t {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        Sage::EmbeddedStockData component;
        if (!component.Login(company.Path, user, ""))
            ::_exit(10);
        // Each save replaces the quantity, so the last one leaves it at kSaves, and that month's
        // sold figure must then be exactly 500.
        for (int k = 1; k <= kSaves; ++k) {
            const auto outcome = Editing::SaveCorrection(component, QuantityOf(record, k));
            if (!outcome.Status.Ok() || !outcome.Saved[0])
                ::_exit(11);
        }
        ::_exit(0);
    };
    const pid_t first = desk("MANAGER", "3");
    const pid_t second = desk("CLERK", "6");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    for (const pid_t child : {first, second}) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "desk " << child;
    }
    Sage::EmbeddedStockData component;
    ASSERT_TRUE(component.Login(company.Path, "MANAGER", "")) << component.GetLastError();
    ASSERT_TRUE(component.FindProduct("BOLT-M6"));
    // Record 3 falls in month 2 and record 6 in month 3. Both figures read 500 only if neither
    // desk's period move overwrote the other's.
    EXPECT_EQ(component.GetProductField("QTY_SOLD_MTH2"), std::to_string(kSaves));
    EXPECT_EQ(component.GetProductField("QTY_SOLD_MTH3"), std::to_string(kSaves));
    component.Logout();

    // The check reads the stored records directly rather than through the component. On failure it
    // prints the first product's first problem.
    const auto records = Integrity::ReadCompanyRecords(company.Path);
    ASSERT_TRUE(records.Ok()) << records.Reason();
    const Integrity::CheckReport report = Integrity::CheckCompany(records.Value());
    EXPECT_TRUE(report.Clean()) << (report.Products.empty() ? std::string()
                                                            : report.Products[0].Problems[0]);
}

// Stops the server once the save has written its transaction, before the
// period figures and the commit.
class StoppingStockData : public TestSupport::CountingStockData {
public:
    // Wraps a real embedded component, so every call except SetTranField behaves as usual.
    StoppingStockData() : CountingStockData(std::make_unique<Sage::EmbeddedStockData>()) {}
    bool SetTranField(const std::string& r, const std::string& f, const std::string& v) override {
        const bool written = CountingStockData::SetTranField(r, f, v);
        // The stop comes after every transaction field write. Since the request edits only
        // QUANTITY, the first field written is the last thing the server receives before the
        // period figures and commit.
        TestSupport::PgCluster::Shared().Stop(TestSupport::PgCluster::StopMode::Immediate);
        return written;
    }
};

TEST(ServerSaves, AServerGoneInTheMiddleOfASaveKeepsNothingOfItAndSaysWhy) {
    SmallCompany company({}, StoreKind::Server);
    StoppingStockData component;
    ASSERT_TRUE(component.Login(company.Path, "MANAGER", "")) << component.GetLastError();
    const auto outcome = Editing::SaveCorrection(component, QuantityOf("3", 7));
    EXPECT_FALSE(outcome.Status.Ok());
    EXPECT_TRUE(SageTests::Contains(outcome.Status.Reason(), "database server"))
        << outcome.Status.Reason();

    // The next action tries the server again, and says so when it is still away.
    EXPECT_THROW(component.FindProduct("BOLT-M6"), Sage::ComponentError);
    EXPECT_TRUE(SageTests::Contains(component.GetLastError(), "cannot be made again"))
        << component.GetLastError();
    // Once the server is back, the same component answers without a new login.
    TestSupport::PgCluster::Shared().Start();
    EXPECT_TRUE(component.FindProduct("BOLT-M6")) << component.GetLastError();
    // 2.5 is record 3's quantity from before the save, not the 7 sent. The half-done save was
    // rolled back.
    EXPECT_EQ(component.GetProductField("QTY_SOLD_MTH2"), "2.5");
    component.Logout();

    // A fresh login and a raw SQL read confirm the old figure at the store itself, not only in the
    // first component.
    Sage::EmbeddedStockData again;
    ASSERT_TRUE(again.Login(company.Path, "MANAGER", "")) << again.GetLastError();
    ASSERT_TRUE(again.FindProduct("BOLT-M6"));
    EXPECT_EQ(again.GetProductField("QTY_SOLD_MTH2"), "2.5");
    RawStore raw(company.Path);
    EXPECT_EQ(raw.Text("SELECT QUANTITY FROM transactions WHERE RECORD_NUMBER = 3"), "2.5");
}

} // namespace
