/*
 * Keeps report rows compactly and shows them through a table model and a tree view.
 * ReportTextStore packs every text as UTF-16 into blocks and hands back a Ref of block, offset and
 * length. For each stored row the model keeps one Ref per column plus the tag and the tooltip in
 * m_slots, and m_order maps each shown row to its stored row. Rows arrive one at a time through
 * AddRow, which places them by binary search while sorted, or in bulk between BeginAppend and
 * EndAppend, which shows them all at once and sorts again.
 */
#include "ui/report_list.h"

#include "ui/look.h"
#include "ui/shown_text.h"
#include "ui/twips.h"

#include <QHeaderView>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <numeric>

namespace Ui {
namespace {

// Blocks start at 4096 units and double up to 1,048,576. A longer text gets a block of exactly its
// own length.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = std::size_t{1} << 20;

// Simple case folding of one UTF-16 unit; surrogates stand for themselves.
// A table, because sorting a million rows folds some hundred million units.
const std::array<char16_t, 65536>& FoldTable() {
    // Built once, on the first call, as a function-local static.
    static const std::array<char16_t, 65536> table = [] {
        std::array<char16_t, 65536> folds{};
        for (char32_t unit = 0; unit < 65536; ++unit) {
            const char32_t folded = QChar::isSurrogate(unit) ? unit : QChar::toCaseFolded(unit);
            // A fold that needs more than 16 bits keeps the unit itself, so every entry fits a
            // char16_t.
            folds[unit] = static_cast<char16_t>(folded <= 0xFFFF ? folded : unit);
        }
        return folds;
    }();
    return table;
}

// Case-insensitive order of two texts: by folded units, a text before any
// longer text that starts with it.
int CompareFolded(QStringView a, QStringView b, const std::array<char16_t, 65536>& fold) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        // Units are compared by their folded values: "Abc" against "abd" ties on A/a and b, then
        // gives 'c' - 'd' = -1.
        const int difference = int(fold[a[i].unicode()]) - int(fold[b[i].unicode()]);
        if (difference != 0)
            return difference;
    }
    // Once one text runs out, the shorter one comes first: "ab" sorts before "abc".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Six folded units of a text, from unit 6 * level on, packed so that
// comparing keys as numbers orders texts as CompareFolded does. Each unit is
// stored plus one, leaving 0 for "the text has ended", so a shorter text
// sorts before a longer one that starts the same. Most comparisons of a sort
// end on the keys, in memory that lies together; only texts that tie over six
// units are looked at again, six units further on.
struct SortKey {
    // Units 0 to 2 of the six, in 21-bit slots with the earliest unit highest; Low holds units 3
    // to 5 the same way.
    std::uint64_t High;
    std::uint64_t Low;
    std::uint32_t Position; // the row's place before the sort: keeps ties in order
    // The row's stored number, used to fetch its text again for the next six units and to write
    // the order back.
    std::uint32_t Stored;
};

constexpr qsizetype kKeyUnits = 6;
// A unit plus one needs at most 17 bits. Three slots of 21 bits fill 63 bits of each word.
constexpr int kSlotBits = 21;
// Masks the lowest slot of Low, which is the sixth unit of the key.
constexpr std::uint64_t kLastSlot = (std::uint64_t{1} << kSlotBits) - 1;

void FillKey(SortKey& key, QStringView text, int level, const std::array<char16_t, 65536>& fold) {
    std::uint64_t words[2] = {0, 0};
    const qsizetype from = kKeyUnits * level;
    for (qsizetype i = 0; i < kKeyUnits; ++i) {
        const qsizetype at = from + i;
        const std::uint64_t slot =
            at < text.size() ? std::uint64_t{fold[text[at].unicode()]} + 1 : 0;
        // Unit 0 goes to bit 42 of High, unit 1 to bit 21 and unit 2 to bit 0, then units 3 to 5
        // into Low the same way. "AB" at level 0 gives High = ('a'+1)<<42 | ('b'+1)<<21 and Low =
        // 0.
        words[i / 3] |= slot << (kSlotBits * (2 - i % 3));
    }
    key.High = words[0];
    key.Low = words[1];
}

// Sorts by the keys, then sorts every run of keys that tie, and whose texts
// go on, by the next six units, until no tie is left but equal texts.
template <typename TextOf, typename SlotAhead, typename TextAhead>
void SortKeys(std::vector<SortKey>& keys, bool descending, TextOf textOf, SlotAhead slotAhead,
              TextAhead textAhead, const std::array<char16_t, 65536>& fold) {
    constexpr std::size_t kAhead = 8;
    // Descending flips only the key comparison. Ties still go by Position ascending, so equal
    // texts keep the order they were shown in.
    auto before = [descending](const SortKey& a, const SortKey& b) {
        if (a.High != b.High)
            return descending ? a.High > b.High : a.High < b.High;
        if (a.Low != b.Low)
            return descending ? a.Low > b.Low : a.Low < b.Low;
        return a.Position < b.Position;
    };
    struct Run {
        std::size_t Begin;
        std::size_t End;
        int Level;
    };
    // A stack of runs still to sort. The whole range starts at level 0, whose keys the caller has
    // already filled.
    std::vector<Run> runs = {{0, keys.size(), 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        // At a deeper level the keys of the run are refilled from units 6 * level on before
        // sorting.
        if (run.Level > 0)
            for (std::size_t k = run.Begin; k < run.End; ++k) {
                // The texts of a run lie all over memory: ask for where each
                // one is, then for the text itself, a few rows ahead.
                if (k + 2 * kAhead < run.End)
                    slotAhead(keys[k + 2 * kAhead].Stored);
                if (k + kAhead < run.End)
                    textAhead(keys[k + kAhead].Stored);
                FillKey(keys[k], textOf(keys[k].Stored), run.Level, fold);
            }
        std::sort(keys.begin() + static_cast<std::ptrdiff_t>(run.Begin),
                  keys.begin() + static_cast<std::ptrdiff_t>(run.End), before);
        for (std::size_t first = run.Begin; first < run.End;) {
            std::size_t next = first + 1;
            while (next < run.End && keys[next].High == keys[first].High &&
                   keys[next].Low == keys[first].Low)
                ++next;
            // If the sixth slot is empty, the tied texts ended within these units and are equal
            // after folding, so nothing is left to sort. "abcdefX" and "abcdefY" tie here with a
            // full sixth slot, so their run goes on to level 1.
            if (next - first > 1 && (keys[first].Low & kLastSlot) != 0)
                runs.push_back({first, next, run.Level + 1});
            first = next;
        }
    }
}

} // namespace

// Stateless: each call decodes its bytes alone and carries nothing into the next text. A leading
// byte-order mark is kept as a character instead of being dropped.
ReportTextStore::ReportTextStore()
    : m_decoder(QStringConverter::Utf8,
                QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom) {}

char16_t* ReportTextStore::Room(std::size_t length, Ref& ref) {
    // The text must fit in what is left of the current block; otherwise the store moves on to the
    // next block.
    if (m_blocks.empty() || m_blocks[m_current].Capacity - m_used < length) {
        const bool first = m_blocks.empty();
        const std::size_t next = first ? 0 : m_current + 1;
        // A block kept from before Clear is reused when it is big enough; otherwise a new block is
        // inserted at that index. Blocks past m_current have not been used since Clear, so
        // inserting there shifts no live Ref.
        if (next >= m_blocks.size() || m_blocks[next].Capacity < length) {
            std::size_t size =
                first ? kFirstBlock : std::min(m_blocks[m_current].Capacity * 2, kLargestBlock);
            size = std::max(size, length);
            // Not zeroed: every unit is written before it is read.
            m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(next),
                            Block{std::unique_ptr<char16_t[]>(new char16_t[size]), size});
        }
        m_current = next;
        m_used = 0;
    }
    ref.Block = static_cast<std::uint32_t>(m_current);
    ref.Offset = static_cast<std::uint32_t>(m_used);
    // m_used is not advanced here: the caller adds only the units it actually wrote.
    return m_blocks[m_current].Units.get() + m_used;
}

