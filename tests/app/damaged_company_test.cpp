// A company whose store has pages of junk, opened and browsed through the
// window as a user would: every load ends either whole or with a message that
// says what failed, and the rows read before it stay.
#include "catalogue/product_cache.h"
#include "demo/demo_catalogue.h"
#include "shared/files.h"
#include "support/main_window_fixture.h"
#include "support/screen_capture.h"
#include "support/store_damage.h"
#include "ui/report_list.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

using TestSupport::StoreDamage;

class DamagedCompany : public TestSupport::MainWindowFixture {
protected:
    std::string Store() const { return DataPath + "/stock.db"; }
    std::string CacheFile() const { return Catalogue::CacheFileName(DataPath, "Prod"); }
    Ui::ReportListView& Products() { return *Controls().lviMain; }
    Ui::ReportListView& Transactions() { return *Controls().lviTran; }

    void MakeCompanyOf(int products, std::uint64_t seed = 7, int transactionsPerProduct = 6) {
        Sage::CompanyOptions options = SmallCompany();
        options.Products = products;
        options.TransactionsPerProduct = transactionsPerProduct;
        options.Seed = seed;
        MakeCompany(options);
    }

    // The stock codes in scan order, as an undamaged company shows them.
    std::vector<std::string> CodesBeforeDamage() {
        Open();
        std::vector<std::string> codes;
        for (int row = 0; row < Products().RowCount(); ++row)
            codes.push_back(Products().Model()->CellText(row, 0).toStdString());
        Window->close();
        Window.reset();
        MKesLib::DeleteFile(CacheFile());
        return codes;
    }

    void ClickProduct(int row) {
        Products().ScrollToRow(row);
        const QRect rect = Products().visualRect(Products().Model()->index(row, 0));
        QTest::mouseClick(Products().viewport(), Qt::LeftButton, {}, rect.center());
    }

    void SaveShot(const QString& name) {
        TestSupport::SaveScreenshot(TestSupport::CaptureWithPopups(*Window), name);
    }
};

TEST_F(DamagedCompany, ADamagedProductPageStopsTheLoadWithAMessageAndKeepsTheRowsRead) {
    MakeCompanyOf(60);
    const std::vector<std::string> all = CodesBeforeDamage();
    ASSERT_EQ(all.size(), 60u);
    {
        StoreDamage damage(Store());
        const auto leaves = damage.Pages("products", "leaf");
        ASSERT_GE(leaves.size(), 3u);
        ASSERT_TRUE(damage.Overwrite(leaves[leaves.size() / 2], 11));
    }

    Open();
    ASSERT_EQ(Seam.Messages().size(), 1u);
    const auto& message = Seam.Messages()[0];
    EXPECT_EQ(message.Icon, QMessageBox::Critical);
    EXPECT_EQ(message.Title, QStringLiteral("Loading Products Failed"));
    EXPECT_TRUE(message.Text.contains(QStringLiteral("Tallyrow Demo Trading Ltd")));
    EXPECT_TRUE(message.Text.contains(QStringLiteral("the company store is damaged")))
        << message.Text.toStdString();
    const int rows = Products().RowCount();
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 60);
    for (int row = 0; row < rows; ++row)
        EXPECT_EQ(Products().Model()->CellText(row, 0).toStdString(),
                  all[static_cast<std::size_t>(row)]);
    EXPECT_EQ(StatusText(), QStringLiteral("Loading Products Failed: %1 Products read").arg(rows));
    EXPECT_FALSE(MKesLib::FileExists(CacheFile())) << "a partial scan was cached";
    EXPECT_FALSE(State.Busy);
    EXPECT_TRUE(Products().isVisible());
    SaveShot(QStringLiteral("damaged-products-page.png"));

    // Refresh meets the same page again, and still caches nothing.
    QTest::mouseClick(Controls().cmdRefresh, Qt::LeftButton);
    ASSERT_EQ(Seam.Messages().size(), 2u);
    EXPECT_EQ(Seam.Messages()[1].Title, QStringLiteral("Loading Products Failed"));
    EXPECT_EQ(Products().RowCount(), rows);
    EXPECT_FALSE(MKesLib::FileExists(CacheFile()));

    // A product read before the damage still shows its transactions.
    ClickProduct(0);
    EXPECT_EQ(Seam.Messages().size(), 2u);
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Loaded "))) << StatusText().toStdString();
}

