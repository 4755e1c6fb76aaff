/*
 * Tests the main window's product list. Products are loaded either from the company, through a
 * scripted stock component, or from a cache file. The tests check the status, progress and column
 * width shown while loading, how failed loads and unusable files are handled, and how rows are
 * chosen, sorted and found. A fixture subclass opens the window over a ScriptedStockData whose
 * count and field reads can be made to misbehave. RecordingShell sits between a separately built
 * ProductCatalogue and the window and captures what that load reports. Reopen closes and rebuilds
 * the window, so the next load sees the cache file the previous one wrote and starts from fresh
 * call counts.
 */
#include "catalogue/product_cache.h"
#include "catalogue/product_catalogue.h"
#include "shared/files.h"
#include "support/main_window_fixture.h"
#include "support/status_assertions.h"
#include "transactions/transaction_history.h"
#include "ui/report_list.h"
#include "ui/text_measure.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sqlite3.h>

namespace {

// The component as the fixture makes it, with a count that can be made to lie
// and product reads that can be made to fail.
class ScriptedStockData : public TestSupport::CountingStockData {
public:
    using CountingStockData::CountingStockData;
    // When set, replaces the count the component reports, so a load can be told a number that
    // differs from the rows a scan will find.
    std::optional<std::string> CountText;
    // One-based position of the GetProductField call that throws; later calls throw as well.
    int FailAtFieldRead = 0; // 0: never

    std::string GetProductCount() override {
        // The base read runs even when CountText is set, so whatever the base class records for
        // the call is kept.
        const std::string real = CountingStockData::GetProductCount();
        return CountText ? *CountText : real;
    }
    std::string GetProductField(const std::string& field) override {
        // The +1 turns the calls counted so far into the position of this call. With 12, the
        // twelfth read throws. A throwing read never reaches the base, so the count stays put and
        // every later read throws too.
        if (FailAtFieldRead > 0 && Calls("GetProductField") + 1 >= FailAtFieldRead)
            throw Sage::ComponentError("The product record cannot be read (simulated).");
        return CountingStockData::GetProductField(field);
    }
};

// Forwards to the window and keeps what the load showed on the way, which the
// transaction load that follows would otherwise paint over.
class RecordingShell : public MKesLib::WindowStatus {
public:
    // Holds a reference, so the window must outlive the shell.
    explicit RecordingShell(MKesLib::WindowStatus& window) : m_window(window) {}
    std::vector<std::string> Statuses;
    std::vector<int> ProgressValues;
    int ProgressMaximum = 0;

    void SetBusy(bool busy) override { m_window.SetBusy(busy); }
    // Recorded before forwarding, so Statuses keeps the order in which the load reported its
    // steps.
    void SetStatusText(const std::string& text) override {
        Statuses.push_back(text);
        m_window.SetStatusText(text);
    }
    void SetUserPanel(const std::string& text) override { m_window.SetUserPanel(text); }
    void SetProgressMaximum(int maximum) override {
        ProgressMaximum = maximum;
        m_window.SetProgressMaximum(maximum);
    }
    void SetProgressValue(int value) override {
        ProgressValues.push_back(value);
        m_window.SetProgressValue(value);
    }
    void SetHourglass(bool on) override { m_window.SetHourglass(on); }
    void Repaint() override { m_window.Repaint(); }
    void ProcessPendingEvents() override { m_window.ProcessPendingEvents(); }
    void ArrangeControls() override { m_window.ArrangeControls(); }
    void ShowStopMessage(const std::string& title, const std::string& text) override {
        m_window.ShowStopMessage(title, text);
    }

private:
    MKesLib::WindowStatus& m_window;
};

// What the user sees of the product list.
struct ShownList {
    QStringList Codes;
    QStringList Descriptions;
    QStringList ToolTips;
    // Width of the Product column in twips, as the list reports it.
    double ProductWidth = 0;
    // Compares all four members, so one check proves that a cache load and a company load look the
    // same to the user.
    bool operator==(const ShownList&) const = default;
};

class ProductCatalogueTest : public TestSupport::MainWindowFixture {
protected:
    // Non-owning; set by the component factory and only meaningful while the window that made it
    // exists.
    ScriptedStockData* Scripted = nullptr;

    // As the fixture's Open, over a component the test can script.
    App::FrmMain& OpenScripted(const std::function<void(ScriptedStockData&)>& script = {}) {
        State.DataPath = DataPath;
        State.SageVersion = MKesLib::GetCompanyVersion(DataPath);
        State.StartupCaption = "Tallyrow";
        // Must match the tag CacheFile() passes, or the tests would look at a different file from
        // the one the catalogue writes.
        State.CacheTag = "Prod";
        // The script is captured by value, so it is still alive when the window calls the factory.
        Window = std::make_unique<App::FrmMain>(State, Settings, Seam, [this, script] {
            auto scripted =
                std::make_unique<ScriptedStockData>(std::make_unique<Sage::EmbeddedStockData>());
            Scripted = scripted.get();
            // Component is pointed at the scripted object too, so Scans() and Calls() count
            // against the component the window actually uses.
            Component = scripted.get();
            // The script runs before the component is handed to the window, so its settings are in
            // place before any read.
            if (script)
                script(*scripted);
            return scripted;
        });
        // Loading the window also loads the products, which is why the tests check scans and
        // messages straight after opening.
        Window->Load();
        return *Window;
    }

