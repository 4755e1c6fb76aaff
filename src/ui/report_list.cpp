#include "ui/report_list.h"

#include "ui/twips.h"

#include <QHeaderView>
#include <algorithm>

namespace Ui {

ReportListModel::ReportListModel(std::vector<ReportColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)) {}

int ReportListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= RowCount())
        return {};
    const ReportRow& row = m_rows[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return column < row.Cells.size() ? row.Cells[column] : QString();
    case Qt::ToolTipRole:
        return row.ToolTip.isEmpty() ? QVariant() : QVariant(row.ToolTip);
    case Qt::ForegroundRole:
        if (column < row.CellColours.size() && row.CellColours[column].isValid())
            return row.CellColours[column];
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[column].Alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const auto& column = m_columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return column.Header;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.Alignment | Qt::AlignVCenter);
    return {};
}

void ReportListModel::Clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int ReportListModel::AddRow(ReportRow row) {
    const int position = RowCount();
    beginInsertRows({}, position, position);
    m_rows.push_back(std::move(row));
    endInsertRows();
    return position;
}

QString ReportListModel::CellText(int row, int column) const {
    const auto& cells = Row(row).Cells;
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)]
                                                          : QString();
}

void ReportListModel::SetCellText(int row, int column, const QString& text) {
    auto& cells = m_rows[static_cast<std::size_t>(row)].Cells;
    if (cells.size() <= static_cast<std::size_t>(column))
        cells.resize(static_cast<std::size_t>(column) + 1);
    cells[static_cast<std::size_t>(column)] = text;
    emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

QColor ReportListModel::CellColour(int row, int column) const {
    const auto& colours = Row(row).CellColours;
    return static_cast<std::size_t>(column) < colours.size()
               ? colours[static_cast<std::size_t>(column)]
               : QColor();
}

void ReportListModel::SetCellColour(int row, int column, const QColor& colour) {
    auto& colours = m_rows[static_cast<std::size_t>(row)].CellColours;
    if (colours.size() <= static_cast<std::size_t>(column))
        colours.resize(static_cast<std::size_t>(column) + 1);
    colours[static_cast<std::size_t>(column)] = colour;
    emit dataChanged(index(row, column), index(row, column), {Qt::ForegroundRole});
}

void ReportListModel::SetRowToolTip(int row, const QString& toolTip) {
    m_rows[static_cast<std::size_t>(row)].ToolTip = toolTip;
}

void ReportListModel::SortRows(int column, Qt::SortOrder order) {
    emit layoutAboutToBeChanged();
    const auto c = static_cast<std::size_t>(column);
    auto text = [c](const ReportRow& row) -> const QString& {
        static const QString empty;
        return c < row.Cells.size() ? row.Cells[c] : empty;
    };
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const ReportRow& a, const ReportRow& b) {
        const int compared = QString::compare(text(a), text(b), Qt::CaseInsensitive);
        return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
    });
    emit layoutChanged();
}

ReportListView::ReportListView(std::vector<ReportColumn> columns, QWidget* parent)
    : QTreeView(parent), m_model(new ReportListModel(std::move(columns), this)) {
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setHighlightSections(false);
    const auto& cols = m_model->Columns();
    for (std::size_t c = 0; c < cols.size(); ++c)
        setColumnWidth(static_cast<int>(c), ToPixels(cols[c].WidthTwips));
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { emit RowClicked(index.row()); });
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit HeaderClicked(section); });
}

int ReportListView::SelectedRow() const {
    const auto rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ReportListView::SelectRow(int row) {
    if (row < 0 || row >= RowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row, 0);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ReportListView::ScrollToRow(int row) {
    if (row >= 0 && row < RowCount())
        scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
}

void ReportListView::ClearRows() { m_model->Clear(); }

void ReportListView::SetColumnWidthTwips(int column, double twips) {
    m_model->Columns()[static_cast<std::size_t>(column)].WidthTwips = twips;
    setColumnWidth(column, ToPixels(twips));
}

double ReportListView::ColumnWidthTwips(int column) const {
    return m_model->Columns()[static_cast<std::size_t>(column)].WidthTwips;
}

} // namespace Ui
