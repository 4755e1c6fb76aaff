#pragma once

#include "shared/detail_box.h"

#include <array>

class QLabel;
class QLineEdit;

namespace Ui {

// The main window's detail panel: a box per field of the selected
// transaction (and Last CP for the product), each with its caption. Indexed
// by the box's number (MKesLib::DetailBox); Box and Label name it.
struct DetailPanel {
    std::array<QLineEdit*, MKesLib::kDetailBoxCount> txtBox{};
    std::array<QLabel*, MKesLib::kDetailBoxCount> lblLabel{};
    QLineEdit* Box(MKesLib::DetailBox box) const { return txtBox[MKesLib::BoxNumber(box)]; }
    QLabel* Label(MKesLib::DetailBox box) const { return lblLabel[MKesLib::BoxNumber(box)]; }
};

} // namespace Ui
