#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <unordered_map>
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

// The texts of a list, kept end to end in large blocks: a list of a million
// rows would otherwise hold three million separately allocated strings.
// Clearing keeps the blocks for the next fill, since a list is mostly filled
// again to about the size it had.
class ReportTextStore {
public:
    struct Ref {
        std::uint32_t Block = 0;
        std::uint32_t Offset = 0;
        std::uint32_t Length = 0;
    };

    ReportTextStore();
    Ref Add(QStringView text);
    // Malformed UTF-8 comes in as replacement characters.
    Ref AddUtf8(std::string_view text);
    QStringView View(Ref ref) const;
    void Clear();

private:
    char16_t* Room(std::size_t length, Ref& ref);

    struct Block {
        std::unique_ptr<char16_t[]> Units;
        std::size_t Capacity = 0;
    };
    std::vector<Block> m_blocks;
    std::size_t m_current = 0; // the block being filled
    std::size_t m_used = 0;    // of that block
    QStringDecoder m_decoder;
};

// The rows of a report-style list view: texts, a hidden tag and a tooltip per
// row, and a text colour per cell. It sorts itself (case-insensitive, equal
// texts keep their order) and, once sorting is switched on with SetSort,
// places every row added later by that order.
//
// Rows are numbered in the order shown. Many rows at once go in between
// BeginAppend and EndAppend: the views learn of them in one step and a sorted
// list sorts them once, instead of once per row.
class ReportListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportListModel(std::vector<ReportColumn> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The number of columns is fixed when the list is made; widths, headers
    // and tags may change.
    std::vector<ReportColumn>& Columns() { return m_columns; }
    const std::vector<ReportColumn>& Columns() const { return m_columns; }

    void Clear();
    // Returns the row it lands on: the end, or its place by the sort order.
    int AddRow(const ReportRow& row);
    void Reserve(std::size_t rows);
    int RowCount() const { return static_cast<int>(m_order.size()); }
    // A copy of the row's texts, tag, tooltip and colours.
    ReportRow Row(int row) const;
    QString CellText(int row, int column) const;
    // The same text without a copy; valid until the list next changes.
    QStringView CellView(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);
    QColor CellColour(int row, int column) const;
    void SetCellColour(int row, int column, const QColor& colour);
    QString RowTag(int row) const;
    QString RowToolTip(int row) const;
    // Where a row was stored without a tooltip, the tooltip is made when it
    // is asked for, from the row's stored number: a long list need not keep
    // a text per row that few will ever see.
    using ToolTipSource = std::function<QString(std::uint32_t stored)>;
    void SetToolTipSource(ToolTipSource source) { m_toolTipSource = std::move(source); }

    // Orders the rows once by the texts of one column; rows added later go
    // to the end.
    void SortRows(int column, Qt::SortOrder order);
    // Switches sorting on (it stays on, also across Clear) and orders the rows.
    void SetSort(int column, Qt::SortOrder order);
    bool IsSorted() const { return m_sorted; }
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    void BeginAppend(std::size_t expectedRows = 0);
    // Texts in UTF-8 go straight into the list's own storage.
    void AppendRowUtf8(std::initializer_list<std::string_view> cells, std::string_view toolTip = {},
                       std::string_view tag = {});
    // A note on a cell: its tooltip instead of the row's, and the note icon
    // beside its text (a finding of the check, say). An empty note removes it.
    void SetCellNote(int row, int column, const QString& note);
    QString CellNote(int row, int column) const;
    void SetNoteIcon(const QIcon& icon) { m_noteIcon = icon; }
    // The text colour of a cell of the row appended last.
    void SetAppendedCellColour(int column, const QColor& colour);
    // A cell of the row appended last, before EndAppend shows it.
    QStringView AppendedCell(int column) const;
    void EndAppend();
    bool Appending() const { return m_appending; }

    // Rows as they were stored, shown or not: a list that shows only some of
    // them (a filter) keeps every row, and numbers them in the order added.
    std::uint32_t StoredRows() const { return StoredRowCount(); }
    std::uint32_t StoredIndex(int row) const { return m_order[static_cast<std::size_t>(row)]; }
    QStringView StoredCellView(std::uint32_t stored, int column) const;
    // Stores a row without showing it; one that is not selectable stands for
    // no record (an opening balance above a filtered list, say).
    std::uint32_t StoreHiddenRow(const ReportRow& row, bool selectable);
    // Shows exactly these stored rows, in this order, instead of those shown.
    void ShowStoredRows(std::vector<std::uint32_t> order);
    bool RowSelectable(int row) const;

    // The first row from the top, in the order shown, whose text in the
    // column starts with `text`, comparing without regard to letter case; -1
    // when none does.
    int FindRowStartingWith(int column, QStringView text) const;

private:
    std::size_t Slot(std::uint32_t stored, int item) const {
        return static_cast<std::size_t>(stored) * m_slotsPerRow + static_cast<std::size_t>(item);
    }
    QStringView StoredText(std::uint32_t stored, int item) const;
    QColor StoredColour(std::uint32_t stored, int column) const;
    void SetStoredColour(std::uint32_t stored, int column, const QColor& colour);
    std::size_t ColourCell(std::uint32_t stored, int column) const {
        return static_cast<std::size_t>(stored) * static_cast<std::size_t>(m_columnCount) +
               static_cast<std::size_t>(column);
    }
    QString StoredToolTip(std::uint32_t stored) const;
    std::uint32_t StoredRowCount() const {
        return static_cast<std::uint32_t>(m_slots.size() / m_slotsPerRow);
    }
    std::uint32_t StoreRow(const ReportRow& row);
    static std::uint64_t NoteKey(std::uint32_t stored, int column) {
        return static_cast<std::uint64_t>(stored) << 32 | static_cast<std::uint32_t>(column);
    }
    void Reorder(int column, Qt::SortOrder order);
    int PlaceFor(std::uint32_t stored) const;

    std::vector<ReportColumn> m_columns;
    int m_columnCount;
    std::size_t m_slotsPerRow; // the cells, then the tag, then the tooltip
    ReportTextStore m_texts;
    std::vector<ReportTextStore::Ref> m_slots;
    std::vector<std::uint32_t> m_order; // shown row -> stored row
    // A cell's colour as its entry in the palette, 0 for none: a list of a
    // million rows, some coloured, holds two bytes per cell and no map. The
    // cells are kept only once some cell has a colour.
    std::vector<QColor> m_palette{QColor()};
    std::vector<std::uint16_t> m_cellColours;
    ToolTipSource m_toolTipSource;
    std::unordered_map<std::uint64_t, QString> m_notes; // by stored row and column
    std::vector<std::uint32_t> m_unselectable;          // stored rows, few
    QIcon m_noteIcon;
    bool m_appending = false;
    std::uint32_t m_firstAppended = 0;
    bool m_sorted = false;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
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

protected:
    // A list with the keyboard focus says so with a frame in the theme's
    // highlight colour: a selected row alone looks the same in both lists.
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ReportListModel* m_model;
};

} // namespace Ui
