#pragma once

#include "demo/company_builder.h"
#include "sage/company_fixture.h"
#include "support/status_assertions.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace IntegrityTests {

constexpr int kGI = 3, kGO = 4;

// The small company the check's and the repair's tests damage by hand, on
// the backend of the test's parameter.
class SmallCompanyTest : public ::testing::TestWithParam<SageTests::StoreKind> {
protected:
    TestSupport::TempDir Root;
    int Made = 0;

    bool OnServer() const { return GetParam() == SageTests::StoreKind::Server; }

    // The options of a company made by a test, on the test's backend.
    Sage::CompanyOptions Options(Sage::CompanyOptions options = {}) const {
        options.ServerAddress = SageTests::ServerAddressFor(GetParam());
        return options;
    }

    // BOLT: 1 GI, 2 GO in March, 3 GO in May, 4 GI; HOSE: 5 GO; EMPTY: none.
    // Made once and copied, since making a company (its user's password
    // hash above all) takes a while.
    std::string MakeCompany() {
        const std::string path = Root.Path() + "/company" + std::to_string(++Made);
        const std::string original = Root.Path() + "/original";
        if (!std::filesystem::exists(original)) {
            auto created = Sage::CompanyBuilder::Create(original, Options());
            EXPECT_TRUE(created.Ok()) << created.Reason();
            auto builder = created.Ok() ? std::move(created).Value() : nullptr;
            builder->AddProduct("BOLT", "Bolt", 1);
            builder->AddProduct("HOSE", "Hose", 2);
            builder->AddProduct("EMPTY", "Nothing", 3);
            builder->AddTransaction("BOLT", "01/01/2026", kGI, "PO1", "In", 100, 0, 1, 0);
            builder->AddTransaction("BOLT", "10/03/2026", kGO, "INV1", "Sale", 5, 0, 1.1, 2.5);
            builder->AddTransaction("BOLT", "20/05/2026", kGO, "INV2", "Sale", 3, 0, 1.1, 2.5);
            builder->AddTransaction("BOLT", "01/06/2026", kGI, "PO2", "In", 10, 0, 1.2, 0);
            builder->AddTransaction("HOSE", "15/12/2025", kGO, "INV3", "Sale", 2, 0, 2, 3);
            EXPECT_TRUE(TestSupport::Succeeded(builder->Finish()));
        }
        SageTests::CopyCompany(original, path);
        return path;
    }

    // Changes the store behind the component's back, as damage would.
    static void Damage(const std::string& path, const std::string& sql) {
        ASSERT_NO_THROW(SageTests::RawStore(path).Execute(sql)) << sql;
    }
};

// A text of `length` copies of `letter`, quoted for SQL on either backend.
inline std::string Repeated(char letter, std::size_t length) {
    return "'" + std::string(length, letter) + "'";
}

// A suite of an SQLite store's own damage (texts in number columns, a
// store file that is no database), which the server cannot hold.
inline const auto kEmbeddedOnly = ::testing::Values(SageTests::StoreKind::Embedded);

} // namespace IntegrityTests
