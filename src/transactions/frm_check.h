#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace Transactions {

// The Check Product window: every disagreement the check found in the
// current product, one line each, with Copy for a note or an e-mail.
class FrmCheck : public QDialog {
    Q_OBJECT
public:
    FrmCheck(const std::string& stockCode, const std::vector<std::string>& findings,
             QWidget* parent = nullptr);

    // The findings as Copy puts them on the clipboard: a heading line, then
    // one line each.
    QString CopyText() const;

private:
    QString m_heading;
    QListWidget* m_list = nullptr;
};

} // namespace Transactions
