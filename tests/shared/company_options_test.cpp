#include "shared/company_options.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using MKesLib::DetailBox;

MKesLib::UpdatePermissions Entries(const std::string& letters) {
    return MKesLib::PermissionsOfLetters(letters);
}

std::string Letters(const MKesLib::UpdatePermissions& permissions) {
    return MKesLib::PermissionLetters(permissions);
}

TEST(CompanyOptionsKey, GivesEachCompanyItsOwnKeyAndOneKeyPerCompany) {
    // Paths that a careless escape would merge: "_" against "/", case, a
    // trailing part.
    const std::string distinct[] = {"/srv/a/b", "/srv/a_b",  "/srv/a_2Fb",
                                    "/srv/a/B", "/srv/a/b_", "/srv/a/bc"};
    std::set<std::string> keys;
    for (const auto& path : distinct)
        keys.insert(MKesLib::CompanyOptionsKey(path));
    EXPECT_EQ(keys.size(), std::size(distinct));

    // One company spelt several ways is still one company.
    for (const char* same : {"/srv/a/b/", "/srv/a/./b", "/srv/a/x/../b", " /srv/a/b "})
        EXPECT_EQ(MKesLib::CompanyOptionsKey(same), MKesLib::CompanyOptionsKey("/srv/a/b")) << same;

    // The key stays one settings entry: the path's separators do not open groups.
    const std::string key = MKesLib::CompanyOptionsKey("/srv/a/b");
    const std::string group = "CompanyOptions/", name = "/AllowUpdate";
    ASSERT_TRUE(key.starts_with(group) && key.ends_with(name)) << key;
    EXPECT_EQ(key.substr(group.size(), key.size() - group.size() - name.size()).find('/'),
              std::string::npos)
        << key;
}

TEST(CompanyOptions, AreFoundOnlyForTheCompanyThatSetThemUp) {
    MKesLib::MemorySettings settings;
    MKesLib::AppState state;
    state.DataPath = "/srv/first/Accdata";
    EXPECT_FALSE(MKesLib::LoadCompanyOptions(state, settings));
    EXPECT_EQ(Letters(state.AllowUpdate), "NNNNNNNNN");

    ASSERT_TRUE(MKesLib::SaveCompanyOptions(settings, state.DataPath, Entries("YNYYNNYYY")));
    EXPECT_TRUE(MKesLib::LoadCompanyOptions(state, settings));
    EXPECT_EQ(Letters(state.AllowUpdate), "YNYYNNYYY");

    // The next company starts from nothing allowed, not from the last one's.
    state.DataPath = "/srv/second/Accdata";
    EXPECT_FALSE(MKesLib::LoadCompanyOptions(state, settings));
    EXPECT_EQ(Letters(state.AllowUpdate), "NNNNNNNNN");
}

TEST(CompanyOptions, StoredValueIsReadLetterByLetterAndNeverAllowsMoreThanItSays) {
    struct Case {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"YYYYYYYYY", "YYYYYYYYY"},
        {"NYNNYYNNN", "NYNNYYNNN"}, // entries without a check box keep what is stored
        {"Y", "YNNNNNNNN"},         // short: the rest not allowed
        {"", "NNNNNNNNN"},          // set up, allowing nothing
        {"yes1YYYYYYYYYY", "NNNNYYYYY"},
    };
    for (const Case& c : cases) {
        MKesLib::MemorySettings settings;
        settings.SetValue(MKesLib::CompanyOptionsKey("/srv/c"), c.stored);
        MKesLib::UpdatePermissions entries;
        EXPECT_TRUE(MKesLib::ReadCompanyOptions(settings, "/srv/c", entries)) << c.stored;
        EXPECT_EQ(Letters(entries), c.expected) << c.stored;
    }
}

TEST(CompanyOptions, NeedACompany) {
    MKesLib::MemorySettings settings;
    EXPECT_FALSE(MKesLib::SaveCompanyOptions(settings, "  ", Entries("YYYYYYYYY")));
    EXPECT_TRUE(settings.All().empty());
    MKesLib::AppState state;
    state.AllowUpdate.Allow(DetailBox::Date);
    EXPECT_FALSE(MKesLib::LoadCompanyOptions(state, settings));
    EXPECT_FALSE(state.AllowUpdate.Allows(DetailBox::Date));
}

} // namespace
