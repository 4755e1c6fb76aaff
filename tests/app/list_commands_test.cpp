/*
 * Drives the context menu that both report lists of the main window share, Copy and Export to CSV,
 * through simulated mouse and key events and a dialog seam that answers the file dialog. Each test
 * builds a small company and opens the window. It then reads the clipboard or the exported file to
 * check quoting, sort order, the spreadsheet-formula guard and the failure message. The busy flag
 * and edit mode are also checked to block every entry point, including triggering the actions
 * directly.
 */
#include "editing/transaction_editor.h"
#include "shared/files.h"
#include "support/main_window_fixture.h"
#include "support/screen_capture.h"
#include "support/status_assertions.h"
#include "ui/report_list.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

class ListCommandsTest : public TestSupport::MainWindowFixture {
protected:
    // Two products and three transactions, two of them for A1, so the transaction list for the
    // first product has two rows. The quote and the commas in the texts exercise clipboard and CSV
    // quoting.
    void OpenSmallCompany() {
        auto builder = BuildCompany();
        builder->AddProduct("A1", "Apple, \"red\"", 0.5);
        builder->AddProduct("B2", "Banana", 0.25);
        builder->AddTransaction("A1", "02/01/2026", 3, "PO1", "in, boxed", 10, 0, 0.5, 0);
        builder->AddTransaction("A1", "03/01/2026", 4, "INV1", "out", 2, 0, 0.5, 0.8);
        builder->AddTransaction("B2", "04/01/2026", 3, "PO2", "in", 1, 0, 0.25, 0);
        ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
        Open();
    }

    // The menu is looked up as a child named mnuList of the given list, so each list carries its
    // own instance.
    static QMenu* MenuOf(Ui::ReportListView* list) {
        return list->findChild<QMenu*>(QStringLiteral("mnuList"));
    }

    // A right click on a row, as the window system delivers it.
    static void RightClick(Ui::ReportListView* list, int row) {
        // The context-menu event is sent by hand between press and release, at the centre of the
        // row's first cell, with that point mapped to global coordinates for the menu's position.
        const QPoint at = list->visualRect(list->Model()->index(row, 0)).center();
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
    }

    QAction* Action(Ui::ReportListView* list, const char* name) {
        return MenuOf(list)->findChild<QAction*>(QString::fromLatin1(name));
    }

    // Runs Export to CSV with the file dialog answered by `path`; the file's text.
    std::string ExportTo(Ui::ReportListView* list, const std::string& path) {
        // The seam answers the next dialog shown: it checks that it is a save dialog, selects the
        // path and accepts, so trigger below returns after the export has run.
        Seam.AnswerNextDialog([&](QDialog& shown) {
            auto& files = dynamic_cast<QFileDialog&>(shown);
            EXPECT_EQ(files.acceptMode(), QFileDialog::AcceptSave);
            files.selectFile(QString::fromStdString(path));
            return static_cast<int>(QDialog::Accepted);
        });
        Action(list, "mnuListExport")->trigger();
        std::string text;
        // A read failure is recorded as a test failure and yields an empty string, so the caller's
        // comparison fails as well.
        MKesLib::Result<std::string> readText = MKesLib::ReadTextFile(path);
        EXPECT_TRUE(readText.Ok()) << readText.Reason();
        if (readText.Ok())
            text = std::move(readText).Value();
        return text;
    }
};

TEST_F(ListCommandsTest, CopyTakesTheSelectedRowUnderTheCaptions) {
    OpenSmallCompany();
    auto& c = Controls();
    RightClick(c.lviMain, 1);
    QMenu* menu = MenuOf(c.lviMain);
    ASSERT_TRUE(menu->isVisible());
    // The right click opened the menu on the selected row without choosing another.
    EXPECT_EQ(c.lviMain->SelectedRow(), 0);
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Copy"), QStringLiteral("Export to CSV...")}));
    // The capture includes open popups, so the menu appears in the saved image.
    TestSupport::SaveScreenshot(TestSupport::CaptureWithPopups(*Window), "list_context_menu.png");
    Action(c.lviMain, "mnuListCopy")->trigger();
    menu->hide();
    // Copy gives tab-separated caption and row lines; a field with a comma or quote is wrapped in
    // quotes with its inner quotes doubled.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Product\tDescription\nA1\t\"Apple, \"\"red\"\"\"\n"));

    // Ctrl+C on the transaction list, on the row the panel shows.
    QTest::mouseClick(c.lviTran->viewport(), Qt::LeftButton, {},
                      c.lviTran->visualRect(c.lviTran->Model()->index(1, 0)).center());
    // The detail box confirms that the click selected the second transaction before Ctrl+C is
    // sent.
    ASSERT_EQ(c.txtBox[3]->text(), QStringLiteral("INV1"));
    QTest::keyClick(c.lviTran, Qt::Key_C, Qt::ControlModifier);
    // Numbers carry two decimals; the balance 8.00 is the running total after 10 in and 2 out.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Date\tType\tRef\tDetails\tQty\tUsed\tCP\tSP\tBalance\n"
                             "03/01/2026\tGO\tINV1\tout\t2.00\t0.00\t0.50\t0.80\t8.00\n"));

    // The Menu key opens the same menu.
    QTest::keyClick(c.lviTran, Qt::Key_Menu);
    EXPECT_TRUE(MenuOf(c.lviTran)->isVisible());
    MenuOf(c.lviTran)->hide();
}

