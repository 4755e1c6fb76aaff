/*
 * Checks that the transactions window judges a product the same way the company check does. Each
 * test builds one standard company, damages its SQLite store with SQL sent on a separate
 * connection, then opens the window and loads BOLT-M6. The helpers read back what the window
 * shows: the Balance column, the row notes, the status text and the Check Product window's Copy
 * text. They compare these with Integrity::CheckCompany run straight on the store. The repair
 * tests also compare the journal before and after, and Undo afterwards must give back the damaged
 * check.
 */
#include "integrity/company_records.h"
#include "integrity/stock_check.h"
#include "support/main_window_fixture.h"
#include "support/screen_capture.h"
#include "support/status_assertions.h"
#include "transactions/frm_check.h"
#include "ui/look.h"
#include "ui/report_list.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <sqlite3.h>
#include <string>
#include <vector>

using TestSupport::MainWindowFixture;

namespace {

// Transaction type codes passed to AddTransaction, under the names the Bolt comment uses (GI, GO,
// AI, MI).
constexpr int kGI = 3, kGO = 4, kAI = 1, kMI = 5;
// Column index of Balance in the transaction list; the first test checks its header and right
// alignment.
constexpr int kBalance = 8;

// The window's own check of a product, the Balance column, the marks on the
// rows and the two Menu commands, on a company damaged behind its back.
class WindowCheckTest : public MainWindowFixture {
protected:
    // BOLT-M6: GI 100, GO 10 (January), AI 2, MI 5, GO 4 (February); ONE: a single GO.
    std::vector<long long> Bolt;
    // Record number of ONE's only sale. The cases use it both as a link into another product and
    // as a record moved outside BOLT-M6's chain.
    long long OneRecord = 0;

    // A failing ASSERT here returns only from this helper, so a test that calls it goes on with
    // whatever was built.
    void BuildStandardCompany() {
        auto builder = BuildCompany();
        ASSERT_TRUE(builder);
        builder->AddProduct("BOLT-M6", "Hex bolt M6", 1.8);
        builder->AddProduct("ONE", "Single transaction", 2);
        // Kept in chain order, so Bolt[i] is the record at chain position i. Their running balance
        // is 100, 90, 92, 97, then 93 after February's sale of 4.
        Bolt = {
            builder->AddTransaction("BOLT-M6", "01/01/2026", kGI, "PO1", "Goods in", 100, 0, 1.5,
                                    0),
            builder->AddTransaction("BOLT-M6", "05/01/2026", kGO, "INV1", "Sale", 10, 0, 1.5, 3.25),
            builder->AddTransaction("BOLT-M6", "10/01/2026", kAI, "ADJ", "Count", 2, 0, 1.6, 0),
            builder->AddTransaction("BOLT-M6", "15/01/2026", kMI, "MOVE", "From store", 5, 0, 1.75,
                                    0),
            builder->AddTransaction("BOLT-M6", "20/02/2026", kGO, "INV2", "Sale", 4, 1, 1.8, 3.5)};
        OneRecord = builder->AddTransaction("ONE", "02/02/2026", kGO, "INV9", "Sale", 1, 0, 2, 4);
        ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
    }

