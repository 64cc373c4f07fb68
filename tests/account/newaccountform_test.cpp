/*
 * Tests the window that opens a new account: validation, the request sent over its own connection,
 * the judging of the reply and the way back to the form or on to the login. Fakes stand in for the
 * main window and for both connections, and the tests play the server by calling connect, receive
 * or peerClose. The later tests repeat the exchange over a real socket, where a probe between
 * connection and form counts the events. Starting an attempt switches the main connection off,
 * which is why both connections are watched throughout.
 */
#include "account/newaccountform.h"
#include "loopback.h"
#include "net/tcpconnection.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::Shown;

constexpr const char* kMismatch = "The re-typed password does not match the original.";
constexpr const char* kBadEmail = "You have not entered a valid email address.";
constexpr const char* kUnavailable =
    "The server is currently unavailable.  You are either not connected to the Internet or the "
    "server is busy.  Please try again.";
constexpr const char* kTaken = "This username is already taken, please choose another.";
constexpr const char* kCreated = "Account successfully created!";

// The window layer's part in closing: the window goes and its close handler runs, whatever
// asked for the close.
class ClosingView final : public common::FormObserver {
public:
    ClosingView(common::Form& form, std::function<void()> closeHandler)
        : m_closeHandler(std::move(closeHandler))
    {
        // Registers itself while being built, so the form has to exist before its view.
        form.setObserver(this);
    }
    void propertyChanged(common::Control&, common::Property) override {}
    void itemInserted(common::Control&, int) override {}
    void itemRemoved(common::Control&, int) override {}
    void itemsReset(common::Control&) override {}
    void focusRequested(common::Control& control) override { focus.push_back(control.name()); }
    // Notes the close, hides the window and then runs the handler, all before the form's own call
    // returns. What the form does in its close handler, such as switching the connection off, has
    // therefore happened when cancel comes back.
    void closeRequested(common::Form& form) override
    {
        closed.push_back(form.name());
        form.self().setVisible(false);
        m_closeHandler();
    }

    std::vector<std::string> focus;
    std::vector<std::string> closed;

private:
    std::function<void()> m_closeHandler;
};

