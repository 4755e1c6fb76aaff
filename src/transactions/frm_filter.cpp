/*
 * Builds the Filter Transactions dialog, filled in from the rule in force, and turns what the user
 * typed and ticked back into a FilterRule when OK is pressed. accept() reads each box in turn, and
 * at the first one it cannot take it shows the reason through Refuse and leaves the dialog open.
 * Only a read that passes every check replaces m_rule and closes the dialog. If the dialog is
 * cancelled, Rule() still returns the rule that was passed in.
 */
#include "transactions/frm_filter.h"

#include "shared/tran_types.h"
#include "ui/look.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace Transactions {
namespace {

// The entry at index k names transaction type number k + 1, so these names must stay in the order
// of the type numbers.
constexpr const char* kTypeNames[kFilterTypes] = {
    "Adjustment in", "Adjustment out", "Goods in",   "Goods out",   "Movement in",
    "Movement out",  "Goods returned", "Damages in", "Damages out", "Write off"};

// As long as a typed date can be in any of the forms the panel takes.
constexpr int kDateLength = 10;
// The longest text the Contains box takes.
constexpr int kContainsLength = 60;

QLineEdit* MakeBox(QWidget* parent, const char* name, int maxLength, const QString& text) {
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMaxLength(maxLength);
    return box;
}

// No date gives an empty box, and ReadDate reads an empty box back as no limit, so a rule with no
// date survives a round trip through the dialog.
QString DateText(const std::optional<MKesLib::Date>& date) {
    return date ? QString::fromStdString(MKesLib::FormatStoreDate(*date)) : QString();
}

} // namespace

FrmFilter::FrmFilter(const FilterRule& current, QWidget* parent)
    : QDialog(parent), m_rule(current) {
    setObjectName(QStringLiteral("frmFilter"));
    setWindowTitle(QStringLiteral("Filter Transactions"));

    const QString dateHint = QStringLiteral("dd/mm/yyyy, as in the Date box; empty: no limit");
    txtFrom = MakeBox(this, "txtFrom", kDateLength, DateText(current.From));
    txtFrom->setToolTip(dateHint);
    txtTo = MakeBox(this, "txtTo", kDateLength, DateText(current.To));
    txtTo->setToolTip(dateHint);
    auto* dates = new QHBoxLayout;
    dates->addWidget(txtFrom);
    auto* toLabel = new QLabel(QStringLiteral("&To"), this);
    toLabel->setBuddy(txtTo);
    dates->addWidget(toLabel);
    dates->addWidget(txtTo);

    auto* types = new QGroupBox(QStringLiteral("Types"), this);
    types->setObjectName(QStringLiteral("fraTypes"));
    auto* grid = new QGridLayout(types);
    // Each check box shows the type's code from TranTypeText beside its name, ticked as in the
    // current rule.
    for (std::size_t k = 0; k < kFilterTypes; ++k) {
        const long long number = static_cast<long long>(k) + 1;
        auto* box = new QCheckBox(
            QStringLiteral("%1  %2").arg(QString::fromStdString(MKesLib::TranTypeText(number)),
                                         QString::fromLatin1(kTypeNames[k])),
            types);
        box->setObjectName(QStringLiteral("chkType_%1").arg(k));
        box->setChecked(current.Types[k]);
        chkType[k] = box;
    }
    // What comes in on the left, what goes out on the right, each in the
    // type table's order.
    int rows[2] = {0, 0};
    for (std::size_t k = 0; k < kFilterTypes; ++k) {
        // A type whose stock direction is positive goes in column 0. One that is zero, negative or
        // has no direction (value_or(-1)) goes in column 1. Each column counts its own rows, so
        // the third incoming type lands at row 2, column 0.
        const int side =
            MKesLib::StockDirection(static_cast<long long>(k) + 1).value_or(-1) > 0 ? 0 : 1;
        grid->addWidget(chkType[k], rows[side]++, side);
    }
    auto* all = new QPushButton(QStringLiteral("&All"), types);
    all->setObjectName(QStringLiteral("cmdAllTypes"));
    auto* none = new QPushButton(QStringLiteral("&None"), types);
    none->setObjectName(QStringLiteral("cmdNoTypes"));
    connect(all, &QPushButton::clicked, this, [this] {
        for (QCheckBox* box : chkType)
            box->setChecked(true);
    });
    connect(none, &QPushButton::clicked, this, [this] {
        for (QCheckBox* box : chkType)
            box->setChecked(false);
    });
    auto* choose = new QHBoxLayout;
    choose->addStretch(1);
    choose->addWidget(all);
    choose->addWidget(none);
    // The All and None row goes below the longer of the two columns and spans both of them.
    grid->addLayout(choose, std::max(rows[0], rows[1]), 0, 1, 2);

    txtContains =
        MakeBox(this, "txtContains", kContainsLength, QString::fromStdString(current.Contains));
    txtContains->setToolTip(QStringLiteral("Letter case does not matter; empty: any text"));
    txtStockAt = MakeBox(this, "txtStockAt", kDateLength, DateText(current.StockAt));
    txtStockAt->setToolTip(QStringLiteral("The stock at the end of this day is shown in the "
                                          "status bar; empty: none"));

    // Making the label the box's buddy lets the label's & key move focus to that box.
    auto label = [this](const QString& caption, QWidget* buddy) {
        auto* shown = new QLabel(caption, this);
        shown->setBuddy(buddy);
        return shown;
    };
    auto* form = new QFormLayout;
    form->addRow(label(QStringLiteral("&From"), txtFrom), dates);
    form->addRow(types);
    form->addRow(label(QStringLiteral("&Reference or details contains"), txtContains), txtContains);
    form->addRow(label(QStringLiteral("&Stock at"), txtStockAt), txtStockAt);

    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setWordWrap(true);
    QPalette palette = lblError->palette();
    palette.setColor(QPalette::WindowText, Ui::kRed);
    lblError->setPalette(palette);
    lblError->hide();

    auto* buttons = new QDialogButtonBox(this);
    cmdOk = buttons->addButton(QDialogButtonBox::Ok);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = buttons->addButton(QDialogButtonBox::Cancel);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblError);
    layout->addWidget(buttons);
    // Tab moves down the form, and through the check boxes in type-number order rather than column
    // by column.
    setTabOrder(txtFrom, txtTo);
    setTabOrder(txtTo, chkType[0]);
    for (std::size_t k = 1; k < kFilterTypes; ++k)
        setTabOrder(chkType[k - 1], chkType[k]);
    setTabOrder(chkType[kFilterTypes - 1], all);
    setTabOrder(all, none);
    setTabOrder(none, txtContains);
    setTabOrder(txtContains, txtStockAt);
    txtFrom->setFocus();
}

