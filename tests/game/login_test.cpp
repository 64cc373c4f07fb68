// The Login button, the connection's events, and how each outcome of a login shows.

#include "harness.h"

#include "common/handlerguard.h"

#include <gtest/gtest.h>

namespace gametest {
namespace {

using testing_support::Shown;

// Starts the window before each test body. Whatever the start-up reads, such as "ip.txt", is
// therefore too late to change in these tests; a case that needs it different takes a fixture
// without this SetUp, as EmptyHost does.
class Login : public ::testing::Test, public Harness {
protected:
    void SetUp() override { start(); }

    void fill(std::string user, std::string password, int room)
    {
        (*this)["txtUserName"].setText(std::move(user));
        (*this)["txtPassword"].setText(std::move(password));
        (*this)["combobox1"].setItemIndex(room);
    }
    // As the window layer calls it: at a handler boundary.
    void clickLogin()
    {
        common::runHandler(dialogs, [this] { form1->loginPanel().logIn(); });
    }
};

TEST_F(Login, ClickCapturesRemembersAndConnects)
{
    fill("alice", "pw", 4);
    clickLogin();
    EXPECT_FALSE((*this)["Button4"].enabled());
    // The index picked on the login panel is carried over to the second room list, and index 4 is
    // the room "$11/$20" there.
    EXPECT_EQ((*this)["ComboBox2"].itemIndex(), 4);
    EXPECT_EQ(form1->rooms().current(), "$11/$20");
    EXPECT_EQ((*this)["lblStatus"].caption(), "Connecting...");
    EXPECT_EQ(form1->session().userName(), "alice");
    EXPECT_EQ(form1->session().password(), "pw");
    // The file is written by the click itself, before the connection is up or the server has
    // judged the login.
    EXPECT_TRUE(std::filesystem::exists(exeFile("login.dat")));
    EXPECT_EQ(connection.activeHistory, std::vector<bool>{true});
    // Opening the connection sends nothing yet; the LOGIN line goes out when the connect event
    // arrives below.
    EXPECT_TRUE(connection.sent.empty());
    EXPECT_TRUE(dialogs.shown.empty());

    connection.connect();
    EXPECT_EQ(connection.sent, std::vector<std::string>{"LOGIN:alice:pw***"});
}

TEST_F(Login, ValuesGoOutAsTyped)
{
    struct Case {
        const char* user;
        const char* password;
        const char* sent;
    };
    // Nothing is trimmed, escaped or refused on the way out: user "a:b" with password "p w " gives
    // "LOGIN:a:b:p w ***", and two empty fields still give "LOGIN::***".
    for (const Case& c : {Case{"", "", "LOGIN::***"}, Case{"a:b", "p w ", "LOGIN:a:b:p w ***"},
                          Case{" bob ", "x***y", "LOGIN: bob :x***y***"}}) {
        // Any real room will do here, but index 0 or -1 would make the click refuse and send
        // nothing.
        fill(c.user, c.password, 2);
        clickLogin();
        connection.connect();
        ASSERT_FALSE(connection.sent.empty());
        // The cases share one window and the sent list keeps growing, so only its last entry
        // belongs to this case.
        EXPECT_EQ(connection.sent.back(), c.sent);
    }
}

TEST_F(Login, ALoginMadeElsewhereGoesOutWithTheNextClick)
{
    // Filled first so that fillLogin() has old values to replace and a picked room that it must
    // leave alone.
    fill("old", "old-pw", 3);
    form1->loginPanel().fillLogin("new user", "new pw");
    EXPECT_EQ((*this)["txtUserName"].text(), "new user");
    EXPECT_EQ((*this)["txtPassword"].text(), "new pw");
    // The room picked stays, and nothing is sent or remembered before the click.
    EXPECT_EQ((*this)["combobox1"].itemIndex(), 3);
    EXPECT_FALSE(std::filesystem::exists(exeFile("login.dat")));
    clickLogin();
    connection.connect();
    EXPECT_EQ(connection.sent, std::vector<std::string>{"LOGIN:new user:new pw***"});
}

TEST_F(Login, SecondClickStartsAFreshAttempt)
{
    fill("alice", "pw", 4);
    clickLogin();
    clickLogin();
    // The second click finds the first attempt still active, so it closes that one before opening
    // its own: true, then false and true.
    EXPECT_EQ(connection.activeHistory, (std::vector<bool>{true, false, true}));
}

TEST_F(Login, NoRoomChosenRefusesBeforeAnythingHappens)
{
    // Index 0 counts as no room just as -1, no selection, does.
    for (int room : {0, -1}) {
        fill("alice", "pw", room);
        clickLogin();
        EXPECT_EQ(dialogs.shown,
                  (std::vector<Shown>{{Shown::Information, "You must select an initial room to "
                                                           "enter.  There is no charge to enter "
                                                           "any room."}}));
        EXPECT_EQ(recorder->focus, std::vector<std::string>{"combobox1"});
        EXPECT_TRUE((*this)["Button4"].enabled());
        EXPECT_EQ((*this)["lblStatus"].caption(), "Idle.");
        EXPECT_FALSE(std::filesystem::exists(exeFile("login.dat")));
        EXPECT_TRUE(connection.activeHistory.empty());
        // The refusal comes before the name is captured, so the session stays empty although
        // "alice" was typed.
        EXPECT_EQ(form1->session().userName(), "");
        // Both records are compared as whole lists, so the first pass must not leave its entry for
        // the second.
        dialogs.shown.clear();
        recorder->focus.clear();
    }
}

TEST_F(Login, ConnectFailedReturnsToIdle)
{
    fill("alice", "pw", 4);
    clickLogin();
    connection.failConnect();
    EXPECT_EQ((*this)["lblStatus"].caption(), "Idle.");
    // The click had disabled the button, so the failure has to enable it again or no further
    // attempt could be made.
    EXPECT_TRUE((*this)["Button4"].enabled());
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{{Shown::Information,
                                   "The server is unavailable, or there is a problem with your "
                                   "Internet connection.  Please try to connect again."}}));
    // The attempt stays active until the next Login click.
    EXPECT_TRUE(connection.active());
}

