/*
 * Tests how a company's setup file is read: ParseSetupText on raw texts with varied keys, line
 * ends and junk, then GetCompanyName and GetCompanyVersion on a folder before and after the file
 * is written.
 */
#include "shared/files.h"
#include "shared/setup_file.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

using namespace MKesLib;

TEST(SetupFile, ParsesKeyValueLinesWhateverTheLineEnds) {
    // Keys match whatever their case, spaces around key and value are dropped, a leading BOM is
    // skipped, a value keeps every '=' after the first, and lines with no '=' or an empty key are
    // passed over.
    const struct {
        const char* Text;
        const char* Name;
        const char* Version;
    } cases[] = {
        {"COMPANY_NAME=Acme Ltd\nVERSION=27.0\n", "Acme Ltd", "27.0"},
        {"company_name = Acme Ltd \r\nversion=11.0\r\n", "Acme Ltd", "11.0"},
        {"\xEF\xBB\xBF"
         "COMPANY_NAME=A=B\nnoise\n=x\nVERSION=12",
         "A=B", "12"},
        {"", "", ""},
        {"\x01\x02garbage\xFF", "", ""},
    };
    for (const auto& c : cases) {
        // A key the text never set reads as an empty string here, as the empty and garbage cases
        // expect.
        auto values = ParseSetupText(c.Text);
        EXPECT_EQ(values["COMPANY_NAME"], c.Name) << c.Text;
        EXPECT_EQ(values["VERSION"], c.Version) << c.Text;
    }
}

TEST(SetupFile, CompanyNameOfAFolderWithoutACompanyIsEmpty) {
    TestSupport::TempDir dir;
    EXPECT_EQ(GetCompanyName(dir.Path()), "");
    // An empty path gives an empty name instead of failing.
    EXPECT_EQ(GetCompanyName(""), "");
    ASSERT_TRUE(WriteTextFile(dir.File(kSetupFileName), SetupText("Acme Ltd", "27.0")).Ok());
    EXPECT_EQ(GetCompanyName(dir.Path()), "Acme Ltd");
    EXPECT_EQ(GetCompanyVersion(dir.Path()), "27.0");
}