    // Runs SQL on its own connection to stock.db, so the changes go round the window and its
    // journal. sqlite3_exec runs every statement in a string joined by semicolons, which several
    // cases rely on. The error text is copied before sqlite3_free, and the connection is closed
    // before the ASSERT, because a failing ASSERT returns at once.
    void Damage(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(
            sqlite3_open_v2((DataPath + "/stock.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        char* message = nullptr;
        const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        const std::string error = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(result, SQLITE_OK) << error;
    }

    // Record numbers are integers, so they go into the SQL unquoted.
    static std::string Where(long long record) {
        return " WHERE RECORD_NUMBER = " + std::to_string(record);
    }

    void Load(const std::string& code) { Window->History().LoadProduct(code); }

    Ui::ReportListModel& Model() { return *Controls().lviTran->Model(); }
    // Rows carry their record number as the tag, so this finds a record wherever a sort has put
    // it; it returns -1 if no row has it.
    int RowOf(long long record) {
        for (int row = 0; row < Model().RowCount(); ++row)
            if (Model().RowTag(row) == QString::number(record))
                return row;
        return -1;
    }
    std::vector<QString> BalanceColumn() {
        std::vector<QString> texts;
        for (int row = 0; row < Model().RowCount(); ++row)
            texts.push_back(Model().CellText(row, kBalance));
        return texts;
    }

    // What the company check says of the product, read straight from the store.
    std::vector<std::string> CompanyCheckOf(const std::string& code) {
        // An empty result means either an agreeing product or a code the check does not list. A
        // failed read also returns empty, but the EXPECT above reports it.
        const auto records = Integrity::ReadCompanyRecords(DataPath);
        EXPECT_TRUE(records.Ok()) << records.Reason();
        if (!records.Ok())
            return {};
        for (const auto& product : Integrity::CheckCompany(records.Value()).Products)
            if (product.Code == code)
                return product.Problems;
        return {};
    }

    // The Check Product window's lines, as Copy gives them.
    QString CheckWindowText() {
        QString text;
        // The answer is set before the trigger so that it meets the modal check window: it takes
        // the Copy text and rejects the dialog so the call returns. If a dialog of another class
        // is shown, the reference dynamic_cast throws std::bad_cast.
        Seam.AnswerNextDialog([&](QDialog& shown) {
            text = dynamic_cast<Transactions::FrmCheck&>(shown).CopyText();
            return static_cast<int>(QDialog::Rejected);
        });
        // The tests emit aboutToShow before reading a command's enabled state, as opening the menu
        // would.
        emit Controls().mnuMenu->aboutToShow();
        EXPECT_TRUE(MenuAction("mnuCheck")->isEnabled());
        MenuAction("mnuCheck")->trigger();
        return text;
    }

    // Builds the expected Copy text: the heading, then each problem, with every line ending in a
    // newline.
    static QString Lines(const QString& heading, const std::vector<std::string>& lines) {
        QString text = heading + QLatin1Char('\n');
        for (const std::string& line : lines)
            text += QString::fromStdString(line) + QLatin1Char('\n');
        return text;
    }
};

TEST_F(WindowCheckTest, TheBalanceColumnSumsTheChainAndMarksStockBelowZero) {
    BuildStandardCompany();
    // The second sale takes more than there is.
    Damage("UPDATE transactions SET QUANTITY = 200" + Where(Bolt[4]));
    Open();
    Load("BOLT-M6");
    EXPECT_EQ(Model().Columns()[kBalance].Header, QStringLiteral("Balance"));
    EXPECT_EQ(Model().Columns()[kBalance].Alignment, Qt::AlignRight);
    // With the second sale raised to 200, the chain sums 100, 90, 92, 97, then 97 - 200 = -103.
    // Only that last row takes the below-zero colour.
    EXPECT_EQ(BalanceColumn(),
              (std::vector<QString>{"100.00", "90.00", "92.00", "97.00", "-103.00"}));
    EXPECT_EQ(Model().CellColour(4, kBalance), Ui::kBelowZero);
    EXPECT_FALSE(Model().CellColour(3, kBalance).isValid());
    // The below-zero colour must differ from magenta and red, which the look helpers use to mark
    // changed and not-saved boxes.
    EXPECT_NE(Ui::kBelowZero, Ui::kMagenta);
    EXPECT_NE(Ui::kBelowZero, Ui::kRed);
    // February's three figures no longer agree with its sale.
    EXPECT_EQ(StatusText(), QStringLiteral("Loaded 5 Transactions for BOLT-M6 - below zero from "
                                           "20/02/2026 - 3 disagreements"));

    // Sorting keeps each row's own balance.
    Model().SortRows(4, Qt::DescendingOrder); // by Qty
    // The sort moves rows, so the record is found by its tag rather than by its old row 4.
    const int last = RowOf(Bolt[4]);
    ASSERT_GE(last, 0);
    EXPECT_EQ(Model().CellText(last, kBalance), QStringLiteral("-103.00"));
    EXPECT_EQ(Model().CellColour(last, kBalance), Ui::kBelowZero);
}

TEST_F(WindowCheckTest, EveryKindOfDisagreementIsTheCompanyChecksAndMarksItsRows) {
    struct Case {
        const char* What;
        std::string Sql;
        std::vector<int> MarkedRows; // chain positions whose row carries the mark
        const char* InTooltip;
    };
    BuildStandardCompany();
    // No expected problem lines are written here: each case names only the rows to be marked and a
    // phrase the note must hold. For wrong counters LAST_TRAN points at Bolt[3], so the true last
    // record, position 4, is marked. For the period figure, 12 against January's sale of 10 marks
    // position 1.
    const Case cases[] = {
        {"a chain that loops",
         "UPDATE transactions SET NEXT_ITEM = " + std::to_string(Bolt[0]) + Where(Bolt[2]),
         {2},
         "the chain loops"},
        {"a link into another product",
         "UPDATE transactions SET NEXT_ITEM = " + std::to_string(OneRecord) + Where(Bolt[2]),
         {2},
         "a transaction of product ONE"},
        {"a link to no record",
         "UPDATE transactions SET NEXT_ITEM = 99999" + Where(Bolt[2]),
         {2},
         "99999, which is no transaction"},
        {"a wrong PREV_ITEM",
         "UPDATE transactions SET PREV_ITEM = 0" + Where(Bolt[3]),
         {3},
         "PREV_ITEM of record"},
        {"wrong counters",
         "UPDATE products SET NO_OF_TRAN = 9, LAST_TRAN = " + std::to_string(Bolt[3]) +
             " WHERE STOCK_CODE = 'BOLT-M6'",
         {4},
         "LAST_TRAN is"},
        {"a wrong period figure",
         "UPDATE products SET QTY_SOLD_MTH1 = 12 WHERE STOCK_CODE = 'BOLT-M6'",
         {1},
         "QTY_SOLD_MTH1 is 12, but the goods-out transactions dated in it make 10"},
        {"a quantity that is no number",
         "UPDATE transactions SET QUANTITY = 'lots'" + Where(Bolt[1]),
         {1},
         "QUANTITY of record"},
        {"a date that is no date",
         "UPDATE transactions SET DATE = '2026-02-31'" + Where(Bolt[2]),
         {2},
         "which is no date"},
        {"a reference too long",
         "UPDATE transactions SET REFERENCE = '" + std::string(40, 'R') + "'" + Where(Bolt[0]),
         {0},
         "characters long"},
        {"a record outside the chain",
         "UPDATE transactions SET STOCK_CODE = 'BOLT-M6'" + Where(OneRecord) +
             "; UPDATE products SET FIRST_TRAN = 0, LAST_TRAN = 0, NO_OF_TRAN = 0 "
             "WHERE STOCK_CODE = 'ONE'",
         // The stray sale counts in February, so the figure of its period
         // disagrees: the chain's own sale of February is behind it.
         {4},
         "QTY_SOLD_MTH2 is 4, but the goods-out transactions dated in it make 5"},
    };
    // VACUUM INTO writes a full copy of the undamaged store before any case runs.
    const std::string backup = Root.Path() + "/backup.db";
    Damage("VACUUM INTO '" + backup + "'");
    for (const Case& c : cases) {
        // Every case first copies both tables back from that copy, so damage never carries over
        // from one case to the next. The attachment ends when Damage closes its connection.
        Damage(
            "ATTACH '" + backup +
            "' AS clean; DELETE FROM main.transactions;"
            "INSERT INTO main.transactions SELECT * FROM clean.transactions;"
            "DELETE FROM main.products; INSERT INTO main.products SELECT * FROM clean.products;");
        Damage(c.Sql);
        // The expected lines come from the company check on the damaged store, so the window is
        // held to that check rather than to fixed texts. The ASSERT makes sure every case really
        // damages the product.
        const std::vector<std::string> expected = CompanyCheckOf("BOLT-M6");
        ASSERT_FALSE(expected.empty()) << c.What;
        Open();
        Load("BOLT-M6");
        // One problem reads "1 disagreement"; three read "3 disagreements".
        EXPECT_TRUE(StatusText().endsWith(QStringLiteral(" - %1 disagreement%2")
                                              .arg(expected.size())
                                              .arg(expected.size() == 1 ? "" : "s")))
            << c.What << ": " << StatusText().toStdString();
        EXPECT_EQ(CheckWindowText(), Lines(QStringLiteral("BOLT-M6: %1 disagreement%2")
                                               .arg(expected.size())
                                               .arg(expected.size() == 1 ? "" : "s"),
                                           expected))
            << c.What;
        for (int position = 0; position < Model().RowCount(); ++position) {
            const long long record = Model().RowTag(position).toLongLong();
            // A record not in Bolt, such as ONE's stray sale, gets chainAt 5. No MarkedRows entry
            // holds 5, so that row must carry no note.
            const auto chainAt = std::find(Bolt.begin(), Bolt.end(), record) - Bolt.begin();
            const bool marked = std::count(c.MarkedRows.begin(), c.MarkedRows.end(), chainAt) > 0;
            const QString note = Model().CellNote(position, 0);
            EXPECT_EQ(!note.isEmpty(), marked) << c.What << ", row " << position;
            if (marked) {
                // A marked row's note starts with the row's own tooltip and then adds the problem,
                // and column 0 shows a decoration.
                EXPECT_TRUE(note.startsWith(Model().RowToolTip(position))) << c.What;
                EXPECT_TRUE(note.contains(QString::fromLatin1(c.InTooltip)))
                    << c.What << ": " << note.toStdString();
                EXPECT_FALSE(Model().data(Model().index(position, 0), Qt::DecorationRole).isNull());
            }
        }
        // Closing and dropping the window lets the next case's Open build a new one on the
        // restored store.
        Window->close();
        Window.reset();
    }
}

TEST_F(WindowCheckTest, AQuantityThatIsNoNumberMakesTheBalanceUnknownFromItsRowOn) {
    BuildStandardCompany();
    Damage("UPDATE transactions SET QUANTITY = 'lots'" + Where(Bolt[2]));
    Open();
    Load("BOLT-M6");
    // From Bolt[2] on, every sum depends on the unreadable quantity, so rows 2 to 4 show ? while
    // rows 0 and 1 keep 100.00 and 90.00.
    EXPECT_EQ(BalanceColumn(), (std::vector<QString>{"100.00", "90.00", "?", "?", "?"}));
}

TEST_F(WindowCheckTest, AnAgreeingProductOffersNoRepairAndItsCheckWindowSaysSo) {
    BuildStandardCompany();
    Open();
    Load("BOLT-M6");
    // With no disagreement, the status has no suffix at all.
    EXPECT_EQ(StatusText(), QStringLiteral("Loaded 5 Transactions for BOLT-M6"));
    emit Controls().mnuMenu->aboutToShow();
    EXPECT_FALSE(MenuAction("mnuRepair")->isEnabled());
    EXPECT_EQ(CheckWindowText(), QStringLiteral("BOLT-M6 agrees with its transactions.\n"));
    for (int row = 0; row < Model().RowCount(); ++row)
        EXPECT_TRUE(Model().CellNote(row, 0).isEmpty());
}

TEST_F(WindowCheckTest, RepairProductLeavesNothingForTheCheckAndJournalsExactlyItsChanges) {
    BuildStandardCompany();
    // A broken link and a wrong figure: the repair relinks in record order and
    // sets the figure.
    Damage("UPDATE transactions SET NEXT_ITEM = 99999" + Where(Bolt[2]) +
           "; UPDATE products SET QTY_SOLD_MTH1 = 12 WHERE STOCK_CODE = 'BOLT-M6'");
    // Logged in as typed in lower case: the journal names the user as the
    // company stores the name, as a save does.
    Store.SetValue("UserCode", "manager");
    Open();
    Load("BOLT-M6");
    // Taken before the repair so that Undo can be shown to bring back exactly this damage.
    const std::vector<std::string> damaged = CompanyCheckOf("BOLT-M6");
    const auto journalBefore = Integrity::ReadJournal(DataPath);
    ASSERT_TRUE(journalBefore.Ok()) << journalBefore.Reason();

    // Not in edit mode, not while busy.
    Window->SetBusy(true);
    emit Controls().mnuMenu->aboutToShow();
    EXPECT_FALSE(MenuAction("mnuRepair")->isEnabled());
    Window->SetBusy(false);
    emit Controls().mnuMenu->aboutToShow();
    ASSERT_TRUE(MenuAction("mnuRepair")->isEnabled());
    MenuAction("mnuRepair")->trigger();

    // A successful repair shows no message, and the two damaged fields give "2 fields" in the
    // status.
    EXPECT_TRUE(Seam.Messages().empty());
    EXPECT_EQ(StatusText(), QStringLiteral("Repaired BOLT-M6: 2 fields"));
    TestSupport::SaveScreenshot(Window->grab().toImage(), QStringLiteral("repair-product.png"));
    EXPECT_TRUE(CompanyCheckOf("BOLT-M6").empty());
    EXPECT_EQ(Model().RowCount(), 5);
    for (int row = 0; row < Model().RowCount(); ++row)
        EXPECT_TRUE(Model().CellNote(row, 0).isEmpty());
    emit Controls().mnuMenu->aboutToShow();
    // Once the product agrees, Repair is disabled again.
    EXPECT_FALSE(MenuAction("mnuRepair")->isEnabled());

    const auto journal = Integrity::ReadJournal(DataPath);
    ASSERT_TRUE(journal.Ok()) << journal.Reason();
    // Each repaired field writes one journal entry, so the two damages add exactly two.
    ASSERT_EQ(journal.Value().size(), journalBefore.Value().size() + 2);
    std::vector<std::string> changes;
    for (std::size_t i = journalBefore.Value().size(); i < journal.Value().size(); ++i) {
        const auto& entry = journal.Value()[i];
        EXPECT_EQ(entry.UserName, "MANAGER");
        changes.push_back(entry.RecordKey + " " + entry.Field + " " + entry.OldValue + " -> " +
                          entry.NewValue);
    }
    // QTY_SOLD_MTH1 goes back to January's one sale of 10, and Bolt[2] relinks to Bolt[3], the
    // next record. Both lists are sorted because the order of the journal entries is not part of
    // the check.
    std::vector<std::string> expected = {"BOLT-M6 QTY_SOLD_MTH1 12 -> 10",
                                         std::to_string(Bolt[2]) + " NEXT_ITEM 99999 -> " +
                                             std::to_string(Bolt[3])};
    std::sort(changes.begin(), changes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changes, expected);

    // So the repair is the user's last correction, and Undo takes it back.
    Seam.AnswerNextMessage(QMessageBox::Yes);
    MenuAction("mnuUndo")->trigger();
    ASSERT_EQ(Seam.Messages().size(), 1U);
    EXPECT_EQ(Seam.Messages().back().Icon, QMessageBox::Question)
        << Seam.Messages().back().Text.toStdString();
    EXPECT_EQ(CompanyCheckOf("BOLT-M6"), damaged);
}

TEST_F(WindowCheckTest, ARepairOfWhatOnlyAPersonCanPutRightIsRefusedAndWritesNothing) {
    BuildStandardCompany();
    // A sale whose quantity is no number: its period figures cannot be worked out.
    Damage("UPDATE transactions SET QUANTITY = 'lots'" + Where(Bolt[1]));
    Open();
    Load("BOLT-M6");
    const auto journalBefore = Integrity::ReadJournal(DataPath);
    ASSERT_TRUE(journalBefore.Ok()) << journalBefore.Reason();
    emit Controls().mnuMenu->aboutToShow();
    // Repair stays enabled for a problem it cannot mend; the refusal comes only when it is run.
    ASSERT_TRUE(MenuAction("mnuRepair")->isEnabled());
    MenuAction("mnuRepair")->trigger();
    ASSERT_EQ(Seam.Messages().size(), 1U);
    EXPECT_EQ(Seam.Messages().back().Icon, QMessageBox::Critical);
    EXPECT_EQ(Seam.Messages().back().Title, QStringLiteral("Repair Product"));
    EXPECT_TRUE(
        Seam.Messages().back().Text.contains(QStringLiteral("Only a person can put this right")));
    EXPECT_TRUE(
        Seam.Messages().back().Text.contains(QStringLiteral("QUANTITY of record %1").arg(Bolt[1])));
    // The refusal names the record whose quantity is no number, and the journal does not grow.
    EXPECT_EQ(StatusText(), QStringLiteral("Nothing was repaired for BOLT-M6"));
    const auto journal = Integrity::ReadJournal(DataPath);
    ASSERT_TRUE(journal.Ok()) << journal.Reason();
    EXPECT_EQ(journal.Value().size(), journalBefore.Value().size());
}

TEST_F(WindowCheckTest, ARepairWhileAnotherLoginWritesWaitsThenRefusesWithTheStoresReason) {
    BuildStandardCompany();
    Damage("UPDATE products SET QTY_SOLD_MTH1 = 12 WHERE STOCK_CODE = 'BOLT-M6'");
    Open();
    Load("BOLT-M6");
    sqlite3* other = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2((DataPath + "/stock.db").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock on the second connection, so the repair cannot
    // write while it is held. The lock is released only after the trigger has returned.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    emit Controls().mnuMenu->aboutToShow();
    MenuAction("mnuRepair")->trigger();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_EQ(Seam.Messages().size(), 1U);
    EXPECT_EQ(Seam.Messages().back().Title, QStringLiteral("Repair Product Failed"));
    EXPECT_TRUE(Seam.Messages().back().Text.startsWith(QStringLiteral("Nothing was repaired: ")))
        << Seam.Messages().back().Text.toStdString();
    // The one damaged figure is still there, and the window is no longer busy after the failure.
    EXPECT_EQ(CompanyCheckOf("BOLT-M6").size(), 1U);
    EXPECT_FALSE(State.Busy);
}

} // namespace