// A hidden label means no refusal is showing, because accept() hides it once a read succeeds.
QString FrmFilter::ErrorText() const {
    return lblError->isHidden() ? QString() : lblError->text();
}

// The text of a line edit is selected so the user can type over the rejected entry. A check box
// only receives focus.
void FrmFilter::Refuse(QWidget* box, const QString& reason) {
    lblError->setText(reason);
    lblError->show();
    box->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->selectAll();
}

// Blank or all-space text clears the date and is accepted. Text that FilterDate cannot read
// refuses the dialog, naming the box's caption and quoting the text as it was typed.
bool FrmFilter::ReadDate(QLineEdit* box, const QString& caption,
                         std::optional<MKesLib::Date>& date) {
    const QString text = box->text().trimmed();
    if (text.isEmpty()) {
        date.reset();
        return true;
    }
    date = FilterDate(text.toStdString());
    if (date)
        return true;
    Refuse(box, QStringLiteral("%1: \"%2\" is not a date. Type it as the Date box takes it, "
                               "for example 31/12/2026.")
                    .arg(caption, text));
    return false;
}

void FrmFilter::accept() {
    // The rule is built fresh, so a refused OK leaves m_rule untouched. The checks run From, To,
    // Stock at, then the order of the range, then the types, and the first failure stops the read.
    FilterRule rule;
    if (!ReadDate(txtFrom, QStringLiteral("From"), rule.From) ||
        !ReadDate(txtTo, QStringLiteral("To"), rule.To) ||
        !ReadDate(txtStockAt, QStringLiteral("Stock at"), rule.StockAt))
        return;
    // The days are compared through DateKey, and equal days pass, so a From and To on the same day
    // keep that single day.
    if (rule.From && rule.To && DateKey(*rule.From) > DateKey(*rule.To)) {
        Refuse(txtTo, QStringLiteral("To is before From: no day lies between them."));
        return;
    }
    bool any = false;
    for (std::size_t k = 0; k < kFilterTypes; ++k) {
        rule.Types[k] = chkType[k]->isChecked();
        any = any || rule.Types[k];
    }
    if (!any) {
        // Focus goes to the first type's box, because no single box is at fault.
        Refuse(chkType[0], QStringLiteral("Tick at least one type."));
        return;
    }
    // The Contains text is taken exactly as typed, without trimming.
    rule.Contains = txtContains->text().toStdString();
    m_rule = rule;
    // The label is hidden before closing, so ErrorText() is empty after a successful OK.
    lblError->hide();
    QDialog::accept();
}

} // namespace Transactions
