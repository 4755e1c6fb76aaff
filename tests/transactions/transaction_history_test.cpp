/*
 * Drives the main window's transaction history against a test company built on disk. Each test
 * builds products with known transaction chains, damages the store with SQL where it needs bad
 * data, opens the window and loads a product. It then checks the status text, list rows, detail
 * boxes, the Last CP box, column widths and message boxes. Two component wrappers change how TYPE
 * texts or a row's fields reach the window, so one load can be compared across them. A company
 * must be built before Open or an Open variant, and a window must be open before any Load.
 */
#include "support/main_window_fixture.h"
#include "support/status_assertions.h"
#include "transactions/transaction_history.h"
#include "ui/look.h"
#include "ui/report_list.h"
#include "ui/text_measure.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

using TestSupport::MainWindowFixture;

namespace {

// Type numbers for the builder; the list shows them as AI, GI, GO and MI.
constexpr int kAI = 1, kGI = 3, kGO = 4, kMI = 5;

// Answers chosen TYPE texts for chosen records, as a damaged or foreign
// company might deliver them.
class TypeTextOverride : public TestSupport::CountingStockData {
public:
    using CountingStockData::CountingStockData;
    // Keyed by the record number text as the component returns it; records not in the map keep
    // their stored TYPE.
    std::map<std::string, std::string> Types; // record number -> TYPE text

    std::string GetTranField(const std::string& field) override {
        if (field == "TYPE") {
            // The record number is asked of the base class, so the override follows whichever
            // transaction is current.
            const auto it = Types.find(CountingStockData::GetTranField("RECORD_NUMBER"));
            if (it != Types.end())
                return it->second;
        }
        return CountingStockData::GetTranField(field);
    }
};

// Hands the current transaction's fields out at once, as the program's own
// component does; the fixture's counting wrapper has each asked for by name.
class FieldsAtOnce : public TestSupport::CountingStockData {
public:
    using CountingStockData::CountingStockData;
    // Bypasses the counting wrapper's per-field path, so its GetTranField count stays zero when
    // the window uses these fields.
    const std::vector<std::string>* CurrentTranFields() override {
        return Inner().CurrentTranFields();
    }
};

class TransactionHistoryTest : public MainWindowFixture {
protected:
    // BOLT-M6: GI, GO, AI, MI, GO; ONE: a single GO; EMPTY: no transactions.
    std::vector<long long> Bolt;
    // Record number of ONE's single sale, used by tests that point another chain into ONE.
    long long OneRecord = 0;

    // With ASSERTs inside a void helper, a failure returns only from this helper, and the calling
    // test goes on with whatever was built.
    void BuildStandardCompany(Sage::CompanyOptions options = SmallCompany()) {
        auto builder = BuildCompany(options);
        ASSERT_TRUE(builder);
        builder->AddProduct("BOLT-M6", "Hex bolt M6", 1.8);
        builder->AddProduct("ONE", "Single transaction", 2);
        builder->AddProduct("EMPTY", "No transactions", 0.5);
        // Arguments follow the detail boxes: code, date, type, reference, details, quantity,
        // quantity used, cost price and sales price. BOLT-M6's balance runs 100, 90, 92, 97, 93,
        // so it never goes below zero.
        Bolt = {
            builder->AddTransaction("BOLT-M6", "01/01/2026", kGI, "PO1", "Goods in", 100, 0, 1.5,
                                    0),
            builder->AddTransaction("BOLT-M6", "05/01/2026", kGO, "INV1", "Sale", 10, 0, 1.5, 3.25),
            builder->AddTransaction("BOLT-M6", "10/01/2026", kAI, "ADJ", "Count", 2, 0, 1.6, 0),
            builder->AddTransaction("BOLT-M6", "15/01/2026", kMI, "MOVE", "From store", 5, 0, 1.75,
                                    0),
            builder->AddTransaction("BOLT-M6", "20/01/2026", kGO, "INV2", "Sale", 4, 1, 1.8, 3.5)};
        // A single GO of 1 from nothing leaves ONE at -1, which is why its status says below zero.
        OneRecord = builder->AddTransaction("ONE", "02/02/2026", kGO, "INV9", "Sale", 1, 0, 2, 4);
        ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
    }