TEST(NewAccountReply, JudgedFromOneReceive)
{
    using account::NewAccountReply;
    // Blanks and control characters alone are no reply yet. The success word counts anywhere in
    // the text but only in capitals, and any other visible text is a refusal, even a single "*".
    // The string with the zero byte is built with its length, 3, because it would otherwise end at
    // that byte.
    const std::vector<std::pair<std::string, NewAccountReply>> cases = {
        {"", NewAccountReply::None},
        {" \r\n\t ", NewAccountReply::None},
        {std::string("\0\x1f ", 3), NewAccountReply::None},
        {"ACCOUNT_CREATED", NewAccountReply::Created},
        {"ACCOUNT_CREATED***", NewAccountReply::Created},
        {"  welcome ACCOUNT_CREATED for you\r\n", NewAccountReply::Created},
        {"account_created", NewAccountReply::Refused},
        {"ACCOUNT_CREATE", NewAccountReply::Refused},
        {"USERNAME_TAKEN***", NewAccountReply::Refused},
        {"*", NewAccountReply::Refused},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(account::judgeNewAccountReply(text), expected) << text;
}

// The main connection and the form's own are separate fakes, so a test can tell which of them was
// switched. The view passes a close on to windowClosed, as the running program's window would.
class NewAccount : public ::testing::Test {
protected:
    testing_support::FakeDialogs dialogs;
    testing_support::FakeConnection mainConnection;
    testing_support::FakeConnection connection;
    testing_support::FakeMainWindow form1;
    account::NewAccountForm form4{form1, mainConnection, connection, dialogs, common::Settings{}};
    ClosingView view{form4.form(), [this] { form4.windowClosed(); }};

    common::Control& control(std::string_view name) { return form4.form()[name]; }
    void fill(std::string_view first, std::string_view last, std::string_view email,
              std::string_view user, std::string_view password, std::string_view again)
    {
        control("fname").setText(std::string(first));
        control("lname").setText(std::string(last));
        control("email").setText(std::string(email));
        control("uname").setText(std::string(user));
        control("pword1").setText(std::string(password));
        control("pword2").setText(std::string(again));
    }
    // The resting state to which every failed attempt must return: entry page shown, waiting page
    // hidden, button usable and status "Idle".
    void expectFormView()
    {
        EXPECT_TRUE(control("GroupBox1").visible());
        EXPECT_FALSE(control("GroupBox2").visible());
        EXPECT_TRUE(control("btnSubmit").enabled());
        EXPECT_EQ(control("lblStatus").caption(), "Idle");
    }
};

TEST_F(NewAccount, CreatedInTheFormView)
{
    expectFormView();
    EXPECT_EQ(connection.host(), "127.0.0.1");
    EXPECT_FALSE(connection.active());
    EXPECT_EQ(form4.form().self().caption(), "Establish New Account");
}

// Gives the connection another host beforehand to show that the form replaces it with the one from
// the settings.
TEST_F(NewAccount, HostIsAlwaysServerHost)
{
    common::Settings settings;
    settings.ServerHost = "quiz.example";
    testing_support::FakeConnection own;
    own.setHost("from-ip-txt.example");
    account::NewAccountForm window{form1, mainConnection, own, dialogs, settings};
    EXPECT_EQ(own.host(), "quiz.example");
}

// The passwords are compared first, so a row with both mistakes reports only the mismatch. The
// comparison is exact in case and blanks. The email needs no more than an "@", and two empty
// passwords pass.
TEST_F(NewAccount, ValidationOrder)
{
    struct Case {
        std::string password, again, email;
        const char* box; // nullptr: the attempt starts
        const char* focus;
    };
    const std::vector<Case> cases = {
        {"a", "b", "x", kMismatch, "pword1"},
        {"a", "b", "@", kMismatch, "pword1"},
        {"A", "a", "me@home", kMismatch, "pword1"},
        {"a", "a ", "me@home", kMismatch, "pword1"},
        {"a", "a", "x", kBadEmail, "email"},
        {"a", "a", "", kBadEmail, "email"},
        {"", "", "@", nullptr, nullptr},
        {"p", "p", "a@b", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password + "/" + c.again + "/" + c.email);
        testing_support::FakeDialogs dialogs;
        testing_support::FakeConnection mainConnection;
        // Switched on beforehand, so that the checks can tell a refused submit, which leaves it
        // on, from a started attempt, which turns it off.
        mainConnection.setActive(true);
        testing_support::FakeConnection connection;
        testing_support::FakeMainWindow form1;
        account::NewAccountForm form4{form1, mainConnection, connection, dialogs,
                                      common::Settings{}};
        testing_support::FormRecorder view{form4.form()};
        form4.form()["pword1"].setText(c.password);
        form4.form()["pword2"].setText(c.again);
        form4.form()["email"].setText(c.email);

        form4.submit();

        auto& f = form4.form();
        if (c.box) {
            EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, c.box}}));
            EXPECT_EQ(view.focus, std::vector<std::string>{c.focus});
            // An empty history means that the connection was never touched, not even switched off
            // as a precaution.
            EXPECT_TRUE(connection.activeHistory.empty());
            EXPECT_TRUE(mainConnection.active());
            EXPECT_EQ(form1.loginPanelShown, 0);
            EXPECT_TRUE(f["GroupBox1"].visible());
            EXPECT_EQ(f["lblStatus"].caption(), "Idle");
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
            // Exactly one entry: a connection that is off is switched on directly, without being
            // switched off first.
            EXPECT_EQ(connection.activeHistory, std::vector<bool>{true});
            EXPECT_FALSE(mainConnection.active());
            EXPECT_EQ(form1.loginPanelShown, 1);
            EXPECT_FALSE(f["GroupBox1"].visible());
            EXPECT_TRUE(f["GroupBox2"].visible());
            EXPECT_FALSE(f["btnSubmit"].enabled());
            EXPECT_EQ(f["lblStatus"].caption(), "Connecting...");
        }
    }
}

// Field values go into the request without escaping, so a first name typed as "Ann;" gives
// "FNAME:Ann;;" with its own semicolon followed by the separator.
TEST_F(NewAccount, RequestCarriesTheFieldsAsTyped)
{
    fill("Ann;", "Lee:", "@", "ann*1", "p;w:*", "p;w:*");
    form4.submit();
    // The request is built and sent on the connect event and not in submit, so nothing is in the
    // sent list before this call.
    connection.connect();
    EXPECT_EQ(control("lblStatus").caption(), "Sending...");
    EXPECT_EQ(connection.sent,
              std::vector<std::string>{
                  "NEW_ACCOUNT:FNAME:Ann;;LNAME:Lee:;EMAIL:@;UNAME:ann*1;PWORD:p;w:*;***"});

    // Empty fields keep their tags, so the request has the same shape whatever was filled in; only
    // the email must hold its "@".
    fill("", "", "@", "", "", "");
    form4.submit();
    connection.connect();
    EXPECT_EQ(connection.sent.back(), "NEW_ACCOUNT:FNAME:;LNAME:;EMAIL:@;UNAME:;PWORD:;***");
}

