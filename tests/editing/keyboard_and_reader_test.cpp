/*
 * Checks the window as a screen reader sees it through Qt's accessibility interface, and makes a
 * full correction using only key presses. `AccessibleText` reads a name or description, or returns
 * a marker when no interface exists. The fixture's `Key` and `Type` send input to whatever holds
 * the focus, so each step depends on the focus the step before it left. One test grants Quantity
 * through the company's stored permissions rather than `Allow`, then searches, navigates, edits,
 * saves, cancels, reloads and opens the menu.
 */
#include "editor_fixture.h"

#include "dialogs/frm_login.h"
#include "sage/company_permissions.h"
#include "sage/store_session.h"
#include "shared/company_options.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>

namespace {

using EditingTests::EditorFixture;

QString AccessibleText(QObject* object, QAccessible::Text text) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    // A missing interface gives "<no interface>", which no expected name equals, so the comparison
    // fails visibly instead of crashing.
    return face ? face->text(text) : QStringLiteral("<no interface>");
}

// The screen reader's view of the window, through Qt's accessibility
// interface, and a correction made with the keyboard alone.
class KeyboardAndReader : public EditorFixture {
protected:
    void SetUp() override { BuildStandardCompany(); }

    // Keys go where the keyboard focus is, as they would from a keyboard.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        // A fatal assertion here ends only this helper; the test continues with a failure
        // recorded.
        ASSERT_TRUE(focus) << "nothing has the focus";
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
    }
    void Type(const QString& text) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QTest::keyClicks(focus, text);
    }
    void OpenActive() {
        Open();
        QApplication::setActiveWindow(Window.get());
        // The later steps send keys to the focus widget, so the test waits until the window is
        // really active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }
};

TEST_F(KeyboardAndReader, EveryControlHasANameOfItsOwn) {
    Open();
    auto& c = Controls();
    // Index 0 is the Stock Code box, so `txtBox[k]` for k from 1 to 9 lines up with the box
    // numbers used elsewhere, and index 9 is Last CP.
    const char* captions[] = {"Stock Code", "Date",     "Type",       "Reference",   "Details",
                              "Quantity",   "Qty Used", "Cost Price", "Sales Price", "Last CP"};
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_EQ(AccessibleText(c.txtBox[k], QAccessible::Name), QString::fromLatin1(captions[k]))
            << "box " << k;
    EXPECT_EQ(AccessibleText(c.lviMain, QAccessible::Name), QStringLiteral("Products"));
    EXPECT_EQ(AccessibleText(c.lviTran, QAccessible::Name), QStringLiteral("Transactions"));
    EXPECT_EQ(AccessibleText(c.txtFind, QAccessible::Name),
              QStringLiteral("Search for Stock Code"));
    EXPECT_EQ(AccessibleText(c.picBulbR, QAccessible::Name),
              QStringLiteral("Checking for a program update"));
    EXPECT_EQ(AccessibleText(c.picBulbR, QAccessible::Description),
              QStringLiteral("Checking RSS feed for update"));
    EXPECT_EQ(AccessibleText(c.picBulbY, QAccessible::Name),
              QStringLiteral("Program update available"));
    EXPECT_EQ(AccessibleText(c.ProgressBar, QAccessible::Name), QStringLiteral("Progress"));
    EXPECT_EQ(AccessibleText(c.StatusPanel[1], QAccessible::Name),
              QStringLiteral("Activity: ") + c.StatusPanel[1]->text());
    EXPECT_EQ(AccessibleText(c.StatusPanel[2], QAccessible::Name),
              QStringLiteral("Sage User Name: MANAGER"));
    EXPECT_EQ(AccessibleText(c.lblCompany, QAccessible::Name), c.lblCompany->text());
    // The captions shown are as they were.
    EXPECT_EQ(c.fraTran->title(), QStringLiteral("Transaction Details"));
    EXPECT_EQ(c.lblLabel[9]->text(), QStringLiteral("Last CP"));

    Sage::LoginCredentials credentials;
    Dialogs::FrmLogin login(State, credentials, Settings);
    EXPECT_EQ(AccessibleText(login.txtUsercode, QAccessible::Name), QStringLiteral("User Name"));
    EXPECT_EQ(AccessibleText(login.txtPassword, QAccessible::Name), QStringLiteral("Password"));
}