ReportTextStore::Ref ReportTextStore::Add(QStringView text) {
    Ref ref;
    // An empty text takes no room; its Ref has length 0, which View turns into an empty view.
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
    const auto size = static_cast<qsizetype>(text.size());
    // The larger of the byte count and the decoder's worst case, so the units always fit. The part
    // not used stays free for the next text.
    const auto room = static_cast<std::size_t>(std::max(size, m_decoder.requiredSpace(size)));
    char16_t* out = Room(room, ref);
    // Most texts are plain ASCII, which needs widening only; the decoder
    // takes over at the first byte that is not.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    qsizetype plain = 0;
    // Eight bytes at a time; any byte with its high bit set stops the fast scan.
    for (std::uint64_t eight = 0; plain + 8 <= size; plain += 8) {
        std::memcpy(&eight, bytes + plain, 8);
        if (eight & 0x8080808080808080ULL)
            break;
    }
    while (plain < size && bytes[plain] < 0x80)
        ++plain;
    // Each ASCII byte is widened to one unit.
    std::copy(bytes, bytes + plain, out);
    std::size_t length = static_cast<std::size_t>(plain);
    if (plain < size) {
        QChar* start = reinterpret_cast<QChar*>(out + plain);
        // E.g. "Café" is 5 bytes: "Caf" is widened, then the decoder turns the last two bytes into
        // one unit, giving a length of 4.
        QChar* end =
            m_decoder.appendToBuffer(start, QByteArrayView(text.data() + plain, size - plain));
        length += static_cast<std::size_t>(end - start);
    }
    ref.Length = static_cast<std::uint32_t>(length);
    m_used += length;
    return ref;
}