    // A second catalogue over the window's list, joined to the window's
    // transaction history as the window joins its own.
    void WireAsTheWindowDoes(Catalogue::ProductCatalogue& catalogue) {
        // Without these connections, choosing a row in a second catalogue would load no
        // transactions, and tests that count FindProduct calls would see none.
        QObject::connect(&catalogue, &Catalogue::ProductCatalogue::ProductChosen,
                         &Window->History(), &Transactions::TransactionHistory::LoadProduct);
        QObject::connect(&catalogue, &Catalogue::ProductCatalogue::Clearing, &Window->History(),
                         &Transactions::TransactionHistory::Clear);
    }

    void Reopen() {
        // The window is closed and destroyed before Open, so the new window reads whatever file
        // the old one left. Its component starts its call counts from zero.
        Window->close();
        Window.reset();
        Open();
    }

    // Products with one goods-in transaction each, so their tooltips carry numbers.
    void MakeProducts(const std::vector<std::pair<std::string, std::string>>& products) {
        auto builder = BuildCompany();
        ASSERT_TRUE(builder);
        for (const auto& [code, description] : products) {
            // Each product gets a goods-in transaction, which puts numbers in its tooltip and
            // gives the transaction list one row when the product is chosen.
            builder->AddProduct(code, description, 1.5);
            builder->AddTransaction(code, "15/01/2026", 3, "GRN1", "Delivery", 10, 0, 1.5, 0);
        }
        // A company that fails to build would make every later check meaningless, so the test
        // stops here.
        ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
    }

    // Edits stock.db directly, behind the component's back; the tests close the window first.
    // Adding or deleting rows this way changes the count the next load compares with the file.
    void RunSql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((DataPath + "/stock.db").c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        // The message is copied before sqlite3_free releases it.
        const std::string text = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        // Asserted last so the database is closed even when the statement fails.
        ASSERT_EQ(result, SQLITE_OK) << text;
    }

    std::string CacheFile() { return Catalogue::CacheFileName(DataPath, "Prod"); }
    std::string CacheText() {
        std::string text;
        // On a failed read the failure is recorded and an empty string is returned, so the test
        // continues and the comparisons that follow fail visibly.
        MKesLib::Result<std::string> readText = MKesLib::ReadTextFile(CacheFile());
        EXPECT_TRUE(readText.Ok()) << readText.Reason();
        if (readText.Ok())
            text = std::move(readText).Value();
        return text;
    }
    void WriteCache(const std::string& text) {
        ASSERT_TRUE(MKesLib::WriteTextFile(CacheFile(), text).Ok());
    }

    Ui::ReportListView& List() { return *Controls().lviMain; }
    ShownList Shown() {
        ShownList shown;
        // Reads rows in display order, so after a header click the lists follow the sort rather
        // than the company's order.
        auto& model = *List().Model();
        for (int row = 0; row < model.RowCount(); ++row) {
            shown.Codes << model.CellText(row, 0);
            shown.Descriptions << model.CellText(row, 1);
            // Tooltips live in column 0 under ToolTipRole; the cache file keeps them as their own
            // field.
            shown.ToolTips << model.data(model.index(row, 0), Qt::ToolTipRole).toString();
        }
        shown.ProductWidth = List().ColumnWidthTwips(0);
        return shown;
    }
    int Scans() { return Component->Calls("StartProductScan"); }

    // Clicks 10 pixels into the section at mid-height, which lands on the header of that column
    // whatever its width.
    void ClickHeader(int column) {
        QHeaderView* header = List().header();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    }
    void ClickRow(int row) {
        // Clicks the centre of the row's first cell, so the row must be scrolled into view for the
        // click to land on it.
        const QRect rect = List().visualRect(List().Model()->index(row, 0));
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, rect.center());
    }
    std::string Current() { return Window->Products().CurrentStockCode(); }
};

// Listed in company order, not sorted. The caret inside a description and the UTF-8 accented
// letter show whether the cache file keeps such text intact.
const std::vector<std::pair<std::string, std::string>> kHardware = {
    {"NUT-M6", "Hex nut M6"},       {"BOLT-M8", "Hex bolt M8"},
    {"WASHER", "Flat washer ^ M6"}, {"BOLT-M6", "Hex bolt M6 \xc3\xa9"},
    {"ANCHOR", "Wall anchor"},      {"BRACKET", "Angle bracket"},
};

