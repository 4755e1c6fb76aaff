/*
 * Tests the report list model on its own. It covers sorts that ignore case and keep equal texts in
 * order, a sort set with SetSort that also places later rows and appended batches, and rows
 * keeping their tag, tooltip, colours and selection through a sort. It also covers the prefix
 * search and the UTF-8 decoding of appended text.
 */
#include "ui/report_list.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// A two-column list of Product and Description. The caller owns it, so each test holds it in a
// unique_ptr.
Ui::ReportListView* MakeList() {
    return new Ui::ReportListView({{QStringLiteral("Product"), 1440, Qt::AlignLeft, {}},
                                   {QStringLiteral("Description"), 2880, Qt::AlignLeft, {}}});
}

QStringList Column(const Ui::ReportListModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.RowCount(); ++row)
        texts << model.CellText(row, column);
    return texts;
}

// Adds a row with the two cells and no tag, tooltip or colours.
void Add(Ui::ReportListModel& model, const char* code, const char* description) {
    model.AddRow({{QString::fromUtf8(code), QString::fromUtf8(description)}, {}, {}, {}});
}

TEST(ReportList, SortsWithoutRegardToCaseAndKeepsEqualTextsInOrder) {
    std::unique_ptr<Ui::ReportListView> list(MakeList());
    auto& model = *list->Model();
    // Long common prefixes reach past the sort's packed keys.
    for (const auto& [code, description] :
         std::initializer_list<std::pair<const char*, const char*>>{{"PRODUCT-00010", "1"},
                                                                    {"bolt", "2"},
                                                                    {"PRODUCT-00002", "3"},
                                                                    {"Bolt", "4"},
                                                                    {"", "5"},
                                                                    {"BOLT-M6", "6"},
                                                                    {"\xc3\xa9tau", "7"},
                                                                    {"PRODUCT-0001", "8"},
                                                                    {"bolt", "9"}})
        Add(model, code, description);
    // Ascending: the empty code comes first, then the three bolt spellings as equals in insertion
    // order 2, 4, 9, then BOLT-M6. PRODUCT-00002 comes before PRODUCT-0001 because the first
    // differing character is '0' against '1', and the non-ASCII code comes last.
    model.SortRows(0, Qt::AscendingOrder);
    EXPECT_EQ(Column(model, 1), QStringList({"5", "2", "4", "9", "6", "3", "8", "1", "7"}));
    // Descending reverses the order of the groups but not of the equals: bolt, Bolt and bolt stay
    // 2, 4, 9.
    model.SortRows(0, Qt::DescendingOrder);
    EXPECT_EQ(Column(model, 1), QStringList({"7", "1", "8", "3", "6", "2", "4", "9", "5"}));
    // A one-off sort does not place later rows.
    Add(model, "AAA", "10");
    EXPECT_EQ(model.CellText(model.RowCount() - 1, 0), QStringLiteral("AAA"));
    EXPECT_FALSE(model.IsSorted());
}

TEST(ReportList, ASortSwitchedOnPlacesEveryLaterRowAlsoAfterClearing) {
    std::unique_ptr<Ui::ReportListView> list(MakeList());
    auto& model = *list->Model();
    Add(model, "B", "b");
    Add(model, "D", "d");
    // SetSort reorders at once and stays on, so AddRow returns where the row lands: C goes between
    // D and B at 1, and A goes last at 3.
    model.SetSort(0, Qt::DescendingOrder);
    EXPECT_EQ(model.AddRow({{"C", "c"}, {}, {}, {}}), 1);
    EXPECT_EQ(model.AddRow({{"A", "a"}, {}, {}, {}}), 3);
    EXPECT_EQ(Column(model, 0), QStringList({"D", "C", "B", "A"}));

    // Clearing the rows keeps the sort that was set.
    list->ClearRows();
    EXPECT_TRUE(model.IsSorted());
    // Appended rows stay hidden until EndAppend. AppendedCell(0) reads the row appended last, M,
    // not the first, N.
    model.BeginAppend(3);
    for (const char* code : {"N", "Z", "M"})
        model.AppendRowUtf8({code, "x"}, "tip");
    EXPECT_EQ(model.RowCount(), 0); // not shown until the batch ends
    EXPECT_EQ(model.AppendedCell(0), QStringLiteral("M"));
    model.EndAppend();
    EXPECT_EQ(Column(model, 0), QStringList({"Z", "N", "M"}));
    // A second batch merges into the sorted rows.
    model.BeginAppend();
    model.AppendRowUtf8({"O", "x"});
    model.AppendRowUtf8({"A", "x"});
    model.EndAppend();
    EXPECT_EQ(Column(model, 0), QStringList({"Z", "O", "N", "M", "A"}));
}

