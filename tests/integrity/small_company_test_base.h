#pragma once

#include "demo/company_builder.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace IntegrityTests {

constexpr int kGI = 3, kGO = 4;

// The small company the check's and the repair's tests damage by hand.
class SmallCompanyTest : public ::testing::Test {
protected:
    TestSupport::TempDir Root;
    int Made = 0;

    // BOLT: 1 GI, 2 GO in March, 3 GO in May, 4 GI; HOSE: 5 GO; EMPTY: none.
    // Made once and copied, since making a company (its user's password
    // hash above all) takes a while.
    std::string MakeCompany() {
        const std::string path = Root.Path() + "/company" + std::to_string(++Made);
        const std::string original = Root.Path() + "/original";
        if (!std::filesystem::exists(original)) {
            std::string error;
            auto builder = Sage::CompanyBuilder::Create(original, {}, &error);
            EXPECT_TRUE(builder) << error;
            builder->AddProduct("BOLT", "Bolt", 1);
            builder->AddProduct("HOSE", "Hose", 2);
            builder->AddProduct("EMPTY", "Nothing", 3);
            builder->AddTransaction("BOLT", "01/01/2026", kGI, "PO1", "In", 100, 0, 1, 0);
            builder->AddTransaction("BOLT", "10/03/2026", kGO, "INV1", "Sale", 5, 0, 1.1, 2.5);
            builder->AddTransaction("BOLT", "20/05/2026", kGO, "INV2", "Sale", 3, 0, 1.1, 2.5);
            builder->AddTransaction("BOLT", "01/06/2026", kGI, "PO2", "In", 10, 0, 1.2, 0);
            builder->AddTransaction("HOSE", "15/12/2025", kGO, "INV3", "Sale", 2, 0, 2, 3);
            EXPECT_TRUE(builder->Finish(&error)) << error;
        }
        std::filesystem::copy(original, path, std::filesystem::copy_options::recursive);
        return path;
    }

    // Changes the store behind the component's back, as damage would.
    static void Damage(const std::string& path, const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((path + "/stock.db").c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        const std::string error = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(result, SQLITE_OK) << error;
    }
};

} // namespace IntegrityTests
