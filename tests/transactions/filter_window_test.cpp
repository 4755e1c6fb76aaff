/*
 * Drives the main window through a filter on a product's transaction chain. The fixture builds a
 * company with BOLT-M6, which has six rows, and ONE, which has a single row; OpenOn opens the
 * window on a product with Edit offered. Rules are applied either straight through the window's
 * FilterCommands child or through the menu and the FrmFilter dialog, whose answer the seam
 * supplies. The checks read the list model, the status text, the panel's text box and the Edit
 * button.
 */
#include "support/main_window_fixture.h"
#include "support/status_assertions.h"
#include "transactions/filter_commands.h"
#include "transactions/frm_filter.h"
#include "ui/look.h"
#include "ui/report_list.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

using TestSupport::MainWindowFixture;

namespace {

// Type codes; FilterRule::Types and the dialog's type boxes both index them from zero, at code
// minus one.
constexpr int kAI = 1, kGI = 3, kGO = 4, kMI = 5, kDO = 9;
// Columns of the transaction list: column 0 is the date, kDetails is the details text and kBalance
// is the running balance.
constexpr int kDetails = 3, kBalance = 8;

// A filtered chain in the window: which rows show, the opening balance above
// them, the stock at a day, Edit while a filter is on, and how long a filter
// lasts.
class FilterWindowTest : public MainWindowFixture {
protected:
    // BOLT-M6: 100, 90, 92, 97, 93, 90 after each row.
    void BuildStandardCompany() {
        auto builder = BuildCompany();
        ASSERT_TRUE(builder);
        builder->AddProduct("BOLT-M6", "Hex bolt M6", 1.8);
        builder->AddProduct("ONE", "Single transaction", 2);
        // In order: 100 in, 10 out, AI adds 2, MI adds 5, 4 out and DO takes 3, which gives the
        // balances listed above.
        builder->AddTransaction("BOLT-M6", "01/01/2026", kGI, "PO1", "Goods in from Acme", 100, 0,
                                1.5, 0);
        builder->AddTransaction("BOLT-M6", "05/01/2026", kGO, "INV1", "Sale to Brown", 10, 0, 1.5,
                                3.25);
        builder->AddTransaction("BOLT-M6", "10/02/2026", kAI, "ADJ", "Count", 2, 0, 1.6, 0);
        builder->AddTransaction("BOLT-M6", "15/02/2026", kMI, "MOVE", "From store", 5, 0, 1.75, 0);
        builder->AddTransaction("BOLT-M6", "20/03/2026", kGO, "INV2", "Sale to ACME", 4, 0, 1.8,
                                3.5);
        builder->AddTransaction("BOLT-M6", "25/03/2026", kDO, "DMG", "Damaged", 3, 0, 1.8, 0);
        // ONE is the second product, and loading it ends a filter.
        builder->AddTransaction("ONE", "02/02/2026", kGO, "INV9", "Sale", 1, 0, 2, 4);
        ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
    }

    void OpenOn(const std::string& code) {
        State.AllowUpdate.Allow(
            MKesLib::DetailBox::Details); // Details may be corrected: Edit is offered
        Open();
        Load(code);
    }

    // Loads through the window's history, the same path that later keeps or ends a filter.
    void Load(const std::string& code) { Window->History().LoadProduct(code); }

    Transactions::FilterCommands& Filter() {
        // The commands object is found among the window's children rather than held by the
        // fixture.
        auto* commands = Window->findChild<Transactions::FilterCommands*>();
        EXPECT_TRUE(commands);
        return *commands;
    }

    Ui::ReportListModel& Model() { return *Controls().lviTran->Model(); }

    // The dates of the transaction rows shown, below the opening row if any.
    std::vector<QString> ShownDates() {
        std::vector<QString> dates;
        for (int row = 0; row < Model().RowCount(); ++row)
            if (Model().RowSelectable(row))
                dates.push_back(Model().CellText(row, 0));
        return dates;
    }