// The history shows the rule: the failure adds no entry of its own, so the second submit finds the
// connection still on and has to turn it off before it can start a new attempt.
TEST_F(NewAccount, SecondSubmitAfterAFailureSwitchesOffFirst)
{
    fill("a", "b", "a@b", "ann", "p", "p");
    form4.submit();
    connection.failConnect();
    EXPECT_EQ(dialogs.texts(Shown::Information), std::vector<std::string>{kUnavailable});
    expectFormView();
    EXPECT_EQ(view.focus, std::vector<std::string>{"uname"});
    EXPECT_TRUE(connection.active()) << "a failure leaves the connection on";

    form4.submit();
    EXPECT_EQ(connection.activeHistory, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(control("fname").text(), "a") << "entries survive";
}

// Dropped between connecting and sending: the window does not stay on "Sending..." with the
// raw socket error; it says the server is unavailable and is ready for another try.
TEST_F(NewAccount, DroppedBeforeSendingReportsTheServerUnavailable)
{
    fill("a", "b", "a@b", "ann", "p", "p");
    form4.submit();
    // The connect event is delivered by hand while the link is already gone, so the send inside
    // the handler fails.
    connection.connected = false;
    form4.exchange().onConnected();
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, kUnavailable}}));
    EXPECT_TRUE(connection.sent.empty());
    // Unlike a failed attempt, a failed send switches the connection off.
    EXPECT_FALSE(connection.active());
    expectFormView();
    EXPECT_EQ(view.focus, std::vector<std::string>{"uname"});
}

// The server closing before any reply: the request is lost, and the window must not wait for
// it for good.
TEST_F(NewAccount, ServerClosingBeforeAReplyReportsTheServerUnavailable)
{
    fill("a", "b", "a@b", "ann", "p", "p");
    form4.submit();
    connection.connect();
    // The request has gone out and no reply has come, so the close ends the wait with the same
    // message as a server that could not be reached.
    connection.peerClose();
    EXPECT_FALSE(connection.active());
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, kUnavailable}}));
    expectFormView();
    EXPECT_EQ(control("uname").text(), "ann") << "entries survive";

    // Once the window has gone back to its form, a late close is no news.
    dialogs.shown.clear();
    connection.peerClose();
    EXPECT_TRUE(dialogs.shown.empty());
}

// A reply that comes in pieces is judged as a whole; the server's last words count even
// when it closes before their terminator.
TEST_F(NewAccount, ReplyInPiecesIsJudgedWhole)
{
    // One exchange: the pieces in the order they arrive, whether the server closes after them, and
    // the box that must result.
    struct Case {
        std::vector<std::string> pieces;
        bool closeAfter;
        const char* verdict; // nullptr: still waiting
    };
    // Text that may still grow into the success word has to wait, so "ACCOUNT_CRE" alone shows
    // nothing, but once the server closes it is judged as it stands and counts as a refusal. The
    // complete word is enough without "***". Comparing the whole list also proves that no row
    // gives a second box, neither for a later piece nor for the close.
    const Case cases[] = {
        {{"ACCOUNT_CRE", "ATED***"}, false, kCreated},
        {{"ACC", "OUNT_", "CREATED"}, false, kCreated},
        {{" \r\n", "ACCOUNT_CREATED***"}, false, kCreated},
        {{"ACCOUNT_CRE"}, false, nullptr},
        {{"ACCOUNT_CREATED"}, true, kCreated},
        {{"USERNAME_", "TAKEN***"}, false, kTaken},
        {{"USERNAME_TAKEN"}, false, kTaken},
        {{"ACCOUNT_CRE"}, true, kTaken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pieces.front());
        // All rows share the fixture's window, so the boxes of the row before are cleared first.
        dialogs.shown.clear();
        fill("a", "b", "a@b", "ann", "p", "p");
        form4.submit();
        connection.connect();
        for (const auto& piece : c.pieces)
            connection.receive(piece);
        if (c.closeAfter)
            connection.peerClose();
        if (c.verdict)
            EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, c.verdict}}));
        else
            EXPECT_TRUE(dialogs.shown.empty());
        // Ends the attempt whatever its state, since the row that is still waiting would otherwise
        // run on into the next one.
        form4.cancel();
    }
}

