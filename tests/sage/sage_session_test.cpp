/*
 * Tests how Sage::SageSession logs in, logs out and changes user, using a scripted stock component
 * and a prompt that plays the user. The fixture gives the session a factory that returns the
 * scripted component, plus a callback for an alternative user that records each call. One AppState
 * is shared by the session and the prompt. The prompt reports the dialog's outcome only by writing
 * LoginCancelled and UserCode into that state. Each test sets queues of login answers and dialog
 * entries, runs SageLogin, SageLogout or UserNameCommand, and checks what was tried, what was
 * shown and the panel text that was set.
 */
#include "sage/sage_session.h"
#include "sage/stock_data.h"

#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A component whose logins answer from a script and that remembers who tried.
class ScriptedLogins : public Sage::StockData {
public:
    // Each Login takes the next answer from the front of the queue. Once the queue is empty every
    // login is refused. For example, {false, false, true} refuses the silent attempt and the first
    // dialog, then accepts the second dialog.
    std::deque<bool> Answers;
    std::string Error = "Wrong password";
    // Holds the user name of each Login call in order, so tests can count the attempts and see
    // which name was used.
    std::vector<std::string> Tried;
    int Logouts = 0;

    bool StoreFails = false; // every login throws, as a damaged store makes it

    bool Login(const std::string&, const std::string& user, const std::string&) override {
        // Recorded before the store failure is thrown, so an attempt that throws still counts as
        // tried.
        Tried.push_back(user);
        if (StoreFails)
            throw Sage::ComponentError("Logging in failed in the company /company: the company "
                                       "store is damaged (database disk image is malformed)");
        // The answer is read before it is popped. An empty queue gives false without popping
        // anything.
        bool ok = !Answers.empty() && Answers.front();
        if (!Answers.empty())
            Answers.pop_front();
        return ok;
    }
    void Logout() override { ++Logouts; }
    // Every failure reports this same text. A test replaces it with a user-in-use message to reach
    // the extra explanation lines.
    std::string GetLastError() override { return Error; }
    std::string GetProductCount() override { return "0"; }
    bool StartProductScan(const std::string&, const std::string&) override { return false; }
    bool NextProduct() override { return false; }
    bool FindProduct(const std::string&) override { return false; }
    std::string GetProductField(const std::string&) override { return {}; }
    std::string GetTranCount() override { return "0"; }
    bool SetProductField(const std::string&, const std::string&) override { return false; }
    bool StartTranScan(bool) override { return false; }
    bool NextTran() override { return false; }
    std::string GetTranField(const std::string&) override { return {}; }
    bool SetTranField(const std::string&, const std::string&, const std::string&) override {
        return false;
    }
    std::string GetSetupField(const std::string&) override { return {}; }
    std::string ComponentVersion() override { return "test"; }
    bool ChainBroken() override { return false; }
    std::string BrokenChainText() override { return {}; }
    bool BeginChanges() override { return true; }
    bool CommitChanges() override { return true; }
    void RollbackChanges() override {}
    bool AddJournalNote(const std::string&, const std::string&) override { return false; }
};

// Plays the user: each dialog either cancels or enters a name.
class RecordingPrompt : public Sage::LoginPrompt {
public:
    explicit RecordingPrompt(MKesLib::AppState& state) : m_state(state) {}
    std::deque<std::string> Entries; // "" cancels
    int Dialogs = 0;
    std::vector<std::string> Failures;
    std::vector<std::string> Panel;

    void ShowLoginDialog() override {
        ++Dialogs;
        // An empty queue acts as a cancel, so a test that sets no entries cancels at the first
        // dialog.
        std::string entry = Entries.empty() ? std::string() : Entries.front();
        if (!Entries.empty())
            Entries.pop_front();
        // A cancel leaves UserCode as it was. Only a non-empty entry replaces it.
        m_state.LoginCancelled = entry.empty();
        if (!entry.empty())
            m_state.UserCode = entry;
    }
    void ShowLoginFailed(const std::string& message) override { Failures.push_back(message); }
    void SetUserPanel(const std::string& text) override { Panel.push_back(text); }

private:
    // Refers to the fixture's State, which is declared before Prompt and so already exists when
    // Prompt is built.
    MKesLib::AppState& m_state;
};

