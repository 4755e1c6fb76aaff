/*
 * Holds the main window's geometry as designed and recomputes it for a new inner size.
 * DesignGeometry gives the starting values, and ArrangeControls adjusts them in place, each size
 * derived from ones set before it. A negative size is dropped by SetSize rather than stored.
 */
#include "app/main_layout.h"

namespace App {
namespace {

// A size that is not valid is not applied: the control keeps its last value.
void SetSize(float& target, float value) {
    // Zero is accepted; only a negative value is dropped. For example, W = 200 gives lviMain a
    // width of (200 - 360) / 2 = -80, so the list keeps its width.
    if (value >= 0)
        target = value;
}

} // namespace

MainGeometry DesignGeometry() {
    MainGeometry g;
    g.picButtons = {6480, 90, 4215, 480};
    g.lblCompany = {960, 135, 5295, 315};
    g.lviMain = {120, 600, 4935, 5055};
    g.fraFind = {5160, 600, 4935, 660};
    g.txtFind = {240, 240, 3375, 285};
    g.cmdFind = {3840, 202, 855, 360};
    g.fraTran = {5160, 1320, 4935, 3495};
    g.fraProd = {5160, 4920, 4935, 735};
    // The transaction's boxes one under the other; Last CP alone in its frame.
    for (std::size_t k = 0; k < MKesLib::kDetailBoxCount; ++k)
        g.txtBox[k] = {1320, 240.0f + 360.0f * static_cast<float>(k), 3375, 285};
    // The loop above placed LastCost at its stacked row; it goes back to the top because it stands
    // alone in its own frame.
    g.txtBox[MKesLib::BoxNumber(MKesLib::DetailBox::LastCost)] = {1320, 240, 3375, 285};
    g.lviTran = {120, 5760, 9975, 855};
    g.ProgressBar = {60, 7350, 2205, 255};
    g.StatusBarHeight = 375;
    g.MainColumns = {1440, 2880};
    g.TranColumns = {720, 720, 720, 720, 720, 720, 720, 720, 720};
    return g;
}

void ArrangeControls(float W, float H, MainGeometry& g) {
    // Left and Top positions are assigned directly and may go negative; only widths and heights
    // pass through SetSize.
    g.picButtons.Left = W - g.picButtons.Width - 120;
    SetSize(g.lblCompany.Width, g.picButtons.Left - g.lblCompany.Left - 120);
    SetSize(g.lviMain.Width, (W - 360) / 2);
    SetSize(g.MainColumns[1], g.lviMain.Width - g.MainColumns[0] - 360);
    g.fraTran.Left = g.lviMain.Width + 240;
    SetSize(g.fraTran.Width, g.lviMain.Width);
    g.fraProd.Left = g.fraTran.Left;
    SetSize(g.fraProd.Width, g.fraTran.Width);
    g.fraFind.Left = g.fraTran.Left;
    SetSize(g.fraFind.Width, g.fraTran.Width);
    g.cmdFind.Left = g.fraFind.Width - g.cmdFind.Width - 120;
    SetSize(g.txtFind.Width, g.cmdFind.Left - 360);
    TwipBox& first = g.txtBox[0];
    SetSize(first.Width, g.fraTran.Width - first.Left - 120);
    // Every box takes the first box's width, even when that width was kept from an earlier call.
    for (TwipBox& box : g.txtBox)
        box.Width = first.Width;
    SetSize(g.lviTran.Width, W - 240);
    SetSize(g.lviTran.Height, H - g.lviTran.Top - 495);
    g.ProgressBar.Top = H - g.StatusBarHeight + 75;
    float others = 0;
    // Column 3 takes what the other eight leave. At the design width, lviTran is 10830 - 240 =
    // 10590 wide and the others total 8 × 720 = 5760, so column 3 becomes 10590 - 5760 - 360 =
    // 4470.
    for (std::size_t c = 0; c < g.TranColumns.size(); ++c)
        if (c != 3)
            others += g.TranColumns[c];
    SetSize(g.TranColumns[3], g.lviTran.Width - others - 360);
}

} // namespace App
