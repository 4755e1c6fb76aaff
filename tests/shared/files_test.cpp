#include "shared/files.h"
#include "shared/paths.h"
#include "support/test_environment.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace MKesLib;

TEST(Files, WriteTextFileStoresExactlyTheTextAndLeavesNoTemporaryBehind) {
    TestSupport::TempDir dir;
    const std::string path = dir.File("cache.dta");
    ASSERT_TRUE(WriteTextFile(path, "2\r\n1^A^t^d"));
    ASSERT_TRUE(WriteTextFile(path, "1\r\n1^B^t^\xC3\xA9"));
    std::string content;
    ASSERT_TRUE(ReadTextFile(path, content));
    EXPECT_EQ(content, "1\r\n1^B^t^\xC3\xA9");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(Files, FailuresAnswerFalseWithAReason) {
    TestSupport::TempDir dir;
    std::string content;
    std::string error;
    EXPECT_FALSE(ReadTextFile(dir.File("missing"), content, &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(WriteTextFile(dir.File("no/such/folder/file"), "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(FileExists(dir.Path()));
}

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