// The exchange over a real connection to a peer on loopback.
class NewAccountOnline : public account_tests::EventLoopTest {
protected:
    // The order of the members matters: the connection asks the server for its port, the form
    // takes the connection, and the probe takes the form's exchange.
    account_tests::LoopbackServer server;
    testing_support::FakeDialogs dialogs;
    testing_support::FakeConnection mainConnection;
    // The host can stay empty because the form sets it from the settings, by default 127.0.0.1.
    net::TcpConnection connection{"", server.port()};
    testing_support::FakeMainWindow form1;
    account::NewAccountForm form4{form1, mainConnection, connection, dialogs, common::Settings{}};
    ClosingView view{form4.form(), [this] { form4.windowClosed(); }};
    account_tests::EventProbe probe{&form4.exchange()};

    static constexpr const char* kRequest =
        "NEW_ACCOUNT:FNAME:Ann;LNAME:Lee;EMAIL:ann@home;UNAME:ann;PWORD:secret;***";

    NewAccountOnline()
    {
        // Puts the probe in the event path: the connection reports to it, and it counts and then
        // passes each event to the form's exchange.
        connection.setEvents(&probe);
        // The main connection starts out as a working one, so that its being switched off by a
        // submit can be seen.
        mainConnection.setActive(true);
        mainConnection.connected = true;
        auto& f = form4.form();
        f["fname"].setText("Ann");
        f["lname"].setText("Lee");
        f["email"].setText("ann@home");
        f["uname"].setText("ann");
        f["pword1"].setText("secret");
        f["pword2"].setText("secret");
    }

    common::Control& control(std::string_view name) { return form4.form()[name]; }

    // Submits and waits until the request has arrived in full.
    void submitAndSend()
    {
        form4.submit();
        // The status is still "Connecting..." because the event loop has not run since the submit;
        // the wait below lets the connection come up and the request go out.
        EXPECT_EQ(control("lblStatus").caption(), "Connecting...");
        EXPECT_FALSE(mainConnection.active());
        // A failed assertion in a helper leaves only the helper, so the test itself carries on
        // after it.
        ASSERT_TRUE(server.waitForReceived(std::string_view(kRequest).size()));
        EXPECT_EQ(server.received, kRequest);
        EXPECT_EQ(control("lblStatus").caption(), "Sending...");
    }
    void expectFormView()
    {
        EXPECT_TRUE(control("GroupBox1").visible());
        EXPECT_FALSE(control("GroupBox2").visible());
        EXPECT_TRUE(control("btnSubmit").enabled());
        EXPECT_EQ(control("lblStatus").caption(), "Idle");
    }
};

// Follows the success to its end: box, status, name and password copied to the main window, login
// panel, close.
TEST_F(NewAccountOnline, SuccessHandsTheLoginOver)
{
    submitAndSend();
    server.reply("ACCOUNT_CREATED***");
    // The wait is for the close and not for the box, because the name and password are handed over
    // after the box has been dismissed.
    ASSERT_TRUE(waitFor([&] { return !view.closed.empty(); }));

    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, kCreated}}));
    EXPECT_EQ(control("lblStatus").caption(), "Successful!");
    EXPECT_EQ(form1.userName, "ann");
    EXPECT_EQ(form1.password, "secret");
    // Two calls: one when the attempt started and one after the success.
    EXPECT_EQ(form1.loginPanelShown, 2);
    EXPECT_EQ(view.closed, std::vector<std::string>{"Form4"});
    EXPECT_FALSE(connection.active()) << "closing switches the connection off";
    // The login is only prepared: the main connection stays off and nothing is sent over it.
    EXPECT_FALSE(mainConnection.active());
    EXPECT_TRUE(mainConnection.sent.empty()) << "nothing logs in";
}

// The server closing while the success box is open is handled inside the box; the success
// steps carry on once it is dismissed.
TEST_F(NewAccountOnline, ServerClosingDuringTheSuccessBox)
{
    submitAndSend();
    // Runs while the success box is open, as a real box would keep the event loop going. The close
    // is handled inside it, and the status still reads "Sending..." because the remaining success
    // steps come after the box.
    dialogs.whileOpen = [&] {
        server.peers.back()->disconnectFromHost();
        EXPECT_TRUE(waitFor([&] { return probe.closed == 1; }));
        EXPECT_FALSE(connection.active());
        EXPECT_EQ(control("lblStatus").caption(), "Sending...");
    };
    // Blanks around the word and a missing "***" do not keep the reply from being recognised.
    server.reply("  ACCOUNT_CREATED  ");
    ASSERT_TRUE(waitFor([&] { return !view.closed.empty(); }));
    // Still one: the window's closing switches the connection off but raises no second close
    // event.
    EXPECT_EQ(probe.closed, 1);
    EXPECT_EQ(control("lblStatus").caption(), "Successful!");
    EXPECT_EQ(form1.userName, "ann");
}

