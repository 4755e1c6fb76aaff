/*
 * Gives a report list a context menu with Copy and Export to CSV. An event filter on the list and
 * its viewport routes the menu key, right clicks, context-menu events and the copy key to these
 * commands. Each command first asks m_offered and does nothing when it answers false. Copy puts
 * the header and the selected row on the clipboard as tab-separated text. Export asks for a path
 * through the dialog seam, so an unattended run cancels it, and writes the whole list as CSV.
 */
#include "ui/list_commands.h"

#include "exchange/csv_writer.h"
#include "exchange/export_file.h"
#include "ui/dialog_seam.h"
#include "ui/report_list.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <string>
#include <vector>

namespace Ui {
namespace {

// A cell that would break a tab-separated line goes in quotes, as
// spreadsheets write and read it.
QString TabCell(const QString& text) {
    // Quotes are added only when a cell holds a tab, line break or quote; inner quotes are
    // doubled, so a"b becomes "a""b".
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

// The list is the parent, so these commands go when it does. Mouse presses arrive at the viewport,
// while keys and context-menu events arrive at the list, so both are filtered.
ListCommands::ListCommands(ReportListView& list, DialogSeam& seam, QString fileName,
                           std::function<bool()> offered)
    : QObject(&list), m_list(list), m_seam(seam), m_fileName(std::move(fileName)),
      m_offered(std::move(offered)) {
    m_menu = new QMenu(&list);
    m_menu->setObjectName(QStringLiteral("mnuList"));
    QAction* copy = m_menu->addAction(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("mnuListCopy"));
    // The key shown beside Copy is caught in eventFilter.
    copy->setShortcut(QKeySequence::Copy);
    QAction* exportCsv = m_menu->addAction(QStringLiteral("Export to CSV..."));
    exportCsv->setObjectName(QStringLiteral("mnuListExport"));
    connect(copy, &QAction::triggered, this, &ListCommands::Copy);
    connect(exportCsv, &QAction::triggered, this, &ListCommands::ExportToCsv);
    list.installEventFilter(this);
    list.viewport()->installEventFilter(this);
}

// Two lines, the captions and then the cells, each ending in a newline; empty when no row is
// selected, and Copy then leaves the clipboard alone.
QString ListCommands::SelectedRowText() const {
    const int row = m_list.SelectedRow();
    if (row < 0)
        return {};
    const ReportListModel& model = *m_list.Model();
    QStringList captions;
    QStringList cells;
    for (int column = 0; column < model.columnCount(); ++column) {
        captions << TabCell(model.Columns()[static_cast<std::size_t>(column)].Header);
        cells << TabCell(model.CellText(row, column));
    }
    return captions.join(QLatin1Char('\t')) + QLatin1Char('\n') + cells.join(QLatin1Char('\t')) +
           QLatin1Char('\n');
}

QString ListCommands::ListCsv() const {
    const ReportListModel& model = *m_list.Model();
    const int columns = model.columnCount();
    std::string text;
    std::vector<std::string> fields(static_cast<std::size_t>(columns));
    for (int column = 0; column < columns; ++column)
        fields[static_cast<std::size_t>(column)] =
            model.Columns()[static_cast<std::size_t>(column)].Header.toStdString();
    // The caption row comes first; the fields vector is then reused for each row.
    Exchange::AppendCsvRecord(text, fields);
    // A file for spreadsheets: a text cell a spreadsheet could run as a
    // formula is neutralised; number columns (right-aligned) stay exact.
    std::vector<bool> numbers(static_cast<std::size_t>(columns));
    // A right-aligned column counts as numbers and is written as it is; every other cell goes
    // through SpreadsheetText.
    for (int column = 0; column < columns; ++column)
        numbers[static_cast<std::size_t>(column)] =
            model.Columns()[static_cast<std::size_t>(column)].Alignment.testFlag(Qt::AlignRight);
    for (int row = 0; row < model.RowCount(); ++row) {
        for (int column = 0; column < columns; ++column) {
            const std::string cell = model.CellView(row, column).toString().toStdString();
            const auto at = static_cast<std::size_t>(column);
            fields[at] = numbers[at] ? cell : Exchange::SpreadsheetText(cell);
        }
        Exchange::AppendCsvRecord(text, fields);
    }
    return QString::fromStdString(text);
}

void ListCommands::Copy() {
    if (!m_offered())
        return;
    const QString text = SelectedRowText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void ListCommands::ExportToCsv() {
    if (!m_offered())
        return;
    QFileDialog dialog(m_list.window(), QStringLiteral("Export to CSV"));
    dialog.setObjectName(QStringLiteral("dlgExportCsv"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("CSV files (*.csv)"));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(m_fileName);
    // A cancelled dialog, or one with no file chosen, writes nothing.
    if (m_seam.Exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    // The byte-order mark tells spreadsheets the file is UTF-8.
    const std::string text = "\xEF\xBB\xBF" + ListCsv().toStdString();
    // A failed write is shown in a stop message carrying its reason.
    if (const MKesLib::Status written = Exchange::WriteExportFile(path.toStdString(), text);
        !written.Ok())
        m_seam.StopMessage(m_list.window(), QStringLiteral("Export to CSV Failed"),
                           QString::fromStdString(written.Reason()));
}

void ListCommands::ShowMenu(const QPoint& globalPosition) {
    // The visibility check stops a second request from opening the menu again while it is open.
    if (!m_offered() || m_menu->isVisible())
        return;
    m_menu->popup(globalPosition);
}

bool ListCommands::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ContextMenu: {
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        QPoint position = menuEvent->globalPos();
        const int row = m_list.SelectedRow();
        // A menu called from the keyboard opens at the bottom-left of the selected row's first
        // cell. With no selection, it opens where the event says. Returning true keeps the list
        // from handling it too.
        if (menuEvent->reason() == QContextMenuEvent::Keyboard && row >= 0)
            position = m_list.viewport()->mapToGlobal(
                m_list.visualRect(m_list.Model()->index(row, 0)).bottomLeft());
        ShowMenu(position);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The right button opens the menu on the selected row; it must not
        // select another row behind the window's back.
        if (watched == m_list.viewport() &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            return true;
        break;
    // Accepting ShortcutOverride makes the copy key come back as a KeyPress instead of firing a
    // shortcut. Copy runs on the KeyPress alone, so it runs once.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            if (event->type() == QEvent::KeyPress)
                Copy();
            event->accept();
            return true;
        }
        if (key->key() == Qt::Key_Menu && event->type() == QEvent::KeyPress) {
            // The menu key is turned into a keyboard context-menu event and sent through this
            // filter, so it gets the same placement at the selected row.
            QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(),
                                        m_list.mapToGlobal(QPoint(0, 0)));
            eventFilter(watched, &menuEvent);
            return true;
        }
        break;
    }
    default:
        break;
    }
    // Every other event goes on to the list.
    return false;
}

} // namespace Ui
