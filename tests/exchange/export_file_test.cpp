/*
 * Checks how export files are written. SpreadsheetText must put an apostrophe in front of cell
 * text that a spreadsheet would evaluate. WriteExportFile must replace a file's contents while
 * keeping its permission bits, write through a symbolic link to its target, refuse a dangling link
 * or a folder, and leave no extra entries in the folder. A last test checks that the SQL store's
 * Bind throws StoreError for infinite and NaN doubles.
 */
#include "exchange/export_file.h"
#include "sage/sqlite_connection.h"
#include "shared/files.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A file that cannot be read gives an empty string, so a failed read shows up as a mismatch on
// contents.
std::string Contents(const std::string& path) {
    MKesLib::Result<std::string> text = MKesLib::ReadTextFile(path);
    return text.Ok() ? std::move(text).Value() : std::string();
}

// status is zero-initialised and the result of stat is ignored, so a failed stat gives 0. The
// 07777 mask drops the file-type bits and keeps the permission, setuid, setgid and sticky bits.
unsigned ModeOf(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// Text starting with =, +, -, @, a tab or a CR gains a leading apostrophe. An "=" later in the
// text, an empty cell, and text that already starts with an apostrophe are left as they are.
TEST(SpreadsheetText, NeutralisesWhatASpreadsheetWouldRunAsAFormula) {
    const struct {
        const char* Cell;
        const char* Written;
    } cases[] = {
        {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
        {"+1+2", "'+1+2"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tindented", "'\tindented"},
        {"\rreturn", "'\rreturn"},
        {"Bolt = M6", "Bolt = M6"},
        {"", ""},
        {"'quoted", "'quoted"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(Exchange::SpreadsheetText(entry.Cell), entry.Written) << entry.Cell;
}

TEST(ExportFile, KeepsTheModeOfAReplacedFileAndWritesThroughALink) {
    TestSupport::TempDir work;
    const std::string secret = work.File("secret.csv");
    ASSERT_TRUE(MKesLib::WriteTextFile(secret, "old").Ok());
    fs::permissions(secret, fs::perms(0600));
    MKesLib::Status written = Exchange::WriteExportFile(secret, "new");
    ASSERT_TRUE(written.Ok()) << written.Reason();
    EXPECT_EQ(Contents(secret), "new");
    EXPECT_EQ(ModeOf(secret), 0600u);

    fs::permissions(secret, fs::perms(0640));
    const std::string link = work.File("link.csv");
    // The second write goes through a link to a file whose mode is now 0640. The link must stay a
    // link, the target must take the new text, and the target must keep 0640.
    fs::create_symlink(secret, link);
    written = Exchange::WriteExportFile(link, "through");
    ASSERT_TRUE(written.Ok()) << written.Reason();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(secret), "through");
    EXPECT_EQ(ModeOf(secret), 0640u);

    // A link to nothing, and a folder, are refused with the reason.
    const std::string dangling = work.File("dangling.csv");
    fs::create_symlink(work.File("gone/nothing.csv"), dangling);
    written = Exchange::WriteExportFile(dangling, "x");
    EXPECT_FALSE(written.Ok());
    EXPECT_NE(written.Reason().find("symbolic link to a file that does not exist"),
              std::string::npos)
        << written.Reason();
    // A refused write leaves the dangling link where it was.
    EXPECT_TRUE(fs::is_symlink(dangling));
    written = Exchange::WriteExportFile(work.Path(), "x");
    EXPECT_FALSE(written.Ok());
    EXPECT_NE(written.Reason().find("not a regular file"), std::string::npos) << written.Reason();

    // A new file takes the usual mode; nothing is left beside it.
    const mode_t old = ::umask(022);
    written = Exchange::WriteExportFile(work.File("fresh.csv"), "x");
    ASSERT_TRUE(written.Ok()) << written.Reason();
    ::umask(old);
    EXPECT_EQ(ModeOf(work.File("fresh.csv")), 0644u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(work.Path()))
        ++entries;
    // Four entries remain: secret.csv, link.csv, dangling.csv and fresh.csv. No leftover file sits
    // beside them.
    EXPECT_EQ(entries, 4u);
}

// No writer stores a number that is not finite: the store refuses it at the
// one place every number passes through.
TEST(StoreNumbers, ANumberThatIsNotFiniteIsNeverBound) {
    TestSupport::TempDir work;
    Sage::Sql::Database store =
        Sage::Sql::OpenEmbedded(work.File("numbers.db"), Sage::Sql::OpenMode::Create);
    store.Execute("CREATE TABLE t(x REAL)");
    Sage::Sql::Statement insert(store, "INSERT INTO t(x) VALUES(?1)");
    // Infinity, negative infinity and NaN each make Bind throw, so Run is never reached for them.
    // 1e308 is huge but finite, so it binds and gives the single row counted below.
    for (const double value :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(insert.Bind(1, value), Sage::Sql::StoreError) << value;
    }
    insert.Bind(1, 1e308);
    insert.Run();
    EXPECT_EQ(store.QueryInteger("SELECT count(*) FROM t"), 1);
}

} // namespace