TEST_F(NewAccountOnline, RefusalReturnsToTheForm)
{
    submitAndSend();
    // The reply's wording does not matter; any visible text without the success word brings the
    // "already taken" box.
    server.reply("USER_EXISTS***");
    ASSERT_TRUE(waitFor([&] { return !dialogs.shown.empty(); }));

    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, kTaken}}));
    expectFormView();
    EXPECT_EQ(view.focus, std::vector<std::string>{"uname"});
    EXPECT_TRUE(connection.active()) << "a refusal leaves the connection alone";
    EXPECT_TRUE(view.closed.empty());
    EXPECT_EQ(control("uname").text(), "ann");
    // On a refusal the main window must not receive the name.
    EXPECT_EQ(form1.userName, "");
}

TEST_F(NewAccountOnline, BlankReplyKeepsWaiting)
{
    submitAndSend();
    server.reply(" \r\n\t ");
    // Waits for the blank bytes to have been handled; without this the checks below would pass
    // simply because nothing had arrived yet.
    ASSERT_TRUE(waitFor([&] { return probe.dataAvailable >= 1; }));

    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(control("lblStatus").caption(), "Sending...");
    EXPECT_FALSE(control("btnSubmit").enabled());
    EXPECT_TRUE(control("GroupBox2").visible());

    // Nothing carried over from the blank receive: the next one is judged by itself.
    server.reply("ACCOUNT_CREATED");
    ASSERT_TRUE(waitFor([&] { return !view.closed.empty(); }));
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, kCreated}}));
}

TEST_F(NewAccountOnline, ConnectionFailureReturnsToTheForm)
{
    const account_tests::ClosedPort closed;
    ASSERT_TRUE(closed.valid());
    // The port has to change before the submit, which starts the attempt.
    connection.setPort(closed.port());
    form4.submit();
    ASSERT_TRUE(waitFor([&] { return !dialogs.shown.empty(); }));

    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, kUnavailable}}));
    expectFormView();
    EXPECT_EQ(view.focus, std::vector<std::string>{"uname"});
    // The connection stays on after the failure, which is why the next submit has to switch it off
    // first.
    EXPECT_TRUE(connection.active());
    EXPECT_FALSE(mainConnection.active()) << "the main connection stays off after a failure";
    // Only the call from the start of the attempt; a failure does not show the panel again.
    EXPECT_EQ(form1.loginPanelShown, 1);
}

TEST_F(NewAccountOnline, CancelWhileConnecting)
{
    // No wait stands between submit and cancel, so the event loop never gets to report the
    // connection as made.
    form4.submit();
    form4.cancel();
    EXPECT_FALSE(connection.active());
    EXPECT_EQ(view.closed, std::vector<std::string>{"Form4"});

    // Whatever the abandoned attempt had started is gone: a fresh attempt to the same peer
    // comes and goes without a word to the window.
    net::TcpConnection other{"127.0.0.1", server.port()};
    account_tests::EventProbe otherProbe;
    other.setEvents(&otherProbe);
    other.setActive(true);
    ASSERT_TRUE(waitFor([&] { return otherProbe.connected == 1; }));
    // A sum of zero covers all four events, so the cancelled attempt did not even report its own
    // close.
    EXPECT_EQ(probe.connected + probe.connectFailed + probe.dataAvailable + probe.closed, 0);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(server.received.empty());

    // Returns the window to its entry page for the next use while keeping what was typed.
    form4.resetToForm();
    EXPECT_TRUE(control("GroupBox1").visible());
    EXPECT_EQ(control("lblStatus").caption(), "Idle");
    EXPECT_EQ(control("uname").text(), "ann");
}

// Cancelling after the request has gone out closes the socket for real: the server sees one
// disconnect. The player's own cancel is no server failure, so no box appears.
TEST_F(NewAccountOnline, CancelWhileSending)
{
    submitAndSend();
    form4.cancel();
    EXPECT_FALSE(connection.active());
    ASSERT_TRUE(waitFor([&] { return server.disconnects == 1; }));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(view.closed, std::vector<std::string>{"Form4"});
}

} // namespace
