#include "ui/report_list.h"

#include "ui/twips.h"

#include <QHeaderView>
#include <algorithm>
#include <array>
#include <numeric>

namespace Ui {
namespace {

constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = std::size_t{1} << 20;

// Simple case folding of one UTF-16 unit; surrogates stand for themselves.
// A table, because sorting a million rows folds some hundred million units.
const std::array<char16_t, 65536>& FoldTable() {
    static const std::array<char16_t, 65536> table = [] {
        std::array<char16_t, 65536> folds{};
        for (char32_t unit = 0; unit < 65536; ++unit) {
            const char32_t folded = QChar::isSurrogate(unit) ? unit : QChar::toCaseFolded(unit);
            folds[unit] = static_cast<char16_t>(folded <= 0xFFFF ? folded : unit);
        }
        return folds;
    }();
    return table;
}

// Case-insensitive order of two texts whose first `from` units already agree.
int CompareFolded(QStringView a, QStringView b, qsizetype from, const std::array<char16_t, 65536>& fold) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = from; i < common; ++i) {
        const int difference = int(fold[a[i].unicode()]) - int(fold[b[i].unicode()]);
        if (difference != 0)
            return difference;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The first eight folded units of a text, packed so that comparing the keys
// as numbers orders the texts as CompareFolded does, up to a tie. Most
// comparisons of a sort end here, in memory that lies together.
struct SortKey {
    std::uint64_t High;
    std::uint64_t Low;
    std::uint32_t Position; // the row's place before the sort: keeps ties in order
    std::uint32_t Stored;
};

constexpr qsizetype kKeyUnits = 8;

SortKey MakeKey(QStringView text, std::uint32_t position, std::uint32_t stored,
                const std::array<char16_t, 65536>& fold) {
    std::uint64_t parts[2] = {0, 0};
    for (qsizetype i = 0; i < kKeyUnits; ++i) {
        const std::uint64_t unit = i < text.size() ? fold[text[i].unicode()] : 0;
        parts[i / 4] |= unit << (16 * (3 - i % 4));
    }
    return {parts[0], parts[1], position, stored};
}

} // namespace

ReportTextStore::ReportTextStore()
    : m_decoder(QStringConverter::Utf8,
                QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom) {}

char16_t* ReportTextStore::Room(std::size_t length, Ref& ref) {
    if (m_blocks.empty() || m_capacity - m_used < length) {
        std::size_t size = m_blocks.empty() ? kFirstBlock : std::min(m_capacity * 2, kLargestBlock);
        size = std::max(size, length);
        m_blocks.push_back(std::make_unique<char16_t[]>(size));
        m_capacity = size;
        m_used = 0;
    }
    ref.Block = static_cast<std::uint32_t>(m_blocks.size() - 1);
    ref.Offset = static_cast<std::uint32_t>(m_used);
    return m_blocks.back().get() + m_used;
}

ReportTextStore::Ref ReportTextStore::Add(QStringView text) {
    Ref ref;
    if (text.isEmpty())
        return ref;
    const auto length = static_cast<std::size_t>(text.size());
    char16_t* out = Room(length, ref);
    std::copy(text.utf16(), text.utf16() + length, out);
    ref.Length = static_cast<std::uint32_t>(length);
    m_used += length;
    return ref;
}

ReportTextStore::Ref ReportTextStore::AddUtf8(std::string_view text) {
    Ref ref;
    if (text.empty())
        return ref;
    const auto room = static_cast<std::size_t>(m_decoder.requiredSpace(static_cast<qsizetype>(text.size())));
    char16_t* out = Room(room, ref);
    QChar* start = reinterpret_cast<QChar*>(out);
    QChar* end = m_decoder.appendToBuffer(start, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    const auto length = static_cast<std::size_t>(end - start);
    ref.Length = static_cast<std::uint32_t>(length);
    m_used += length;
    return ref;
}

QStringView ReportTextStore::View(Ref ref) const {
    if (ref.Length == 0)
        return {};
    return QStringView(m_blocks[ref.Block].get() + ref.Offset, static_cast<qsizetype>(ref.Length));
}

void ReportTextStore::Clear() {
    m_blocks.clear();
    m_capacity = 0;
    m_used = 0;
}

ReportListModel::ReportListModel(std::vector<ReportColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)),
      m_columnCount(static_cast<int>(m_columns.size())),
      m_slotsPerRow(m_columns.size() + 2) {}

int ReportListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columnCount;
}

