/*
 * Tests the file and path helpers. WriteTextFile must store exactly the given bytes, replace a
 * link instead of writing through it, and leave no temporary file even when it fails. ReadTextFile
 * must refuse anything but a regular file, and files over a size limit, each with a reason.
 * CompanyWorkFolder and SameDataPath must treat spellings of one path as one path.
 */
#include "shared/files.h"
#include "shared/paths.h"
#include "support/test_environment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace MKesLib;

// The second write replaces the first, keeping CR LF and non-ASCII bytes exactly. The folder then
// holds only the one file.
TEST(Files, WriteTextFileStoresExactlyTheTextAndLeavesNoTemporaryBehind) {
    TestSupport::TempDir dir;
    const std::string path = dir.File("cache.dta");
    ASSERT_TRUE(WriteTextFile(path, "2\r\n1^A^t^d").Ok());
    ASSERT_TRUE(WriteTextFile(path, "1\r\n1^B^t^\xC3\xA9").Ok());
    const Result<std::string> content = ReadTextFile(path);
    ASSERT_TRUE(content.Ok());
    EXPECT_EQ(content.Value(), "1\r\n1^B^t^\xC3\xA9");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// Failures come back as a result with a reason rather than a throw. FileExists answers false for a
// folder.
TEST(Files, FailuresAnswerFalseWithAReason) {
    TestSupport::TempDir dir;
    const Result<std::string> read = ReadTextFile(dir.File("missing"));
    EXPECT_FALSE(read.Ok());
    EXPECT_FALSE(read.Reason().empty());
    const Status written = WriteTextFile(dir.File("no/such/folder/file"), "x");
    EXPECT_FALSE(written.Ok());
    EXPECT_FALSE(written.Reason().empty());
    EXPECT_FALSE(FileExists(dir.Path()));
}

// A trailing separator and a "." segment reach the same work folder, which ends with '/' and
// already exists when returned.
TEST(Paths, CompanyWorkFolderIsDistinctPerDataPathAndCreated) {
    TestSupport::TempDir dir;
    const std::string a = CompanyWorkFolder(dir.Path() + "/A/Accdata");
    const std::string b = CompanyWorkFolder(dir.Path() + "/B/Accdata");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(a));
    // The same company reached with a trailing separator or a dot is the same folder.
    EXPECT_EQ(CompanyWorkFolder(dir.Path() + "/A/./Accdata/"), a);
    // Work folders live under the user's data home, never in the company folder.
    EXPECT_EQ(a.rfind(XdgDataHome(), 0), 0u);
}

// POSIX-style paths keep their case. Drive and UNC paths compare without case and with either
// separator. Two blank paths are the same, but a blank path never matches a real one.
TEST(Paths, SameDataPathComparesBothSidesAfterTheSameConversion) {
    const struct {
        const char* A;
        const char* B;
        bool Same;
    } cases[] = {
        {"/data/Acme", "/data/Acme", true},
        {" /data/Acme ", "/data/Acme/", true},
        {"/data/./Acme", "/data/Acme", true},
        {"/data/Acme", "/data/ACME", false}, // case matters on this system
        {"C:\\Sage\\Accdata", "c:/sage/ACCDATA\\", true},
        {"\\\\server\\Sage\\Accdata", "\\\\SERVER\\sage\\accdata", true},
        {"C:\\Sage\\A", "C:\\Sage\\B", false},
        {"", "  ", true},
        {"", "/data/Acme", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameDataPath(c.A, c.B), c.Same) << '"' << c.A << "\" vs \"" << c.B << '"';
}

// A FIFO would wait for a writer for ever, a device never ends: each is
// refused at once, by what it is.
TEST(Files, OnlyRegularFilesAreReadAndTheLimitHolds) {
    // The link to the FIFO is refused as a FIFO, so the kind is judged on what the link points to.
    // The limit includes its bound: 100 bytes pass a limit of 100 and fail one of 99.
    TestSupport::TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.File("link-to-pipe");
    std::filesystem::create_symlink(fifo, link);
    const std::pair<std::string, std::string> refused[] = {
        {fifo, "is a named pipe (FIFO), not a regular file"},
        {link, "is a named pipe (FIFO), not a regular file"},
        {dir.Path(), "is a folder, not a regular file"},
        {"/dev/zero", "is a device, not a regular file"},
    };
    for (const auto& [path, part] : refused) {
        const Result<std::string> content = ReadTextFile(path);
        EXPECT_FALSE(content.Ok());
        EXPECT_NE(content.Reason().find(part), std::string::npos) << content.Reason();
    }

    const std::string file = dir.File("setup.dta");
    ASSERT_TRUE(WriteTextFile(file, std::string(100, 'x')).Ok());
    const Result<std::string> content = ReadTextFile(file, 100);
    EXPECT_TRUE(content.Ok());
    EXPECT_EQ(content.Ok() ? content.Value().size() : 0u, 100u);
    const Result<std::string> tooLarge = ReadTextFile(file, 99);
    EXPECT_FALSE(tooLarge.Ok());
    EXPECT_NE(tooLarge.Reason().find("larger than 99 bytes"), std::string::npos)
        << tooLarge.Reason();
}

// Writing through a link replaces the link itself with a regular file and leaves its target's text
// as it was.
TEST(Files, WriteTextFileReplacesALinkRatherThanWritingThroughIt) {
    TestSupport::TempDir dir;
    const std::string victim = dir.File("victim");
    ASSERT_TRUE(WriteTextFile(victim, "precious").Ok());
    const std::string path = dir.File("cache.dta");
    std::filesystem::create_symlink(victim, path);
    ASSERT_TRUE(WriteTextFile(path, "new").Ok());
    const Result<std::string> kept = ReadTextFile(victim);
    ASSERT_TRUE(kept.Ok());
    EXPECT_EQ(kept.Value(), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    const Result<std::string> written = ReadTextFile(path);
    ASSERT_TRUE(written.Ok());
    EXPECT_EQ(written.Value(), "new");

    // A rename that fails (a folder in the way) leaves no temporary behind.
    const std::string folder = dir.File("taken");
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(folder + "/inside");
    // The folder in the way is not empty, so the replacement fails; afterwards the folder holds
    // only victim, cache.dta and taken.
    const Status replaced = WriteTextFile(folder, "x");
    EXPECT_FALSE(replaced.Ok());
    EXPECT_NE(replaced.Reason().find("Cannot replace"), std::string::npos) << replaced.Reason();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              3);
}
