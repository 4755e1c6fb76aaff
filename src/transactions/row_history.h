#pragma once

#include "sage/journal_rows.h"
#include "sage/sage_session.h"
#include "shared/app_state.h"

#include <QObject>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace Ui {
class DialogSeam;
class ReportListView;
} // namespace Ui

namespace Transactions {

// The controls of a row's history: the window its dialog belongs to, the
// Menu, the transaction list whose rows it explains, and the entry it adds
// to the Menu.
struct RowHistoryControls {
    QWidget* frmMain = nullptr;
    QMenu* mnuMenu = nullptr;
    Ui::ReportListView* lviTran = nullptr;
    QAction* mnuHistory = nullptr;
};

// A transaction row's history from the company's journal: the row's
// tooltip ends with the record's last three changes, and the Menu command
// "History..." lists them all for the selected row. The journal is read
// when the tooltip is asked for, not while the list loads.
class RowHistory : public QObject {
    Q_OBJECT
public:
    // Adds mnuHistory to the end of the given window's mnuMenu.
    RowHistory(QWidget* frmMain, QMenu* mnuMenu, Ui::ReportListView* lviTran,
               MKesLib::AppState& state, Ui::DialogSeam& seam,
               Sage::SageSession::Component component, QObject* parent = nullptr);

    // The tooltip of a row: its own text, then the last three changes.
    QString ToolTipOf(int row);
    // Never throws: what stops it is shown to the user.
    void ShowHistory();

    const RowHistoryControls& Controls() const { return m_controls; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<Sage::JournalRow> History(const std::string& recordNumber);

    RowHistoryControls m_controls;
    MKesLib::AppState& m_state;
    Ui::DialogSeam& m_seam;
    Sage::SageSession::Component m_component;
};

// One change of a field for a reader: "2026-12-13 06:51:49 UTC MANAGER:
// QUANTITY 5 to 4 (change 12, save)".
std::string HistoryLine(const Sage::JournalRow& row);

} // namespace Transactions