TEST_F(ProductCatalogueTest, TheFirstRunScansAndWritesTheCacheTheNextReadsItWithoutAScan) {
    MakeProducts(kHardware);
    Open();
    EXPECT_EQ(Scans(), 1);
    // One more NextProduct call than there are products: the scan keeps asking until the component
    // has no more.
    EXPECT_EQ(Component->Calls("NextProduct"), 7);
    const ShownList fromCompany = Shown();
    EXPECT_EQ(fromCompany.Codes,
              QStringList({"NUT-M6", "BOLT-M8", "WASHER", "BOLT-M6", "ANCHOR", "BRACKET"}));
    EXPECT_EQ(fromCompany.Descriptions[2], QStringLiteral("Flat washer ^ M6"));
    EXPECT_EQ(fromCompany.Descriptions[3], QStringLiteral("Hex bolt M6 \u00e9"));
    EXPECT_TRUE(fromCompany.ToolTips[0].startsWith(QStringLiteral("First: ")))
        << fromCompany.ToolTips[0].toStdString();
    EXPECT_TRUE(fromCompany.ToolTips[0].endsWith(QStringLiteral(" Number: 1")));
    const Ui::TextMeasurer measurer(Controls().lblSize);
    // The column is at least 600 twips wide. With the widest code measured at W, it ends up W +
    // 180, or 780 when every code is narrower than 600.
    int widest = 600;
    for (const QString& code : fromCompany.Codes)
        widest = std::max(widest, measurer.WidthTwips(code));
    EXPECT_EQ(fromCompany.ProductWidth, widest + 180);
    // The first row is current and its transactions are loaded.
    EXPECT_EQ(List().SelectedRow(), 0);
    EXPECT_EQ(Current(), "NUT-M6");
    // Making the first row current loads its transactions once, and that takes one FindProduct
    // call.
    EXPECT_EQ(Component->Calls("FindProduct"), 1);
    EXPECT_TRUE(Seam.Messages().empty());

    const std::string text = CacheText();
    // The file opens with the product count and a CRLF, then has one line per product:
    // position^code^tooltip^description.
    EXPECT_EQ(text.substr(0, 3), "6\r\n");
    // Positions are one-based and in company order: WASHER is the third product.
    EXPECT_NE(text.find("\r\n3^WASHER^First: "), std::string::npos);
    // A caret inside a description is written as it stands, as part of the last field, followed by
    // the next line's number.
    EXPECT_NE(text.find("^Flat washer ^ M6\r\n4^BOLT-M6^"), std::string::npos);
    EXPECT_NE(text.back(), '\n');
    // Six line feeds: one after the count and one between each pair of the six product lines, with
    // none after the last.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);

    Reopen();
    EXPECT_EQ(Scans(), 0);
    EXPECT_EQ(Component->Calls("NextProduct"), 0);
    // A cached load still asks the company once for its count, to check the file against it.
    EXPECT_EQ(Component->Calls("GetProductCount"), 1);
    EXPECT_EQ(Shown(), fromCompany);
    EXPECT_EQ(Current(), "NUT-M6");
    // An accepted file is not rewritten.
    EXPECT_EQ(CacheText(), text);
}