TEST_F(Login, CloseAfterLoginShowsTheDropAndWaitsToReconnect)
{
    // The login has to be accepted first: a close before the server's answer does not start the
    // reconnect timer.
    logIn();
    // Taken before the drop, to show that the title stays as it was while the login panel is back
    // in front.
    const auto caption = form1->form().self().caption();
    connection.peerClose();
    EXPECT_FALSE(connection.active());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE((*this)["pnlLogin"].visible());
    EXPECT_TRUE((*this)["Button4"].enabled());
    EXPECT_EQ((*this)["lblStatus"].caption(),
              "Connection lost. Retry in 1 s (click Login to stop)");
    EXPECT_EQ(form1->form().self().caption(), caption);
    EXPECT_EQ(form1->session().userName(), "alice");
    EXPECT_TRUE(reconnectTimer.waiting());

    // Closed while already inactive: still nothing.
    connection.peerClose();
    EXPECT_FALSE(connection.active());
    EXPECT_TRUE(dialogs.shown.empty());
    // The true comes from logIn(), whose forget() does not clear this history, and the false from
    // the first close. The second close adds no entry.
    EXPECT_EQ(connection.activeHistory, (std::vector<bool>{true, false}));
}

// The welcome arrives, but the line went down with it (its close event still on the way): the
// session is over, and the login panel stays in front instead of an empty question panel.
TEST_F(Login, AWelcomeThatCannotBeAnsweredLeavesTheLoginPanelUsable)
{
    fill("alice", "pw", 4);
    clickLogin();
    connection.connect();
    // Set directly instead of through peerClose(), which would let the window handle the close
    // before the welcome came in.
    connection.connected = false;
    connection.receive("LOGIN_SUCCESSFUL***");
    EXPECT_EQ((*this)["lblStatus"].caption(), "The connection to the server was lost.");
    EXPECT_TRUE((*this)["pnlLogin"].visible());
    EXPECT_FALSE((*this)["pnlQuestion"].visible());
    EXPECT_TRUE((*this)["Button4"].enabled());
    EXPECT_FALSE(connection.active());
    EXPECT_TRUE(dialogs.shown.empty());
}

