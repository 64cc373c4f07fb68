/*
 * Drives the cashier window through fake dialogs, shell, connection and main window, and compares
 * what each of them recorded with exact expected lists. Withdrawals go from the entry fields
 * through the checks and message boxes to the connection, while deposits end in an address handed
 * to the shell. The table tests build a new window for each row, so nothing recorded in one row
 * reaches the next. The last two tests swap the fake connection for a real TCP one with a peer on
 * loopback and wait on the event loop for its events.
 */
#include "account/cashier.h"
#include "common/handlerguard.h"
#include "loopback.h"
#include "net/tcpconnection.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::Shown;

constexpr const char* kNotConnected = "You must be connected to utilize this function!";
constexpr const char* kInvalid = "You must enter a valid amount.";
constexpr const char* kNotPositive = "You must enter an amount greater than $0.";
constexpr const char* kWireQuestion =
    "You may only withdraw via wire transfer unless you have deposited with us via wire "
    "transfer. For security reasons, we will automatically send the money to the last bank "
    "account from which you sent us money.  Would you like to continue with your wire transfer "
    "request?";
constexpr const char* kSentNotice =
    "You will recieve an email in the next 24 hours confirming payment, unless you have "
    "insufficient funds remaining at the time we process your request.  This money will not be "
    "withdrawn from your balance until we actually send it to you.";

// Gives each test a cashier wired to fakes. The fakes stand ahead of form5 because members are
// built in declaration order and form5 takes them in its constructor; view comes last because it
// needs the finished form.
class Cashier : public ::testing::Test {
protected:
    testing_support::FakeDialogs dialogs;
    testing_support::RecordingShell shell;
    testing_support::FakeConnection connection;
    testing_support::FakeMainWindow form1;
    account::Cashier form5{form1, connection, dialogs, shell, common::Settings{}};
    testing_support::FormRecorder view{form5.form()};

    common::Control& control(std::string_view name) { return form5.form()[name]; }
    // Switched on and connected are two separate states: a connection can be active while no link
    // exists, as after a failed attempt. A withdrawal that should go out needs both, so both are
    // set here.
    void connect()
    {
        connection.setActive(true);
        connection.connected = true;
    }
};

// The balance flows one way, from the main window into both labels, and only when showBalance
// runs. The last check makes sure that the copy leaves the source as it was.
TEST_F(Cashier, ShowingCopiesTheMainWindowsBalance)
{
    form5.showBalance();
    EXPECT_EQ(control("lblBalance").caption(), "N/A");
    EXPECT_EQ(control("Label6").caption(), "N/A");
    form1.balance = "$12.50";
    form5.showBalance();
    EXPECT_EQ(control("lblBalance").caption(), "$12.50");
    EXPECT_EQ(control("Label6").caption(), "$12.50");
    EXPECT_EQ(form1.balance, "$12.50");
}