class LoginFlow : public ::testing::Test {
protected:
    MKesLib::AppState State;
    Sage::LoginCredentials Credentials;
    ScriptedLogins Component;
    RecordingPrompt Prompt{State};
    bool AltUserAnswer = false;
    std::vector<bool> AltUserCalls;
    // Declared after State, Credentials, Component and Prompt, so all of them exist when the
    // session is built. The callback records each finished flag. When AltUserAnswer is set, it
    // puts "ALT01" into the state and returns true, but only on the call where finished is false.
    Sage::SageSession Session{State, Credentials, Prompt, [this] { return &Component; },
                              [this](MKesLib::AppState& state, bool finished) {
                                  AltUserCalls.push_back(finished);
                                  if (!finished && AltUserAnswer)
                                      state.AltUserCode = "ALT01";
                                  return !finished && AltUserAnswer;
                              }};

    // The stored name and data path for the silent attempt. The scripted component ignores the
    // path.
    void SetUp() override {
        State.UserCode = "Manager";
        State.DataPath = "/company";
    }
};

// With Answers {true} the silent attempt succeeds. Tried staying at one entry shows that the
// second SageLogin made no new attempt.
TEST_F(LoginFlow, StoredCredentialsThatWorkShowNothingAndPutTheNameInCapitals) {
    Component.Answers = {true};
    EXPECT_TRUE(Session.SageLogin());
    EXPECT_TRUE(State.Connected);
    EXPECT_EQ(Prompt.Dialogs, 0);
    EXPECT_EQ(Prompt.Panel.back(), "MANAGER");
    // Connected already: nothing is asked or touched.
    Prompt.Panel.clear();
    EXPECT_TRUE(Session.SageLogin());
    EXPECT_TRUE(Prompt.Panel.empty());
    EXPECT_EQ(Component.Tried.size(), 1u);
}

// Trace: the silent attempt is refused with nothing shown, the first "clerk" is refused and shown,
// and the second "clerk" is accepted. That gives two dialogs, one failure and the panel "CLERK".
TEST_F(LoginFlow, AFailedSilentAttemptGoesStraightToTheDialogAndEveryDialogFailureIsShown) {
    Component.Answers = {false, false, true};
    Prompt.Entries = {"clerk", "clerk"};
    EXPECT_TRUE(Session.SageLogin());
    EXPECT_EQ(Prompt.Dialogs, 2);
    ASSERT_EQ(Prompt.Failures.size(), 1u) << "the silent attempt says nothing";
    EXPECT_EQ(Prompt.Failures[0], "Wrong password");
    EXPECT_EQ(Prompt.Panel.back(), "CLERK");
}

// The silent attempt is refused and, with no entries, the first dialog cancels.
TEST_F(LoginFlow, CancellingLeavesTheProgramDisconnectedWithAnEmptyPanel) {
    Component.Answers = {false};
    EXPECT_FALSE(Session.SageLogin());
    EXPECT_FALSE(State.Connected);
    EXPECT_EQ(Prompt.Panel.back(), "");
    EXPECT_TRUE(Prompt.Failures.empty());
}

// Trace: the silent attempt is refused, the dialog's "manager" is refused and shown with the four
// lines added, then the empty entry queue cancels.
TEST_F(LoginFlow, AUserNameInUseGetsTheFourExplanationLinesOnlyFromTheLogin) {
    Component.Error = "User MANAGER is already logged in (23)";
    Component.Answers = {false, false};
    Prompt.Entries = {"manager"};
    Session.SageLogin();
    ASSERT_EQ(Prompt.Failures.size(), 1u);
    EXPECT_EQ(Prompt.Failures[0], "User MANAGER is already logged in (23)\r\n\r\n"
                                  "The Sage User Name that you use for this\r\n"
                                  "add-on must not be in use anywhere else\r\n"
                                  "and that includes the copy of Sage that\r\n"
                                  "is running on this computer.");
    // Passing true still leaves a different message unchanged, so the lines are added only for the
    // user-in-use text.
    EXPECT_EQ(Sage::SageSession::FailureMessage("Other failure", true), "Other failure");
    // The User Name command shows the error alone.
    Prompt.Failures.clear();
    Component.Answers = {false};
    Prompt.Entries = {"manager"};
    Session.UserNameCommand();
    ASSERT_EQ(Prompt.Failures.size(), 1u);
    EXPECT_EQ(Prompt.Failures[0], "User MANAGER is already logged in (23)");
}