TEST(ReportList, TheSelectionAndColoursStayWithTheirRowThroughASort) {
    std::unique_ptr<Ui::ReportListView> list(MakeList());
    auto& model = *list->Model();
    model.AddRow({{"C", "c"}, QStringLiteral("tag-c"), QStringLiteral("tip-c"), {}});
    model.AddRow({{"A", "a"}, QStringLiteral("tag-a"), {}, {QColor(), Qt::magenta}});
    model.AddRow({{"B", "b"}, {}, {}, {}});
    // Row 0 is C; after the ascending sort C is row 2, and the selection moves with it.
    list->SelectRow(0); // C
    model.SetSort(0, Qt::AscendingOrder);
    EXPECT_EQ(list->SelectedRow(), 2);
    EXPECT_EQ(model.RowTag(2), QStringLiteral("tag-c"));
    EXPECT_EQ(model.RowToolTip(2), QStringLiteral("tip-c"));
    // The row's tooltip answers for any column, and a row without one gives an invalid variant.
    EXPECT_EQ(model.data(model.index(2, 1), Qt::ToolTipRole).toString(), QStringLiteral("tip-c"));
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::ToolTipRole).isValid());
    // A's colours were given per column, none for column 0 and magenta for column 1, and A is now
    // row 0.
    EXPECT_EQ(model.CellColour(0, 1), QColor(Qt::magenta));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::magenta));
    const Ui::ReportRow row = model.Row(0);
    EXPECT_EQ(row.Cells, std::vector<QString>({"A", "a"}));
    EXPECT_EQ(row.Tag, QStringLiteral("tag-a"));
    model.SetCellText(0, 1, QStringLiteral("changed"));
    // Row 1 is now B; row 2, C, had no colours and gives an invalid colour.
    model.SetCellColour(1, 0, Qt::red);
    EXPECT_EQ(model.CellText(0, 1), QStringLiteral("changed"));
    EXPECT_EQ(model.CellColour(1, 0), QColor(Qt::red));
    EXPECT_EQ(model.CellColour(2, 0), QColor());
}

TEST(ReportList, FindsTheFirstRowFromTheTopWhoseTextStartsWithTheText) {
    std::unique_ptr<Ui::ReportListView> list(MakeList());
    auto& model = *list->Model();
    for (const auto& [code, description] :
         std::initializer_list<std::pair<const char*, const char*>>{{"NUT-M6", "Bolt nut"},
                                                                    {"bolt-m8", "x"},
                                                                    {"BOLT-M6", "x"},
                                                                    {"B", "x"},
                                                                    {"\xc3\x89TAU", "x"}})
        Add(model, code, description);
    // The search ignores case and goes from the top, so BOL finds bolt-m8 at row 1 before BOLT-M6.
    // Text longer than a cell, or found only in column 1, gives -1, and the case folding also
    // holds for the non-ASCII code.
    EXPECT_EQ(model.FindRowStartingWith(0, u"BOL"), 1);
    EXPECT_EQ(model.FindRowStartingWith(0, u"bolt-m6"), 2);
    EXPECT_EQ(model.FindRowStartingWith(0, u"\u00e9t"), 4);
    EXPECT_EQ(model.FindRowStartingWith(0, u"NUT-M6X"), -1);
    EXPECT_EQ(model.FindRowStartingWith(0, u"Bolt nut"), -1);
    model.SetSort(0, Qt::DescendingOrder);
    // After the descending sort, bolt-m8 is the first of the B codes from the top.
    EXPECT_EQ(model.CellText(model.FindRowStartingWith(0, u"B"), 0), QStringLiteral("bolt-m8"));
}

TEST(ReportList, MalformedTextGoesInAsReplacementCharacters) {
    std::unique_ptr<Ui::ReportListView> list(MakeList());
    auto& model = *list->Model();
    // Each malformed byte decodes to U+FFFD, a cell past the list's two columns is dropped, and a
    // malformed tooltip is still kept as non-empty text.
    model.BeginAppend();
    model.AppendRowUtf8({"\xff\xfe"
                         "A",
                         "\xc3", "ignored third cell"},
                        "\xe2\x82");
    model.AppendRowUtf8({"\xef\xbb\xbf"
                         "BOM"});
    model.AppendRowUtf8({});
    model.EndAppend();
    ASSERT_EQ(model.RowCount(), 3);
    EXPECT_EQ(model.CellText(0, 0), QStringLiteral("\uFFFD\uFFFDA"));
    EXPECT_EQ(model.CellText(0, 1), QStringLiteral("\uFFFD"));
    EXPECT_FALSE(model.RowToolTip(0).isEmpty());
    // A leading byte-order mark is kept as U+FEFF, an empty row gives empty cells, and a row past
    // the end reads as an empty string.
    EXPECT_EQ(model.CellText(1, 0), QStringLiteral("\uFEFFBOM"));
    EXPECT_EQ(model.CellText(2, 0), QString());
    EXPECT_EQ(model.CellText(5, 0), QString());
}

} // namespace
