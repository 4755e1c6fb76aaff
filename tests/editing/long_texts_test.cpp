#include "editor_fixture.h"
#include "support/screen_capture.h"
#include "ui/shown_text.h"

#include <QApplication>
#include <QColor>
#include <sqlite3.h>
#include <string>

namespace {

using EditingTests::EditorFixture;

constexpr long long kHugeLength = 200'000'000;

class LongTextsTest : public EditorFixture {
protected:
    // Gives one field a text of 200 MB behind the component's back, as damage
    // would. Nothing here needs to survive a crash, so it is written without
    // waiting for the disk.
    void StoreHugeText(const std::string& table, const std::string& field,
                       const std::string& where) {
        std::string huge(kHugeLength, '0');
        huge.replace(0, 5, "Long ");
        huge.back() = 'x';
        StoreText(table, field, where, huge);
    }

    void StoreText(const std::string& table, const std::string& field, const std::string& where,
                   const std::string& text) {
        sqlite3* db = nullptr;
        ASSERT_EQ(
            sqlite3_open_v2((DataPath + "/stock.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = OFF", nullptr, nullptr,
                     nullptr);
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "UPDATE " + table + " SET " + field + " = ? WHERE " + where;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
        sqlite3_bind_text64(statement, 1, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        const int result = sqlite3_step(statement);
        sqlite3_finalize(statement);
        EXPECT_EQ(sqlite3_changes(db), 1);
        sqlite3_close(db);
        ASSERT_EQ(result, SQLITE_DONE);
    }

    long long Count(const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open_v2((DataPath + "/stock.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        const long long count =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    }

    static void ExpectShownCut(const QString& shown) {
        EXPECT_EQ(shown.size(), Ui::kMostShownCharacters + 1);
        EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    }
};

// A description of 200 MB, as a damaged or hostile company can hold, goes
// into the product list whole and is shown cut in its cell and tooltip.
TEST_F(LongTextsTest, AHugeDescriptionIsShownCutInTheProductList) {
    BuildStandardCompany();
    // Another product's than the one loaded first, whose record the store
    // would otherwise read past for every field.
    StoreHugeText("products", "DESCRIPTION", "STOCK_CODE = 'SPACED'");

    Open();
    Window->show();
    Ui::ReportListModel& products = *Controls().lviMain->Model();
    int spaced = -1;
    for (int row = 0; row < products.RowCount(); ++row)
        if (products.CellView(row, 0) == QStringLiteral("SPACED"))
            spaced = row;
    ASSERT_GE(spaced, 0);
    EXPECT_EQ(products.CellView(spaced, 1).size(), kHugeLength);
    const QString description =
        products.data(products.index(spaced, 1), Qt::DisplayRole).toString();
    ExpectShownCut(description);
    EXPECT_TRUE(description.startsWith(QStringLiteral("Long 000")));
    EXPECT_EQ(products.data(products.index(spaced, 0), Qt::DisplayRole).toString(),
              QStringLiteral("SPACED"));
    Controls().lviMain->ScrollToRow(spaced);
    QApplication::processEvents(); // the list lays out and paints the row
    TestSupport::SaveScreenshot(Window->grab().toImage(), QStringLiteral("long_description.png"));
}

// Details of 200 MB go through the transaction list and the detail panel;
// the box shows them cut, stays read-only in edit mode, and a save never
// writes the cut text back.
TEST_F(LongTextsTest, HugeDetailsAreShownCutAndTheirBoxIsNeverSaved) {
    BuildStandardCompany();
    StoreHugeText("transactions", "DETAILS", "RECORD_NUMBER = " + std::to_string(Widget[1]));

    Open();
    Window->show();
    Load("WIDGET");
    ClickRow(1);
    EXPECT_EQ(List().Model()->CellView(1, 3).size(), kHugeLength);
    ExpectShownCut(List().Model()->data(List().Model()->index(1, 3), Qt::DisplayRole).toString());
    ExpectShownCut(Text(4));
    EXPECT_TRUE(Ui::ShowsCutValue(Box(4)));
    EXPECT_EQ(Colour(4), Ui::kBlack);

    // Details and reference may be changed; the cut details stay read-only.
    Allow("34");
    ClickEdit();
    ASSERT_EQ(Controls().cmdEdit->text(), QStringLiteral("Save"));
    EXPECT_FALSE(Box(3)->isReadOnly());
    EXPECT_TRUE(Box(4)->isReadOnly());
    EXPECT_EQ(Ui::Background(Box(4)), Ui::kPaleYellow);
    EXPECT_EQ(Box(4)->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(Colour(4), Ui::kBlack);
    QApplication::processEvents(); // paints the list, the panel and the cut texts
    TestSupport::SaveScreenshot(Window->grab().toImage(), QStringLiteral("long_details_edit.png"));

    // The box differs from the listed text by its cut, yet Save finds nothing
    // to write: nothing reaches the store or its journal.
    ClickEdit();
    EXPECT_TRUE(Seam.Messages().empty());
    EXPECT_EQ(Controls().cmdEdit->text(), QStringLiteral("Edit"));
    EXPECT_EQ(Count("SELECT count(*) FROM journal"), 0);
    EXPECT_EQ(List().Model()->CellView(1, 3).size(), kHugeLength);
    EXPECT_EQ(List().Model()->CellColour(1, 3), QColor());
    ExpectShownCut(Text(4));
}

// A value longer than its box's limit is shown whole, and the box's own limit
// comes back with the next transaction rather than staying raised.
TEST_F(LongTextsTest, ABoxGetsItsOwnLimitBackWithTheNextTransaction) {
    BuildStandardCompany();
    const std::string row1 = "RECORD_NUMBER = " + std::to_string(Widget[1]);
    StoreText("transactions", "DETAILS", row1, std::string(75, 'd'));
    StoreText("transactions", "REFERENCE", row1, std::string(40, 'r'));

    Open();
    Load("WIDGET");
    const int referenceLimit = Box(3)->maxLength();
    ASSERT_LT(referenceLimit, 40);
    ClickRow(1);
    EXPECT_EQ(Text(4), QString(75, QLatin1Char('d')));
    EXPECT_EQ(Text(3), QString(40, QLatin1Char('r')));
    ClickRow(2);
    EXPECT_EQ(Text(4), QStringLiteral("Sale"));
    EXPECT_EQ(Box(4)->maxLength(), 60);
    EXPECT_EQ(Box(3)->maxLength(), referenceLimit);

    // In edit mode the user types no further than the box's own limit.
    Allow("4");
    ClickEdit();
    Box(4)->end(false);
    QTest::keyClicks(Box(4), QString(70, QLatin1Char('x')));
    EXPECT_EQ(Text(4).size(), 60);
}

TEST(ShownText, CutsLongTextsWithAnEllipsisAndLeavesShortOnesAlone) {
    const QChar ellipsis(0x2026);
    const QString limit(Ui::kMostShownCharacters, QLatin1Char('a'));
    EXPECT_EQ(Ui::ShownText(limit), limit);
    EXPECT_EQ(Ui::ShownText(limit + QLatin1Char('b')), limit + ellipsis);
    EXPECT_EQ(Ui::ShownText(QString()), QString());
    // A character beyond the basic plane is never cut in half.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString astral = QString(Ui::kMostShownCharacters - 1, QLatin1Char('a')) + face + face;
    EXPECT_EQ(Ui::ShownText(astral),
              QString(Ui::kMostShownCharacters - 1, QLatin1Char('a')) + ellipsis);

    // From UTF-8 only the shown part is decoded, whatever the bytes after it.
    const std::string accented = std::string(2000, 'a') + std::string(3000, '\xC3') + "\xA9";
    EXPECT_EQ(Ui::ShownTextUtf8(accented).size(), Ui::kMostShownCharacters + 1);
    std::string wide;
    for (int k = 0; k < 3000; ++k)
        wide += "\xE2\x82\xAC"; // the euro sign, three bytes each
    EXPECT_EQ(Ui::ShownTextUtf8(wide), QString(3000, QChar(0x20AC)));
    wide += "\xE2\x82\xAC";
    wide.append(std::string(100000, 'z'));
    const QString shown = Ui::ShownTextUtf8(wide);
    EXPECT_EQ(shown.size(), Ui::kMostShownCharacters + 1);
    EXPECT_EQ(shown.back(), ellipsis);
    EXPECT_EQ(shown.left(3001), QString(3001, QChar(0x20AC)));
    EXPECT_EQ(Ui::ShownTextUtf8("short"), QStringLiteral("short"));
}

} // namespace