// Each row fixes a whole outcome: boxes in order, bytes sent, window closed or not, and focus. The
// two "off" rows show that the connection is tested before the amount: "abc" while off gives only
// the connect notice and moves no focus.
TEST_F(Cashier, WithdrawalMessages)
{
    struct Case {
        const char* name;
        bool active;
        std::string amount;
        int method;
        std::optional<bool> answer; // the wire-transfer question's answer, when asked
        std::vector<Shown> boxes;
        std::vector<std::string> sent;
        bool closes;
        std::vector<std::string> focus;
    };
    // Blanks around a number pass and are sent as typed, so " 25 " goes out as "WITHDRAW: 25 ;",
    // but a leading tab, a currency sign or a grouping comma is refused. Zero and negative amounts
    // are passed on to the server, unlike in a deposit, where they are stopped. A No to the wire
    // question sends nothing and leaves the window open.
    const std::vector<Case> cases = {
        {"off, empty amount",
         false,
         "",
         0,
         {},
         {{Shown::Information, kNotConnected}},
         {},
         false,
         {}},
        {"off, bad amount",
         false,
         "abc",
         1,
         {},
         {{Shown::Information, kNotConnected}},
         {},
         false,
         {}},
        {"on, empty amount",
         true,
         "",
         0,
         {},
         {{Shown::Information, kInvalid}},
         {},
         false,
         {"Edit1"}},
        {"on, letters", true, "abc", 0, {}, {{Shown::Information, kInvalid}}, {}, false, {"Edit1"}},
        {"on, currency sign",
         true,
         "$10",
         0,
         {},
         {{Shown::Information, kInvalid}},
         {},
         false,
         {"Edit1"}},
        {"on, grouping",
         true,
         "1,000",
         1,
         {},
         {{Shown::Information, kInvalid}},
         {},
         false,
         {"Edit1"}},
        {"on, tab", true, "\t5", 0, {}, {{Shown::Information, kInvalid}}, {}, false, {"Edit1"}},
        {"zero by PayPal",
         true,
         "0",
         0,
         {},
         {{Shown::Information, kSentNotice}},
         {"WITHDRAW:0;METHOD=PayPal***"},
         true,
         {}},
        {"negative by PayPal",
         true,
         "-5",
         0,
         {},
         {{Shown::Information, kSentNotice}},
         {"WITHDRAW:-5;METHOD=PayPal***"},
         true,
         {}},
        {"spaces kept",
         true,
         " 25 ",
         0,
         {},
         {{Shown::Information, kSentNotice}},
         {"WITHDRAW: 25 ;METHOD=PayPal***"},
         true,
         {}},
        {"exponent",
         true,
         "1e3",
         0,
         {},
         {{Shown::Information, kSentNotice}},
         {"WITHDRAW:1e3;METHOD=PayPal***"},
         true,
         {}},
        {"wire transfer, No",
         true,
         "10",
         1,
         false,
         {{Shown::Confirm, kWireQuestion}},
         {},
         false,
         {}},
        {"wire transfer, Yes",
         true,
         "10",
         1,
         true,
         {{Shown::Confirm, kWireQuestion}, {Shown::Information, kSentNotice}},
         {"WITHDRAW:10;METHOD=Bank Wire Transfer***"},
         true,
         {}},
    };
    // The locals hide the fixture's members of the same names, so every row starts with empty
    // recordings and a connection that is off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::FakeDialogs dialogs;
        testing_support::RecordingShell shell;
        testing_support::FakeConnection connection;
        testing_support::FakeMainWindow form1;
        account::Cashier form5{form1, connection, dialogs, shell, common::Settings{}};
        testing_support::FormRecorder view{form5.form()};
        if (c.active) {
            connection.setActive(true);
            connection.connected = true;
        }
        // An answer is queued only for rows that expect the wire question, and it has to be there
        // before the request runs, since the question is answered during that call.
        if (c.answer)
            dialogs.answers.push_back(*c.answer);
        form5.form()["Edit1"].setText(c.amount);
        // Index 0 sends METHOD=PayPal and index 1 sends METHOD=Bank Wire Transfer; only the latter
        // asks the question first.
        form5.form()["ComboBox1"].setItemIndex(c.method);

        form5.requestWithdrawal();

        // Comparing the full list checks the order too: for a wire transfer answered Yes, the
        // question comes before the notice.
        EXPECT_EQ(dialogs.shown, c.boxes);
        EXPECT_EQ(connection.sent, c.sent);
        EXPECT_EQ(view.closed.size(), c.closes ? 1u : 0u);
        EXPECT_EQ(view.focus, c.focus);
        EXPECT_EQ(form5.form()["Edit1"].text(), c.amount) << "entries are kept";
        EXPECT_TRUE(shell.opened.empty());
    }
}

