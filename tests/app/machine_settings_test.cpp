/*
 * Tests the machine-wide scope of QtSettings: which keys go to the computer's file rather than the
 * user's, what happens when a user without write rights tries to save, and that a file or folder
 * others could have written is ignored on read. A fixture redirects Qt's system scope into a
 * temporary folder, so MachineFileName resolves there. The helpers write and read that file
 * through the shared file functions. Two tests need a second account from OtherUser, and they skip
 * the test or drop cases when one cannot be made.
 */
#include "app/qt_settings.h"
#include "shared/files.h"
#include "support/other_user.h"
#include "support/test_environment.h"

#include <QSettings>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The computer's settings in a folder of the test's own, where Qt's
// system-wide scope would otherwise point at /etc/xdg.
class MachineSettings : public ::testing::Test {
protected:
    // MachineFileName is read only after the redirection, since the name comes from Qt's
    // system-scope path.
    void SetUp() override {
        ASSERT_FALSE(Root.Path().empty());
        // Readable by the other user who plays someone without the right to change them.
        fs::permissions(Root.Path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
        // QSettings::setPath applies to the whole process, so every QtSettings in this test binary
        // sees the redirected system scope.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope,
                           QString::fromStdString(Root.File("xdg")));
        File = App::QtSettings::MachineFileName();
    }

    // Creates the folder chain before writing, since the file may be the first thing placed under
    // the redirected folder.
    void WriteMachineFile(const std::string& content) {
        ASSERT_TRUE(
            MKesLib::EnsureFolder(fs::path(File.toStdString()).parent_path().string()).Ok());
        ASSERT_TRUE(MKesLib::WriteTextFile(File.toStdString(), content).Ok());
    }

    // Returns an empty string, after recording a failure, when the file cannot be read.
    std::string MachineFileContent() {
        std::string content;
        MKesLib::Result<std::string> readContent = MKesLib::ReadTextFile(File.toStdString());
        EXPECT_TRUE(readContent.Ok()) << readContent.Reason();
        if (readContent.Ok())
            content = std::move(readContent).Value();
        return content;
    }

    TestSupport::TempDir Root;
    QString File;
};

TEST_F(MachineSettings, TheSwitchesGoToTheComputersFileAndNotTheUsers) {
    // The machine file sits two levels below the redirected folder, in an application subfolder.
    EXPECT_EQ(File.toStdString(), Root.File("xdg") + "/tallyrow/tallyrow.ini");
    const QString userFile = QString::fromStdString(Root.File("user.ini"));
    {
        App::QtSettings user(userFile);
        App::QtSettings machine(File, App::QtSettings::Scope::Machine);
        MKesLib::MemoryCredentialStore credentials;
        // ProgramSettings takes a third store for the machine scope; switches go to it and
        // ordinary settings to the user's file.
        MKesLib::ProgramSettings settings(user, credentials, machine);
        EXPECT_FALSE(settings.SwitchOn("NoInternet")) << "nothing stored reads as off";
        settings.WriteSetting("UserCode", "MANAGER");
        // WriteSwitches returns an empty string on success; a refusal would be its text.
        EXPECT_EQ(settings.WriteSwitches({{"NoInternet", "1"}, {"NoQuikList", "0"}}), "");
    }
    App::QtSettings user(userFile);
    App::QtSettings machine(File, App::QtSettings::Scope::Machine);
    MKesLib::MemoryCredentialStore credentials;
    MKesLib::ProgramSettings settings(user, credentials, machine);
    EXPECT_TRUE(settings.SwitchOn("NoInternet"));
    EXPECT_FALSE(settings.SwitchOn("NoQuikList"));
    EXPECT_EQ(settings.ReadSetting("UserCode", ""), "MANAGER");
    // Each key is checked to be absent from the other file, showing that keys are split by kind
    // rather than copied to both.
    EXPECT_EQ(user.Value("NoInternet"), std::nullopt);
    EXPECT_EQ(machine.Value("UserCode"), std::nullopt);
}

