/*
 * Tests the save preview, Undo Last Correction and a row's history through the main window, on
 * WIDGET with Date, Quantity and Cost Price permitted. The preview list is found by its object
 * name and read as "now|after|note" per field, so the tests can compare it with what Save then
 * writes. The undo tests make a correction first and then either undo it or plant extra journal
 * rows straight into the embedded store, and then they check the message shown through `Seam` and
 * whether the store changed.
 */
#include "editing/save_preview.h"
#include "editor_fixture.h"
#include "sage/sqlite_connection.h"
#include "support/screen_capture.h"
#include "transactions/row_history.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>

namespace {

using EditingTests::EditorFixture;

// The preview of a save, the undo of the last correction and a row's
// history, as a user meets them in the main window.
class JournalWindow : public EditorFixture {
protected:
    void SetUp() override {
        BuildStandardCompany();
        Allow("157");
        Open();
        Load("WIDGET");
    }

    Ui::ReportListView& Preview() {
        return *Window->findChild<Ui::ReportListView*>(QStringLiteral("lviPreview"));
    }

    // The preview's row for a field caption or name: "now|after|note".
    QString PreviewOf(const QString& field) {
        // Pending events are processed first so that the preview reflects the typing that came
        // just before.
        QCoreApplication::processEvents();
        auto* model = Preview().Model();
        for (int row = 0; row < model->RowCount(); ++row)
            if (model->CellText(row, 0) == field)
                return model->CellText(row, 1) + "|" + model->CellText(row, 2) + "|" +
                       model->CellText(row, 3);
        // "(none)" marks a field that has no preview row, which is distinct from any real
        // "now|after|note" text.
        return QStringLiteral("(none)");
    }
};

TEST_F(JournalWindow, ThePreviewFollowsTheTypingAndShowsRefusalsBeforeSave) {
    ClickRow(1); // GO 10/03/2026, 5 at 4 and 10
    EXPECT_FALSE(Preview().isVisible());
    ClickEdit();
    EXPECT_TRUE(Preview().isVisible());
    // The preview appears in the place of the product list, with exactly its geometry.
    EXPECT_EQ(Preview().geometry(), Controls().lviMain->geometry());
    EXPECT_EQ(PreviewOf(QStringLiteral("Quantity")), QStringLiteral("5|5|"));
    Retype(5, QStringLiteral("3"));
    EXPECT_EQ(PreviewOf(QStringLiteral("Quantity")), QStringLiteral("5|3|"));
    EXPECT_EQ(PreviewOf(QStringLiteral("QTY_SOLD_MTH3")), QStringLiteral("5|3|"));
    // Quantity 5 to 3 at cost 4 takes March's cost from 5 x 4 = 20 to 3 x 4 = 12.
    EXPECT_EQ(PreviewOf(QStringLiteral("COST_MTH3")), QStringLiteral("20|12|"));
    TestSupport::SaveScreenshot(Window->grab().toImage(), QStringLiteral("save-preview.png"));
    Retype(1, QStringLiteral("15/07/2026"));
    // Moving the date to July moves the whole quantity between periods: July goes from 0 to 3 and
    // March from 5 to 0.
    EXPECT_EQ(PreviewOf(QStringLiteral("QTY_SOLD_MTH7")), QStringLiteral("0|3|"));
    EXPECT_EQ(PreviewOf(QStringLiteral("QTY_SOLD_MTH3")), QStringLiteral("5|0|"));
    Retype(5, QStringLiteral("lots"));
    EXPECT_TRUE(PreviewOf(QStringLiteral("Quantity")).contains(QStringLiteral("Refused: ")));
    // What the preview showed is what Save writes.
    Retype(5, QStringLiteral("3"));
    const QString shown = PreviewOf(QStringLiteral("QTY_SOLD_MTH7"));
    ClickEdit();
    EXPECT_FALSE(Preview().isVisible());
    // Field 1 of "now|after|note" is the previewed value, so the figure saved for July must equal
    // what the preview showed.
    EXPECT_EQ(QString::number(Fig("QTY_SOLD_MTH7")), shown.section('|', 1, 1));
}

TEST_F(JournalWindow, UndoLastCorrectionAsksThenPutsTheCompanyBack) {
    const std::string before = EditingTests::StoreDump(DataPath);
    // Row 1 quantity 5 becomes 3, which sets March's sold quantity to 3 before the undo is tried.
    Correct(1, {{5, QStringLiteral("3")}});
    ASSERT_EQ(Fig("QTY_SOLD_MTH3"), 3);
    // Asked, and answered No: nothing changes.
    Seam.AnswerNextMessage(QMessageBox::No);
    MenuAction("mnuUndo")->trigger();
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Icon, QMessageBox::Question);
    EXPECT_TRUE(Seam.Messages()[0].Text.contains(QStringLiteral("QUANTITY of transaction")));
    EXPECT_EQ(Fig("QTY_SOLD_MTH3"), 3);
    Seam.AnswerNextMessage(QMessageBox::Yes);
    MenuAction("mnuUndo")->trigger();
    EXPECT_EQ(Fig("QTY_SOLD_MTH3"), 5);
    EXPECT_EQ(Cell(1, 4), QStringLiteral("5.00"));
    const std::string after = EditingTests::StoreDump(DataPath);
    // Each dump's last line is the journal row count, which the undo itself raises; cutting at the
    // newline before that line compares the products and transactions alone.
    EXPECT_EQ(after.substr(0, after.rfind('\n', after.size() - 2)),
              before.substr(0, before.rfind('\n', before.size() - 2)));
    // Nothing of this user's is left to undo.
    MenuAction("mnuUndo")->trigger();
    EXPECT_EQ(Seam.Messages().back().Icon, QMessageBox::Information);
}

