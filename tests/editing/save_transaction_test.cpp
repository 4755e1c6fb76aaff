#include "editor_fixture.h"
#include "support/screen_capture.h"

#include <QApplication>
#include <QToolTip>
#include <map>
#include <sqlite3.h>

namespace {

using EditingTests::ChecksClean;
using EditingTests::EditorFixture;
using EditingTests::JournalOf;
using Lines = std::vector<std::string>;

// Answers chosen texts for some product fields, each once, as another
// company's component might deliver them.
class FigureTexts : public TestSupport::CountingStockData {
public:
    FigureTexts(std::unique_ptr<Sage::StockData> inner, std::map<std::string, std::string> texts)
        : CountingStockData(std::move(inner)), m_texts(std::move(texts)) {}
    std::string GetProductField(const std::string& field) override {
        std::string text = CountingStockData::GetProductField(field);
        if (const auto found = m_texts.find(field); found != m_texts.end()) {
            text = found->second;
            m_texts.erase(found);
        }
        return text;
    }

private:
    std::map<std::string, std::string> m_texts;
};

// Fails, once, at the n-th write to the product record.
class FailingProductWrite : public TestSupport::CountingStockData {
public:
    FailingProductWrite(std::unique_ptr<Sage::StockData> inner, int at)
        : CountingStockData(std::move(inner)), m_at(at) {}
    bool SetProductField(const std::string& field, const std::string& value) override {
        if (++m_writes == m_at)
            throw Sage::ComponentError("The company store failed: disk I/O error");
        return CountingStockData::SetProductField(field, value);
    }

private:
    int m_at;
    int m_writes = 0;
};

// The store fails whenever the financial year is read.
class FailingYearRead : public TestSupport::CountingStockData {
public:
    using CountingStockData::CountingStockData;
    std::string GetSetupField(const std::string& field) override {
        if (field == "FINANCIAL_YEAR")
            throw Sage::ComponentError(
                "The company store failed: database disk image is malformed");
        return CountingStockData::GetSetupField(field);
    }
};

class SaveTransactionTest : public EditorFixture {
protected:
    Lines ProductChanges() { return JournalOf(DataPath, "products"); }
    Lines TranChanges() { return JournalOf(DataPath, "transactions"); }
    static Lines TakeOutAndPutIn(const std::string& out, const std::string& in, const char* qty,
                                 const char* cost, const char* sales, const char* newQty,
                                 const char* newCost, const char* newSales) {
        return {"QTY_SOLD_" + out + " " + qty + ">0", "COST_" + out + " " + cost + ">0",
                "SALES_" + out + " " + sales + ">0",  "QTY_SOLD_" + in + " 0>" + newQty,
                "COST_" + in + " 0>" + newCost,       "SALES_" + in + " 0>" + newSales};
    }
};

TEST_F(SaveTransactionTest, NothingShownOrNothingChangedWritesNothing) {
    BuildStandardCompany();
    Allow("12345678");
    Open();
    QApplication::setActiveWindow(Window.get());
    Load("EMPTY");
    Component->ResetCounts();
    Window->Editor().SaveTransaction();
    for (const char* call : {"BeginChanges", "SetTranField", "SetProductField", "FindProduct"})
        EXPECT_EQ(Component->Calls(call), 0) << call;

    Load("WIDGET");
    ClickRow(1);
    ClickEdit();
    Component->ResetCounts();
    ClickEdit();
    for (const char* call : {"BeginChanges", "SetTranField", "SetProductField", "FindProduct"})
        EXPECT_EQ(Component->Calls(call), 0) << call;
    // Saving ends edit mode and puts the focus on the list, changed or not.
    EXPECT_EQ(Controls().cmdEdit->text(), QStringLiteral("Edit"));
    EXPECT_TRUE(List().hasFocus());
    for (int column = 0; column < 8; ++column)
        EXPECT_NE(CellColour(1, column), Ui::kMagenta) << "column " << column;
    EXPECT_TRUE(Seam.Messages().empty());
}

TEST_F(SaveTransactionTest, AListedValueWithSpacesIsWrittenBackTrimmedEvenWhenNotEditable) {
    BuildStandardCompany();
    Allow("4");
    Open();
    Load("SPACED");
    ClickEdit();
    ClickEdit();
    EXPECT_EQ(TranChanges(), (Lines{"REFERENCE INV9 >INV9"}));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("INV9"));
    EXPECT_EQ(CellColour(0, 2), Ui::kMagenta);
    EXPECT_NE(CellColour(0, 3), Ui::kMagenta);
    EXPECT_EQ(Text(3), QStringLiteral("INV9"));
    EXPECT_EQ(Colour(3), Ui::kBlack);
    EXPECT_TRUE(ProductChanges().empty());
}