TEST_F(ProductCatalogueTest, CacheAndCompanyShowTheSameStatusProgressAndWideColumn) {
    // Thirty W characters are wide enough to push the column past its 600-twip minimum.
    const std::string wide(30, 'W');
    MakeProducts({{"SHORT", "Short"}, {wide, "Wide code"}, {"MID-CODE", "Mid"}});
    Open();
    ShownList shown[2];
    std::vector<std::string> statuses[2];
    for (int run = 0; run < 2; ++run) {
        RecordingShell shell(*Window);
        Catalogue::ProductCatalogue catalogue(ProductListControls(), shell, State,
                                              Window->Session(),
                                              [this] { return Window->Component(); });
        WireAsTheWindowDoes(catalogue);
        // Run 0 forces a company scan; run 1 reads the file, so the two ways of loading can be
        // compared side by side.
        catalogue.LoadProducts(run == 0);
        shown[run] = Shown();
        statuses[run] = shell.Statuses;
        EXPECT_EQ(shell.ProgressMaximum, 3);
        EXPECT_EQ(*std::max_element(shell.ProgressValues.begin(), shell.ProgressValues.end()), 3);
        // Progress goes back to 0 at the end of either kind of load.
        EXPECT_EQ(shell.ProgressValues.back(), 0);
        EXPECT_EQ(Controls().ProgressBar->value(), 0);
    }
    EXPECT_EQ(statuses[0],
              std::vector<std::string>(
                  {"Loading Products", "Loading Products From Sage", "Loaded 3 Products"}));
    EXPECT_EQ(statuses[1],
              std::vector<std::string>(
                  {"Loading Products", "Loading Products From Cache", "Loaded 3 Products"}));
    EXPECT_EQ(shown[0], shown[1]);
    const Ui::TextMeasurer measurer(Controls().lblSize);
    ASSERT_GT(measurer.WidthTwips(QString::fromStdString(wide)), 600);
    EXPECT_EQ(shown[0].ProductWidth, measurer.WidthTwips(QString::fromStdString(wide)) + 180);
    EXPECT_FALSE(State.Busy);
    // Both loads leave the window idle, with the busy state cleared and the override cursor gone.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ProductCatalogueTest, TheStatusCountsTheProductsLoaded) {
    const std::pair<int, const char*> cases[] = {
        {0, "Loaded 0 Products"}, {1, "Loaded 1 Product"}, {2, "Loaded 2 Products"}};
    for (const auto& [products, status] : cases) {
        // A fresh folder per case means each company starts with no cache file. The window is
        // destroyed at the end of the loop body while the folder still exists.
        TestSupport::TempDir folder;
        DataPath = folder.Path() + "/Accdata";
        std::vector<std::pair<std::string, std::string>> list;
        for (int k = 0; k < products; ++k)
            list.push_back({"P" + std::to_string(k), "Product"});
        MakeProducts(list);
        Open();
        RecordingShell shell(*Window);
        Catalogue::ProductCatalogue catalogue(ProductListControls(), shell, State,
                                              Window->Session(),
                                              [this] { return Window->Component(); });
        WireAsTheWindowDoes(catalogue);
        // Cleared so FindProduct counts only the load below.
        Component->ResetCounts();
        catalogue.LoadProducts(false);
        EXPECT_EQ(shell.Statuses.back(), status);
        // The status says Product only for exactly one row, as the cases show.
        EXPECT_EQ(List().RowCount(), products);
        EXPECT_EQ(Shown().ProductWidth, 780); // "P0" and "P1" are narrower than 600 twips
        EXPECT_EQ(catalogue.CurrentStockCode(), products > 0 ? "P0" : "") << products;
        // No rows: no transaction load and no cache file.
        EXPECT_EQ(Component->Calls("FindProduct"), products > 0 ? 1 : 0) << products;
        // An empty company writes no file.
        EXPECT_EQ(MKesLib::FileExists(CacheFile()), products > 0) << products;
        Window->close();
        Window.reset();
    }
}

TEST_F(ProductCatalogueTest, RefreshScansAgainAndReplacesAnOutOfDateFile) {
    MakeProducts(kHardware);
    Open();
    const ShownList fromCompany = Shown();
    const std::string text = CacheText();
    // A description changed since the file was written: the count still
    // matches, so the file is trusted until Refresh.
    std::string changed = text;
    // Replaced with text of the same ten characters, so only the description differs and the count
    // line still matches.
    changed.replace(changed.find("Hex nut M6"), 10, "Old words!");
    WriteCache(changed);
    Reopen();
    EXPECT_EQ(Scans(), 0);
    EXPECT_EQ(Shown().Descriptions[0], QStringLiteral("Old words!"));

    Component->ResetCounts();
    // Refresh forces a scan even though the file's count agrees, and the scan rewrites the file to
    // its first form.
    QTest::mouseClick(Controls().cmdRefresh, Qt::LeftButton);
    EXPECT_EQ(Scans(), 1);
    EXPECT_EQ(Shown(), fromCompany);
    EXPECT_EQ(CacheText(), text);
    EXPECT_EQ(StatusText().left(6), QStringLiteral("Loaded"));
}

TEST_F(ProductCatalogueTest, AddingOrDeletingAProductMakesTheNextLoadScan) {
    MakeProducts(kHardware);
    Open();
    Window->close();
    Window.reset();
    // Inserting a row makes the company's count 7 against the file's 6, so the next load scans.
    RunSql("INSERT INTO products(STOCK_CODE, DESCRIPTION) VALUES('CLIP', 'Spring clip')");
    Open();
    EXPECT_EQ(Scans(), 1);
    EXPECT_EQ(List().RowCount(), 7);
    EXPECT_EQ(CacheText().substr(0, 3), "7\r\n");
    Window->close();
    Window.reset();
    // Deleting two of the seven leaves 5, which differs again from the file's count.
    RunSql("DELETE FROM products WHERE STOCK_CODE IN ('WASHER', 'CLIP')");
    Open();
    EXPECT_EQ(Scans(), 1);
    EXPECT_FALSE(Shown().Codes.contains(QStringLiteral("WASHER")));
    EXPECT_EQ(List().RowCount(), 5);
    Reopen();
    // The file written after the deletion agrees with the company, so it is used.
    EXPECT_EQ(Scans(), 0);
}