QStringView ReportTextStore::View(Ref ref) const {
    if (ref.Length == 0)
        return {};
    // Block memory never moves, even when the block vector inserts, so a view stays valid until
    // Clear lets its units be overwritten.
    return QStringView(m_blocks[ref.Block].Units.get() + ref.Offset,
                       static_cast<qsizetype>(ref.Length));
}

// The blocks are kept for reuse. Refs and views from before point at units that later Adds
// overwrite.
void ReportTextStore::Clear() {
    m_current = 0;
    m_used = 0;
}

ReportListModel::ReportListModel(std::vector<ReportColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)),
      m_columnCount(static_cast<int>(m_columns.size())), m_slotsPerRow(m_columns.size() + 2) {}

int ReportListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columnCount;
}

QStringView ReportListModel::StoredText(std::uint32_t stored, int item) const {
    return m_texts.View(m_slots[Slot(stored, item)]);
}

QColor ReportListModel::StoredColour(std::uint32_t stored, int column) const {
    const std::size_t cell = ColourCell(stored, column);
    // Entry 0 means no colour. A cell beyond the colour vector, which grows only when needed, has
    // none either.
    if (cell < m_cellColours.size() && m_cellColours[cell] != 0)
        return m_palette[m_cellColours[cell]];
    return {};
}

void ReportListModel::SetStoredColour(std::uint32_t stored, int column, const QColor& colour) {
    std::uint16_t entry = 0;
    if (colour.isValid()) {
        // The search starts at entry 1 because 0 stands for "no colour". A colour already there is
        // reused.
        const auto found = std::find(m_palette.begin() + 1, m_palette.end(), colour);
        if (found != m_palette.end()) {
            entry = static_cast<std::uint16_t>(found - m_palette.begin());
        } else if (m_palette.size() <= std::numeric_limits<std::uint16_t>::max()) {
            entry = static_cast<std::uint16_t>(m_palette.size());
            m_palette.push_back(colour);
        }
    }
    const std::size_t cell = ColourCell(stored, column);
    // Clearing a cell the vector does not reach needs no growth. Otherwise the vector grows to
    // cover at least every stored row.
    if (cell >= m_cellColours.size()) {
        if (entry == 0)
            return;
        m_cellColours.resize(std::max<std::size_t>(
            cell + 1, static_cast<std::size_t>(StoredRowCount()) * m_columnCount));
    }
    m_cellColours[cell] = entry;
}