// A deposit has three outcomes: text that is no number, a number that counts as zero or less, and
// an amount that opens the payment page.
TEST_F(Cashier, DepositMessages)
{
    struct Case {
        std::string amount;
        const char* box; // nullptr: the payment page opens
        bool focusMoves;
    };
    // Tiny amounts mark the limit: 0.00001 is treated as not positive while 0.00006 opens the
    // page. "0e5" is a readable number with the value zero, so it gets the "greater than $0" box
    // and not the "valid amount" one.
    const std::vector<Case> cases = {
        {"0", kNotPositive, false},  {"0.00001", kNotPositive, false},
        {"-5", kNotPositive, false}, {"0e5", kNotPositive, false},
        {"abc", kInvalid, true},     {"$10", kInvalid, true},
        {"1 000", kInvalid, true},   {"", kInvalid, true},
        {"1,5", kInvalid, true},     {"10.50", nullptr, false},
        {"0.00006", nullptr, false}, {" 7 ", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("amount '" + c.amount + "'");
        testing_support::FakeDialogs dialogs;
        testing_support::RecordingShell shell;
        testing_support::FakeConnection connection; // a deposit needs no connection
        testing_support::FakeMainWindow form1;
        account::Cashier form5{form1, connection, dialogs, shell, common::Settings{}};
        testing_support::FormRecorder view{form5.form()};
        form5.form()["Edit2"].setText(c.amount);

        form5.startDeposit();

        if (c.box) {
            EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, c.box}}));
            EXPECT_TRUE(shell.opened.empty());
            EXPECT_TRUE(view.closed.empty());
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
            // The expected address comes from the same cashier, so this line proves only that the
            // page opened is the one depositAddress gives for the typed text. The literal address
            // is pinned down in PaymentAddressForTenFifty.
            EXPECT_EQ(shell.opened, std::vector<std::string>{form5.depositAddress(c.amount)});
            EXPECT_EQ(view.closed, std::vector<std::string>{"Form5"});
        }
        // Focus returns to the field only when the text could not be read as an amount; zero and
        // negative numbers leave it where it was.
        EXPECT_EQ(view.focus,
                  c.focusMoves ? std::vector<std::string>{"Edit2"} : std::vector<std::string>{});
        EXPECT_TRUE(connection.sent.empty());
    }
}

// Spells the whole address out with default settings, so a change to a default or to the order of
// the parameters shows up here.
TEST_F(Cashier, PaymentAddressForTenFifty)
{
    control("Edit2").setText("10.50");
    form5.startDeposit();
    EXPECT_EQ(shell.opened,
              std::vector<std::string>{
                  "https://www.paypal.com/xclick/business=deposits%40quizmint.com"
                  "&item_name=Deposit&amount=10.50&return=http%3A//www.quizmint.com/success.html"
                  "&no_note=1&currency_code=USD"});
}

// Each setting lands in its own place: base address in front, account in the business value, host
// inside the return address. The account is inserted as given, so "%40" in the setting must not be
// encoded a second time to "%2540".
TEST_F(Cashier, PaymentAddressIsBuiltFromTheSettings)
{
    common::Settings settings;
    settings.PayPalBaseAddress = "https://pay.example";
    settings.DepositAccountEmail = "till%40example.org";
    settings.WebSiteHost = "quiz.example";
    account::Cashier cashier{form1, connection, dialogs, shell, settings};
    EXPECT_EQ(cashier.depositAddress("3"),
              "https://pay.example/xclick/business=till%40example.org&item_name=Deposit&amount=3"
              "&return=http%3A//quiz.example/success.html&no_note=1&currency_code=USD");
}

// The amount goes into a query value: what a URL does not allow there is percent-encoded, and
// a "+" must not turn into a blank on the payment site.
TEST_F(Cashier, AmountIsEncodedForTheAddress)
{
    // Encoding works byte by byte, as the single byte E9 becoming "%E9" shows. Letters, digits and
    // "-", ".", "_", "~" stay as they are, while "+" becomes "%2B" and a blank "%20".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"10.50", "10.50"},   {" 25 ", "%2025%20"}, {"+5", "%2B5"},
        {"-5", "-5"},         {"1E+3", "1E%2B3"},   {"1e-2", "1e-2"},
        {"_~aZ09", "_~aZ09"}, {"\xE9", "%E9"},      {"&=?#%/", "%26%3D%3F%23%25%2F"},
    };
    for (const auto& [typed, encoded] : cases) {
        EXPECT_EQ(account::encodeQueryValue(typed), encoded) << typed;
        const std::string address = form5.depositAddress(typed);
        // Searching with both neighbours included pins the whole value: extra or missing
        // characters at either end of the amount would break the match.
        EXPECT_NE(address.find("&amount=" + encoded + "&return="), std::string::npos) << address;
    }

    // The same encoding on the way through the button's action: "+1e1 " reads as 10, passes the
    // checks, and is encoded from the typed text rather than from the number.
    control("Edit2").setText("+1e1 ");
    form5.startDeposit();
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_NE(shell.opened[0].find("&amount=%2B1e1%20&return="), std::string::npos);
    EXPECT_EQ(control("Edit2").text(), "+1e1 ") << "the field keeps what was typed";
}