TEST_F(ProductCatalogueTest, AFileOfTheWrongShapeIsStaleAndMalformedLinesNeverCrash) {
    MakeProducts({{"ONLY", "The only product"}});
    Open();
    const std::string good = CacheText();
    ASSERT_EQ(good.substr(0, 3), "1\r\n");
    for (const std::string& stale :
         {std::string(), std::string("1"), std::string("1^ONLY^tip^desc"), good + "\r\n"}) {
        WriteCache(stale);
        Reopen();
        EXPECT_EQ(Scans(), 1) << '"' << stale << '"';
        // Each rescan writes back the same text as the original.
        EXPECT_EQ(CacheText(), good);
    }
    // The right number of lines is trusted, whatever is in them.
    const std::pair<std::string, QStringList> malformed[] = {
        {"1\r\n1^CODE", {"CODE", "", ""}},
        {"1\r\n\xff\xfe\x80", {"", "", ""}},
        {"1\r\n1^A\xff^tip^d^e^s^c", {"A\uFFFD", "d^e^s^c", "tip"}},
        {"junk\r\n", {"", "", ""}},
    };
    for (const auto& [text, expected] : malformed) {
        WriteCache(text);
        Reopen();
        EXPECT_EQ(Scans(), 0);
        ASSERT_EQ(List().RowCount(), 1);
        const ShownList shown = Shown();
        EXPECT_EQ(QStringList({shown.Codes[0], shown.Descriptions[0], shown.ToolTips[0]}),
                  expected);
        EXPECT_TRUE(Seam.Messages().empty());
    }
}

TEST_F(ProductCatalogueTest, ACountOutOfStepWithTheScanStillCachesWhatTheScanFound) {
    MakeProducts(kHardware);
    // The reported count is both below and above the six real products.
    for (const int reported : {3, 9}) {
        OpenScripted(
            [reported](ScriptedStockData& data) { data.CountText = std::to_string(reported); });
        RecordingShell shell(*Window);
        Catalogue::ProductCatalogue catalogue(ProductListControls(), shell, State,
                                              Window->Session(),
                                              [this] { return Window->Component(); });
        WireAsTheWindowDoes(catalogue);
        catalogue.LoadProducts(true);
        EXPECT_EQ(List().RowCount(), 6) << reported;
        // The reported count sets the bar's maximum, but progress never goes past the rows
        // actually read, or past that maximum.
        EXPECT_EQ(shell.ProgressMaximum, reported);
        EXPECT_EQ(*std::max_element(shell.ProgressValues.begin(), shell.ProgressValues.end()),
                  std::min(reported, 6));
        EXPECT_EQ(shell.Statuses.back(), "Loaded 6 Products");
        // The file's count line carries the six rows found, not the number reported.
        EXPECT_EQ(CacheText().substr(0, 3), "6\r\n");
        // With the true count the file is trusted and holds no empty rows.
        Reopen();
        EXPECT_EQ(Scans(), 0);
        EXPECT_EQ(List().RowCount(), 6);
        EXPECT_FALSE(Shown().Codes.contains(QString()));
        Window->close();
        Window.reset();
    }
}

TEST_F(ProductCatalogueTest, ACountThatIsNoWholeNumberLoadsNothingAndLeavesTheFileAlone) {
    MakeProducts(kHardware);
    Open();
    const std::string text = CacheText();
    // A decimal, letters, an empty string, a negative number, and a value too large to hold: none
    // is taken as a count.
    for (const char* reported : {"6.0", "abc", "", "-6", "99999999999"}) {
        Window->close();
        Window.reset();
        OpenScripted([reported](ScriptedStockData& data) { data.CountText = reported; });
        EXPECT_EQ(List().RowCount(), 0) << reported;
        EXPECT_EQ(StatusText(), QStringLiteral("Loaded 0 Products"));
        EXPECT_EQ(Scans(), 0);
        // The earlier file is neither used nor overwritten.
        EXPECT_EQ(CacheText(), text);
        EXPECT_EQ(Current(), "");
    }
}