QString ReportListModel::StoredToolTip(std::uint32_t stored) const {
    const QStringView kept = StoredText(stored, m_columnCount + 1);
    // With no tooltip kept for the row, the source callback, if set, makes one on demand.
    if (kept.isEmpty() && m_toolTipSource)
        return m_toolTipSource(stored);
    return kept.toString();
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= RowCount() || index.column() >= m_columnCount)
        return {};
    // m_order turns the shown row into the stored row that holds its texts.
    const std::uint32_t stored = m_order[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    // The list keeps every text whole; only what is laid out is bounded.
    case Qt::DisplayRole:
        return ShownText(StoredText(stored, column));
    case Qt::ToolTipRole: {
        // A coloured cell says what its colour means, before the cell's own tip.
        const QString state = EditStateText(StoredColour(stored, column), true);
        QString tip;
        if (!m_notes.empty()) {
            const auto note = m_notes.find(NoteKey(stored, column));
            if (note != m_notes.end())
                tip = ShownText(note->second);
        }
        if (tip.isEmpty())
            tip = ShownText(StoredToolTip(stored));
        if (!state.isEmpty())
            return tip.isEmpty() ? state : state + QStringLiteral("\n") + tip;
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::AccessibleDescriptionRole: {
        const QString state = EditStateText(StoredColour(stored, column), true);
        return state.isEmpty() ? QVariant() : QVariant(state);
    }
    case Qt::ForegroundRole: {
        const QColor colour = StoredColour(stored, column);
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[static_cast<std::size_t>(column)].Alignment |
                                   Qt::AlignVCenter);
    case Qt::DecorationRole:
        if (!m_notes.empty() && m_notes.count(NoteKey(stored, column)) > 0)
            return m_noteIcon;
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Rows stored as unselectable lose ItemIsSelectable, so the view cannot select them.
    if (index.isValid() && !RowSelectable(index.row()))
        flags &= ~Qt::ItemIsSelectable;
    return flags;
}

bool ReportListModel::RowSelectable(int row) const {
    if (row < 0 || row >= RowCount())
        return false;
    // A linear search; the list is empty unless hidden rows were stored as unselectable.
    return m_unselectable.empty() ||
           std::find(m_unselectable.begin(), m_unselectable.end(),
                     m_order[static_cast<std::size_t>(row)]) == m_unselectable.end();
}

QStringView ReportListModel::StoredCellView(std::uint32_t stored, int column) const {
    if (stored >= StoredRowCount() || column < 0 || column >= m_columnCount)
        return {};
    return StoredText(stored, column);
}

std::uint32_t ReportListModel::StoreHiddenRow(const ReportRow& row, bool selectable) {
    // A pending append would otherwise show this row too when EndAppend lists the rows stored
    // since it began.
    if (m_appending)
        EndAppend();
    const std::uint32_t stored = StoreRow(row);
    if (!selectable)
        m_unselectable.push_back(stored);
    return stored;
}

void ReportListModel::ShowStoredRows(std::vector<std::uint32_t> order) {
    if (m_appending)
        EndAppend();
    const std::uint32_t stored = StoredRowCount();
    // Numbers past the stored rows are dropped. A shown set smaller than the stored rows makes
    // Reorder do nothing.
    order.erase(std::remove_if(order.begin(), order.end(),
                               [stored](std::uint32_t row) { return row >= stored; }),
                order.end());
    beginResetModel();
    m_order = std::move(order);
    endResetModel();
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
    // The text store keeps its blocks. The colour palette and the sort settings also survive.
    m_texts.Clear();
    m_slots.clear();
    m_order.clear();
    m_cellColours.clear();
    m_notes.clear();
    m_unselectable.clear();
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
        // Missing cells are stored empty; cells beyond the column count are ignored, and so are
        // colours beyond it.
        m_slots.push_back(c < row.Cells.size() ? m_texts.Add(row.Cells[c])
                                               : ReportTextStore::Ref{});
    }
    m_slots.push_back(m_texts.Add(row.Tag));
    m_slots.push_back(m_texts.Add(row.ToolTip));
    for (std::size_t column = 0; column < row.CellColours.size(); ++column)
        if (row.CellColours[column].isValid() && column < static_cast<std::size_t>(m_columnCount))
            SetStoredColour(stored, static_cast<int>(column), row.CellColours[column]);
    return stored;
}

int ReportListModel::PlaceFor(std::uint32_t stored) const {
    // After every row that sorts before it or equal to it.
    const auto& fold = FoldTable();
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    // upper_bound needs the shown rows already in sort order. A row equal to shown ones goes after
    // them; descending flips the test.
    const auto place = std::upper_bound(
        m_order.begin(), m_order.end(), stored, [&](std::uint32_t newRow, std::uint32_t shown) {
            const int compared = CompareFolded(StoredText(newRow, m_sortColumn),
                                               StoredText(shown, m_sortColumn), fold);
            return descending ? compared > 0 : compared < 0;
        });
    return static_cast<int>(place - m_order.begin());
}

int ReportListModel::AddRow(const ReportRow& row) {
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
    copy.ToolTip = StoredToolTip(stored);
    for (int column = 0; column < m_columnCount; ++column) {
        const QColor colour = StoredColour(stored, column);
        if (!colour.isValid())
            continue;
        // The vector reaches as far as the last coloured column: a colour only in column 2 gives
        // three entries, the first two invalid.
        copy.CellColours.resize(static_cast<std::size_t>(column) + 1);
        copy.CellColours.back() = colour;
    }
    return copy;
}

QStringView ReportListModel::CellView(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= m_columnCount)
        return {};
    return StoredText(m_order[static_cast<std::size_t>(row)], column);
}

