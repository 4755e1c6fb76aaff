// A save that meets a store that cannot take it (a full disk, a busy writer)
// is a failure of the whole save, shown as one; never a refused box.
#include "editor_fixture.h"
#include "sage/sqlite_connection.h"
#include "support/small_disk.h"

#include <optional>

namespace {

using EditingTests::EditorFixture;

// Tests that a correction meeting a store that cannot take it is abandoned as a whole. The two
// causes are a full disk and another connection holding the write lock past the timeout. Each test
// records a store dump before opening the editor and later hands it to ExpectAbandoned, together
// with the phrase that cause's message should hold. ExpectAbandoned requires exactly one critical
// message box, an unchanged store, and row 1 showing its old values without the edited colour.
class StoreFailureSaveTest : public EditorFixture {
protected:
    void ExpectAbandoned(const std::string& before, const QString& part) {
        // Exactly one message: the failure must not also show up as a refused field or a second
        // box.
        ASSERT_EQ(Seam.Messages().size(), 1u);
        EXPECT_EQ(Seam.Messages()[0].Icon, QMessageBox::Critical);
        EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Saving Transaction Failed"));
        EXPECT_TRUE(Seam.Messages()[0].Text.contains(part))
            << Seam.Messages()[0].Text.toStdString();
        EXPECT_TRUE(Seam.Messages()[0].Text.contains(QStringLiteral("Tallyrow Demo Trading Ltd")));
        EXPECT_TRUE(Seam.Messages()[0].Text.contains(
            QStringLiteral("Nothing of this correction was saved.")));
        // An equal dump means no part of the correction reached the store.
        EXPECT_EQ(EditingTests::StoreDump(DataPath), before);
        EXPECT_EQ(Cell(1, 3), QStringLiteral("Sale"));
        EXPECT_EQ(Cell(1, 4), QStringLiteral("5.00"));
        // Magenta marks a saved edit, as the retry in the full-disk test shows.
        EXPECT_NE(CellColour(1, 3), Ui::kMagenta);
    }
};

TEST_F(StoreFailureSaveTest, AFullDiskAbandonsTheWholeSaveAndSaysTheDiskIsFull) {
    // 2 << 20 is 2,097,152 bytes, mounted under the company folder. Where no such disk can be
    // mounted, the test is skipped.
    TestSupport::SmallDisk disk(Root.Path() + "/Company", 2 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.WhyNot();
    BuildStandardCompany();
    Allow("45");
    const std::string before = EditingTests::StoreDump(DataPath);
    Open();
    Load("WIDGET");
    // The disk is filled only after the company is opened and loaded, so only the save meets the
    // full disk.
    ASSERT_TRUE(disk.Fill());

    Correct(1, {{4, "Sold"}, {5, "3"}});
    ExpectAbandoned(before, QStringLiteral("the disk that holds the company store is full"));
    // The edit button reads "Edit" again, so the editor has left editing.
    EXPECT_EQ(Controls().cmdEdit->text(), QStringLiteral("Edit"));

    // With room again the same correction goes through whole.
    disk.Free();
    Correct(1, {{4, "Sold"}, {5, "3"}});
    // Still one message: the retry raised none of its own.
    EXPECT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(CellColour(1, 4), Ui::kMagenta);
    EXPECT_EQ(Fig("QTY_SOLD_MTH3"), 3);
    EXPECT_TRUE(EditingTests::ChecksClean(DataPath));
}

TEST_F(StoreFailureSaveTest, AStoreKeptBusyPastTheTimeoutAbandonsTheSave) {
    BuildStandardCompany();
    Allow("4");
    const std::string before = EditingTests::StoreDump(DataPath);
    Open();
    Load("WIDGET");
    // Held in an optional so the connection can be closed before the store is dumped.
    std::optional<Sage::Sql::Database> other;
    other.emplace(Sage::Sql::OpenEmbedded(DataPath + "/stock.db", Sage::Sql::OpenMode::ReadWrite));
    // BEGIN IMMEDIATE takes the write lock and keeps it through Correct, so the save waits out the
    // busy timeout and fails.
    other->Execute("BEGIN IMMEDIATE");

    Correct(1, {{4, "Sold"}});
    other->Execute("ROLLBACK");
    other.reset();
    ExpectAbandoned(before, QStringLiteral("busy"));
}

} // namespace