TEST_F(ProductCatalogueTest, AFailedLoadIsShownAndLeavesTheWindowUsable) {
    MakeProducts(kHardware);
    // The third product's second field cannot be read.
    OpenScripted([](ScriptedStockData& data) { data.FailAtFieldRead = 12; });
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Loading Products Failed"));
    EXPECT_TRUE(Seam.Messages()[0].Text.contains(QStringLiteral("simulated")));
    EXPECT_FALSE(State.Busy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(List().isVisible());
    // The two rows read before the failure stay in the list.
    EXPECT_EQ(List().RowCount(), 2);
    EXPECT_EQ(StatusText(), QStringLiteral("Loading Products Failed: 2 Products read"));
    EXPECT_FALSE(MKesLib::FileExists(CacheFile())); // half a scan is never cached
    EXPECT_TRUE(Controls().cmdRefresh->isEnabled());

    // Cleared through the scripted pointer, which still points at the live component, so Refresh
    // can load everything.
    Scripted->FailAtFieldRead = 0;
    QTest::mouseClick(Controls().cmdRefresh, Qt::LeftButton);
    EXPECT_EQ(List().RowCount(), 6);
    EXPECT_TRUE(MKesLib::FileExists(CacheFile()));
    // A load that succeeds shows no further message.
    EXPECT_EQ(Seam.Messages().size(), 1u);
}

TEST_F(ProductCatalogueTest, ACacheFileThatCannotBeWrittenIsShownAndTheRowsStay) {
    MakeProducts(kHardware);
    // A folder where the file should be: it can be neither removed nor replaced.
    std::filesystem::create_directories(CacheFile() + "/in-the-way");
    Open();
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Loading Products Failed"));
    EXPECT_FALSE(State.Busy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(List().isVisible());
    EXPECT_EQ(List().RowCount(), 6);
    EXPECT_EQ(StatusText(), QStringLiteral("Loading Products Failed: 6 Products read"));
    // The folder is left in place.
    EXPECT_TRUE(std::filesystem::is_directory(CacheFile() + "/in-the-way"));
}

TEST_F(ProductCatalogueTest, AProductACacheLineCannotHoldKeepsTheListComingFromTheCompany) {
    struct Case {
        const char* Name;
        std::string Code, Description;
    };
    // Each case puts a caret, a line feed or a carriage return in a field. Written to the file,
    // such a character would split a field or a line.
    const std::vector<Case> cases = {
        {"caret in the stock code", "A^B", "Caret code"},
        {"line feed in the description", "LF", "Two\nlines"},
        {"carriage return in the stock code", "C\rR", "Carriage return"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TestSupport::TempDir folder;
        DataPath = folder.Path() + "/Accdata";
        MakeProducts({{"A", "Plain A"}, {c.Code, c.Description}, {"Z", "Plain Z"}});
        // A stale file from an earlier company is removed, and no new one written.
        WriteCache("1\r\n1^OLD^tip^Old product");
        Open();
        EXPECT_TRUE(Seam.Messages().empty());
        EXPECT_EQ(Scans(), 1);
        EXPECT_FALSE(std::filesystem::exists(CacheFile()));
        ASSERT_EQ(List().RowCount(), 3);
        EXPECT_EQ(StatusText(), QStringLiteral("Loaded 1 Transaction for A"));
        // The row opens its own product, not one whose code it begins with.
        ClickRow(1);
        EXPECT_EQ(Current(), c.Code);
        EXPECT_EQ(StatusText(), QString::fromStdString("Loaded 1 Transaction for " + c.Code));
        EXPECT_EQ(Controls().lviTran->RowCount(), 1);

        // Every load comes from the company while the product is there...
        for (const bool force : {false, true}) {
            Component->ResetCounts();
            Window->Products().LoadProducts(force);
            EXPECT_EQ(Scans(), 1);
            EXPECT_FALSE(std::filesystem::exists(CacheFile()));
            EXPECT_EQ(List().RowCount(), 3);
        }
        // After the reopen the list still comes from a scan, because no file exists.
        Reopen();
        EXPECT_EQ(Scans(), 1);
        // ...and the file comes back once it is gone, in the same format.
        Window->close();
        Window.reset();
        // Once the middle product has a code and description a line can hold, a file can be
        // written again.
        RunSql("UPDATE products SET STOCK_CODE = 'MIDDLE', DESCRIPTION = 'Mended' WHERE rowid = 2");
        Open();
        EXPECT_EQ(Scans(), 1);
        // The mended product is written as the second line, in the format checked earlier.
        EXPECT_NE(CacheText().find("\r\n2^MIDDLE^First: "), std::string::npos);
        EXPECT_EQ(CacheText().substr(0, 3), "3\r\n");
        Reopen();
        EXPECT_EQ(Scans(), 0);
        EXPECT_EQ(Shown().Codes, QStringList({"A", "MIDDLE", "Z"}));
        Window->close();
        Window.reset();
    }
}

TEST_F(ProductCatalogueTest, ClickingARowChoosesItEveryTime) {
    MakeProducts(kHardware);
    Open();
    Component->ResetCounts();
    ClickRow(3);
    EXPECT_EQ(Current(), "BOLT-M6");
    EXPECT_EQ(List().SelectedRow(), 3);
    // Clicking the row that is already current loads its transactions again.
    ClickRow(3);
    EXPECT_EQ(Component->Calls("FindProduct"), 2);
    ClickRow(0);
    EXPECT_EQ(Current(), "NUT-M6");
    EXPECT_EQ(Component->Calls("FindProduct"), 3);
}

TEST_F(ProductCatalogueTest, ChoosingWithTheKeyboardDoesWhatAClickDoes) {
    MakeProducts(kHardware);
    Open();
    auto& c = Controls();
    // Sorted ascending by code, so the key steps below move through that order.
    ClickHeader(0); // ANCHOR, BOLT-M6, BOLT-M8, BRACKET, NUT-M6, WASHER
    // Activating the window and focusing the list lets the simulated keys reach the list.
    QApplication::setActiveWindow(Window.get());
    List().setFocus();
    Component->ResetCounts();
    const std::pair<std::function<void()>, const char*> steps[] = {
        {[&] { QTest::keyClick(&List(), Qt::Key_Home); }, "ANCHOR"},
        {[&] { QTest::keyClick(&List(), Qt::Key_Down); }, "BOLT-M6"},
        {[&] { QTest::keyClick(&List(), Qt::Key_Down); }, "BOLT-M8"},
        {[&] { QTest::keyClick(&List(), Qt::Key_End); }, "WASHER"},
        {[&] { QTest::keyClick(&List(), Qt::Key_Up); }, "NUT-M6"},
        {[&] { QTest::keyClick(&List(), Qt::Key_Home); }, "ANCHOR"},
        {[&] { QTest::keyClick(&List(), Qt::Key_PageDown); }, "WASHER"},
        {[&] { QTest::keyClick(&List(), Qt::Key_PageUp); }, "ANCHOR"},
        {[&] { QTest::keyClicks(&List(), QStringLiteral("n")); }, "NUT-M6"},
    };
    int loads = 0;
    for (const auto& [press, code] : steps) {
        press();
        ++loads;
        SCOPED_TRACE(code);
        ASSERT_GE(List().SelectedRow(), 0);
        // The highlight, the current product, its transactions and the
        // panel all agree, and each move loads once.
        EXPECT_EQ(List().Model()->CellText(List().SelectedRow(), 0), QString::fromLatin1(code));
        EXPECT_EQ(Current(), code);
        // The first text box shows the chosen code.
        EXPECT_EQ(c.txtBox[0]->text(), QString::fromLatin1(code));
        EXPECT_EQ(c.lviTran->RowCount(), 1);
        EXPECT_EQ(Component->Calls("FindProduct"), loads);
    }
    // Deselecting would leave the transactions showing a product nobody
    // selected; a sort moves the highlight with its row and loads nothing.
    QTest::keyClick(&List(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(List().Model()->CellText(List().SelectedRow(), 0), QStringLiteral("NUT-M6"));
    // The highlight moves with its row when the list is sorted again, and no further transaction
    // load happens.
    ClickHeader(0);
    EXPECT_EQ(List().Model()->CellText(List().SelectedRow(), 0), QStringLiteral("NUT-M6"));
    EXPECT_EQ(Component->Calls("FindProduct"), loads);
    EXPECT_EQ(Current(), "NUT-M6");
}

TEST_F(ProductCatalogueTest, HeaderClicksSortByTheRememberedDirections) {
    MakeProducts(kHardware);
    Open();
    const QStringList ascending = {"ANCHOR", "BOLT-M6", "BOLT-M8", "BRACKET", "NUT-M6", "WASHER"};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    // Ordered by description, so "Angle bracket" comes first and "Wall anchor" last.
    const QStringList byDescription = {"BRACKET", "WASHER", "BOLT-M6",
                                       "BOLT-M8", "NUT-M6", "ANCHOR"};
    auto& columns = List().Model()->Columns();

    // The list starts unsorted with Product as its sort column; the first click sorts it
    // ascending.
    ClickHeader(0); // unsorted, and Product is already the sort column
    EXPECT_EQ(Shown().Codes, ascending);
    ClickHeader(0);
    EXPECT_EQ(Shown().Codes, descending);
    ClickHeader(0);
    EXPECT_EQ(Shown().Codes, ascending);
    // The column's Tag holds its remembered direction: "A" for ascending, "D" for descending.
    EXPECT_EQ(columns[0].Tag, QStringLiteral("A"));
    ClickHeader(1);
    EXPECT_EQ(Shown().Codes, byDescription);
    EXPECT_EQ(columns[1].Tag, QStringLiteral("A"));
    ClickHeader(0);
    EXPECT_EQ(Shown().Codes, ascending);
    ClickHeader(0);
    EXPECT_EQ(Shown().Codes, descending);
    EXPECT_EQ(columns[0].Tag, QStringLiteral("D"));
    ClickHeader(1);
    EXPECT_EQ(Shown().Codes, byDescription);
    // Coming back to Product uses the direction it had when the other column was chosen.
    ClickHeader(0); // remembered descending
    EXPECT_EQ(Shown().Codes, descending);

    // Sorting stays on for later loads, from the company and from the file,
    // and the top row becomes current.
    for (bool force : {true, false}) {
        Window->Products().LoadProducts(force);
        EXPECT_EQ(Shown().Codes, descending) << force;
        EXPECT_EQ(List().SelectedRow(), 0);
        EXPECT_EQ(Current(), "WASHER");
    }
    // The file keeps the company's order.
    EXPECT_NE(CacheText().find("\r\n1^NUT-M6^"), std::string::npos);
}

TEST_F(ProductCatalogueTest, TheSearchBoxTakesCapitalsAndAtMostTenCharacters) {
    MakeProducts({{"ABCDEFGHIJKLMNO", "Long code"}, {"SHORT", "Short"}});
    Open();
    QLineEdit& box = *Controls().txtFind;
    QTest::keyClicks(&box, "abc-");
    // Accented letters pass unchanged.
    QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, QStringLiteral("\u00e9"),
                        Qt::NoModifier);
    QTest::keyClicks(&box, "z");
    EXPECT_EQ(box.text(), QString::fromUtf8("ABC-\xc3\xa9Z"));
    box.clear();
    QTest::keyClicks(&box, "abcdefghijk");
    // The eleventh character is dropped.
    EXPECT_EQ(box.text(), QStringLiteral("ABCDEFGHIJ"));
    QTest::mouseClick(Controls().cmdFind, Qt::LeftButton);
    // Ten characters are enough to find the longer code, since the search matches from the start
    // of the code.
    EXPECT_EQ(Current(), "ABCDEFGHIJKLMNO");

    // Entering the box selects all of it, so typing replaces it.
    QApplication::setActiveWindow(Window.get());
    Controls().lviMain->setFocus();
    // Clicking into the box while the list has focus selects all of its text.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, box.height() / 2));
    QApplication::processEvents();
    EXPECT_TRUE(box.hasFocus());
    EXPECT_EQ(box.selectedText(), QStringLiteral("ABCDEFGHIJ"));
    QTest::keyClicks(&box, "s");
    EXPECT_EQ(box.text(), QStringLiteral("S"));
}

TEST_F(ProductCatalogueTest, FindSelectsTheFirstMatchFromTheTopInTheCurrentOrder) {
    MakeProducts(kHardware);
    Open();
    auto& c = Controls();
    auto find = [&](const QString& text) {
        c.txtFind->setText(text);
        QTest::mouseClick(c.cmdFind, Qt::LeftButton);
    };

    ClickHeader(0);
    ClickHeader(0); // descending by stock code
    Component->ResetCounts();
    // In descending order the rows run WASHER, NUT-M6, BRACKET, BOLT-M8, BOLT-M6, ANCHOR, so the
    // first code starting with "B" is BRACKET.
    find(QStringLiteral("B"));
    EXPECT_EQ(Current(), "BRACKET");
    const int row = List().SelectedRow();
    EXPECT_EQ(List().Model()->CellText(row, 0), QStringLiteral("BRACKET"));
    // The found row is scrolled into view.
    EXPECT_FALSE(List().visualRect(List().Model()->index(row, 0)).isEmpty());
    find(QStringLiteral("B")); // always from the top
    // A second Find with the same text starts at the top again, so it finds the same row rather
    // than the next match.
    EXPECT_EQ(List().SelectedRow(), row);
    EXPECT_EQ(Component->Calls("FindProduct"), 2);

    ClickHeader(0); // ascending again
    c.txtFind->clear();
    QTest::keyClicks(c.txtFind, "bol");
    EXPECT_EQ(c.txtFind->text(), QStringLiteral("BOL"));
    QTest::mouseClick(c.cmdFind, Qt::LeftButton);
    EXPECT_EQ(Current(), "BOLT-M6");

    // Pasted text keeps its small letters; the search ignores case.
    ClickRow(0);
    c.txtFind->clear();
    QApplication::clipboard()->setText(QStringLiteral(" bolt-m8 "));
    // Paste gets past the capitals filter. The spaces and small letters stay in the box, yet the
    // search still finds BOLT-M8.
    c.txtFind->paste();
    EXPECT_EQ(c.txtFind->text(), QStringLiteral(" bolt-m8 "));
    QTest::mouseClick(c.cmdFind, Qt::LeftButton);
    EXPECT_EQ(Current(), "BOLT-M8");

    // Blanks only: Find stays disabled. A description, or no match: nothing changes.
    c.txtFind->clear();
    // Spaces alone leave Find disabled.
    QTest::keyClicks(c.txtFind, "   ");
    EXPECT_FALSE(c.cmdFind->isEnabled());
    Component->ResetCounts();
    const int before = List().SelectedRow();
    // "HEX" and "WALL" occur only in descriptions, "ZZZ" matches nothing, and "BOLT-M8X" is longer
    // than any code.
    for (const char* text : {"HEX", "WALL", "ZZZ", "BOLT-M8X"}) {
        find(QString::fromLatin1(text));
        EXPECT_TRUE(c.cmdFind->isEnabled());
        EXPECT_EQ(List().SelectedRow(), before) << text;
        EXPECT_EQ(Current(), "BOLT-M8") << text;
    }
    // A failed search loads nothing.
    EXPECT_EQ(Component->Calls("FindProduct"), 0);
}

} // namespace
