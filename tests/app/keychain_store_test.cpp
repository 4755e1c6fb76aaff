/*
 * Checks the keychain-backed credential store two ways. Against a live Secret Service, a password
 * written through ProgramSettings must survive a fresh set of objects and never appear in the INI
 * file. With the session bus address removed, the store reports itself unavailable and every read
 * and write fails.
 */
#include "app/keychain_store.h"
#include "app/qt_settings.h"
#include "shared/files.h"
#include "support/test_environment.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Talks to a real Secret Service; tests/app/run_keychain_test.sh starts a
// throw-away one (gnome-keyring on a private session bus, temporary HOME).
TEST(KeychainIntegration, RemembersThePasswordInTheCredentialStoreAndNowhereElse) {
    // The environment variable is the gate; without it the test skips rather than fails.
    if (!std::getenv("TALLYROW_KEYCHAIN_TEST"))
        GTEST_SKIP() << "needs the private Secret Service of run_keychain_test.sh";
    TestSupport::TempDir dir;
    const QString iniFile = QString::fromStdString(dir.File("tallyrow.ini"));
    {
        // These objects are destroyed at the end of the block, so the reads below come from the
        // stored file and keychain, not from anything held in memory.
        App::QtSettings store(iniFile);
        App::KeychainStore keychain(QStringLiteral("Tallyrow-test"));
        ASSERT_TRUE(keychain.Available());
        MKesLib::ProgramSettings settings(store, keychain);
        settings.WriteSetting("UserCode", "MANAGER");
        settings.WriteSetting(MKesLib::kPasswordKey, "pw-7f3a");
    }
    App::QtSettings store(iniFile);
    App::KeychainStore keychain(QStringLiteral("Tallyrow-test"));
    MKesLib::ProgramSettings settings(store, keychain);
    EXPECT_EQ(settings.ReadSetting(MKesLib::kPasswordKey, ""), "pw-7f3a");
    EXPECT_EQ(settings.ReadSetting("UserCode", ""), "MANAGER");
    std::string content;
    MKesLib::Result<std::string> readContent = MKesLib::ReadTextFile(dir.File("tallyrow.ini"));
    ASSERT_TRUE(readContent.Ok()) << readContent.Reason();
    content = std::move(readContent).Value();
    // The password must be absent from the INI text, which shows that ProgramSettings sent it only
    // to the keychain.
    EXPECT_EQ(content.find("pw-7f3a"), std::string::npos);
    // Once the secret is deleted, the read falls back to the default value given.
    EXPECT_TRUE(keychain.DeleteSecret(MKesLib::kPasswordKey));
    EXPECT_EQ(settings.ReadSetting(MKesLib::kPasswordKey, "none"), "none");
}

TEST(KeychainStore, WithoutASessionBusNothingIsRemembered) {
    // The address is copied into a std::string before unsetenv, because the pointer getenv
    // returned may not stay valid after the environment changes.
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string keep = saved ? saved : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    App::KeychainStore keychain;
    EXPECT_FALSE(keychain.Available());
    EXPECT_FALSE(keychain.WriteSecret(MKesLib::kPasswordKey, "x"));
    EXPECT_EQ(keychain.ReadSecret(MKesLib::kPasswordKey), std::nullopt);
    // The address is restored only if it was set before, so a run that had no bus is left as it
    // was.
    if (saved)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
}

} // namespace