QString ReportListModel::CellText(int row, int column) const {
    return CellView(row, column).toString();
}

void ReportListModel::SetCellText(int row, int column, const QString& text) {
    if (column < 0 || column >= m_columnCount)
        return;
    // The old text stays in the store until Clear; only the slot points elsewhere.
    m_slots[Slot(m_order[static_cast<std::size_t>(row)], column)] = m_texts.Add(text);
    emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

QColor ReportListModel::CellColour(int row, int column) const {
    if (column < 0 || column >= m_columnCount)
        return {};
    return StoredColour(m_order[static_cast<std::size_t>(row)], column);
}

void ReportListModel::SetCellColour(int row, int column, const QColor& colour) {
    if (column < 0 || column >= m_columnCount)
        return;
    SetStoredColour(m_order[static_cast<std::size_t>(row)], column, colour);
    emit dataChanged(index(row, column), index(row, column), {Qt::ForegroundRole});
}

void ReportListModel::SetCellNote(int row, int column, const QString& note) {
    if (row < 0 || row >= RowCount() || column < 0 || column >= m_columnCount)
        return;
    const std::uint64_t key = NoteKey(m_order[static_cast<std::size_t>(row)], column);
    if (note.isEmpty())
        m_notes.erase(key);
    else
        m_notes[key] = note;
    emit dataChanged(index(row, column), index(row, column), {Qt::ToolTipRole, Qt::DecorationRole});
}

QString ReportListModel::CellNote(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= m_columnCount)
        return {};
    const auto found = m_notes.find(NoteKey(m_order[static_cast<std::size_t>(row)], column));
    return found == m_notes.end() ? QString() : found->second;
}

QString ReportListModel::RowTag(int row) const {
    return StoredText(m_order[static_cast<std::size_t>(row)], m_columnCount).toString();
}

QString ReportListModel::RowToolTip(int row) const {
    return StoredToolTip(m_order[static_cast<std::size_t>(row)]);
}