// Closed by the server before it answered the login: nothing to reconnect to (the login was
// never taken), but the Login button is usable again and the status says what happened.
TEST_F(Login, ServerClosingWithoutAnswerMakesLoginUsableAgain)
{
    fill("alice", "pw", 4);
    clickLogin();
    connection.connect();
    connection.peerClose();
    EXPECT_EQ((*this)["lblStatus"].caption(), "The connection to the server was lost.");
    EXPECT_TRUE((*this)["Button4"].enabled());
    EXPECT_TRUE((*this)["pnlLogin"].visible());
    EXPECT_FALSE(connection.active());
    EXPECT_FALSE(reconnectTimer.waiting());
    EXPECT_TRUE(dialogs.shown.empty());

    clickLogin();
    EXPECT_EQ((*this)["lblStatus"].caption(), "Connecting...");
    // The false is from the server's close. The connection was already inactive at the second
    // click, so that click adds only its own true.
    EXPECT_EQ(connection.activeHistory, (std::vector<bool>{true, false, true}));
}

TEST_F(Login, LoginSuccessfulEntersTheRoomPickedAtLogin)
{
    fill("alice", "pw", 4);
    clickLogin();
    connection.connect();
    receive("LOGIN_SUCCESSFUL***");
    // The order matters: the question is asked for before the room is joined. The room shown as
    // "$11/$20" is named "$11.00/$20.00" to the server.
    EXPECT_EQ(connection.sent,
              (std::vector<std::string>{"LOGIN:alice:pw***", "CURRENT_QUESTION?***",
                                        "JOIN_ROOM:$11.00/$20.00***"}));
    for (const char* shown : {"ComboBox2", "Button1", "Label17", "pnlQuestion"})
        EXPECT_TRUE((*this)[shown].visible()) << shown;
    EXPECT_FALSE((*this)["pnlLogin"].visible());
    EXPECT_EQ((*this)["lblStatus"].caption(), "Login Successful!");
    EXPECT_EQ(form1->form().self().caption(),
              "Quizmint - Welcome User alice/Current Room: $11/$20");
    EXPECT_EQ((*this)["lblCurrentRoom"].caption(), "Current Room: $11/$20");
    // Still disabled from the click; unlike a failure or a drop, a successful login does not
    // enable it again.
    EXPECT_FALSE((*this)["Button4"].enabled());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Login, InvalidLoginIsRememberedForTheNextStart)
{
    fill("mallory", "guess", 3);
    clickLogin();
    connection.connect();
    // Queued before the message, since receive() handles the rejection, with any question it asks,
    // before it returns.
    dialogs.answers.push_back(false);
    receive("INVALID_LOGIN***");
    EXPECT_EQ((*this)["txtUserName"].text(), "mallory");

    // Next start: the first tick fills the rejected login in again.
    form1.reset();
    // The new window shares the temporary folder with the old one, so "login.dat" is all that
    // carries the login over. The rejection must therefore have left the file in place.
    start();
    form1->loginPrompt().tick();
    EXPECT_EQ((*this)["txtUserName"].text(), "mallory");
    EXPECT_EQ((*this)["txtPassword"].text(), "guess");
    EXPECT_EQ((*this)["combobox1"].itemIndex(), 3);
}

// Has no SetUp, so that the test can write "ip.txt" before start() reads it.
class EmptyHost : public ::testing::Test, public Harness {};

TEST_F(EmptyHost, HostNotSetIsShownAndTheLoginStaysUsable)
{
    // An empty file is not the same as an unreadable one: it sets the host to nothing instead of
    // leaving the default from the settings.
    writeBytes(exeFile("ip.txt"), "");
    start();
    EXPECT_EQ(connection.host(), "");
    (*this)["txtUserName"].setText("alice");
    (*this)["combobox1"].setItemIndex(4);
    common::runHandler(dialogs, [this] { form1->loginPanel().logIn(); });
    // The attempt fails inside the click, after the room check and the saving of the login, and
    // the panel has to be back to idle afterwards.
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Error, "Host not set"}}));
    EXPECT_EQ((*this)["lblStatus"].caption(), "Idle.");
    EXPECT_TRUE((*this)["Button4"].enabled());
    EXPECT_FALSE(connection.active());
    // The login was remembered before the attempt.
    EXPECT_EQ(readBytes(exeFile("login.dat")).substr(0, 7), "alice\r\n");

    // Once a host is set, the same panel logs in.
    connection.setHost("127.0.0.1");
    // No restart is needed, because the host is looked at again on each attempt.
    common::runHandler(dialogs, [this] { form1->loginPanel().logIn(); });
    EXPECT_TRUE(connection.active());
    EXPECT_EQ((*this)["lblStatus"].caption(), "Connecting...");
}

} // namespace
} // namespace gametest