TEST_F(ListCommandsTest, ExportWritesTheWholeListAsShownInItsOrder) {
    OpenSmallCompany();
    auto& c = Controls();
    // Two clicks on "Product": descending.
    QHeaderView* header = c.lviMain->header();
    // Each click lands five pixels into the Product section; after the second, B2 comes before A1
    // in the export.
    for (int click = 0; click < 2; ++click)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    // Export writes comma-separated lines ending in CR LF after three leading bytes, and only
    // fields holding a comma or quote are quoted.
    EXPECT_EQ(ExportTo(c.lviMain, Root.Path() + "/products.csv"),
              "\xEF\xBB\xBFProduct,Description\r\nB2,Banana\r\nA1,\"Apple, \"\"red\"\"\"\r\n");
    // Only A1's two transactions are exported, so the transaction list still shows A1 after the
    // main list was re-sorted.
    EXPECT_EQ(ExportTo(c.lviTran, Root.Path() + "/transactions.csv"),
              "\xEF\xBB\xBF"
              "Date,Type,Ref,Details,Qty,Used,CP,SP,Balance\r\n"
              "02/01/2026,GI,PO1,\"in, boxed\",10.00,0.00,0.50,0.00,10.00\r\n"
              "03/01/2026,GO,INV1,out,2.00,0.00,0.50,0.80,8.00\r\n");
    EXPECT_TRUE(Seam.Messages().empty());

    // A file that cannot be written is said so, with the stop icon.
    Seam.AnswerNextDialog([&](QDialog& shown) {
        dynamic_cast<QFileDialog&>(shown).selectFile(
            QString::fromStdString(Root.Path() + "/no/such/folder/t.csv"));
        return static_cast<int>(QDialog::Accepted);
    });
    // The folder does not exist, so the write fails and exactly one critical message box is
    // expected.
    Action(c.lviTran, "mnuListExport")->trigger();
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Export to CSV Failed"));
}

// The file is for spreadsheets: a text a spreadsheet would run as a formula
// is neutralised, a number (right-aligned column) is left as it is.
TEST_F(ListCommandsTest, ExportNeutralisesFormulaTextsButNotNumbers) {
    auto builder = BuildCompany();
    // Texts starting with =, - or @ are meant to get a leading apostrophe in the export.
    builder->AddProduct("=1+2", "-cmd|' /C calc'!A0", 0.5);
    builder->AddTransaction("=1+2", "02/01/2026", 3, "@SUM(A1)", "+tab", -2, 0, -0.5, 0);
    ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
    Open();
    auto& c = Controls();
    // The description holds a single quote but no comma or double quote, so it stays unquoted
    // after the apostrophe.
    EXPECT_EQ(ExportTo(c.lviMain, Root.Path() + "/products.csv"),
              "\xEF\xBB\xBFProduct,Description\r\n'=1+2,'-cmd|' /C calc'!A0\r\n");
    // Qty -2.00 and CP -0.50 start with a minus but are numbers, so they get no prefix, while the
    // text +tab does; the balance -2.00 is the single movement of -2.
    EXPECT_EQ(ExportTo(c.lviTran, Root.Path() + "/transactions.csv"),
              "\xEF\xBB\xBF"
              "Date,Type,Ref,Details,Qty,Used,CP,SP,Balance\r\n"
              "02/01/2026,GI,'@SUM(A1),'+tab,-2.00,0.00,-0.50,0.00,-2.00\r\n");
}

TEST_F(ListCommandsTest, NothingIsOfferedWhileBusyOrInEditMode) {
    OpenSmallCompany();
    auto& c = Controls();
    // A known clipboard text lets the check below notice any copy that slipped through.
    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    // Every route is tried on both lists: right click, Menu key, Ctrl+C and triggering both
    // actions directly. Because the direct trigger bypasses the menu, the guard must sit in the
    // handlers themselves.
    const auto tryBoth = [&] {
        for (Ui::ReportListView* list : {c.lviMain, c.lviTran}) {
            RightClick(list, 0);
            QTest::keyClick(list, Qt::Key_Menu);
            EXPECT_FALSE(MenuOf(list)->isVisible()) << list->objectName().toStdString();
            QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
            Action(list, "mnuListCopy")->trigger();
            Action(list, "mnuListExport")->trigger();
        }
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("untouched"));
        // No dialog may appear either, which covers the Export file dialog.
        EXPECT_TRUE(Seam.DialogsShown().empty());
    };
    Window->SetBusy(true);
    tryBoth();
    Window->SetBusy(false);

    // Details is allowed before BeginEdit, and the Save caption on the edit button confirms that
    // edit mode took effect before the routes are tried again.
    State.AllowUpdate.Allow(MKesLib::DetailBox::Details);
    Window->Editor().BeginEdit();
    ASSERT_EQ(c.cmdEdit->text(), QStringLiteral("Save"));
    tryBoth();
    Window->Editor().EndEdit();
}

} // namespace