void ReportListModel::Reorder(int column, Qt::SortOrder order) {
    // Sorting needs every stored row shown. After ShowStoredRows shows a subset, or with fewer
    // than two rows, the order stays.
    if (m_order.size() < 2 || m_order.size() != StoredRowCount())
        return;
    const auto& fold = FoldTable();
    // Keys are made in the order the texts are stored, which is the order
    // they lie in memory. Every stored row is shown here: EndAppend has run.
    const std::uint32_t storedRows = StoredRowCount();
    std::vector<std::uint32_t> shownAt(storedRows);
    for (std::size_t position = 0; position < m_order.size(); ++position)
        shownAt[m_order[position]] = static_cast<std::uint32_t>(position);
    std::vector<SortKey> keys(storedRows);
    for (std::uint32_t stored = 0; stored < storedRows; ++stored) {
        // Each key carries the row's current shown position, so equal texts keep the order they
        // were shown in.
        keys[stored].Position = shownAt[stored];
        keys[stored].Stored = stored;
        FillKey(keys[stored], StoredText(stored, column), 0, fold);
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The stored rows behind the persistent indexes are recorded before the order changes, then
    // mapped to their new positions.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> storedBefore;
    storedBefore.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        storedBefore.push_back(m_order[static_cast<std::size_t>(index.row())]);

    SortKeys(
        keys, order == Qt::DescendingOrder,
        [this, column](std::uint32_t stored) { return StoredText(stored, column); },
        [this, column](std::uint32_t stored) {
            // A GCC and Clang builtin: a hint to load memory ahead, with no effect on the result.
            __builtin_prefetch(&m_slots[Slot(stored, column)]);
        },
        [this, column](std::uint32_t stored) {
            __builtin_prefetch(StoredText(stored, column).data());
        },
        fold);
    for (std::size_t position = 0; position < keys.size(); ++position) {
        m_order[position] = keys[position].Stored;
        // shownAt now gives each stored row its new position, e.g. a stored row that moves from
        // shown row 5 to row 0 maps to 0.
        shownAt[keys[position].Stored] = static_cast<std::uint32_t>(position);
    }

    if (!before.isEmpty()) {
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype k = 0; k < before.size(); ++k)
            after.push_back(
                index(static_cast<int>(shownAt[storedBefore[static_cast<std::size_t>(k)]]),
                      before[k].column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ReportListModel::SortRows(int column, Qt::SortOrder order) {
    // A one-off sort: m_sorted stays as it was, so unless SetSort ran, later AddRow calls append
    // at the end.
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
    // Recorded so that AddRow places rows by PlaceFor and EndAppend sorts again.
    m_sorted = true;
    m_sortColumn = column;
    m_sortOrder = order;
    Reorder(column, order);
}

void ReportListModel::BeginAppend(std::size_t expectedRows) {
    // A second call while appending is ignored, so the first stored row of the batch stays put.
    if (m_appending)
        return;
    m_appending = true;
    m_firstAppended = StoredRowCount();
    if (expectedRows > 0)
        Reserve(StoredRowCount() + expectedRows);
}

void ReportListModel::AppendRowUtf8(std::initializer_list<std::string_view> cells,
                                    std::string_view toolTip, std::string_view tag) {
    // Rows are stored without any model signal; views see none of them until EndAppend.
    if (!m_appending)
        BeginAppend();
    auto cell = cells.begin();
    for (int column = 0; column < m_columnCount; ++column) {
        m_slots.push_back(cell != cells.end() ? m_texts.AddUtf8(*cell) : ReportTextStore::Ref{});
        if (cell != cells.end())
            ++cell;
    }
    // The tag goes before the tooltip despite the parameter order, matching the slot layout
    // StoreRow uses.
    m_slots.push_back(m_texts.AddUtf8(tag));
    m_slots.push_back(m_texts.AddUtf8(toolTip));
}

void ReportListModel::SetAppendedCellColour(int column, const QColor& colour) {
    // Only the last row appended in this batch can be coloured; with none appended yet nothing
    // happens.
    if (!m_appending || StoredRowCount() == m_firstAppended || column < 0 ||
        column >= m_columnCount)
        return;
    SetStoredColour(StoredRowCount() - 1, column, colour);
}

QStringView ReportListModel::AppendedCell(int column) const {
    if (!m_appending || StoredRowCount() == m_firstAppended || column < 0 ||
        column >= m_columnCount)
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
    // E.g. with 3 rows shown and stored rows 3 to 7 appended, rows 3 to 7 are inserted, and
    // m_order gains 3, 4, 5, 6, 7.
    beginInsertRows({}, shownBefore, shownBefore + static_cast<int>(last - first) - 1);
    m_order.resize(m_order.size() + (last - first));
    std::iota(m_order.begin() + shownBefore, m_order.end(), first);
    endInsertRows();
    if (m_sorted)
        Reorder(m_sortColumn, m_sortOrder);
}

// Scans the shown order and returns the first shown row whose text starts with the given text,
// ignoring case, or -1. An empty text matches row 0.
int ReportListModel::FindRowStartingWith(int column, QStringView text) const {
    if (column < 0 || column >= m_columnCount)
        return -1;
    const auto& fold = FoldTable();
    for (std::size_t position = 0; position < m_order.size(); ++position) {
        const QStringView candidate = StoredText(m_order[position], column);
        if (candidate.size() >= text.size() &&
            CompareFolded(candidate.first(text.size()), text, fold) == 0)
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

void ReportListView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(viewport());
    // At least 2 pixels, or an eighth of the font height: with a 16-pixel font the frame is 2
    // wide, inset by 1.
    const int width = std::max(2, fontMetrics().height() / 8);
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), width));
    painter.setBrush(Qt::NoBrush);
    const int inset = width / 2;
    // The half-width inset keeps the pen inside the viewport, so no edge is clipped.
    painter.drawRect(viewport()->rect().adjusted(inset, inset, -inset - 1, -inset - 1));
}

void ReportListView::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    // The viewport is repainted so the focus frame appears or disappears at once.
    viewport()->update();
}

void ReportListView::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

int ReportListView::SelectedRow() const {
    const auto rows = selectionModel()->selectedRows();
    // Single selection: the first selected row is the only one, or -1 when none is selected.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ReportListView::SelectRow(int row) {
    // Any row out of range clears the selection instead.
    if (row < 0 || row >= RowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
}

void ReportListView::ScrollToRow(int row) {
    if (row >= 0 && row < RowCount())
        scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
}

void ReportListView::ClearRows() {
    m_model->Clear();
}

void ReportListView::SetColumnWidthTwips(int column, double twips) {
    // The width is kept in twips in the model too, so ColumnWidthTwips returns what was set.
    m_model->Columns()[static_cast<std::size_t>(column)].WidthTwips = twips;
    setColumnWidth(column, ToPixels(twips));
}

double ReportListView::ColumnWidthTwips(int column) const {
    return m_model->Columns()[static_cast<std::size_t>(column)].WidthTwips;
}

} // namespace Ui