    static Transactions::FilterRule Rule(const char* from, const char* to,
                                         std::vector<int> types = {}, const char* contains = "") {
        // An empty from or to text reads as no date, which leaves that end open; an empty types
        // list keeps the default of every type ticked.
        Transactions::FilterRule rule;
        rule.From = Transactions::FilterDate(from);
        rule.To = Transactions::FilterDate(to);
        if (!types.empty()) {
            rule.Types.fill(false);
            for (const int type : types)
                rule.Types[static_cast<std::size_t>(type - 1)] = true;
        }
        rule.Contains = contains;
        return rule;
    }
};

TEST_F(FilterWindowTest, ShowsTheRowsEachFilterKeepsUnderTheirOpeningBalance) {
    BuildStandardCompany();
    OpenOn("BOLT-M6");
    // Unfiltered, the six rows stand alone with no opening row.
    ASSERT_EQ(Model().RowCount(), 6);
    // Edit starts enabled, so its disabling below comes from the filter.
    ASSERT_TRUE(Controls().cmdEdit->isEnabled());
    // Each opening is the chain's balance before the first kept row or, when none is kept, the
    // stock before From. "goods out from February" opens at 97, the balance after 15/02, and "a
    // range after the last row" opens at the closing 90.
    struct Case {
        const char* What;
        Transactions::FilterRule Rule;
        std::vector<QString> Dates;
        const char* Opening;
    } const cases[] = {
        {"from February",
         Rule("1/2/2026", ""),
         {"10/02/2026", "15/02/2026", "20/03/2026", "25/03/2026"},
         "90.00"},
        {"to January", Rule("", "31/01/2026"), {"01/01/2026", "05/01/2026"}, "0.00"},
        {"February alone", Rule("01/02/2026", "28/02/2026"), {"10/02/2026", "15/02/2026"}, "90.00"},
        {"goods out", Rule("", "", {kGO}), {"05/01/2026", "20/03/2026"}, "100.00"},
        {"goods out from February", Rule("01/02/2026", "", {kGO}), {"20/03/2026"}, "97.00"},
        {"details in any letter case",
         Rule("", "", {}, "acme"),
         {"01/01/2026", "20/03/2026"},
         "0.00"},
        {"a reference", Rule("", "", {}, "inv"), {"05/01/2026", "20/03/2026"}, "100.00"},
        {"a text and a type", Rule("", "", {kGI, kAI}, "o"), {"01/01/2026", "10/02/2026"}, "0.00"},
        {"a range before the first row", Rule("01/01/2025", "31/12/2025"), {}, "0.00"},
        {"a range after the last row", Rule("01/01/2027", ""), {}, "90.00"},
        {"a type the chain lacks", Rule("", "", {8}), {}, "0.00"},
        {"a text no row holds", Rule("", "", {}, "nothing like it"), {}, "0.00"},
    };
    // Each Apply replaces the rule before it, so every case starts from the whole chain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Filter().Apply(c.Rule);
        EXPECT_TRUE(Filter().FilterOn());
        // In every case the opening row stands first, even when nothing is kept. Text matching
        // ignores letter case and looks at both fields: "acme" finds "Acme" and "ACME", "inv"
        // finds INV1 and INV2, and "o" with GI and AI keeps "Goods in from Acme" and "Count".
        ASSERT_GE(Model().RowCount(), 1);
        EXPECT_FALSE(Model().RowSelectable(0));
        EXPECT_EQ(Model().CellText(0, kDetails), QStringLiteral("Opening balance"));
        EXPECT_EQ(Model().CellText(0, kBalance), QString::fromLatin1(c.Opening));
        EXPECT_EQ(ShownDates(), c.Dates);
        // The balances stay those of the whole chain.
        if (!c.Dates.empty() && c.Dates.back() == QStringLiteral("20/03/2026")) {
            // 93 is the balance after 20/03 in the whole chain, however many rows above it are
            // hidden.
            EXPECT_EQ(Model().CellText(Model().RowCount() - 1, kBalance), QStringLiteral("93.00"));
        }
        // The count is of kept rows out of the product's six.
        EXPECT_EQ(StatusText(),
                  QStringLiteral("Filter on: %1 of 6 rows shown for BOLT-M6").arg(c.Dates.size()));
        // The panel shows a row kept (the one it showed, while kept), or nothing.
        const int selected = Controls().lviTran->SelectedRow();
        // With nothing kept, no row is selected, the panel's current transaction is cleared and
        // its date box is empty.
        if (c.Dates.empty()) {
            EXPECT_EQ(selected, -1);
            EXPECT_TRUE(Window->History().CurrentTranRecord().empty());
            EXPECT_TRUE(Controls().txtBox[1]->text().isEmpty());
        } else {
            // Row 0 is the opening row, so a selection is at row 1 or after; the panel shows that
            // row's record and date.
            ASSERT_GE(selected, 1);
            EXPECT_EQ(Model().RowTag(selected).toStdString(),
                      Window->History().CurrentTranRecord());
            EXPECT_EQ(Controls().txtBox[1]->text(), Model().CellText(selected, 0));
        }
        // Edit is off while a filter is on, and its tooltip says why.
        EXPECT_FALSE(Controls().cmdEdit->isEnabled());
        EXPECT_TRUE(Controls().cmdEdit->toolTip().contains(QStringLiteral("filter is on")));
    }

