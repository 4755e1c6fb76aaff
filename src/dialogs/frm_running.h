#pragma once

#include "sage/running_instance.h"

#include <QDialog>
#include <vector>

class QLabel;
class QPushButton;

namespace Ui {
class ReportListView;
}

namespace Dialogs {

// The small list shown at start-up when several copies of the accounting
// program run in this session: the user picks the company to open, by its
// name, data path and the user logged in to it.
class FrmRunning : public QDialog {
    Q_OBJECT
public:
    explicit FrmRunning(std::vector<Sage::RunningInstanceInfo> running, QWidget* parent = nullptr);

    // The copy picked when the dialog was accepted; -1 before that.
    int Chosen() const { return m_chosen; }

    QLabel* lblText = nullptr;
    Ui::ReportListView* lviMain = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void OnOk();

    std::vector<Sage::RunningInstanceInfo> m_running;
    int m_chosen = -1;
};

} // namespace Dialogs
