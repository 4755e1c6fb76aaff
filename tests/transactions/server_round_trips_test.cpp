// How many times the window waits for a database server: through a relay
// that counts each turn of the conversation, an action takes as many round
// trips for a long chain as for a short one.
#include "support/main_window_fixture.h"
#include "support/pg_cluster.h"
#include "support/pg_relay.h"

#include <QLabel>
#include <QPushButton>

#include "ui/report_list.h"

#include <string>

namespace {

// At most this many round trips open a product, whatever its length, and
// fill the product list again, whatever the number of products.
constexpr long long kMostToOpen = 10;
constexpr long long kMostToRefresh = 10;

class ServerRoundTrips : public TestSupport::MainWindowFixture {
protected:
    void SetUp() override {
        TestSupport::PgCluster& cluster = TestSupport::PgCluster::Shared();
        Relay = std::make_unique<TestSupport::PgRelay>(cluster.Folder(), cluster.Port());
        Sage::CompanyOptions options = SmallCompany();
        options.ServerAddress = Relay->ConnInfo(cluster.CreateDatabase());
        auto builder = BuildCompany(options);
        ASSERT_TRUE(builder);
        builder->AddProduct("SHORT", "Ten transactions", 1.25);
        builder->AddProduct("LONG", "Five thousand transactions", 1.25);
        for (const auto& [code, count] : {std::pair{"SHORT", 10}, std::pair{"LONG", 5000}})
            for (int i = 0; i < count; ++i)
                builder->AddTransaction(code, "05/01/2026", i % 2 ? 4 : 3,
                                        "REF" + std::to_string(i), "Line " + std::to_string(i), 2,
                                        0, 1.25, 2.5);
        ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
    }

    // The round trips of showing the product's chain, as a click on it does.
    long long TripsToOpen(const std::string& code) {
        Relay->ResetCount();
        Window->History().LoadProduct(code);
        return Relay->RoundTrips();
    }

    std::unique_ptr<TestSupport::PgRelay> Relay;
};

TEST_F(ServerRoundTrips, AProductOpensInAsManyRoundTripsLongAsShort) {
    Open();
    ASSERT_TRUE(State.Connected);
    const long long shortTrips = TripsToOpen("SHORT");
    EXPECT_TRUE(Controls().StatusPanel[1]->text().startsWith("Loaded 10 Transactions for SHORT"))
        << Controls().StatusPanel[1]->text().toStdString();
    const long long longTrips = TripsToOpen("LONG");
    EXPECT_TRUE(Controls().StatusPanel[1]->text().startsWith("Loaded 5000 Transactions for LONG"))
        << Controls().StatusPanel[1]->text().toStdString();
    EXPECT_EQ(longTrips, shortTrips);
    EXPECT_LE(shortTrips, kMostToOpen);
    EXPECT_GT(shortTrips, 0);
}

// The products come in one statement, whose whole result the server sends.
TEST_F(ServerRoundTrips, RefreshFillsTheProductListInAFewRoundTrips) {
    Open();
    ASSERT_TRUE(State.Connected);
    Relay->ResetCount();
    Controls().cmdRefresh->click();
    EXPECT_LE(Relay->RoundTrips(), kMostToRefresh);
    EXPECT_EQ(Controls().lviMain->Model()->RowCount(), 2);
}

} // namespace