QStringView ReportListModel::StoredText(std::uint32_t stored, int item) const {
    return m_texts.View(m_slots[Slot(stored, item)]);
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= RowCount() || index.column() >= m_columnCount)
        return {};
    const std::uint32_t stored = m_order[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return StoredText(stored, column).toString();
    case Qt::ToolTipRole: {
        const QStringView tip = StoredText(stored, m_columnCount + 1);
        return tip.isEmpty() ? QVariant() : QVariant(tip.toString());
    }
    case Qt::ForegroundRole: {
        const auto found = m_colours.find(stored);
        if (found != m_colours.end() && static_cast<std::size_t>(column) < found->second.size() &&
            found->second[static_cast<std::size_t>(column)].isValid())
            return found->second[static_cast<std::size_t>(column)];
        return {};
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[static_cast<std::size_t>(column)].Alignment | Qt::AlignVCenter);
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
    m_texts.Clear();
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_order.clear();
    m_order.shrink_to_fit();
    m_colours.clear();
    m_appending = false;
    m_firstAppended = 0;
    endResetModel();
}

void ReportListModel::Reserve(std::size_t rows) {
    m_slots.reserve(rows * m_slotsPerRow);
    m_order.reserve(rows);
}

std::uint32_t ReportListModel::StoreRow(const ReportRow& row) {
    const std::uint32_t stored = StoredRowCount();
    for (int column = 0; column < m_columnCount; ++column) {
        const auto c = static_cast<std::size_t>(column);
        m_slots.push_back(c < row.Cells.size() ? m_texts.Add(row.Cells[c]) : ReportTextStore::Ref{});
    }
    m_slots.push_back(m_texts.Add(row.Tag));
    m_slots.push_back(m_texts.Add(row.ToolTip));
    if (std::any_of(row.CellColours.begin(), row.CellColours.end(),
                    [](const QColor& colour) { return colour.isValid(); }))
        m_colours[stored] = row.CellColours;
    return stored;
}

int ReportListModel::PlaceFor(std::uint32_t stored) const {
    // After every row that sorts before it or equal to it.
    const auto& fold = FoldTable();
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    const auto place = std::upper_bound(m_order.begin(), m_order.end(), stored,
                                        [&](std::uint32_t newRow, std::uint32_t shown) {
                                            const int compared = CompareFolded(
                                                StoredText(newRow, m_sortColumn),
                                                StoredText(shown, m_sortColumn), 0, fold);
                                            return descending ? compared > 0 : compared < 0;
                                        });
    return static_cast<int>(place - m_order.begin());
}

int ReportListModel::AddRow(ReportRow row) {
    if (m_appending)
        EndAppend();
    const std::uint32_t stored = StoreRow(row);
    const int position = m_sorted ? PlaceFor(stored) : RowCount();
    beginInsertRows({}, position, position);
    m_order.insert(m_order.begin() + position, stored);
    endInsertRows();
    return position;
}

ReportRow ReportListModel::Row(int row) const {
    ReportRow copy;
    const std::uint32_t stored = m_order[static_cast<std::size_t>(row)];
    for (int column = 0; column < m_columnCount; ++column)
        copy.Cells.push_back(StoredText(stored, column).toString());
    copy.Tag = StoredText(stored, m_columnCount).toString();
    copy.ToolTip = StoredText(stored, m_columnCount + 1).toString();
    const auto found = m_colours.find(stored);
    if (found != m_colours.end())
        copy.CellColours = found->second;
    return copy;
}

QStringView ReportListModel::CellView(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= m_columnCount)
        return {};
    return StoredText(m_order[static_cast<std::size_t>(row)], column);
}

QString ReportListModel::CellText(int row, int column) const { return CellView(row, column).toString(); }