// The prefix matches in any letter case. Only ALT01 is tried, and the callback hears false before
// the attempt and true after it.
TEST_F(LoginFlow, TheReservedPrefixTriesTheAlternativeUserFirstInAnyCase) {
    State.UserCode = "kEsTrEl7";
    AltUserAnswer = true;
    Component.Answers = {true};
    EXPECT_TRUE(Session.SageLogin());
    EXPECT_EQ(Component.Tried, std::vector<std::string>{"ALT01"});
    EXPECT_EQ(State.UserCode, "ALT01");
    EXPECT_EQ(AltUserCalls, (std::vector<bool>{false, true}));
    EXPECT_EQ(Prompt.Panel.back(), "ALT01");
}

// The callback is still asked (false) but supplies no name, so the stored name is tried and no
// finished call follows.
TEST_F(LoginFlow, WithoutAnAlternativeUserTheStoredNameIsTriedAsUsual) {
    State.UserCode = "KESTREL";
    AltUserAnswer = false;
    Component.Answers = {true};
    EXPECT_TRUE(Session.SageLogin());
    EXPECT_EQ(Component.Tried, std::vector<std::string>{"KESTREL"});
    EXPECT_EQ(AltUserCalls, std::vector<bool>{false})
        << "finished is reported only after an attempt";
}

// With no login open the component's Logout is not called, yet the panel is still set to "".
TEST_F(LoginFlow, LogoutClosesOnlyAnOpenLoginButAlwaysEmptiesThePanel) {
    Session.SageLogout();
    EXPECT_EQ(Component.Logouts, 0);
    EXPECT_EQ(Prompt.Panel.back(), "");
    Component.Answers = {true};
    Session.SageLogin();
    Session.SageLogout();
    EXPECT_EQ(Component.Logouts, 1);
    EXPECT_FALSE(State.Connected);
}

// No entries, so the dialog cancels straight away and the existing login stays open.
TEST_F(LoginFlow, UserNameCancelledAtOnceChangesNothing) {
    Component.Answers = {true};
    Session.SageLogin();
    Prompt.Panel.clear();
    Session.UserNameCommand();
    EXPECT_TRUE(State.Connected);
    EXPECT_EQ(Component.Logouts, 0);
    EXPECT_TRUE(Prompt.Panel.empty());
}

// Trace: the login takes true, the command logs out (Logouts 1), "clerk" is refused and shown,
// then the empty queue cancels.
TEST_F(LoginFlow, UserNameWithOneFailureThenCancelEndsDisconnected) {
    Component.Answers = {true, false};
    Session.SageLogin();
    Prompt.Entries = {"clerk"};
    Session.UserNameCommand();
    EXPECT_FALSE(State.Connected);
    EXPECT_EQ(Component.Logouts, 1);
    EXPECT_EQ(Prompt.Panel.back(), "");
    EXPECT_EQ(Prompt.Failures.size(), 1u);
}

TEST_F(LoginFlow, UserNameThatSucceedsLeavesThePanelAlone) {
    Component.Answers = {true, true};
    Session.SageLogin();
    Prompt.Entries = {"clerk"};
    Session.UserNameCommand();
    EXPECT_TRUE(State.Connected);
    EXPECT_EQ(Prompt.Panel.back(), "")
        << "the logout emptied it and the command does not refill it";
}

// A store that fails is no refusal: it is shown at once, also on the silent
// attempt, and no dialog asks again for what cannot mend it.
TEST_F(LoginFlow, AStoreThatFailsIsShownAtOnceAndEndsTheAttempt) {
    // The thrown store error ends SageLogin with no dialog. In the command, the first dialog's
    // store failure stops the loop, leaving the second "clerk" unused.
    Component.StoreFails = true;
    EXPECT_FALSE(Session.SageLogin());
    EXPECT_FALSE(State.Connected);
    EXPECT_EQ(Prompt.Dialogs, 0);
    ASSERT_EQ(Prompt.Failures.size(), 1u);
    EXPECT_NE(Prompt.Failures[0].find("the company store is damaged"), std::string::npos);
    EXPECT_EQ(Prompt.Panel.back(), "");

    Prompt.Entries = {"clerk", "clerk"};
    Session.UserNameCommand();
    EXPECT_EQ(Prompt.Dialogs, 1);
    EXPECT_EQ(Prompt.Failures.size(), 2u);
    EXPECT_FALSE(State.Connected);
}

} // namespace