    // The signal is emitted as when the menu opens, so the actions' enabled states are current
    // before they are read.
    emit Controls().mnuMenu->aboutToShow();
    ASSERT_TRUE(MenuAction("mnuClearFilter")->isEnabled());
    MenuAction("mnuClearFilter")->trigger();
    EXPECT_FALSE(Filter().FilterOn());
    // Once cleared, the list is the six rows again with no opening row, so row 0 holds the first
    // date.
    EXPECT_EQ(Model().RowCount(), 6);
    EXPECT_EQ(Model().CellText(0, 0), QStringLiteral("01/01/2026"));
    EXPECT_TRUE(Controls().cmdEdit->isEnabled());
    EXPECT_TRUE(Controls().cmdEdit->toolTip().isEmpty());
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Loaded 6 Transactions for BOLT-M6")));
    // The panel goes back to the first row.
    EXPECT_EQ(Controls().txtBox[1]->text(), QStringLiteral("01/01/2026"));
}

TEST_F(FilterWindowTest, ShowsTheStockAtTheEndOfADayBeforeInsideAndAfterTheChain) {
    BuildStandardCompany();
    OpenOn("BOLT-M6");
    // 14/02 falls after the AI of 10/02 and before the MI of 15/02, so the stock is 92; 31/12/2026
    // is after the chain and gives the closing 90.
    struct Case {
        const char* Day;
        const char* Stock;
    } const cases[] = {
        {"31/12/2025", "0.00"},  {"1/1/26", "100.00"},    {"14/02/2026", "92.00"},
        {"20/03/2026", "93.00"}, {"31/12/2026", "90.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Day);
        Transactions::FilterRule rule;
        // The day is rewritten in the store's date form, so "1/1/26" is expected as the full date.
        rule.StockAt = Transactions::FilterDate(c.Day);
        ASSERT_TRUE(rule.StockAt);
        const QString expected =
            QStringLiteral("Stock at %1: %2")
                .arg(QString::fromStdString(MKesLib::FormatStoreDate(*rule.StockAt)),
                     QString::fromLatin1(c.Stock));
        // Without a filter: the status alone, every row shown, Edit offered.
        Filter().Apply(rule);
        // A StockAt on its own hides no row, so the filter counts as off.
        EXPECT_FALSE(Filter().FilterOn());
        EXPECT_EQ(Model().RowCount(), 6);
        EXPECT_TRUE(StatusText().endsWith(QStringLiteral(" - ") + expected))
            << StatusText().toStdString();
        EXPECT_TRUE(Controls().cmdEdit->isEnabled());
        // With one: the opening row says it too.
        rule.From = Transactions::FilterDate("01/02/2026");
        Filter().Apply(rule);
        EXPECT_TRUE(Filter().FilterOn());
        EXPECT_EQ(Model().CellText(0, kDetails), QStringLiteral("Opening balance - ") + expected);
        EXPECT_TRUE(Model().RowToolTip(0).endsWith(expected));
        EXPECT_EQ(Model().CellText(0, kBalance), QStringLiteral("90.00"));
        EXPECT_EQ(StatusText(),
                  QStringLiteral("Filter on: 4 of 6 rows shown for BOLT-M6 - ") + expected);
        // When TALLYROW_SHOT_DIR is set, a picture of the window is saved there.
        if (const char* folder = std::getenv("TALLYROW_SHOT_DIR"))
            Window->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/filtered.png"));
    }
}

TEST_F(FilterWindowTest, LastsUntilClearedAnotherProductOrAnotherCompany) {
    BuildStandardCompany();
    OpenOn("BOLT-M6");
    // With only goods out kept, the rows of 05/01 and 20/03 stand under the opening row.
    Filter().Apply(Rule("", "", {kGO}));
    // The opening row is never chosen: the panel keeps its transaction.
    const std::string chosen = Window->History().CurrentTranRecord();
    // Both the list's RowClicked signal and a real mouse click on row 0 are tried, and neither
    // moves the panel or the selection off row 1.
    emit Controls().lviTran->RowClicked(0);
    QTest::mouseClick(Controls().lviTran->viewport(), Qt::LeftButton, {},
                      Controls().lviTran->visualRect(Model().index(0, 0)).center());
    EXPECT_EQ(Window->History().CurrentTranRecord(), chosen);
    EXPECT_EQ(Controls().lviTran->SelectedRow(), 1);

    // The same product loaded again (a repair, an undo) keeps it.
    Load("BOLT-M6");
    // The filter and the disabled Edit both survive the reload.
    EXPECT_TRUE(Filter().FilterOn());
    EXPECT_EQ(ShownDates(), (std::vector<QString>{"05/01/2026", "20/03/2026"}));
    EXPECT_FALSE(Controls().cmdEdit->isEnabled());

    // Another product ends it.
    Load("ONE");
    EXPECT_FALSE(Filter().FilterOn());
    // Rule() is empty once the filter ends, not just switched off.
    EXPECT_FALSE(Filter().Rule());
    EXPECT_EQ(Model().RowCount(), 1);
    EXPECT_TRUE(Controls().cmdEdit->isEnabled());
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Loaded 1 Transaction for ONE")));
    // Coming back to BOLT-M6 does not bring the old rule back.
    Load("BOLT-M6");
    EXPECT_FALSE(Filter().FilterOn());
    EXPECT_EQ(Model().RowCount(), 6);

    // So does another company, even for a product of the same code.
    Filter().Apply(Rule("", "", {kGO}));
    // The rule is tied to the data path as well as to the product code.
    State.DataPath = Root.Path() + "/Other/Accdata";
    Load("BOLT-M6");
    EXPECT_FALSE(Filter().FilterOn());
    EXPECT_EQ(Model().RowCount(), 6);
}

// Each bad entry is refused while the dialog stays open, and then a good one is applied.
TEST_F(FilterWindowTest, TheDialogTakesThePanelsDateFormsAndRefusesWhatItCannotRead) {
    BuildStandardCompany();
    OpenOn("BOLT-M6");
    std::vector<QString> refusals;
    // The seam hands the dialog to this callback instead of waiting for a user, and the value it
    // returns is taken as the dialog's result.
    Seam.AnswerNextDialog([&](QDialog& shown) {
        auto& dialog = dynamic_cast<Transactions::FrmFilter&>(shown);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Filter Transactions"));
        auto* from = dialog.findChild<QLineEdit*>(QStringLiteral("txtFrom"));
        auto* to = dialog.findChild<QLineEdit*>(QStringLiteral("txtTo"));
        auto* contains = dialog.findChild<QLineEdit*>(QStringLiteral("txtContains"));
        auto* stockAt = dialog.findChild<QLineEdit*>(QStringLiteral("txtStockAt"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("cmdOk"));
        std::vector<QCheckBox*> types;
        // There are ten boxes, chkType_0 to chkType_9, and box k stands for type code k + 1.
        for (int k = 0; k < 10; ++k)
            types.push_back(dialog.findChild<QCheckBox*>(QStringLiteral("chkType_%1").arg(k)));
        for (QCheckBox* box : types) {
            EXPECT_TRUE(box && box->isChecked()) << "every type is ticked at first";
        }
        dialog.show();
        if (const char* folder = std::getenv("TALLYROW_SHOT_DIR"))
            dialog.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/frmFilter.png"));
        // A refused OK leaves the dialog open with result 0 and an error text, which is kept for
        // the checks after the dialog closes.
        auto refused = [&] {
            ok->click();
            EXPECT_FALSE(dialog.ErrorText().isEmpty());
            EXPECT_EQ(dialog.result(), 0);
            refusals.push_back(dialog.ErrorText());
        };
        // 31 February is not a date.
        from->setText(QStringLiteral("31/02/2026"));
        refused();
        from->setText(QStringLiteral("1.2.26"));
        // From is now 1 February with a two-digit year, and To, 31 January, falls before it.
        to->setText(QStringLiteral("31-1-2026"));
        refused();
        to->setText(QStringLiteral("31-3-2026"));
        // cmdNoTypes unticks every box.
        dialog.findChild<QPushButton*>(QStringLiteral("cmdNoTypes"))->click();
        refused();
        types[kGO - 1]->setChecked(true);
        types[kDO - 1]->setChecked(true);
        // A bad Stock at is refused like the other dates.
        stockAt->setText(QStringLiteral("someday"));
        refused();
        stockAt->setText(QStringLiteral("31/12/26"));
        // Contains "A" matches in any letter case, so both "Sale to ACME" and "Damaged" are kept.
        contains->setText(QStringLiteral("A"));
        if (const char* folder = std::getenv("TALLYROW_SHOT_DIR"))
            dialog.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/frmFilter2.png"));
        // Every field can now be read, so OK closes the dialog and its result is returned.
        ok->click();
        EXPECT_TRUE(dialog.ErrorText().isEmpty());
        return dialog.result();
    });
    emit Controls().mnuMenu->aboutToShow();
    ASSERT_TRUE(MenuAction("mnuFilter")->isEnabled());
    // Clear is not offered, as no filter is on yet.
    EXPECT_FALSE(MenuAction("mnuClearFilter")->isEnabled());
    MenuAction("mnuFilter")->trigger();
    ASSERT_EQ(refusals.size(), 4u);
    EXPECT_TRUE(refusals[0].contains(QStringLiteral("\"31/02/2026\" is not a date")));
    EXPECT_TRUE(refusals[1].contains(QStringLiteral("To is before From")));
    EXPECT_TRUE(refusals[2].contains(QStringLiteral("at least one type")));
    EXPECT_TRUE(refusals[3].contains(QStringLiteral("Stock at")));
    // The window is not left busy once the dialog has closed.
    EXPECT_FALSE(State.Busy);
    ASSERT_TRUE(Filter().FilterOn());
    // Goods out and damages out from February to March whose texts hold an "a".
    EXPECT_EQ(ShownDates(), (std::vector<QString>{"20/03/2026", "25/03/2026"}));
    // The Stock at 31/12/26 appears in the store's form with the closing 90.
    EXPECT_EQ(StatusText(), QStringLiteral("Filter on: 2 of 6 rows shown for BOLT-M6 - Stock at "
                                           "31/12/2026: 90.00"));

    // The dialog opens again on the filter in force; Cancel changes nothing.
    Seam.AnswerNextDialog([&](QDialog& shown) {
        // "1.2.26" comes back in the store's form, and type 1, unticked by cmdNoTypes, stays
        // unticked.
        EXPECT_EQ(shown.findChild<QLineEdit*>(QStringLiteral("txtFrom"))->text(),
                  QStringLiteral("01/02/2026"));
        EXPECT_FALSE(shown.findChild<QCheckBox*>(QStringLiteral("chkType_0"))->isChecked());
        return static_cast<int>(QDialog::Rejected);
    });
    MenuAction("mnuFilter")->trigger();
    // Rejected leaves the same two rows.
    EXPECT_EQ(ShownDates(), (std::vector<QString>{"20/03/2026", "25/03/2026"}));

    // In edit mode none of the three is offered.
    MenuAction("mnuClearFilter")->trigger();
    // Edit is enabled only with the filter cleared, so Clear comes first; the Save caption
    // confirms edit mode.
    Controls().cmdEdit->click();
    ASSERT_EQ(Controls().cmdEdit->text(), QStringLiteral("Save"));
    emit Controls().mnuMenu->aboutToShow();
    EXPECT_FALSE(MenuAction("mnuFilter")->isEnabled());
    EXPECT_FALSE(MenuAction("mnuStockCard")->isEnabled());
    Controls().cmdExit->click();
}

} // namespace