TEST_F(MachineSettings, AUserWhoMayNotChangeThemGetsTheReasonAndNothingIsHalfSaved) {
    // The child runs as another account that can read the machine file but not write it, as the
    // permissions set in SetUp allow.
    const TestSupport::OtherUser user;
    if (!user.Made())
        GTEST_SKIP() << user.SkipReason();
    WriteMachineFile("[General]\nNoInternet=0\n");
    const std::string before = MachineFileContent();
    // RunChild hands back the lambda's string, so the refusal and the values read back are joined
    // with | into one answer for the checks below.
    const std::string answer = user.RunChild([&] {
        App::QtSettings machine(File, App::QtSettings::Scope::Machine);
        const std::string refusal =
            machine.WriteAll({{"NoInternet", "1"}, {"NoUpCheck", "1"}, {"NoMultiWin", "1"}});
        // What this run reads afterwards is what the file holds, not the refused values.
        return refusal + "|" + machine.Value("NoInternet").value_or("none") + "|" +
               machine.Value("NoUpCheck").value_or("none");
    });
    EXPECT_NE(answer.find(File.toStdString()), std::string::npos) << answer;
    EXPECT_NE(answer.find("may not be changed"), std::string::npos) << answer;
    // From the first | on, the answer must read 0 for NoInternet, the file's value, and none for
    // NoUpCheck, which was never written; a half-saved file would change either.
    EXPECT_EQ(answer.substr(answer.find('|')), "|0|none") << answer;
    // The file's bytes must be exactly as before the refused write.
    EXPECT_EQ(MachineFileContent(), before);
}

TEST_F(MachineSettings, AFileThatAnotherUserCouldHaveWrittenSteersNobody) {
    const TestSupport::OtherUser other;
    struct Case {
        const char* name;
        bool needsOtherUser;
        std::function<void(const std::string& file, const std::string& folder)> arrange;
    };
    // The first three cases loosen permissions with chmod; the last hands the file to the other
    // account and so needs one.
    const Case cases[] = {
        {"file writable by everyone", false,
         [](const std::string& file, const std::string&) { ::chmod(file.c_str(), 0666); }},
        {"folder writable by everyone", false,
         [](const std::string&, const std::string& folder) { ::chmod(folder.c_str(), 0777); }},
        {"file writable by its group", false,
         [](const std::string& file, const std::string&) { ::chmod(file.c_str(), 0664); }},
        {"file of another user", true,
         [&](const std::string& file, const std::string&) {
             EXPECT_EQ(::chown(file.c_str(), other.Uid(), static_cast<gid_t>(-1)), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsOtherUser && !other.Made())
            continue;
        // Each case starts from a freshly written file, and the folder and file are reset to 755
        // and 644 so that a previous case's loosening does not carry over.
        WriteMachineFile("[General]\nNoInternet=1\nUseAppObj=1\n");
        const std::string file = File.toStdString();
        const std::string folder = fs::path(file).parent_path().string();
        ::chmod(folder.c_str(), 0755);
        ::chmod(file.c_str(), 0644);
        {
            // Reading through a fresh object first confirms the file is honoured while its
            // permissions are strict, so the later nullopt comes from the change alone.
            App::QtSettings machine(File, App::QtSettings::Scope::Machine);
            EXPECT_EQ(machine.Value("NoInternet"), std::optional<std::string>("1"));
        }
        c.arrange(file, folder);
        App::QtSettings machine(File, App::QtSettings::Scope::Machine);
        // After the change both keys read as absent, so the whole file is ignored, not a single
        // key.
        EXPECT_EQ(machine.Value("NoInternet"), std::nullopt);
        EXPECT_EQ(machine.Value("UseAppObj"), std::nullopt);
        // Ownership is given back to this process's user so the next case can rewrite the file.
        EXPECT_EQ(::chown(file.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    }
}

} // namespace
