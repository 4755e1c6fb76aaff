/*
 * Builds the Check Product dialog from a stock code and the check's findings: a heading that
 * counts them, a list holding one wrapped row per finding, and Copy and Close buttons. Copy sends
 * CopyText() to the system clipboard, which is rebuilt from the heading and the list on each
 * click. Close rejects the dialog; it has no accept path.
 */
#include "transactions/frm_check.h"

#include "ui/shown_text.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace Transactions {

FrmCheck::FrmCheck(const std::string& stockCode, const std::vector<std::string>& findings,
                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmCheck"));
    setWindowTitle(QStringLiteral("Check Product"));
    const QString code = Ui::ShownTextUtf8(stockCode);
    // With no findings the heading says the product agrees; otherwise it counts them, for example
    // three findings give "CODE: 3 disagreements" and one gives "CODE: 1 disagreement".
    m_heading = findings.empty() ? QStringLiteral("%1 agrees with its transactions.").arg(code)
                                 : QStringLiteral("%1: %2 %3")
                                       .arg(code)
                                       .arg(findings.size())
                                       .arg(findings.size() == 1 ? QStringLiteral("disagreement")
                                                                 : QStringLiteral("disagreements"));
    auto* heading = new QLabel(m_heading, this);
    heading->setObjectName(QStringLiteral("lblCheck"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstCheck"));
    m_list->setWordWrap(true);
    for (const std::string& line : findings)
        m_list->addItem(Ui::ShownTextUtf8(line));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copy = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("cmdCopy"));
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("cmdClose"));
    close->setDefault(true);
    connect(copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(CopyText()); });
    // Close has the reject role, so Close and Escape both end the dialog through reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(640, 320);
}

// The result is the heading followed by each list row, every line ending in a newline; with no
// findings it is the heading line alone.
QString FrmCheck::CopyText() const {
    QString text = m_heading + QLatin1Char('\n');
    for (int row = 0; row < m_list->count(); ++row)
        text += m_list->item(row)->text() + QLatin1Char('\n');
    return text;
}

} // namespace Transactions
