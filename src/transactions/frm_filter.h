#pragma once

#include "transactions/chain_filter.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Transactions {

// The Filter Transactions window: a date range, the types to keep, a text
// the reference or details must contain, and the day whose closing stock to
// show. OK takes only what it can read; a date it cannot read, a range that
// ends before it begins or no type at all is named in the window, which
// stays open.
class FrmFilter : public QDialog {
    Q_OBJECT
public:
    explicit FrmFilter(const FilterRule& current, QWidget* parent = nullptr);

    // What OK accepted.
    const FilterRule& Rule() const { return m_rule; }
    // The reason OK was refused, as the window shows it; empty when none.
    QString ErrorText() const;

    void accept() override;

private:
    bool ReadDate(QLineEdit* box, const QString& caption, std::optional<MKesLib::Date>& date);
    void Refuse(QWidget* box, const QString& reason);

    QLineEdit* txtFrom = nullptr;
    QLineEdit* txtTo = nullptr;
    std::array<QCheckBox*, kFilterTypes> chkType{};
    QLineEdit* txtContains = nullptr;
    QLineEdit* txtStockAt = nullptr;
    QLabel* lblError = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    FilterRule m_rule;
};

} // namespace Transactions
