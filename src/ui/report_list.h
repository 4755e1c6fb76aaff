#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QTreeView>
#include <optional>
#include <vector>

namespace Ui {

struct ReportColumn {
    QString Header;
    double WidthTwips = 1440;
    Qt::Alignment Alignment = Qt::AlignLeft;
    // Remembered per column by its owner (a sort direction, say).
    QString Tag;
};

struct ReportRow {
    std::vector<QString> Cells; // the row text first, then the sub-items
    QString Tag;
    QString ToolTip;
    // Per-cell text colours; empty or missing entries use the list's own colour.
    std::vector<QColor> CellColours;
};

// The rows of a report-style list view: texts, a hidden tag and a tooltip per
// row, and a text colour per cell.
class ReportListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportListModel(std::vector<ReportColumn> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    std::vector<ReportColumn>& Columns() { return m_columns; }
    const std::vector<ReportColumn>& Columns() const { return m_columns; }

    void Clear();
    int AddRow(ReportRow row);
    void Reserve(std::size_t rows) { m_rows.reserve(rows); }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const ReportRow& Row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);
    QColor CellColour(int row, int column) const;
    void SetCellColour(int row, int column, const QColor& colour);
    void SetRowToolTip(int row, const QString& toolTip);

    // Orders the rows by the texts of one column; equal texts keep their order.
    void SortRows(int column, Qt::SortOrder order);

private:
    std::vector<ReportColumn> m_columns;
    std::vector<ReportRow> m_rows;
};

// A report-style list view with column headers, single selection of whole
// rows, and column widths in twips.
class ReportListView : public QTreeView {
    Q_OBJECT
public:
    ReportListView(std::vector<ReportColumn> columns, QWidget* parent = nullptr);

    ReportListModel* Model() const { return m_model; }
    int RowCount() const { return m_model->RowCount(); }
    // The selected row, or -1 when none is selected.
    int SelectedRow() const;
    void SelectRow(int row);
    void ScrollToRow(int row);
    void ClearRows();

    void SetColumnWidthTwips(int column, double twips);
    double ColumnWidthTwips(int column) const;

signals:
    void RowClicked(int row);
    void HeaderClicked(int column);

private:
    ReportListModel* m_model;
};

} // namespace Ui