// Magenta and red are also said in words, in the accessible description and
// the tooltip, for a box and for a list cell.
TEST_F(KeyboardAndReader, ChangedSavedAndNotSavedAreSaidInWords) {
    // Details, Cost Price, Sales Price and Last CP are open; row 1's Details is "Sale", so
    // retyping "Sale" clears the description again.
    Allow("4789");
    Open();
    Load("WIDGET");
    ClickRow(1);
    ClickEdit();
    EXPECT_EQ(AccessibleText(Box(4), QAccessible::Description), QString());
    Retype(4, QStringLiteral("Corrected"));
    EXPECT_EQ(Colour(4), Ui::kMagenta);
    EXPECT_EQ(AccessibleText(Box(4), QAccessible::Description), QStringLiteral("changed"));
    EXPECT_EQ(Box(4)->toolTip(), QStringLiteral("changed"));
    Retype(4, QStringLiteral("Sale"));
    EXPECT_EQ(AccessibleText(Box(4), QAccessible::Description), QString());
    Retype(4, QStringLiteral("Corrected"));
    // "lots" in Last CP is expected to be refused on Save while the Details change is saved.
    Retype(9, QStringLiteral("lots"));
    ClickEdit();
    // The details were saved: the cell says so; Last CP was refused, and says why.
    EXPECT_EQ(CellColour(1, 3), Ui::kMagenta);
    const QModelIndex cell = List().Model()->index(1, 3);
    EXPECT_EQ(cell.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("saved"));
    EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("saved\n")));
    // Column 4 (Quantity) was not changed, so its cell carries no accessible description at all.
    EXPECT_FALSE(List().Model()->index(1, 4).data(Qt::AccessibleDescriptionRole).isValid());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&List());
    ASSERT_TRUE(list && list->tableInterface());
    QAccessibleInterface* shown = list->tableInterface()->cellAt(1, 3);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text(QAccessible::Description), QStringLiteral("saved"));

    EXPECT_EQ(Colour(9), Ui::kRed);
    const QString lastCp = AccessibleText(Box(9), QAccessible::Description);
    EXPECT_TRUE(lastCp.startsWith(QStringLiteral("not saved: Last CP - "))) << lastCp.toStdString();
    EXPECT_TRUE(Box(9)->toolTip().startsWith(lastCp)) << Box(9)->toolTip().toStdString();
}