TEST_F(DamagedCompany, ADamagedTransactionPageStopsTheChainWithAMessageAndKeepsTheRowsRead) {
    MakeCompanyOf(12, 7, 20);
    {
        StoreDamage damage(Store());
        const auto leaves = damage.Pages("transactions", "leaf");
        ASSERT_GE(leaves.size(), 3u);
        ASSERT_TRUE(damage.Overwrite(leaves[leaves.size() / 2], 12));
    }

    Open();
    // The products load whole; the first product's chain runs into the page.
    EXPECT_EQ(Products().RowCount(), 12);
    EXPECT_TRUE(MKesLib::FileExists(CacheFile()));
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Loading Transactions Failed"));
    EXPECT_TRUE(
        Seam.Messages()[0].Text.contains(QStringLiteral("Reading the next transaction failed")));
    EXPECT_TRUE(Seam.Messages()[0].Text.contains(QStringLiteral("damaged")));
    const int rows = Transactions().RowCount();
    EXPECT_GT(rows, 0);
    EXPECT_EQ(StatusText(),
              QStringLiteral("Loading Transactions Failed: %1 Transaction%2 read for %3")
                  .arg(rows)
                  .arg(rows == 1 ? "" : "s")
                  .arg(QString::fromStdString(Window->Products().CurrentStockCode())));
    EXPECT_EQ(Window->History().CurrentTranRecord(),
              Transactions().Model()->RowTag(0).toStdString());
    EXPECT_FALSE(State.Busy);
    SaveShot(QStringLiteral("damaged-transactions-page.png"));
}

// Junk over a random stretch of a random page of small generated companies,
// browsed product by product: every load ends whole, or with a stop message
// naming what failed; no crash, no hang, and never a short load that reads
// as a whole one.
TEST_F(DamagedCompany, RandomDamageEndsEveryLoadWholeOrWithAMessage) {
    const QStringList failureTitles = {QStringLiteral("Sage Login Failed"),
                                       QStringLiteral("Loading Products Failed"),
                                       QStringLiteral("Loading Transactions Failed")};
    int failedLoads = 0;
    int wholeLoads = 0;
    // Making a company takes a second (its password hash is slow by design):
    // two are made, and copied for each stroke of damage.
    std::vector<std::string> made;
    for (std::uint64_t seed = 1; seed <= 2; ++seed) {
        DataPath = Root.Path() + "/Made" + std::to_string(seed) + "/Accdata";
        MakeCompanyOf(4, seed);
        made.push_back(DataPath);
    }
    // Enough strokes that some land where a load reads, whatever the
    // store's layout (most of a small store's bytes are free space or
    // indexes no load reads).
    for (std::uint64_t seed = 1; seed <= 32; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        DataPath = Root.Path() + "/Company" + std::to_string(seed) + "/Accdata";
        ASSERT_TRUE(TestSupport::CopyCompany(made[seed % made.size()], DataPath));
        {
            StoreDamage damage(Store());
            Sage::Demo::SplitMix64 random(seed);
            const long long page = 1 + static_cast<long long>(random.Below(
                                           static_cast<std::uint64_t>(damage.PageCount())));
            const long long offset =
                static_cast<long long>(random.Below(static_cast<std::uint64_t>(damage.PageSize())));
            const long long length =
                1 + static_cast<long long>(
                        random.Below(static_cast<std::uint64_t>(damage.PageSize() - offset)));
            ASSERT_TRUE(damage.Overwrite(page, seed, offset, length));
        }
        std::size_t seen = Seam.Messages().size();
        const auto check = [&](const char* step) {
            SCOPED_TRACE(step);
            const auto& messages = Seam.Messages();
            if (messages.size() == seen) {
                ++wholeLoads;
                EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Loaded ")))
                    << StatusText().toStdString();
                return;
            }
            ++failedLoads;
            for (; seen < messages.size(); ++seen) {
                EXPECT_EQ(messages[seen].Icon, QMessageBox::Critical);
                EXPECT_TRUE(failureTitles.contains(messages[seen].Title))
                    << messages[seen].Title.toStdString();
                EXPECT_FALSE(messages[seen].Text.isEmpty());
            }
            EXPECT_FALSE(StatusText().startsWith(QStringLiteral("Loaded ")) &&
                         Seam.Messages().back().Title != QStringLiteral("Sage Login Failed"))
                << StatusText().toStdString();
        };
        Open();
        check("opening");
        for (int row = 1; row < Products().RowCount(); ++row) {
            ClickProduct(row);
            check("choosing a product");
        }
        EXPECT_FALSE(State.Busy);
        Window->close();
        Window.reset();
    }
    // The damage must have been felt somewhere, or the test shows nothing.
    EXPECT_GT(failedLoads, 0);
    EXPECT_GT(wholeLoads, 0);
}

} // namespace
