/*
 * Checks ArrangeControls, which resizes the main window's controls in a MainGeometry for a given
 * width and height, starting from DesignGeometry. The tests compare absolute positions at the
 * design size and differences after widening, lowering, shrinking to zero and widening a column.
 * Together they pin how extra width is split and which heights give way.
 */
#include "app/main_layout.h"

#include <gtest/gtest.h>

using namespace App;

namespace {

// Each call starts from a fresh design layout, so no earlier arrangement can leak into the result.
MainGeometry ArrangedAt(float W, float H) {
    MainGeometry g = DesignGeometry();
    ArrangeControls(W, H, g);
    return g;
}

TEST(ArrangeControls, GivesTheDesignLayoutAtTheDesignSize) {
    const MainGeometry g = ArrangedAt(kDesignWidth, kDesignHeight);
    EXPECT_FLOAT_EQ(g.picButtons.Left, 6495);
    EXPECT_FLOAT_EQ(g.lblCompany.Width, 5415);
    EXPECT_FLOAT_EQ(g.lviMain.Width, 5235);
    EXPECT_FLOAT_EQ(g.MainColumns[1], 3435);
    EXPECT_FLOAT_EQ(g.fraTran.Left, 5475);
    EXPECT_FLOAT_EQ(g.fraTran.Width, 5235);
    EXPECT_FLOAT_EQ(g.fraProd.Left, 5475);
    EXPECT_FLOAT_EQ(g.fraFind.Width, 5235);
    EXPECT_FLOAT_EQ(g.cmdFind.Left, 4260);
    EXPECT_FLOAT_EQ(g.txtFind.Width, 3900);
    for (const auto& box : g.txtBox)
        EXPECT_FLOAT_EQ(box.Width, 3795);
    EXPECT_FLOAT_EQ(g.lviTran.Width, 10590);
    EXPECT_FLOAT_EQ(g.lviTran.Height, 1395);
    EXPECT_FLOAT_EQ(g.TranColumns[3], 4470); // beside eight other columns of 720
    EXPECT_FLOAT_EQ(g.ProgressBar.Top, 7350);
    // The upper part keeps its design height.
    EXPECT_FLOAT_EQ(g.lviMain.Top + g.lviMain.Height, 5655);
}

TEST(ArrangeControls, WideningSplitsTheExtraBetweenTheHalvesAndTheFlexibleColumns) {
    const MainGeometry before = ArrangedAt(kDesignWidth, kDesignHeight);
    const MainGeometry after = ArrangedAt(kDesignWidth + 1000, kDesignHeight);
    // With 1000 extra twips, each half gains 500: the main list on the left and the frames on the
    // right. The full-width transaction list, its flexible column and the buttons' left edge take
    // all 1000.
    EXPECT_FLOAT_EQ(after.lviMain.Width - before.lviMain.Width, 500);
    EXPECT_FLOAT_EQ(after.fraTran.Width - before.fraTran.Width, 500);
    EXPECT_FLOAT_EQ(after.fraFind.Width - before.fraFind.Width, 500);
    EXPECT_FLOAT_EQ(after.fraProd.Width - before.fraProd.Width, 500);
    EXPECT_FLOAT_EQ(after.lviTran.Width - before.lviTran.Width, 1000);
    EXPECT_FLOAT_EQ(after.TranColumns[3] - before.TranColumns[3], 1000);
    EXPECT_FLOAT_EQ(after.MainColumns[1] - before.MainColumns[1], 500);
    EXPECT_FLOAT_EQ(after.picButtons.Left - before.picButtons.Left, 1000);
    // An odd width leaves a half twip in each half, passed on unchanged.
    EXPECT_FLOAT_EQ(ArrangedAt(kDesignWidth + 1, kDesignHeight).lviMain.Width, 5235.5f);
}

TEST(ArrangeControls, LoweringOnlyChangesTheTransactionListUntilItWouldBeNegative) {
    const MainGeometry design = ArrangedAt(kDesignWidth, kDesignHeight);
    MainGeometry g = design;
    // The same g is reused, so the next call starts from this lowered layout; the loss in height
    // is taken by the transaction list alone.
    ArrangeControls(kDesignWidth, 6500, g);
    EXPECT_FLOAT_EQ(g.lviTran.Height, 245);
    EXPECT_FLOAT_EQ(g.lviMain.Height, design.lviMain.Height);
    EXPECT_FLOAT_EQ(g.fraTran.Top, design.fraTran.Top);
    // At 6000 the list's height would go negative, so the previous 245 stays, while the progress
    // bar still follows the bottom edge: 6000 - 375 + 75 = 5700.
    ArrangeControls(kDesignWidth, 6000, g);
    EXPECT_FLOAT_EQ(g.lviTran.Height, 245) << "a negative height is skipped";
    EXPECT_FLOAT_EQ(g.ProgressBar.Top, 6000 - 375 + 75);
}

TEST(ArrangeControls, MinimisingAndRestoringGivesTheSameLayout) {
    MainGeometry g = ArrangedAt(kDesignWidth + 700, kDesignHeight + 300);
    const MainGeometry before = g;
    // A zero size, as when minimised, must leave every width untouched, so restoring to the
    // earlier size reproduces the layout instead of starting from a collapsed one.
    ArrangeControls(0, 0, g);
    EXPECT_FLOAT_EQ(g.lviMain.Width, before.lviMain.Width);
    EXPECT_FLOAT_EQ(g.lviTran.Width, before.lviTran.Width);
    EXPECT_FLOAT_EQ(g.txtBox[9].Width, before.txtBox[9].Width);
    ArrangeControls(kDesignWidth + 700, kDesignHeight + 300, g);
    EXPECT_FLOAT_EQ(g.lviMain.Width, before.lviMain.Width);
    EXPECT_FLOAT_EQ(g.fraTran.Left, before.fraTran.Left);
    EXPECT_FLOAT_EQ(g.lviTran.Height, before.lviTran.Height);
    EXPECT_FLOAT_EQ(g.TranColumns[3], before.TranColumns[3]);
    EXPECT_FLOAT_EQ(g.picButtons.Left, before.picButtons.Left);
}

TEST(ArrangeControls, AWiderProductColumnShrinksTheDescriptionByTheSameAmount) {
    MainGeometry g = ArrangedAt(kDesignWidth, kDesignHeight);
    const float description = g.MainColumns[1];
    // The wider first column is kept by the next arrangement and the description absorbs it: 3435
    // becomes 3135 at the design width.
    g.MainColumns[0] += 300;
    ArrangeControls(kDesignWidth, kDesignHeight, g);
    EXPECT_FLOAT_EQ(g.MainColumns[1], description - 300);
}

} // namespace