// What a save writes to the transaction and to the product's period figures.
TEST_F(SaveTransactionTest, GoodsOutFiguresMoveWithWhatTheTransactionNowHolds) {
    struct Case {
        const char* Name;
        int Row;
        std::vector<std::pair<std::size_t, QString>> Boxes;
        Lines Transaction;
        Lines Product;
    };
    const Lines fiveToThree = TakeOutAndPutIn("MTH3", "MTH3", "5", "20", "50", "3", "12", "30");
    const std::vector<Case> cases = {
        {"details alone", 1, {{4, "Sold to Hill Top"}}, {"DETAILS Sale>Sold to Hill Top"}, {}},
        {"reference alone", 1, {{3, "INV1A"}}, {"REFERENCE INV1>INV1A"}, {}},
        {"goods in",
         0,
         {{5, "90"}, {1, "15/07/2026"}},
         {"DATE 01/01/2026>15/07/2026", "QUANTITY 100>90"},
         {}},
        {"\"go\" typed over goods in", 0, {{2, "go"}, {5, "90"}}, {"QUANTITY 100>90"}, {}},
        {"quantity 5 to 3", 1, {{5, "3"}}, {"QUANTITY 5>3"}, fiveToThree},
        {"cost 4 to 5 at quantity 3",
         2,
         {{7, "5"}},
         {"COST_PRICE 4>5"},
         {"COST_MTH5 12>0", "COST_MTH5 0>15"}},
        {"date into July",
         1,
         {{1, "15/07/2026"}},
         {"DATE 10/03/2026>15/07/2026"},
         TakeOutAndPutIn("MTH3", "MTH7", "5", "20", "50", "5", "20", "50")},
        {"date beyond the year",
         1,
         {{1, "15/01/2027"}},
         {"DATE 10/03/2026>15/01/2027"},
         TakeOutAndPutIn("MTH3", "FUTURE", "5", "20", "50", "5", "20", "50")},
        // The company refuses the date, so the transaction stays in March.
        {"a date that is no date", 1, {{1, "32/13/2026"}, {5, "3"}}, {"QUANTITY 5>3"}, fiveToThree},
        {"a refused quantity", 1, {{5, "3x"}, {4, "Sold"}}, {"DETAILS Sale>Sold"}, {}},
        // A refused type leaves the transaction goods out.
        {"\"go\" typed over goods out", 1, {{2, "go"}, {5, "3"}}, {"QUANTITY 5>3"}, fiveToThree},
        {"goods in becomes goods out",
         0,
         {{2, "4"}},
         {"TYPE 3>4"},
         {"QTY_SOLD_MTH1 0>100", "COST_MTH1 0>350", "SALES_MTH1 0>0"}},
        {"goods out becomes goods in",
         1,
         {{2, "3"}},
         {"TYPE 4>3"},
         {"QTY_SOLD_MTH3 5>0", "COST_MTH3 20>0", "SALES_MTH3 50>0"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Allow("12345678");
        Fresh("case" + std::to_string(++n));
        Correct(c.Row, c.Boxes);
        EXPECT_EQ(TranChanges(), c.Transaction);
        EXPECT_EQ(ProductChanges(), c.Product);
        EXPECT_TRUE(ChecksClean(DataPath));
        EXPECT_TRUE(Seam.Messages().empty());
        EXPECT_EQ(Controls().cmdEdit->text(), QStringLiteral("Edit"));
    }
}

TEST_F(SaveTransactionTest, SavedCellsTurnMagentaAndRefusedBoxesRed) {
    BuildStandardCompany();
    Allow("15");
    Open();
    Load("WIDGET");
    ClickRow(1);
    ClickEdit();
    Retype(1, QStringLiteral("32/13/2026"));
    Retype(5, QStringLiteral("3"));
    Window->Editor().SaveTransaction();
    EXPECT_EQ(Colour(1), Ui::kRed);
    EXPECT_EQ(Colour(5), Ui::kBlack);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("10/03/2026"));
    EXPECT_NE(CellColour(1, 0), Ui::kMagenta);
    EXPECT_EQ(Cell(1, 4), QStringLiteral("3"));
    EXPECT_EQ(CellColour(1, 4), Ui::kMagenta);
    // The panel shows the row again: the refused date as it was, in black.
    ClickExit();
    EXPECT_EQ(Text(1), QStringLiteral("10/03/2026"));
    EXPECT_EQ(Colour(1), Ui::kBlack);
    EXPECT_EQ(Text(5), QStringLiteral("3"));
    EXPECT_EQ(Colour(5), Ui::kBlack);
}

// A period figure that holds no number (even one that begins with a number)
// is never written over: the whole correction is refused, the message names
// each such figure with what it holds, and nothing is saved.
TEST_F(SaveTransactionTest, PeriodFiguresThatAreNoNumberRefuseTheSaveAndAreNamed) {
    BuildStandardCompany();
    Allow("5");
    OpenWith<FigureTexts>(std::map<std::string, std::string>{
        {"QTY_SOLD_MTH3", "12.5abc"}, {"COST_MTH3", "n/a"}, {"SALES_MTH3", ""}});
    Correct(1, {{5, "3"}});
    EXPECT_EQ(Fig("QTY_SOLD_MTH3"), 5);
    EXPECT_EQ(Fig("COST_MTH3"), 20);
    EXPECT_EQ(Fig("SALES_MTH3"), 50);
    EXPECT_TRUE(TranChanges().empty());
    EXPECT_EQ(Cell(1, 4), QStringLiteral("5.00"));
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Saving Transaction Failed"));
    const std::string text = Seam.Messages()[0].Text.toStdString();
    for (const char* named :
         {"QTY_SOLD_MTH3 (\"12.5abc\"), COST_MTH3 (\"n/a\") and SALES_MTH3 (\"\") of product "
          "WIDGET hold no number",
          "tallyrow-company check", "Nothing of this correction was saved."})
        EXPECT_NE(text.find(named), std::string::npos) << named << "\n" << text;
}

TEST_F(SaveTransactionTest, LastCpIsWrittenOnlyWithItsOwnPermission) {
    BuildStandardCompany();
    Allow("49");
    Open();
    Correct(1, {{9, "4.25"}});
    EXPECT_EQ(ProductChanges(),
              (Lines{"LAST_PURCHASE_PRICE 3.9>4.25", "AVERAGE_COST_PRICE 3.9>4.25",
                     "LAST_COST_DISCOUNT 0>4.25"}));
    EXPECT_EQ(Text(9), QStringLiteral("4.25"));
    EXPECT_EQ(Colour(9), Ui::kBlack);
    // Saved, it is the box's new starting point: a later save leaves it alone.
    Correct(1, {{4, "Sold"}});
    EXPECT_EQ(ProductChanges().size(), 3u);

    // Not a number: refused, red, nothing written.
    Correct(1, {{9, "4,30"}});
    EXPECT_EQ(Colour(9), Ui::kRed);
    EXPECT_EQ(ProductChanges().size(), 3u);

    // Without the permission the mirrored cost price is not written, and the
    // box shows the stored price again afterwards.
    Allow("7");
    Load("WIDGET");
    Correct(3, {{7, "4.1"}});
    EXPECT_EQ(TranChanges().back(), "COST_PRICE 3.8>4.1");
    EXPECT_EQ(ProductChanges().size(), 3u);
    EXPECT_EQ(Text(9), QStringLiteral("4.25"));

    Allow("79");
    Correct(3, {{7, "4.2"}});
    EXPECT_EQ(ProductChanges().back(), "LAST_COST_DISCOUNT 4.25>4.2");
    EXPECT_EQ(Text(9), QStringLiteral("4.2"));
    EXPECT_EQ(Colour(9), Ui::kBlack);
}

TEST_F(SaveTransactionTest, UnderACommaLocaleNoFigureIsMisread) {
    State.DecimalSeparator = ',';
    BuildStandardCompany();
    Allow("59");
    Open();
    Load("WIDGET");
    ClickRow(1);
    EXPECT_EQ(Text(5), QStringLiteral("5,00"));
    Correct(1, {{5, "3,5"}});
    EXPECT_EQ(TranChanges(), (Lines{"QUANTITY 5>3.5"}));
    EXPECT_EQ(Cell(1, 4), QStringLiteral("3,5"));
    EXPECT_EQ(Fig("QTY_SOLD_MTH3"), 3.5);
    EXPECT_EQ(Fig("COST_MTH3"), 14);
    EXPECT_EQ(Fig("SALES_MTH3"), 35);

    // A "." may be a thousands mark here: refused, and nothing moves.
    Correct(1, {{5, "2.500"}});
    EXPECT_EQ(TranChanges().size(), 1u);
    EXPECT_EQ(Fig("QTY_SOLD_MTH3"), 3.5);

    Correct(1, {{9, "4,25"}});
    EXPECT_EQ(ProductChanges().back(), "LAST_COST_DISCOUNT 0>4.25");
    EXPECT_TRUE(ChecksClean(DataPath));
}

TEST_F(SaveTransactionTest, AFailingComponentSavesNoneOfTheCorrectionAndSaysSo) {
    BuildStandardCompany();
    Allow("45");
    const std::string before = EditingTests::StoreDump(DataPath);
    OpenWith<FailingProductWrite>(4); // the first putting in
    Correct(1, {{4, "Sold"}, {5, "3"}});
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Saving Transaction Failed"));
    EXPECT_TRUE(Seam.Messages()[0].Text.contains(QStringLiteral("disk I/O error")));
    EXPECT_TRUE(
        Seam.Messages()[0].Text.contains(QStringLiteral("Nothing of this correction was saved.")));
    EXPECT_EQ(EditingTests::StoreDump(DataPath), before);
    EXPECT_EQ(Cell(1, 3), QStringLiteral("Sale"));
    EXPECT_EQ(Cell(1, 4), QStringLiteral("5.00"));
    EXPECT_NE(CellColour(1, 4), Ui::kMagenta);
    EXPECT_EQ(Controls().cmdEdit->text(), QStringLiteral("Edit"));

    // The same correction again goes through whole.
    Correct(1, {{4, "Sold"}, {5, "3"}});
    EXPECT_EQ(Fig("QTY_SOLD_MTH3"), 3);
    EXPECT_TRUE(ChecksClean(DataPath));
}

TEST_F(SaveTransactionTest, AFinancialYearTheStoreCannotReadAbandonsTheSaveWithTheStoresReason) {
    BuildStandardCompany();
    Allow("5");
    const std::string before = EditingTests::StoreDump(DataPath);
    OpenWith<FailingYearRead>();
    Correct(1, {{5, "3"}});
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Saving Transaction Failed"));
    EXPECT_TRUE(Seam.Messages()[0].Text.contains(QStringLiteral("disk image is malformed")))
        << Seam.Messages()[0].Text.toStdString();
    EXPECT_EQ(EditingTests::StoreDump(DataPath), before);
}

TEST_F(SaveTransactionTest, TheFinancialYearIsReadAgainBeforeThePeriodsAreWorkedOut) {
    BuildStandardCompany();
    Allow("5");
    Open();
    Load("WIDGET");
    // The accounting program moves the year to start in February meanwhile.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((DataPath + "/stock.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE setup SET value = '2' WHERE name = 'START_MONTH'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    Correct(1, {{5, "3"}});
    ASSERT_FALSE(ProductChanges().empty());
    EXPECT_EQ(ProductChanges().front(), "QTY_SOLD_MTH2 0>-5");
}

TEST_F(SaveTransactionTest, RefusalsAreSaidInTheStatusBarUntilTheNextLoadOrSave) {
    BuildStandardCompany();
    Allow("1459");
    Open();
    Load("WIDGET");
    const QString loaded = StatusText();
    ASSERT_EQ(loaded, QStringLiteral("Loaded 5 Transactions for WIDGET"));
    const QString refused = QStringLiteral(
        "Not saved: Date - DATE must be a valid date written dd/mm/yyyy, not \"31/2/26\"; "
        "Quantity - QUANTITY must be a plain number (digits, at most one \".\" and no other "
        "marks), not \"3x\"");
    Correct(1, {{1, "31/2/26"}, {5, "3x"}, {4, "Sold"}});
    EXPECT_EQ(StatusText(), refused);
    EXPECT_EQ(Controls().StatusPanel[1]->toolTip(), refused); // cut at the panel's edge
    EXPECT_TRUE(Seam.Messages().empty());
    // The reload shows the refused values as they were, in black: only the
    // status bar tells.
    EXPECT_EQ(Text(1), QStringLiteral("10/03/2026"));
    EXPECT_EQ(Colour(1), Ui::kBlack);
    EXPECT_EQ(Text(4), QStringLiteral("Sold"));
    EXPECT_EQ(TranChanges(), (Lines{"DETAILS Sale>Sold"}));
    QLabel* panel = Controls().StatusPanel[1];
    QToolTip::showText(panel->mapToGlobal(QPoint(0, -160)), panel->toolTip(), panel, QRect(),
                       60000);
    QApplication::processEvents();
    TestSupport::SaveScreenshot(TestSupport::CaptureWithPopups(*Window),
                                QStringLiteral("refused-correction.png"));
    QToolTip::hideText();

    // Clicking another row keeps it; the next save without a refusal ends it,
    // also one that changed nothing.
    ClickRow(2);
    EXPECT_EQ(StatusText(), refused);
    Correct(2, {{4, "Sold too"}});
    EXPECT_EQ(StatusText(), loaded);
    Correct(1, {{5, "n/a"}});
    EXPECT_EQ(StatusText().left(22), QStringLiteral("Not saved: Quantity - "));
    Correct(1, {});
    EXPECT_EQ(StatusText(), loaded);

    // The Last CP box keeps a refused price, and each save says it again
    // until the box holds what the product holds.
    Correct(1, {{9, "n/a"}});
    const QString lastCost =
        QStringLiteral("Not saved: Last CP - LAST_PURCHASE_PRICE must be a plain number (digits, "
                       "at most one \".\" and no other marks), not \"n/a\"");
    EXPECT_EQ(StatusText(), lastCost);
    EXPECT_EQ(Colour(9), Ui::kRed);
    Correct(1, {{4, "Sold again"}});
    EXPECT_EQ(StatusText(), lastCost);
    Correct(1, {{9, "3.90"}});
    EXPECT_EQ(StatusText(), loaded);

    // A load puts its own text there, which the next save leaves alone.
    Correct(1, {{1, "0/0/0"}});
    EXPECT_EQ(StatusText().left(18), QStringLiteral("Not saved: Date - "));
    Load("SPACED");
    const QString other = StatusText();
    // Its single sale takes the stock below zero.
    EXPECT_EQ(other,
              QStringLiteral("Loaded 1 Transaction for SPACED - below zero from 05/02/2026"));
    ClickEdit();
    ClickEdit();
    EXPECT_EQ(StatusText(), other);
}

TEST_F(SaveTransactionTest, ADateTypedAsUsersWriteThemBecomesTheCompanysForm) {
    BuildStandardCompany();
    Allow("15");
    Open();
    QApplication::setActiveWindow(Window.get());
    Load("WIDGET");
    ClickRow(1);
    ClickEdit();
    // Leaving the box puts the company's form in it; what names no day stays.
    const std::pair<const char*, const char*> left[] = {
        {"6.3.26", "06/03/2026"}, {"31/2/26", "31/2/26"}, {"10-3-2026", "10/03/2026"}};
    for (const auto& [typed, shown] : left) {
        Box(1)->setFocus();
        Retype(1, QString::fromLatin1(typed));
        Box(5)->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(Text(1), QString::fromLatin1(shown)) << typed;
    }
    EXPECT_EQ(Colour(1), Ui::kBlack); // 10/03/2026 is the listed date
    ClickExit();

    // Saved without leaving the box, it is sent in the company's form too.
    int n = 0;
    for (const char* typed : {"15/7/2026", "15.07.26", "15-7-26", " 15/7/26"}) {
        SCOPED_TRACE(typed);
        Fresh("typed" + std::to_string(++n));
        Correct(1, {{1, QString::fromLatin1(typed)}});
        EXPECT_EQ(TranChanges(), (Lines{"DATE 10/03/2026>15/07/2026"}));
        EXPECT_EQ(Cell(1, 0), QStringLiteral("15/07/2026"));
        EXPECT_EQ(Fig("QTY_SOLD_MTH7"), 5);
        EXPECT_TRUE(ChecksClean(DataPath));
        EXPECT_EQ(StatusText(), QStringLiteral("Loaded 5 Transactions for WIDGET"));
    }
}

TEST_F(SaveTransactionTest, AGoodsOutWithADamagedDateCanBeCorrected) {
    BuildStandardCompany();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((DataPath + "/stock.db").c_str(), &db), SQLITE_OK);
    const std::string sql = "UPDATE transactions SET DATE = '31/02/26' WHERE RECORD_NUMBER = " +
                            std::to_string(Widget[1]);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    Allow("15");
    Open();
    Load("WIDGET");
    ASSERT_EQ(Cell(1, 0), QStringLiteral("31/02/26"));
    Correct(1, {{1, "15/7/26"}, {5, "4"}});
    EXPECT_TRUE(Seam.Messages().empty());
    EXPECT_EQ(TranChanges(),
              (Lines{"DATE 31/02/26>15/07/2026", "QUANTITY 5>4",
                     "NOTE >Nothing was taken out of the product's period figures: the stored "
                     "date \"31/02/26\" is no date, so its period cannot be named."}));
    // Nothing leaves March, whose figures still hold the sale; July gains it.
    EXPECT_EQ(ProductChanges(), (Lines{"QTY_SOLD_MTH7 0>4", "COST_MTH7 0>16", "SALES_MTH7 0>40"}));
    EXPECT_EQ(Fig("QTY_SOLD_MTH3"), 5);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("15/07/2026"));
    EXPECT_EQ(CellColour(1, 0), Ui::kMagenta);
    // The status is still the load's, whose check found the damaged date.
    EXPECT_EQ(StatusText(), QStringLiteral("Loaded 5 Transactions for WIDGET - 2 disagreements"));
}

} // namespace