// A company that allows Quantity (through `tallyrow-company allow`'s code),
// and a whole correction of a goods-out quantity with keys alone: search,
// the lists, Edit, typing, Save; then a second one cancelled with Escape,
// and the menu opened from the keyboard at its button.
TEST_F(KeyboardAndReader, AQuantityIsCorrectedWithTheKeyboardAlone) {
    {
        // The session lives only in this block, so the grant is stored and the session closed
        // before the options are read back.
        const auto session = Sage::StoreSession::Open(DataPath, "MANAGER", "");
        ASSERT_TRUE(session.Ok()) << session.Reason();
        const MKesLib::Status granted = Sage::SetQuantityGrant(*session.Value(), true);
        ASSERT_TRUE(granted.Ok()) << granted.Reason();
    }
    State.DataPath = DataPath;
    // The company's grants replace `Allow` here: only Quantity is permitted, and Type and Qty Used
    // must stay locked.
    MKesLib::LoadCompanyOptions(State, Settings.Store(), &Sage::ReadCompanyGrants);
    ASSERT_TRUE(State.AllowUpdate.Allows(MKesLib::DetailBox::Quantity));
    ASSERT_FALSE(State.AllowUpdate.Allows(MKesLib::DetailBox::Type));
    ASSERT_FALSE(State.AllowUpdate.Allows(MKesLib::DetailBox::QtyUsed));
    OpenActive();
    auto& c = Controls();

    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(c.txtFind->hasFocus());
    Type(QStringLiteral("WIDGET"));
    Key(Qt::Key_Return);
    ASSERT_EQ(Window->Products().CurrentStockCode(), "WIDGET");
    // To the transaction list, and down to the first sale.
    while (!c.lviTran->hasFocus() && QApplication::focusWidget() != c.cmdExit)
        Key(Qt::Key_Tab);
    ASSERT_TRUE(c.lviTran->hasFocus());
    Key(Qt::Key_Home);
    // Home goes to row 0 (GI PO1), and one Down goes to row 1, the first sale.
    Key(Qt::Key_Down);
    ASSERT_EQ(List().SelectedRow(), 1);
    ASSERT_EQ(Text(5), QStringLiteral("5.00"));

    Key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(c.cmdEdit->text(), QStringLiteral("Save"));
    ASSERT_TRUE(Box(5)->hasFocus()) << "Quantity is the one box allowed";
    EXPECT_TRUE(Box(2)->isReadOnly());
    EXPECT_TRUE(Box(6)->isReadOnly());
    // Ctrl+A selects the listed "5.00", so typing "4" replaces it rather than appending.
    Key(Qt::Key_A, Qt::ControlModifier);
    Type(QStringLiteral("4"));
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(c.cmdEdit->text(), QStringLiteral("Edit"));
    EXPECT_EQ(Cell(1, 4), QStringLiteral("4"));
    EXPECT_EQ(CellColour(1, 4), Ui::kMagenta);
    EXPECT_TRUE(c.lviTran->hasFocus());
    // Quantity 4 at cost 4 and sales 10 gives March figures of 4, 16 and 40.
    EXPECT_DOUBLE_EQ(Fig("QTY_SOLD_MTH3"), 4);
    EXPECT_DOUBLE_EQ(Fig("COST_MTH3"), 16);
    EXPECT_DOUBLE_EQ(Fig("SALES_MTH3"), 40);
    EXPECT_TRUE(EditingTests::ChecksClean(DataPath));

    // Escape cancels an edit, as its caption says.
    Key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(Box(5)->hasFocus());
    Type(QStringLiteral("99"));
    // Escape here cancels the edit instead of closing the window: Exit's caption returns and the
    // window stays open, with the saved 4 shown.
    Key(Qt::Key_Escape);
    EXPECT_EQ(c.cmdExit->text(), QStringLiteral("Exit"));
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(Text(5), QStringLiteral("4"));
    EXPECT_DOUBLE_EQ(Fig("QTY_SOLD_MTH3"), 4);

    // F5 reloads; the menu comes up at its button, not at the mouse pointer.
    Component->ResetCounts();
    Key(Qt::Key_F5);
    EXPECT_GT(Component->Calls("StartProductScan"), 0) << "F5 reads the products again";
    // With the pointer parked at the screen's corner, a menu opened at the pointer would land far
    // from the button and fail the position check.
    QCursor::setPos(0, 0);
    c.cmdMenu->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Space);
    ASSERT_TRUE(c.mnuMenu->isVisible());
    // The expected top-left is the button's bottom-left corner on screen; up to 4 pixels of
    // Manhattan distance are tolerated.
    const QPoint under = c.cmdMenu->mapToGlobal(QPoint(0, c.cmdMenu->height()));
    EXPECT_LE((c.mnuMenu->geometry().topLeft() - under).manhattanLength(), 4)
        << c.mnuMenu->geometry().x() << "," << c.mnuMenu->geometry().y();
    QTest::keyClick(c.mnuMenu, Qt::Key_Escape);
    EXPECT_FALSE(c.mnuMenu->isVisible());
    EXPECT_TRUE(Window->isVisible());
}

} // namespace
