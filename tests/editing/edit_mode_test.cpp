/*
 * Drives the main window through edit mode the way a user would, by clicking Edit and Exit, typing
 * into the detail boxes and pressing Tab or Escape. Each test first chooses which of the nine
 * boxes may be opened, then loads a product from the standard company. It then checks captions,
 * enabled states, background and text colours and focus policies against `ExpectViewMode`, the
 * state the window must return to after every cancel. The fixture's WIDGET rows supply the listed
 * values that the boxes are compared against, so the colour rules can be traced to known numbers.
 */
#include "editor_fixture.h"

#include <QApplication>

namespace {

using EditingTests::EditorFixture;

class EditModeTest : public EditorFixture {
protected:
    void SetUp() override { BuildStandardCompany(); }
    // Activating the window matters for the `hasFocus` checks later on, because a widget in an
    // inactive window does not report keyboard focus.
    void OpenActive() {
        Open();
        QApplication::setActiveWindow(Window.get());
    }
    QColor ButtonFace() { return Window->palette().color(QPalette::Button); }
    QColor WindowColour() { return Window->palette().color(QPalette::Base); }

    // View mode as seen from outside: Edit and Exit carry their normal captions, Menu and both
    // lists are usable, and boxes 1 to 9 are read-only, pale yellow and unreachable by Tab.
    void ExpectViewMode() {
        auto& c = Controls();
        EXPECT_EQ(c.cmdEdit->text(), QStringLiteral("Edit"));
        EXPECT_EQ(c.cmdExit->text(), QStringLiteral("Exit"));
        EXPECT_TRUE(c.cmdMenu->isEnabled());
        for (QWidget* list : {static_cast<QWidget*>(c.lviMain), static_cast<QWidget*>(c.lviTran)}) {
            EXPECT_TRUE(list->isEnabled());
            EXPECT_EQ(Ui::Background(list), WindowColour());
        }
        for (std::size_t k = 1; k <= 9; ++k) {
            EXPECT_TRUE(Box(k)->isReadOnly()) << "box " << k;
            EXPECT_EQ(Ui::Background(Box(k)), Ui::kPaleYellow) << "box " << k;
            EXPECT_FALSE(Box(k)->focusPolicy() & Qt::TabFocus) << "box " << k;
        }
    }
};

// With "37", only Reference (3) and Cost Price (7) open, so Tab from box 3 must land on box 7 and
// skip the read-only boxes 4 to 6 between them.
TEST_F(EditModeTest, UnlocksOnlyThePermittedBoxesInTabOrderAndLocksTheLists) {
    Allow("37");
    OpenActive();
    Load("WIDGET");
    ExpectViewMode();
    ClickEdit();
    auto& c = Controls();
    EXPECT_EQ(c.cmdEdit->text(), QStringLiteral("Save"));
    EXPECT_EQ(c.cmdExit->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(c.cmdMenu->isEnabled());
    EXPECT_FALSE(c.cmdFind->isEnabled());
    // In edit mode both lists are disabled and painted in the palette's button colour instead of
    // its base colour, so they read as locked.
    for (QWidget* list : {static_cast<QWidget*>(c.lviMain), static_cast<QWidget*>(c.lviTran)}) {
        EXPECT_FALSE(list->isEnabled());
        EXPECT_EQ(Ui::Background(list), ButtonFace());
    }
    for (std::size_t k = 1; k <= 9; ++k) {
        // Boxes that stay locked keep `ClickFocus` rather than no focus, so they can still be
        // clicked into but never reached by Tab.
        const bool editable = k == 3 || k == 7;
        EXPECT_EQ(Box(k)->isReadOnly(), !editable) << "box " << k;
        EXPECT_EQ(Ui::Background(Box(k)), editable ? Ui::kWhite : Ui::kPaleYellow) << "box " << k;
        EXPECT_EQ(Box(k)->focusPolicy(), editable ? Qt::StrongFocus : Qt::ClickFocus)
            << "box " << k;
    }
    EXPECT_TRUE(Box(3)->hasFocus());
    QTest::keyClick(Box(3), Qt::Key_Tab);
    EXPECT_TRUE(Box(7)->hasFocus());

    // Escape cancels: the row's values again, in black.
    Retype(7, QStringLiteral("9.99"));
    QTest::keyClick(Box(7), Qt::Key_Escape);
    ExpectViewMode();
    // No row was clicked, so the boxes show row 0 (GI, 100 at 3.50), and Escape must bring back
    // its 3.50 in place of the typed 9.99.
    EXPECT_EQ(Text(7), QStringLiteral("3.50"));
    EXPECT_EQ(Colour(7), Ui::kBlack);
    EXPECT_TRUE(List().hasFocus());
}

// Box 9 is Last CP and not a transaction field, so allowing only "9" leaves Edit disabled, just as
// allowing nothing does.
TEST_F(EditModeTest, WithoutAPermittedTransactionBoxThereIsNoEditMode) {
    for (const char* entries : {"", "9"}) {
        SCOPED_TRACE(entries);
        Allow(entries);
        // The window is opened once, on the first pass; on the second pass `Allow` finds it open
        // and clears its busy state before the reload.
        if (!Window)
            OpenActive();
        Load("WIDGET");
        EXPECT_FALSE(Controls().cmdEdit->isEnabled());
        // `BeginEdit` is called directly, bypassing the disabled button; for the empty set the
        // window must still be in view mode afterwards.
        Window->Editor().BeginEdit();
        if (*entries == '\0')
            ExpectViewMode();
    }
    // Even with a permitted box, a product with no transactions (EMPTY) has no row to edit, so
    // Edit stays disabled.
    Allow("1");
    Load("EMPTY");
    EXPECT_FALSE(Controls().cmdEdit->isEnabled());
}

// Row 1 is GO INV1 "Sale"; a box turns magenta whenever its trimmed text differs from that row's
// cell, and turns black again once it matches.
TEST_F(EditModeTest, ABoxIsMagentaWhileItDiffersFromTheListedValue) {
    Allow("1345");
    OpenActive();
    Load("WIDGET");
    ClickRow(1);
    ClickEdit();
    Retype(4, QStringLiteral("Sold"));
    EXPECT_EQ(Colour(4), Ui::kMagenta);
    Retype(4, QStringLiteral("Sale"));
    EXPECT_EQ(Colour(4), Ui::kBlack);
    // Only the box is trimmed for the comparison.
    Retype(4, QStringLiteral("Sale  "));
    EXPECT_EQ(Colour(4), Ui::kBlack);
    Retype(1, QStringLiteral("11/03/2026"));
    Retype(3, QStringLiteral("inv1"));
    Retype(5, QStringLiteral("6"));
    for (std::size_t k : {1, 3, 5})
        EXPECT_EQ(Colour(k), Ui::kMagenta) << "box " << k;

    // Cancel shows the listed values in black.
    ClickExit();
    ExpectViewMode();
    for (std::size_t k = 1; k <= 8; ++k) {
        // Box k shows column k-1 of the row, so box 1 (Date) is column 0 and box 8 (Sales Price)
        // is column 7.
        EXPECT_EQ(Text(k), Cell(1, static_cast<int>(k) - 1)) << "box " << k;
        EXPECT_EQ(Colour(k), Ui::kBlack) << "box " << k;
    }

    // A listed value with a trailing space differs from its trimmed box, also
    // outside edit mode.
    Load("SPACED");
    // The cell keeps the stored trailing space while box 3 shows the trimmed "INV9", so the two
    // differ and the box is magenta even in view mode.
    EXPECT_EQ(Cell(0, 2), QStringLiteral("INV9 "));
    EXPECT_EQ(Colour(3), Ui::kMagenta);
    EXPECT_EQ(Colour(4), Ui::kBlack);
}

TEST_F(EditModeTest, TheLastInboundRowsCostPriceFollowsIntoLastCp) {
    Allow("7");
    OpenActive();
    Load("WIDGET");
    // The list counts rows from 0; LastInRowIndex counts them from 1.
    ASSERT_EQ(Window->History().LastInRowIndex(), 4);
    ASSERT_EQ(Cell(3, 1), QStringLiteral("GI"));
    EXPECT_EQ(Text(9), QStringLiteral("3.90"));

    ClickRow(3);
    ClickEdit();
    // The leading space is trimmed before the copy, so Last CP shows "4.1" and turns magenta
    // against the listed 3.90.
    Retype(7, QStringLiteral(" 4.1"));
    EXPECT_EQ(Text(9), QStringLiteral("4.1"));
    EXPECT_EQ(Colour(9), Ui::kMagenta);
    QTest::keyClick(Box(7), Qt::Key_Backspace);
    EXPECT_EQ(Text(9), QStringLiteral("4."));
    QTest::keyClicks(Box(7), QStringLiteral("80"));
    EXPECT_EQ(Text(9), QStringLiteral("4.80"));

    // A cancelled edit takes its Last CP back with it, so that no later save
    // can write a price the user threw away.
    ClickExit();
    EXPECT_EQ(Text(9), QStringLiteral("3.90"));
    EXPECT_EQ(Colour(9), Ui::kBlack);

    // Another row's cost price leaves Last CP alone.
    ClickRow(2);
    ClickEdit();
    Retype(7, QStringLiteral("7"));
    EXPECT_EQ(Text(9), QStringLiteral("3.90"));
    ClickExit();

    // So does the last inbound row's cost price when it is not editable.
    Allow("4");
    ClickRow(3);
    ClickEdit();
    EXPECT_EQ(Text(7), QStringLiteral("3.80"));
    EXPECT_EQ(Text(9), QStringLiteral("3.90"));
    EXPECT_EQ(Colour(9), Ui::kBlack);
}

} // namespace

namespace {

class EditModeSearchBox : public EditingTests::EditorFixture {
protected:
    void SetUp() override { BuildStandardCompany(); }
};

// In edit mode, typing into the search box enables Find, but Menu stays disabled and the window
// remains in edit mode with Save showing.
TEST_F(EditModeSearchBox, TypingASearchInEditModeEnablesFindButNotTheMenu) {
    Allow("3");
    Open();
    Load("WIDGET");
    ClickEdit();
    auto& c = Controls();
    ASSERT_EQ(c.cmdEdit->text(), QStringLiteral("Save"));
    QTest::keyClicks(c.txtFind, QStringLiteral("W"));
    EXPECT_TRUE(c.cmdFind->isEnabled());
    EXPECT_FALSE(c.cmdMenu->isEnabled());
    EXPECT_EQ(c.cmdEdit->text(), QStringLiteral("Save"));
}

} // namespace
