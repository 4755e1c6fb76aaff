#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMenu;
class QPoint;

namespace Ui {

class DialogSeam;
class ReportListView;

// The context menu of a report list (right click, or the Menu key):
// "Copy" (also Ctrl+C) puts the selected row on the clipboard as
// tab-separated text under a line of the column captions, ready to paste into
// a spreadsheet; "Export to CSV..." writes the whole list as shown, in its
// current order, to a UTF-8 CSV file picked in the file dialog, made for
// spreadsheets: a text cell that a spreadsheet could take as a formula is
// neutralised with a leading "'". Neither is
// offered while `offered` says no (the window is busy or in edit mode). A
// right click does not select a row: the commands act on the selected row,
// which is the one the window shows.
//
// It belongs to the list (its Qt parent) and lives as long as it.
class ListCommands : public QObject {
    Q_OBJECT
public:
    ListCommands(ReportListView& list, DialogSeam& seam, QString fileName,
                 std::function<bool()> offered);

    // The menu, for tests and screenshots; shown by the list's own events.
    QMenu* Menu() const { return m_menu; }

    // The selected row under the captions; empty when no row is selected.
    QString SelectedRowText() const;
    // The whole list as CSV: the captions, then every row in the order shown.
    QString ListCsv() const;

    void Copy();
    void ExportToCsv();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowMenu(const QPoint& globalPosition);

    ReportListView& m_list;
    DialogSeam& m_seam;
    QString m_fileName;
    std::function<bool()> m_offered;
    QMenu* m_menu = nullptr;
};

} // namespace Ui