TEST_F(JournalWindow, AnUndoRefusedIsSeenWithTheLaterChange) {
    Correct(1, {{5, QStringLiteral("3")}});
    // Another user's later change to the same field.
    Sage::Sql::Database raw =
        Sage::Sql::OpenEmbedded(DataPath + "/stock.db", Sage::Sql::OpenMode::ReadWrite);
    // The planted row repeats the QUANTITY change as change 99 by CLERK with a later time, so the
    // value being undone now belongs to a later change and the undo is refused.
    raw.Execute("INSERT INTO journal(CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, FIELD_NAME, "
                "OLD_VALUE, NEW_VALUE, CHANGE_NUMBER, CHANGE_KIND) SELECT "
                "'2027-01-01T00:00:00.000Z', 'CLERK', TABLE_NAME, RECORD_KEY, FIELD_NAME, "
                "NEW_VALUE, NEW_VALUE, 99, 'save' FROM journal WHERE FIELD_NAME = 'QUANTITY'");
    MenuAction("mnuUndo")->trigger();
    ASSERT_FALSE(Seam.Messages().empty());
    EXPECT_EQ(Seam.Messages().back().Icon, QMessageBox::Critical);
    EXPECT_EQ(Seam.Messages().back().Title, QStringLiteral("Undo Last Correction"));
    EXPECT_TRUE(Seam.Messages().back().Text.contains(QStringLiteral("by change 99 (CLERK")))
        << Seam.Messages().back().Text.toStdString();
    EXPECT_EQ(Fig("QTY_SOLD_MTH3"), 3);
}

TEST_F(JournalWindow, AJournalWhoseUndoUndoesItselfIsRefusedAsDamaged) {
    Correct(1, {{5, QStringLiteral("3")}});
    Sage::Sql::Database raw =
        Sage::Sql::OpenEmbedded(DataPath + "/stock.db", Sage::Sql::OpenMode::ReadWrite);
    // The planted row is an undo whose UNDOES equals its own CHANGE_NUMBER 50, which must be
    // refused as damage to the journal.
    raw.Execute("INSERT INTO journal(CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, FIELD_NAME, "
                "OLD_VALUE, NEW_VALUE, CHANGE_NUMBER, CHANGE_KIND, UNDOES) SELECT "
                "'2027-01-01T00:00:00.000Z', 'MANAGER', TABLE_NAME, RECORD_KEY, 'DETAILS', "
                "'a', 'b', 50, 'undo', 50 FROM journal WHERE FIELD_NAME = 'QUANTITY'");
    // The dump is taken after the planted row is inserted, so equality afterwards proves that the
    // refused undo wrote nothing at all.
    const std::string before = EditingTests::StoreDump(DataPath);
    MenuAction("mnuUndo")->trigger();
    ASSERT_FALSE(Seam.Messages().empty());
    EXPECT_EQ(Seam.Messages().back().Icon, QMessageBox::Critical);
    EXPECT_EQ(Seam.Messages().back().Title, QStringLiteral("Undo Last Correction"));
    EXPECT_TRUE(Seam.Messages().back().Text.contains(QStringLiteral("The journal is damaged")))
        << Seam.Messages().back().Text.toStdString();
    EXPECT_EQ(EditingTests::StoreDump(DataPath), before);
}

TEST_F(JournalWindow, TheRowsHistoryIsInItsTooltipAndInTheHistoryCommand) {
    Allow("4");
    for (const char* details : {"One", "Two", "Three", "Four"})
        Correct(1, {{4, QString::fromLatin1(details)}});
    Transactions::RowHistory* history = Window->findChild<Transactions::RowHistory*>();
    const QString tip = history ? history->ToolTipOf(1) : QString();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Tran: "))) << tip.toStdString();
    // The tooltip must not contain the first change, "Sale to One", while the later changes and
    // the last one's number and kind must appear.
    EXPECT_FALSE(tip.contains(QStringLiteral("Sale to One")));
    EXPECT_TRUE(tip.contains(QStringLiteral("DETAILS One to Two"))) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(QStringLiteral("DETAILS Three to Four (change 4, save)")))
        << tip.toStdString();
    int rows = -1;
    // The dialog handler counts the history rows, saves a picture and rejects the dialog, so the
    // test can carry on without user input.
    Seam.AnswerNextDialog([&](QDialog& dialog) {
        rows = dialog.findChild<Ui::ReportListView*>(QStringLiteral("lviHistory"))->RowCount();
        TestSupport::SaveScreenshot(dialog.grab().toImage(), QStringLiteral("row-history.png"));
        return QDialog::Rejected;
    });
    ClickRow(1);
    MenuAction("mnuHistory")->trigger();
    // One history row is expected for each of the four corrections.
    EXPECT_EQ(rows, 4);
}

} // namespace
