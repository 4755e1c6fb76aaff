#pragma once

#include "shared/detail_box.h"

#include <array>

namespace App {

// Positions and sizes in twips, in single precision as the window keeps them.
struct TwipBox {
    float Left = 0;
    float Top = 0;
    float Width = 0;
    float Height = 0;
};

// The parts of the main window's geometry that resizing changes or reads.
struct MainGeometry {
    TwipBox picButtons;
    TwipBox lblCompany;
    TwipBox lviMain;
    TwipBox fraFind;
    TwipBox txtFind;
    TwipBox cmdFind;
    TwipBox fraTran;
    TwipBox fraProd;
    std::array<TwipBox, MKesLib::kDetailBoxCount> txtBox; // by MKesLib::DetailBox
    TwipBox lviTran;
    TwipBox ProgressBar;
    float StatusBarHeight = 375;
    std::array<float, 2> MainColumns{};
    std::array<float, 9> TranColumns{};
};

// The window as designed: inner area 10830 x 7650.
inline constexpr float kDesignWidth = 10830;
inline constexpr float kDesignHeight = 7650;
MainGeometry DesignGeometry();

// Re-positions the controls for an inner area of W x H. Each step reads what
// the previous ones left; a step whose width or height would be negative is
// skipped, so minimising and restoring gives the layout back unchanged.
void ArrangeControls(float W, float H, MainGeometry& g);

} // namespace App