// The mail link goes through the same shell as the payment page, but unlike a started deposit it
// does not close the window.
TEST_F(Cashier, WireTransferTextOpensMailAndStaysOpen)
{
    form5.emailWireTransferContact();
    EXPECT_EQ(shell.opened, std::vector<std::string>{"mailto:wireinfo@quizmint.com"});
    EXPECT_TRUE(view.closed.empty());
}

// Starts on page 1, so that a jump back to page 0 would be seen, then runs a refused withdrawal, a
// refused deposit and a balance update.
TEST_F(Cashier, NeverChangesThePage)
{
    control("PageControl1").setItemIndex(1);
    connect();
    control("Edit1").setText("abc");
    form5.requestWithdrawal();
    control("Edit2").setText("0");
    form5.startDeposit();
    form5.showBalance();
    EXPECT_EQ(control("PageControl1").itemIndex(), 1);
}

// Over a real connection to a peer on loopback.
class CashierOnline : public account_tests::EventLoopTest {
protected:
    // The server has to be built before the connection, whose initializer asks it for the port
    // that it is listening on.
    account_tests::LoopbackServer server;
    net::TcpConnection connection{"127.0.0.1", server.port()};
    account_tests::EventProbe probe;
    testing_support::FakeDialogs dialogs;
    testing_support::RecordingShell shell;
    testing_support::FakeMainWindow form1;
    account::Cashier form5{form1, connection, dialogs, shell, common::Settings{}};
    testing_support::FormRecorder view{form5.form()};

    CashierOnline() { connection.setEvents(&probe); }
};

// Uses the wire method and an amount with blanks, so the real bytes cover both the untrimmed text
// and a method name containing spaces.
TEST_F(CashierOnline, WithdrawalGoesOutByteForByte)
{
    connection.setActive(true);
    // The request may run only after the connect event; before it the connection is switched on
    // but has no link to send over.
    ASSERT_TRUE(waitFor([&] { return probe.connected == 1; }));
    form5.form()["Edit1"].setText(" 25 ");
    form5.form()["ComboBox1"].setItemIndex(1);
    dialogs.answers.push_back(true);

    form5.requestWithdrawal();

    const std::string expected = "WITHDRAW: 25 ;METHOD=Bank Wire Transfer***";
    // Waiting by length lets the bytes arrive in several pieces; the comparison after it then
    // checks their content.
    ASSERT_TRUE(server.waitForReceived(expected.size()));
    EXPECT_EQ(server.received, expected);
    EXPECT_EQ(dialogs.texts(Shown::Information), std::vector<std::string>{kSentNotice});
    EXPECT_EQ(view.closed, std::vector<std::string>{"Form5"});
}

// After a failed attempt the connection is still on, but the send fails: the player gets the
// same notice as for a connection that is off, not the raw socket error, and the cashier stays
// open.
TEST_F(CashierOnline, SendFailureAfterAFailedAttemptShowsTheConnectNotice)
{
    const account_tests::ClosedPort closed;
    ASSERT_TRUE(closed.valid());
    // The port is changed before switching on, so that the attempt goes to a port where nobody
    // listens and fails.
    connection.setPort(closed.port());
    connection.setActive(true);
    ASSERT_TRUE(waitFor([&] { return probe.connectFailed == 1; }));
    // This is the state under test: if a failure switched the connection off, the request would
    // stop at the plain "off" check and never reach the failing send.
    ASSERT_TRUE(connection.active());
    form5.form()["Edit1"].setText("5");

    // The wrapper gets the same fake dialogs as the form, so the exact list below also rules out a
    // second box shown by the wrapper.
    common::runHandler(dialogs, [&] { form5.requestWithdrawal(); });

    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{
                  {Shown::Information, "You must be connected to utilize this function!"}}));
    EXPECT_TRUE(view.closed.empty());
}

} // namespace
