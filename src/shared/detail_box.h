#pragma once

#include <array>
#include <cstddef>

namespace MKesLib {

// The boxes of the main window's detail panel, in the panel's order. A box's
// number is its index in the window's txtBox and lblLabel arrays and in its
// control name ("txtBox_5"). The boxes from Date to Sales Price show the
// selected transaction, each the transaction list's column one to its left;
// Last CP shows the product's last purchase price.
enum class DetailBox : std::size_t {
    StockCode,
    Date,
    Type,
    Reference,
    Details,
    Quantity,
    QtyUsed,
    CostPrice,
    SalesPrice,
    LastCost,
};

inline constexpr std::size_t kDetailBoxCount = 10;

constexpr std::size_t BoxNumber(DetailBox box) {
    return static_cast<std::size_t>(box);
}

// The box of a number below kDetailBoxCount (a control's name, a settings
// letter's place).
constexpr DetailBox BoxOfNumber(std::size_t number) {
    return static_cast<DetailBox>(number);
}

// The transaction list's column that a box from Date to Sales Price shows.
constexpr int ListColumn(DetailBox box) {
    return static_cast<int>(box) - 1;
}

// The boxes of the selected transaction, in the panel's order.
inline constexpr std::array<DetailBox, 8> kTransactionBoxes = {
    DetailBox::Date,     DetailBox::Type,    DetailBox::Reference, DetailBox::Details,
    DetailBox::Quantity, DetailBox::QtyUsed, DetailBox::CostPrice, DetailBox::SalesPrice};

// The boxes that edit mode may open: every box but the stock code.
inline constexpr std::array<DetailBox, 9> kEditableBoxes = {
    DetailBox::Date,      DetailBox::Type,       DetailBox::Reference,
    DetailBox::Details,   DetailBox::Quantity,   DetailBox::QtyUsed,
    DetailBox::CostPrice, DetailBox::SalesPrice, DetailBox::LastCost};

// Which boxes edit mode may open for the company, as its options (and what
// it grants itself) say. The stock code is never open.
class UpdatePermissions {
public:
    bool Allows(DetailBox box) const {
        return box != DetailBox::StockCode && m_allowed[BoxNumber(box)];
    }
    void Allow(DetailBox box, bool allowed = true) {
        if (box != DetailBox::StockCode)
            m_allowed[BoxNumber(box)] = allowed;
    }
    // Edit is offered once a field of the transaction may be corrected; Last
    // CP alone never offers it.
    bool AllowsATransactionField() const {
        for (const DetailBox box : kTransactionBoxes)
            if (Allows(box))
                return true;
        return false;
    }
    bool operator==(const UpdatePermissions&) const = default;

private:
    std::array<bool, kDetailBoxCount> m_allowed{};
};

} // namespace MKesLib