    // Changes the store behind the component's back, as a damaged company.
    void Damage(const std::string& sql) {
        sqlite3* db = nullptr;
        // Opens the file directly, not through the window's component, so the window only sees the
        // change on its next read.
        ASSERT_EQ(
            sqlite3_open_v2((DataPath + "/stock.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        char* message = nullptr;
        const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        const std::string error = message ? message : "";
        // The SQLite message is copied and freed and the database is closed before the assertion,
        // since a failing ASSERT returns from the function at once.
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(result, SQLITE_OK) << error;
    }

    // As Open, with a component that delivers chosen TYPE texts.
    TypeTextOverride& OpenWithTypes(std::map<std::string, std::string> types) {
        State.DataPath = DataPath;
        State.SageVersion = MKesLib::GetCompanyVersion(DataPath);
        State.StartupCaption = "Tallyrow";
        State.CacheTag = "Prod";
        TypeTextOverride* made = nullptr;
        // The factory captures types and made by reference. made only gets a value once the window
        // calls the factory, which must have happened by the end of Load, since made is
        // dereferenced after it.
        Window = std::make_unique<App::FrmMain>(State, Settings, Seam, [&] {
            auto component =
                std::make_unique<TypeTextOverride>(std::make_unique<Sage::EmbeddedStockData>());
            component->Types = types;
            made = component.get();
            Component = made;
            return component;
        });
        Window->Load();
        return *made;
    }

    // As Open, with a component that hands each row's fields out at once.
    void OpenWithFieldsAtOnce() {
        State.DataPath = DataPath;
        State.SageVersion = MKesLib::GetCompanyVersion(DataPath);
        State.StartupCaption = "Tallyrow";
        State.CacheTag = "Prod";
        Window = std::make_unique<App::FrmMain>(State, Settings, Seam, [&] {
            auto component =
                std::make_unique<FieldsAtOnce>(std::make_unique<Sage::EmbeddedStockData>());
            // Component keeps a plain pointer to the wrapper that the returned unique_ptr hands to
            // the window.
            Component = component.get();
            return component;
        });
        Window->Load();
    }

    // Everything a load shows of a product: the status, each row's texts,
    // tag, tooltip, colours and mark, and the column widths.
    QStringList Shown(const std::string& code) {
        Load(code);
        // Status first, then per row its cells, tag, tooltip, first-cell note and colour names,
        // then every column width. Two lists are equal only when everything matches in the same
        // order.
        QStringList shown = {StatusText()};
        const Ui::ReportListModel& model = *List().Model();
        for (int row = 0; row < model.RowCount(); ++row) {
            const Ui::ReportRow copy = model.Row(row);
            for (const QString& cell : copy.Cells)
                shown << cell;
            shown << copy.Tag << copy.ToolTip << model.CellNote(row, 0);
            for (const QColor& colour : copy.CellColours)
                shown << colour.name();
        }
        for (int column = 0; column < List().Model()->columnCount(); ++column)
            shown << QString::number(List().ColumnWidthTwips(column));
        return shown;
    }

    void Load(const std::string& code) { Window->History().LoadProduct(code); }

    Ui::ReportListView& List() { return *Controls().lviTran; }
    QString Cell(int row, int column) { return List().Model()->CellText(row, column); }
    QString Box(std::size_t k) { return Controls().txtBox[k]->text(); }
    static QString R(long long record) { return QString::number(record); }

    // The panel, CurrentTranRecord and the selection all name this row.
    void ExpectPanelShowsRow(int row) {
        // Boxes 1 to 8 mirror cells 0 to 7 of the row, while box 0 holds the product's stock code.
        ASSERT_EQ(List().SelectedRow(), row);
        EXPECT_EQ(QString::fromStdString(Window->History().CurrentTranRecord()),
                  List().Model()->Row(row).Tag);
        EXPECT_EQ(Box(0), QString::fromStdString(Window->History().StockCode()));
        for (std::size_t k = 1; k <= 8; ++k)
            EXPECT_EQ(Box(k), Cell(row, static_cast<int>(k) - 1)) << "box " << k;
    }

    void ExpectUsableAfterLoad() {
        // A finished load leaves no busy flag, no override cursor and the progress bar back at
        // zero.
        EXPECT_FALSE(State.Busy);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(List().isVisible());
        EXPECT_EQ(Controls().ProgressBar->value(), 0);
    }

    void ClickRow(int row) {
        // Clicks at the centre of the row's first cell, in viewport coordinates as visualRect
        // gives them.
        const QRect rect = List().visualRect(List().Model()->index(row, 0));
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, rect.center());
    }
};

TEST_F(TransactionHistoryTest, ARowShowsTheSameWhetherItsFieldsComeAtOnceOrOneByOne) {
    BuildStandardCompany();
    // Values a damaged company holds, which the rows show as the component
    // gives them: text in a number field, a long text, an odd type, and a
    // chain that leads into another product's.
    const auto at = [&](std::size_t k) {
        return " WHERE RECORD_NUMBER = " + std::to_string(Bolt[k]);
    };
    // The row 1 quantity becomes text, and the row 2 details exceed the 60 characters the DETAILS
    // box allows. Row 3 gets extreme prices and type 77, which is outside the table. Row 4's
    // NEXT_ITEM leads into ONE's chain, which breaks BOLT-M6's walk.
    Damage("UPDATE transactions SET QUANTITY = 'a dozen'" + at(1));
    Damage("UPDATE transactions SET DETAILS = '" + std::string(200, 'W') + "'" + at(2));
    Damage("UPDATE transactions SET COST_PRICE = 1e300, SALES_PRICE = -0.000125" + at(3));
    Damage("UPDATE transactions SET TYPE = 77" + at(3));
    Damage("UPDATE transactions SET NEXT_ITEM = " + std::to_string(OneRecord) + at(4));
    std::map<std::string, QStringList> oneByOne;
    // First pass: the fixture's counting wrapper has each field asked for by name.
    Open();
    for (const char* code : {"BOLT-M6", "ONE", "EMPTY"})
        oneByOne[code] = Shown(code);
    // The first window is closed and dropped before the second one opens on the same store.
    Window->close();
    Window.reset();
    OpenWithFieldsAtOnce();
    for (const char* code : {"BOLT-M6", "ONE", "EMPTY"})
        EXPECT_EQ(Shown(code), oneByOne[code]) << code;
    // The fields came at once: none was asked for by name.
    EXPECT_EQ(Component->Calls("GetTranField"), 0);
    // Confirms the damage took effect, so the equality above compared a broken chain and not a
    // clean one.
    EXPECT_TRUE(oneByOne["BOLT-M6"][0].contains(QStringLiteral("chain broken")))
        << oneByOne["BOLT-M6"][0].toStdString();
}

TEST_F(TransactionHistoryTest, OneAndNoTransactions) {
    BuildStandardCompany();
    Open();
    Load("ONE");
    // A single sale takes the stock below zero.
    EXPECT_EQ(StatusText(),
              QStringLiteral("Loaded 1 Transaction for ONE - below zero from 02/02/2026"));
    ASSERT_EQ(List().RowCount(), 1);
    // A list with rows takes focus by click and tab; the empty list below drops tab focus.
    EXPECT_EQ(List().focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(Window->History().CurrentTranRecord(), std::to_string(OneRecord));
    ExpectPanelShowsRow(0);
    ExpectUsableAfterLoad();

    Load("EMPTY");
    EXPECT_EQ(StatusText(), QStringLiteral("Loaded 0 Transactions for EMPTY"));
    EXPECT_EQ(List().RowCount(), 0);
    EXPECT_NE(List().focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    EXPECT_EQ(Window->History().CurrentTranRecord(), "");
    // LastInRowIndex counts rows from one, so 0 means there is no in row.
    EXPECT_EQ(Window->History().LastInRowIndex(), 0);
    for (std::size_t k = 0; k <= 8; ++k)
        EXPECT_EQ(Box(k), QString()) << "box " << k;
    // Box 9 shows EMPTY's own price of 0.50, while its tooltip, the last in cost, is 0.00 because
    // there is no in row.
    EXPECT_EQ(Box(9), QStringLiteral("0.50"));
    EXPECT_EQ(Controls().txtBox[9]->toolTip(), QStringLiteral("0.00"));
    ExpectUsableAfterLoad();

    Load("");
    // An empty code still finishes a load, and the status leaves out the "for" part.
    EXPECT_EQ(StatusText(), QStringLiteral("Loaded 0 Transactions"));
    ExpectUsableAfterLoad();
}

TEST_F(TransactionHistoryTest, TheChainFillsTheListAndTheLastInRowPricesTheLastCpTooltip) {
    BuildStandardCompany();
    Open();
    Load("BOLT-M6");
    EXPECT_EQ(StatusText(), QStringLiteral("Loaded 5 Transactions for BOLT-M6"));
    ASSERT_EQ(List().RowCount(), 5);
    const char* types[] = {"GI", "GO", "AI", "MI", "GO"};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(Cell(row, 1), QString::fromLatin1(types[row]));
        EXPECT_EQ(List().Model()->Row(row).Tag, R(Bolt[static_cast<std::size_t>(row)]));
    }
    EXPECT_EQ(Cell(1, 0), QStringLiteral("05/01/2026"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("INV1"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("Sale"));
    EXPECT_EQ(Cell(1, 4), QStringLiteral("10.00"));
    EXPECT_EQ(Cell(1, 7), QStringLiteral("3.25"));
    // Tran counts from one, so row 1 reads Tran 2, with its neighbours' record numbers as Previous
    // and Next.
    EXPECT_EQ(List().Model()->data(List().Model()->index(1, 3), Qt::ToolTipRole).toString(),
              QStringLiteral("Tran: 2 Record No: %1 Previous: %2 Next: %3")
                  .arg(R(Bolt[1]), R(Bolt[0]), R(Bolt[2])));

    // The MI row is the last of the in types; the final GO does not count.
    EXPECT_EQ(Window->History().LastInRowIndex(), 4);
    // 1.75 is the MI row's cost price. Box 9 shows the product's price of 1.80, with the last in
    // cost as its tooltip and the same 1.80 text as its tag.
    EXPECT_EQ(Window->History().LastInCostText(), "1.75");
    EXPECT_EQ(Controls().txtBox[9]->toolTip(), QStringLiteral("1.75"));
    EXPECT_EQ(Box(9), QStringLiteral("1.80"));
    EXPECT_EQ(Ui::Tag(Controls().txtBox[9]), QStringLiteral("1.80"));

    // The first row is selected, scrolled into view and in the panel.
    ExpectPanelShowsRow(0);
    // The first row's rectangle must overlap the visible part of the viewport.
    EXPECT_TRUE(
        List().viewport()->rect().intersects(List().visualRect(List().Model()->index(0, 0))));
    ExpectUsableAfterLoad();
}

TEST_F(TransactionHistoryTest, ColumnsAreAsWideAsTheirWidestTextPlusPadding) {
    auto builder = BuildCompany();
    builder->AddProduct("LONG", "Long texts", 1);
    builder->AddTransaction("LONG", "01/03/2026", kGI, "R", "x", 1, 0, 1, 0);
    builder->AddTransaction("LONG", "02/03/2026", kGI, "REF-WIDE-WWWWWWW", "x", 1, 0, 1, 0);
    ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
    builder.reset();
    Open();
    Load("LONG");
    const Ui::TextMeasurer measurer(Controls().lblSize);
    // Column 2, the reference, fits its widest text plus 180 twips of padding; the short "R" of
    // the first row does not set the width.
    EXPECT_EQ(List().ColumnWidthTwips(2),
              measurer.WidthTwips(QStringLiteral("REF-WIDE-WWWWWWW")) + 180);
    for (int column : {0, 1, 4, 5, 6, 7})
        EXPECT_GE(List().ColumnWidthTwips(column), 720) << column;
    EXPECT_EQ(List().ColumnWidthTwips(1), 720); // "GI" is narrower than the minimum
}

TEST_F(TransactionHistoryTest, NumbersShowTheCompanysDecimalPlacesAndTheUsersSeparator) {
    struct Case {
        int QuantityPlaces, UnitPlaces;
        char Separator;
        double Quantity, Cost;
        const char *ShownQuantity, *ShownCost;
    };
    // Quantity and prices take the company's decimal places and the user's separator. At zero
    // places the separator stays, so 12.4 shows as "12." or "12,".
    const Case cases[] = {{2, 2, '.', 5, 1.5, "5.00", "1.50"},
                          {2, 0, '.', 5, 12.4, "5.00", "12."},
                          {0, 0, ',', 12.4, 12.4, "12,", "12,"},
                          {3, 2, ',', -1.0005, 2.345, "-1,001", "2,35"}};
    for (const Case& c : cases) {
        // Each case builds its own company in a fresh folder, so one case's decimal options cannot
        // reach the next.
        TestSupport::TempDir folder;
        DataPath = folder.Path() + "/Accdata";
        Sage::CompanyOptions options = SmallCompany();
        options.QuantityDecimals = c.QuantityPlaces;
        options.UnitDecimals = c.UnitPlaces;
        auto builder = BuildCompany(options);
        builder->AddProduct("P", "Priced", c.Cost);
        builder->AddTransaction("P", "01/03/2026", kGI, "R", "D", c.Quantity, 0, c.Cost, c.Cost);
        ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
        builder.reset();
        State.DecimalSeparator = c.Separator;
        Open();
        Load("P");
        EXPECT_EQ(Cell(0, 4), QString::fromLatin1(c.ShownQuantity)) << c.ShownQuantity;
        EXPECT_EQ(Cell(0, 6), QString::fromLatin1(c.ShownCost)) << c.ShownCost;
        EXPECT_EQ(Cell(0, 7), QString::fromLatin1(c.ShownCost)) << c.ShownCost;
        EXPECT_EQ(Box(5), QString::fromLatin1(c.ShownQuantity));
        EXPECT_EQ(Box(9), QString::fromLatin1(c.ShownCost));
        EXPECT_EQ(Controls().txtBox[9]->toolTip(), QString::fromLatin1(c.ShownCost));
        // Closed each time so the next case opens a new window on its own company.
        Window->close();
        Window.reset();
    }
}

TEST_F(TransactionHistoryTest, ValuesLongerThanTheBoxLimitAreShownWhole) {
    Sage::CompanyOptions options = SmallCompany();
    // Fifteen unit decimals make the cost text 22 characters long, past the 20 the COST_PRICE box
    // allows.
    options.UnitDecimals = 15;
    auto builder = BuildCompany(options);
    builder->AddProduct("P", "Priced", 1234567.25);
    builder->AddTransaction("P", "01/03/2026", kGI, "R", "D", 1, 0, 123456.5, 0);
    ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
    builder.reset();
    Open();
    Load("P");
    EXPECT_EQ(Box(7), QStringLiteral("123456.500000000000000"));
    EXPECT_EQ(Box(7), Cell(0, 6));
    // The Last CP box and its tag also carry the whole 23-character text.
    EXPECT_EQ(Box(9), QStringLiteral("1234567.250000000000000"));
    EXPECT_EQ(Box(9), Ui::Tag(Controls().txtBox[9]));
}

TEST_F(TransactionHistoryTest, AProductThatCannotBeFoundKeepsThePreviousLastCpBox) {
    BuildStandardCompany();
    Open();
    Load("BOLT-M6");
    Load("NO-SUCH");
    EXPECT_EQ(StatusText(), QStringLiteral("Loaded 0 Transactions for NO-SUCH"));
    EXPECT_EQ(List().RowCount(), 0);
    // Box 9, its tag and its tooltip keep BOLT-M6's values. The last in index and the column
    // widths fall back to none and to the 720 minimum.
    EXPECT_EQ(Box(9), QStringLiteral("1.80"));
    EXPECT_EQ(Ui::Tag(Controls().txtBox[9]), QStringLiteral("1.80"));
    EXPECT_EQ(Controls().txtBox[9]->toolTip(), QStringLiteral("1.75"));
    EXPECT_EQ(Window->History().LastInRowIndex(), 0);
    for (int column : {0, 1, 2, 4, 5, 6, 7})
        EXPECT_EQ(List().ColumnWidthTwips(column), 720) << column;
    ExpectUsableAfterLoad();
}

TEST_F(TransactionHistoryTest, ShowTransactionWithoutASelectedRowShowsOnlyTheStockCode) {
    BuildStandardCompany();
    Open();
    Load("BOLT-M6");
    Load("EMPTY");
    // Stale text and colour are set first, so the test can see ShowTransaction clear both.
    for (std::size_t k = 0; k <= 8; ++k) {
        Controls().txtBox[k]->setText(QStringLiteral("old"));
        Ui::SetTextColour(Controls().txtBox[k], Ui::kMagenta);
    }
    Ui::SetTextColour(Controls().txtBox[9], Ui::kMagenta);
    // EMPTY has no rows, so nothing is selected when the panel is shown.
    Window->History().ShowTransaction();
    EXPECT_EQ(Box(0), QStringLiteral("EMPTY"));
    for (std::size_t k = 1; k <= 8; ++k) {
        EXPECT_EQ(Box(k), QString()) << k;
        EXPECT_EQ(Ui::TextColour(Controls().txtBox[k]), Ui::kBlack) << k;
    }
    // The Last CP box belongs to the product, not to the transaction panel.
    EXPECT_EQ(Box(9), QStringLiteral("0.50"));
    EXPECT_EQ(Ui::TextColour(Controls().txtBox[9]), Ui::kMagenta);
}

TEST_F(TransactionHistoryTest, AClickChoosesTheRowOnceAndAClickOnTheSelectedRowRefillsThePanel) {
    BuildStandardCompany();
    Open();
    Load("BOLT-M6");
    // Counts text changes of box 0, which is emptied and then refilled on each showing.
    QSignalSpy fills(Controls().txtBox[0], &QLineEdit::textChanged);

    ClickRow(2);
    ExpectPanelShowsRow(2);
    EXPECT_EQ(Window->History().CurrentTranRecord(), std::to_string(Bolt[2]));
    // Box 0 is emptied and filled once per showing.
    EXPECT_EQ(fills.count(), 2);

    // An edit in the panel that a click on the already selected row must overwrite; the count
    // rising from 2 to 4 shows the row was shown again.
    Controls().txtBox[5]->setText(QStringLiteral("999"));
    ClickRow(2);
    ExpectPanelShowsRow(2);
    EXPECT_EQ(fills.count(), 4);
}

TEST_F(TransactionHistoryTest, KeyboardSelectionChoosesRowsAsAClickDoes) {
    BuildStandardCompany();
    Open();
    Load("BOLT-M6");
    List().setFocus();
    // Each key should select the listed row. Home and End go to the ends, and on this five-row
    // list PageDown and PageUp reach them as well.
    const std::pair<Qt::Key, int> steps[] = {
        {Qt::Key_Down, 1}, {Qt::Key_Down, 2},     {Qt::Key_End, 4},   {Qt::Key_Up, 3},
        {Qt::Key_Home, 0}, {Qt::Key_PageDown, 4}, {Qt::Key_PageUp, 0}};
    for (const auto& [key, row] : steps) {
        QTest::keyClick(&List(), key);
        ExpectPanelShowsRow(row);
        EXPECT_EQ(Window->History().CurrentTranRecord(),
                  std::to_string(Bolt[static_cast<std::size_t>(row)]));
    }
    // Deselecting would leave the panel showing a row nobody selected.
    QTest::keyClick(&List(), Qt::Key_Space, Qt::ControlModifier);
    ExpectPanelShowsRow(0);
}

TEST_F(TransactionHistoryTest, AChainLongerOrShorterThanItsCountIsWalkedToItsEnd) {
    BuildStandardCompany();
    // NO_OF_TRAN is set below and above the chain's five records.
    for (int count : {2, 50}) {
        Damage("UPDATE products SET NO_OF_TRAN = " + std::to_string(count) +
               " WHERE STOCK_CODE = 'BOLT-M6'");
        // The window opens only once; the second count is picked up by a fresh Load on the same
        // window.
        if (!Window)
            Open();
        int highest = 0;
        QObject::connect(Controls().ProgressBar, &QProgressBar::valueChanged,
                         [&highest](int value) { highest = std::max(highest, value); });
        Load("BOLT-M6");
        // The count that disagrees with the chain is the check's one finding.
        EXPECT_EQ(StatusText(),
                  QStringLiteral("Loaded 5 Transactions for BOLT-M6 - 1 disagreement"))
            << count;
        EXPECT_EQ(List().RowCount(), 5);
        // The bar's maximum is the stored count, and its highest value is min(count, 5): 2 for a
        // count of 2 and 5 for a count of 50.
        EXPECT_EQ(highest, std::min(count, 5));
        EXPECT_EQ(Controls().ProgressBar->maximum(), count);
        ExpectUsableAfterLoad();
    }
}

TEST_F(TransactionHistoryTest, ABrokenChainShowsTheRowsBeforeTheBadLinkAndSaysSo) {
    struct Case {
        const char* What;
        std::string Sql;
        int Rows;
    };
    BuildStandardCompany();
    // Each case breaks the link out of the third record, except the last, which points FIRST_TRAN
    // at a record that does not exist.
    const std::string bolt = " WHERE RECORD_NUMBER = " + std::to_string(Bolt[2]);
    const Case cases[] = {
        {"loop", "UPDATE transactions SET NEXT_ITEM = " + std::to_string(Bolt[0]) + bolt, 3},
        {"other product", "UPDATE transactions SET NEXT_ITEM = " + std::to_string(OneRecord) + bolt,
         3},
        {"missing record", "UPDATE transactions SET NEXT_ITEM = 99999" + bolt, 3},
        {"missing first", "UPDATE products SET FIRST_TRAN = 99999 WHERE STOCK_CODE = 'BOLT-M6'", 0},
    };
    // A clean copy of the store, taken once. Each case restores both tables from it before
    // applying its own damage.
    const std::string backup = Root.Path() + "/backup.db";
    Damage("VACUUM INTO '" + backup + "'");
    for (const Case& c : cases) {
        Damage(
            "ATTACH '" + backup +
            "' AS clean; DELETE FROM main.transactions;"
            "INSERT INTO main.transactions SELECT * FROM clean.transactions;"
            "DELETE FROM main.products; INSERT INTO main.products SELECT * FROM clean.products;");
        Damage(c.Sql);
        // A fresh window for each case, so nothing from the previous load carries over.
        Open();
        Load("BOLT-M6");
        const QString expected =
            // Each break is two disagreements of the product's check: where the
            // walk stops, and where the walk back from LAST_TRAN meets it.
            c.Rows > 0
                ? QStringLiteral("Loaded 3 Transactions for BOLT-M6 - chain broken after record %1"
                                 " - 2 disagreements")
                      .arg(R(Bolt[2]))
                : QStringLiteral(
                      "Loaded 0 Transactions for BOLT-M6 - chain broken at its first record"
                      " - 2 disagreements");
        EXPECT_EQ(StatusText(), expected) << c.What;
        EXPECT_EQ(List().RowCount(), c.Rows) << c.What;
        if (c.Rows > 0)
            ExpectPanelShowsRow(0);
        ExpectUsableAfterLoad();
        Window->close();
        Window.reset();
    }
}

TEST_F(TransactionHistoryTest, AComponentFailureIsShownAndTheWindowStaysUsable) {
    BuildStandardCompany();
    Open();
    const std::size_t before = Seam.Messages().size();
    // Box 4's tag names the field the load reads for it. An unknown name makes the load fail
    // before any row is read, and the failure's message names the field.
    Ui::SetTag(Controls().txtBox[4], QStringLiteral("NO_SUCH_FIELD"));
    Load("BOLT-M6");
    ASSERT_EQ(Seam.Messages().size(), before + 1);
    EXPECT_EQ(Seam.Messages().back().Icon, QMessageBox::Critical);
    EXPECT_EQ(Seam.Messages().back().Title, QStringLiteral("Loading Transactions Failed"));
    EXPECT_TRUE(Seam.Messages().back().Text.contains(QStringLiteral("NO_SUCH_FIELD")));
    EXPECT_EQ(StatusText(),
              QStringLiteral("Loading Transactions Failed: 0 Transactions read for BOLT-M6"));
    ExpectUsableAfterLoad();

    // With the real field name back, the same window loads again and shows no further message.
    Ui::SetTag(Controls().txtBox[4], QStringLiteral("DETAILS"));
    Load("BOLT-M6");
    EXPECT_EQ(StatusText(), QStringLiteral("Loaded 5 Transactions for BOLT-M6"));
    EXPECT_EQ(Seam.Messages().size(), before + 1);
}

TEST_F(TransactionHistoryTest,
       ATypeThatIsNoWholeNumberStopsTheLoadAndOneOutsideTheTableShowsQuestionMarks) {
    BuildStandardCompany();
    OpenWithTypes({{std::to_string(Bolt[0]), "42"}, {std::to_string(Bolt[2]), "3.5"}});
    Load("EMPTY");
    const std::size_t before = Seam.Messages().size();
    Load("BOLT-M6");
    ASSERT_EQ(Seam.Messages().size(), before + 1);
    EXPECT_EQ(Seam.Messages().back().Title, QStringLiteral("Loading Transactions Failed"));
    EXPECT_TRUE(Seam.Messages().back().Text.contains(QStringLiteral("3.5")));
    EXPECT_EQ(StatusText(),
              QStringLiteral("Loading Transactions Failed: 2 Transactions read for BOLT-M6"));
    ASSERT_EQ(List().RowCount(), 2);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("??"));
    ExpectPanelShowsRow(0);
    ExpectUsableAfterLoad();
}

TEST_F(TransactionHistoryTest, AProductChosenDuringALoadIsLoadedOnceTheRunningLoadStops) {
    BuildStandardCompany();
    Open();
    // Queued with a zero delay, so it fires while the BOLT-M6 load is running. ONE's load follows
    // once BOLT-M6's stops, and its result is what remains shown.
    QTimer::singleShot(0, Window.get(), [this] { Window->History().LoadProduct("ONE"); });
    Load("BOLT-M6");
    // A single sale takes the stock below zero.
    EXPECT_EQ(StatusText(),
              QStringLiteral("Loaded 1 Transaction for ONE - below zero from 02/02/2026"));
    ASSERT_EQ(List().RowCount(), 1);
    EXPECT_EQ(Window->History().CurrentTranRecord(), std::to_string(OneRecord));
    ExpectPanelShowsRow(0);
    ExpectUsableAfterLoad();
}

TEST_F(TransactionHistoryTest, TheDetailBoxesNameTheirFields) {
    BuildStandardCompany();
    Open();
    // Box k carries field k with this maximum length; from box 1 on, the fields follow the list's
    // columns.
    const std::pair<const char*, int> boxes[] = {
        {"STOCK_CODE", 30}, {"DATE", 10},       {"TYPE", 2},
        {"REFERENCE", 30},  {"DETAILS", 60},    {"QUANTITY", 20},
        {"QTY_USED", 20},   {"COST_PRICE", 20}, {"SALES_PRICE", 20}};
    for (std::size_t k = 0; k <= 8; ++k) {
        EXPECT_EQ(Ui::Tag(Controls().txtBox[k]), QString::fromLatin1(boxes[k].first)) << k;
        EXPECT_EQ(Controls().txtBox[k]->maxLength(), boxes[k].second) << k;
    }
}

} // namespace