void ReportListModel::SetCellText(int row, int column, const QString& text) {
    if (column < 0 || column >= m_columnCount)
        return;
    m_slots[Slot(m_order[static_cast<std::size_t>(row)], column)] = m_texts.Add(text);
    emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

QColor ReportListModel::CellColour(int row, int column) const {
    const auto found = m_colours.find(m_order[static_cast<std::size_t>(row)]);
    if (found == m_colours.end() || static_cast<std::size_t>(column) >= found->second.size())
        return {};
    return found->second[static_cast<std::size_t>(column)];
}

void ReportListModel::SetCellColour(int row, int column, const QColor& colour) {
    auto& colours = m_colours[m_order[static_cast<std::size_t>(row)]];
    if (colours.size() <= static_cast<std::size_t>(column))
        colours.resize(static_cast<std::size_t>(column) + 1);
    colours[static_cast<std::size_t>(column)] = colour;
    emit dataChanged(index(row, column), index(row, column), {Qt::ForegroundRole});
}

QString ReportListModel::RowTag(int row) const {
    return StoredText(m_order[static_cast<std::size_t>(row)], m_columnCount).toString();
}

QString ReportListModel::RowToolTip(int row) const {
    return StoredText(m_order[static_cast<std::size_t>(row)], m_columnCount + 1).toString();
}

void ReportListModel::SetRowToolTip(int row, const QString& toolTip) {
    m_slots[Slot(m_order[static_cast<std::size_t>(row)], m_columnCount + 1)] = m_texts.Add(toolTip);
    emit dataChanged(index(row, 0), index(row, m_columnCount - 1), {Qt::ToolTipRole});
}

void ReportListModel::Reorder(int column, Qt::SortOrder order) {
    if (m_order.size() < 2)
        return;
    const auto& fold = FoldTable();
    std::vector<SortKey> keys;
    keys.reserve(m_order.size());
    for (std::size_t position = 0; position < m_order.size(); ++position)
        keys.push_back(MakeKey(StoredText(m_order[position], column), static_cast<std::uint32_t>(position),
                               m_order[position], fold));
    auto less = [&](const SortKey& a, const SortKey& b) {
        if (a.High != b.High)
            return a.High < b.High;
        if (a.Low != b.Low)
            return a.Low < b.Low;
        const int compared = CompareFolded(StoredText(a.Stored, column), StoredText(b.Stored, column),
                                           kKeyUnits, fold);
        return compared != 0 ? compared < 0 : a.Position < b.Position;
    };
    auto greater = [&](const SortKey& a, const SortKey& b) {
        if (a.High != b.High)
            return a.High > b.High;
        if (a.Low != b.Low)
            return a.Low > b.Low;
        const int compared = CompareFolded(StoredText(a.Stored, column), StoredText(b.Stored, column),
                                           kKeyUnits, fold);
        return compared != 0 ? compared > 0 : a.Position < b.Position;
    };

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> storedBefore;
    storedBefore.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        storedBefore.push_back(m_order[static_cast<std::size_t>(index.row())]);

    if (order == Qt::AscendingOrder)
        std::sort(keys.begin(), keys.end(), less);
    else
        std::sort(keys.begin(), keys.end(), greater);
    for (std::size_t position = 0; position < keys.size(); ++position)
        m_order[position] = keys[position].Stored;

    if (!before.isEmpty()) {
        std::vector<std::uint32_t> shownAt(StoredRowCount());
        for (std::size_t position = 0; position < m_order.size(); ++position)
            shownAt[m_order[position]] = static_cast<std::uint32_t>(position);
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype k = 0; k < before.size(); ++k)
            after.push_back(index(static_cast<int>(shownAt[storedBefore[static_cast<std::size_t>(k)]]),
                                  before[k].column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ReportListModel::SortRows(int column, Qt::SortOrder order) {
    if (m_appending)
        EndAppend();
    if (column >= 0 && column < m_columnCount)
        Reorder(column, order);
}

void ReportListModel::SetSort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= m_columnCount)
        return;
    if (m_appending)
        EndAppend();
    m_sorted = true;
    m_sortColumn = column;
    m_sortOrder = order;
    Reorder(column, order);
}

void ReportListModel::BeginAppend(std::size_t expectedRows) {
    if (m_appending)
        return;
    m_appending = true;
    m_firstAppended = StoredRowCount();
    if (expectedRows > 0)
        Reserve(StoredRowCount() + expectedRows);
}

void ReportListModel::AppendRowUtf8(std::initializer_list<std::string_view> cells,
                                    std::string_view toolTip, std::string_view tag) {
    if (!m_appending)
        BeginAppend();
    auto cell = cells.begin();
    for (int column = 0; column < m_columnCount; ++column) {
        m_slots.push_back(cell != cells.end() ? m_texts.AddUtf8(*cell) : ReportTextStore::Ref{});
        if (cell != cells.end())
            ++cell;
    }
    m_slots.push_back(m_texts.AddUtf8(tag));
    m_slots.push_back(m_texts.AddUtf8(toolTip));
}

QStringView ReportListModel::AppendedCell(int column) const {
    if (!m_appending || StoredRowCount() == m_firstAppended || column < 0 || column >= m_columnCount)
        return {};
    return StoredText(StoredRowCount() - 1, column);
}

void ReportListModel::EndAppend() {
    if (!m_appending)
        return;
    m_appending = false;
    const std::uint32_t first = m_firstAppended;
    const std::uint32_t last = StoredRowCount();
    if (last == first)
        return;
    const int shownBefore = RowCount();
    beginInsertRows({}, shownBefore, shownBefore + static_cast<int>(last - first) - 1);
    m_order.resize(m_order.size() + (last - first));
    std::iota(m_order.begin() + shownBefore, m_order.end(), first);
    endInsertRows();
    if (m_sorted)
        Reorder(m_sortColumn, m_sortOrder);
}

int ReportListModel::FindRowStartingWith(int column, QStringView text) const {
    if (column < 0 || column >= m_columnCount)
        return -1;
    const auto& fold = FoldTable();
    for (std::size_t position = 0; position < m_order.size(); ++position) {
        const QStringView candidate = StoredText(m_order[position], column);
        if (candidate.size() >= text.size() &&
            CompareFolded(candidate.first(text.size()), text, 0, fold) == 0)
            return static_cast<int>(position);
    }
    return -1;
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
