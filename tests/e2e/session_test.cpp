// A whole client against our server around the game: a new account and its first login,
// refused logins, a second login of the same account, requests before the login, and the
// cashier's withdrawal requests as the server books them.

#include "testapplication.h"
#include "world.h"

#include "net/messages.h"
#include "server/admin.h"

#include "tests/support/rawclient.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using common::Money;
using e2e::contains;
using e2e::eventually;
using e2e::GameWorld;
using e2e::Player;
using testing_support::Shown;
using Strings = std::vector<std::string>;

constexpr std::string_view kFreeRoom = "Free (Practice)";

bool logged(const GameWorld& world, std::string_view part)
{
    for (const auto& line : world.logLines())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

class SessionTest : public ::testing::TestWithParam<testing_support::StorageKind> {
protected:
    void SetUp() override { QUIZMINT_SKIP_WITHOUT(GetParam()); }

    QApplication& application = testing_support::testApplication();
    GameWorld world{{.storage = testing_support::kindOrSkipped(GetParam())}};
};

TEST_P(SessionTest, ANewAccountFromTheNewAccountWindowLogsInWithWhatItFilledIn)
{
    world.addAccount("alice", "alice-pw", Money::fromDollars(100));
    Player carol(world.port());
    account::NewAccountForm& window = carol.client().newAccount();
    common::Form& f = window.form();
    // Separators of both requests inside the values: each must arrive whole.
    const std::string password = "pa:ss;wo*rd";
    f["fname"].setText("Carol");
    f["lname"].setText("Jones");
    f["email"].setText("carol@example.com");
    // Taken, letter case aside: the client's list lookups could not tell the two apart.
    f["uname"].setText("ALICE");
    f["pword1"].setText(password);
    f["pword2"].setText(password);
    window.submit();
    EXPECT_FALSE(f["btnSubmit"].enabled());
    EXPECT_TRUE(f["GroupBox2"].visible());
    ASSERT_TRUE(eventually([&] { return !carol.boxes(Shown::Information).empty(); }));
    EXPECT_EQ(carol.boxes(Shown::Information),
              Strings{"This username is already taken, please choose another."});
    EXPECT_TRUE(f["btnSubmit"].enabled());
    EXPECT_TRUE(f["GroupBox1"].visible());
    EXPECT_EQ(f["lblStatus"].caption(), "Idle");
    EXPECT_EQ(world.storage().accountByName("ALICE").value().name, "alice"); // no second one

    carol.dialogs.shown.clear();
    f["uname"].setText("carol");
    window.submit();

    ASSERT_TRUE(eventually([&] { return f["lblStatus"].caption() == "Successful!"; }))
        << f["lblStatus"].caption() << testing::PrintToString(carol.boxes(Shown::Information));
    EXPECT_EQ(carol.boxes(Shown::Information), Strings{"Account successfully created!"});
    EXPECT_EQ(carol["txtUserName"].text(), "carol");
    EXPECT_EQ(carol["txtPassword"].text(), password);
    EXPECT_TRUE(carol["pnlLogin"].visible());
    // The server hangs up after its reply, and the window lets go of its connection.
    EXPECT_TRUE(eventually([&] { return !carol.client().newAccountConnection().active(); }));
    ASSERT_TRUE(world.storage().accountByName("carol").has_value());
    EXPECT_EQ(world.balance("carol"), Money{});

    // The login panel holds the new login: only the room is left to pick.
    auto& rooms = carol["combobox1"];
    rooms.setItemIndex(rooms.items().indexOfIgnoringCase("$5.50/$10.00"));
    carol.form1().rooms().loginRoomPicked();
    carol.form1().loginPanel().logIn();
    ASSERT_TRUE(eventually([&] {
        return carol["lblStatus"].caption() == "Login Successful!" &&
               carol["pnlQuestion"].visible();
    })) << carol["lblStatus"].caption();
    EXPECT_FALSE(carol["pnlLogin"].visible());
    EXPECT_EQ(carol.main().self().caption(),
              "Quizmint - Welcome User carol/Current Room: $5.50/$10.00");
    EXPECT_TRUE(eventually([&] { return carol["lblBalance"].caption() == "$0.00"; }))
        << carol["lblBalance"].caption();
    EXPECT_EQ(carol.watching(), Strings{"carol"});
    EXPECT_TRUE(carol.boxes(Shown::Error).empty());
}

TEST_P(SessionTest, RefusedLoginsReturnToTheIdlePanelAndOfferANewAccount)
{
    world.addAccount("alice", "alice-pw", Money::fromDollars(100));
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        bool yes;
    };
    for (const Case& c : {Case{"unknown user", "nobody", "alice-pw", false},
                          Case{"wrong password", "alice", "bob-pw", true}}) {
        SCOPED_TRACE(c.what);
        Player p(world.port());
        p.dialogs.answers.push_back(c.yes);
        p.clickLogin(c.user, c.password, kFreeRoom);
        EXPECT_EQ(p["lblStatus"].caption(), "Connecting...");
        ASSERT_TRUE(eventually([&] { return !p.boxes(Shown::Confirm).empty(); }));
        EXPECT_EQ(
            p.boxes(Shown::Confirm),
            Strings{"You have entered an invalid login. Would you like to open a new account?"});
        EXPECT_EQ(p["lblStatus"].caption(), "Idle.");
        EXPECT_TRUE(p["Button4"].enabled());
        EXPECT_TRUE(p["pnlLogin"].visible());
        EXPECT_FALSE(p["pnlQuestion"].visible());
        EXPECT_FALSE(p.client().mainConnection().active());
        EXPECT_TRUE(p.form1().round().notCompeting());
        EXPECT_EQ(p.boxes(Shown::Modal), c.yes ? Strings{"Form4"} : Strings{});
        EXPECT_TRUE(p.boxes(Shown::Error).empty());
    }
}

// The records window asks for the log the moment the socket connects, ahead of the login.
class RequestBeforeLogin final : public net::ConnectionEvents {
public:
    RequestBeforeLogin(net::ConnectionEvents& client, std::function<void()> request)
        : m_client(client), m_request(std::move(request))
    {
    }
    void onConnected() override
    {
        m_request();
        m_client.onConnected();
    }
    void onConnectFailed() override { m_client.onConnectFailed(); }
    void onDataAvailable() override { m_client.onDataAvailable(); }
    void onClose() override { m_client.onClose(); }

private:
    net::ConnectionEvents& m_client;
    std::function<void()> m_request;
};

TEST_P(SessionTest, ARequestBeforeTheLoginBringsBackTheLoginPanel)
{
    world.addAccount("alice", "alice-pw", Money::fromDollars(100));
    Player p(world.port());
    net::Connection& connection = p.client().mainConnection();
    RequestBeforeLogin early(p.form1().session(), [&] { p.client().records().requestLog(); });
    connection.setEvents(&early);
    p.clickLogin("alice", "alice-pw", kFreeRoom);
    ASSERT_TRUE(eventually([&] { return !p.boxes(Shown::Information).empty(); }));
    connection.setEvents(&p.form1().session());

    EXPECT_EQ(p.boxes(Shown::Information), Strings{"You have not yet logged in.  Please do so."});
    EXPECT_TRUE(p["pnlLogin"].visible());
    EXPECT_TRUE(p["Button4"].enabled());
    EXPECT_FALSE(connection.active());
    EXPECT_TRUE(p.form1().round().notCompeting());
    // The status line keeps what it said.
    EXPECT_EQ(p["lblStatus"].caption(), "Connecting...");
    EXPECT_TRUE(logged(world, "reason=not_logged_in"));

    // The panel works again: the same login now succeeds.
    ASSERT_TRUE(p.logIn("alice", "alice-pw", kFreeRoom));
    EXPECT_EQ(p["lblBalance"].caption(), "$100.00");
    EXPECT_TRUE(p.boxes(Shown::Error).empty());
}

TEST_P(SessionTest, ASecondLoginOfTheSameAccountTakesItOverAndEndsTheFirstProgram)
{
    world.addAccount("alice", "alice-pw", Money::fromDollars(100));
    Player first(world.port());
    ASSERT_TRUE(first.logIn("alice", "alice-pw", kFreeRoom));
    Player second(world.port());

    // The program that gives way ends its event loop: run one, as main() does.
    QTimer::singleShot(0, [&] { second.clickLogin("alice", "alice-pw", kFreeRoom); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(e2e::kWaitMs);
    const int code = QApplication::exec();
    watchdog.stop();
    EXPECT_EQ(code, 0) << "the first program did not ask to end";
    EXPECT_TRUE(first.client().application().terminateRequested());
    EXPECT_EQ(first.boxes(Shown::Information),
              Strings{"Someone with this account is already logged in.  Your IP address has been "
                      "logged and this hack attempt has been reported our security department."});
    EXPECT_FALSE(second.client().application().terminateRequested());

    // The second one has the account and its place: it buys in, gets the question and wins.
    ASSERT_TRUE(eventually([&] { return second["Panel2"].visible(); }));
    EXPECT_EQ(second["lblStatus"].caption(), "Login Successful!");
    second.dialogs.answers.push_back(true);
    second.form1().round().buyIn();
    ASSERT_TRUE(eventually([&] { return second.competing() == Strings{"alice"}; }));
    ASSERT_TRUE(world.server().finishPhase("$0.00/$0.00"));
    ASSERT_TRUE(eventually([&] {
        return second.form1().round().questionActive() &&
               second["Memo1"].text() == second.form1().round().currentQuestion();
    }));
    const server::Question& q = world.questionShown(second.form1().round().currentQuestion());
    second.clickAnswer(static_cast<char>(q.answerLetter() - 'A' + 'a'));
    ASSERT_TRUE(eventually([&] {
        return contains(second.boxes(Shown::Information), "Correct! You won a practice prize.");
    })) << testing::PrintToString(second.boxes(Shown::Information));
    EXPECT_EQ(second.competing(), Strings{"alice +$0.00"});
    EXPECT_TRUE(second.boxes(Shown::Error).empty());
}

TEST_P(SessionTest, TheCashiersWithdrawalRequestsAreBookedByTheServer)
{
    const std::int64_t id = world.addAccount("alice", "alice-pw", Money::fromDollars(100));
    Player p(world.port());
    ASSERT_TRUE(p.logIn("alice", "alice-pw", kFreeRoom));
    struct Case {
        const char* amount;
        int method;
        const char* methodText;
        const char* status;
        const char* balanceAfter; // as the main window shows it
    };
    const Case cases[] = {
        {"12.5", 0, "PayPal", "pending", "$87.50"},             // set aside at once
        {"100", 1, "Bank Wire Transfer", "rejected", "$87.50"}, // more than what is left
        {"0", 0, "PayPal", "rejected", "$87.50"}, // the client lets it through; we do not
    };
    std::size_t booked = 0;
    std::string shown = "$100.00";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        common::Form& cashier = p.cashier();
        p.dialogs.whileOpen = [&] {
            EXPECT_EQ(cashier["PageControl1"].itemIndex(), 1);
            EXPECT_EQ(cashier["lblBalance"].caption(), shown);
            cashier["Edit1"].setText(c.amount);
            cashier["ComboBox1"].setItemIndex(c.method);
            p.dialogs.answers.push_back(true); // the wire-transfer question, when it comes
            p.client().cashier().requestWithdrawal();
        };
        p.form1().menus().withdrawMoney();
        EXPECT_EQ(p.boxes(Shown::Information).back(),
                  "You will recieve an email in the next 24 hours confirming payment, unless you "
                  "have insufficient funds remaining at the time we process your request.  This "
                  "money will not be withdrawn from your balance until we actually send it to "
                  "you.");
        p.dialogs.answers.clear();
        ASSERT_TRUE(
            eventually([&] { return world.storage().withdrawals(id).size() == booked + 1; }));
        const server::Withdrawal w = world.storage().withdrawals(id).at(booked++);
        EXPECT_EQ(w.amountText, c.amount);
        EXPECT_EQ(w.method, c.methodText);
        EXPECT_EQ(w.status, c.status) << w.reason;
        // The server tells the client the balance that is left to spend.
        EXPECT_TRUE(eventually([&] { return p["lblBalance"].caption() == c.balanceAfter; }))
            << p["lblBalance"].caption();
        shown = c.balanceAfter;
    }
    EXPECT_EQ(p.boxes(Shown::Confirm).size(), 1u); // only for the wire transfer
    // A request is not a payment, but its money cannot be spent while it waits.
    EXPECT_EQ(world.balance("alice"), Money::fromUnits(875000));
    EXPECT_EQ(world.storage().totals().held, Money::fromUnits(125000));

    // The operator rejects it: the money comes back, and the client hears of it unasked.
    // (Once the server's turn has committed: the operator here runs on the server's thread.)
    ASSERT_TRUE(eventually([&] { return !world.storage().inTransaction(); }));
    server::Storage operatorDb(world.database());
    server::rejectWithdrawal(operatorDb, world.storage().withdrawals(id).at(0).id);
    EXPECT_TRUE(eventually([&] { return p["lblBalance"].caption() == "$100.00"; }))
        << p["lblBalance"].caption();

    // The records window shows both as it shows a question: balance before, minus the
    // amount, gives the balance after.
    p.form1().menus().viewHistory();
    ASSERT_TRUE(eventually([&] { return p.records()["cmbRecords"].items().count() == 2; }));
    common::Form& r = p.records();
    const struct {
        const char* before;
        const char* amount;
        const char* after;
        const char* says;
    } records[] = {{"$100.00 -", "$12.50", "$87.50", ": $12.50 by PayPal, set aside"},
                   {"$87.50 -", "$-12.50", "$100.00", " was not paid out: $12.50 returned"}};
    for (std::size_t i = 0; i < std::size(records); ++i) {
        SCOPED_TRACE(i);
        if (i > 0)
            p.client().records().showNext();
        EXPECT_EQ(r["lblBalBefore"].caption(), records[i].before);
        EXPECT_EQ(r["lblBuyIn"].caption(), records[i].amount);
        EXPECT_EQ(r["lblBalAfter"].caption(), records[i].after);
        EXPECT_EQ(r["lblBalAfterPrize"].caption(), records[i].after);
        EXPECT_EQ(r["lblPrize"].caption(), "$0.00");
        EXPECT_EQ(r["lblWon"].caption(), "N");
        EXPECT_NE(r["Memo1"].text().find(records[i].says), std::string::npos) << r["Memo1"].text();
    }
    EXPECT_TRUE(p.client().mainConnection().active());
    EXPECT_TRUE(p.boxes(Shown::Error).empty());
}

INSTANTIATE_TEST_SUITE_P(Storages, SessionTest, testing::ValuesIn(testing_support::kStorageKinds),
                         testing_support::storageKindName);

} // namespace

namespace {

// A few years of play: a log of several megabytes, more than the server lets a player leave
// unread, and more than loopback's socket buffers take at once.
class LongHistoryTest : public SessionTest {
protected:
    static constexpr int kRecords = 5000;

    void SetUp() override
    {
        SessionTest::SetUp();
        if (IsSkipped())
            return;
        id = world.addAccount("alice", "alice-pw", Money::fromDollars(100000));
        std::string padding;
        for (int i = 0; i < 24; ++i)
            padding += " and a long, long way to the end of this question";
        world.storage().begin();
        for (int i = 0; i < kRecords; ++i) {
            ASSERT_TRUE(world.storage().openStake(id, "$2.20/$4.00", Money::fromUnits(22000)));
            net::LogRecord record;
            record.time = "12:00:00";
            record.date = "01/02/2024";
            record.question = "Question " + std::to_string(i) + padding +
                              "?\r\nA) first\r\nB) second\r\nC) third\r\nD) fourth";
            record.yourAnswer = "A";
            record.rightAnswer = "B";
            record.prize = Money::fromDollars(4);
            world.storage().settleStake(id, Money{}, record);
        }
        world.storage().commit();
    }

    std::int64_t id = 0;
};

TEST_P(LongHistoryTest, ReachesTheRecordsWindowWholeWhileAPlayerWhoDoesNotReadIsCutOff)
{
    {
        Player p(world.port());
        ASSERT_TRUE(p.logIn("alice", "alice-pw", kFreeRoom));
        p.form1().menus().viewHistory();
        ASSERT_TRUE(eventually([&] {
            return p.records()["cmbRecords"].items().count() == kRecords;
        })) << p.records()["cmbRecords"].items().count()
            << testing::PrintToString(world.logLines());
        EXPECT_EQ(p.client().records().records().value().back().question.substr(0, 14),
                  "Question 4999 ");
        EXPECT_TRUE(p.client().mainConnection().active());
        EXPECT_FALSE(logged(world, "reason=not_reading")) << testing::PrintToString(world.logLines());
    }
    ASSERT_TRUE(eventually([&] { return logged(world, "event=disconnect account=alice "); }));

    // The same requests from a connection that takes nothing in: it is closed before the
    // server holds more than one log for it.
    testing_support::RawClient stalled(world.port(), testing_support::RawClient::Mode::NotReading);
    ASSERT_TRUE(stalled.connected());
    stalled.send("LOGIN:alice:alice-pw***");
    ASSERT_TRUE(eventually([&] { return logged(world, "event=login result=ok account=alice conn=2 "); }));
    // Each request in a turn of its own, the next sent only once another player's reply has
    // come: by then the server has served the one before and judged the connection on it.
    world.addAccount("bob", "bob-pw", Money::fromDollars(1));
    testing_support::RawClient bob(world.port());
    ASSERT_EQ(bob.login("bob", "bob-pw"), "LOGIN_SUCCESSFUL");
    bool cut = false;
    for (int i = 0; i < 15 && !cut; ++i) {
        stalled.send("GET_LOG***");
        bob.sync();
        ASSERT_TRUE(eventually([&] { return bob.synced(); })) << i;
        cut = logged(world, "event=close reason=not_reading account=alice conn=2 ");
    }
    EXPECT_TRUE(cut) << testing::PrintToString(world.logLines());
}

TEST_P(LongHistoryTest, APlayerTakingItsLogInSlowlyIsNotCutForWhatItsRoomSendsMeanwhile)
{
    constexpr std::string_view kRoom = "$0.00/$0.00";
    testing_support::RawClient alice(world.port());
    ASSERT_EQ(alice.login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
    ASSERT_FALSE(alice.join(kRoom).empty());
    // A slow link: the log backs up in the server for a while.
    alice.pauseReading();
    alice.send("GET_LOG***");
    // Meanwhile the room goes on: players come in and leave, each told to alice, behind the
    // log.
    world.addAccount("bob", "bob-pw", Money::fromDollars(1));
    const auto bobLeft = [&] {
        int left = 0;
        for (const auto& line : world.logLines())
            left += line.find("event=disconnect account=bob ") != std::string::npos;
        return left;
    };
    for (int i = 0; i < 3; ++i) {
        {
            testing_support::RawClient bob(world.port());
            ASSERT_EQ(bob.login("bob", "bob-pw"), "LOGIN_SUCCESSFUL") << i << testing::PrintToString(world.logLines());
            ASSERT_FALSE(bob.join(kRoom).empty()) << i;
        }
        ASSERT_TRUE(eventually([&] { return bobLeft() == i + 1; }))
            << testing::PrintToString(world.logLines());
    }
    EXPECT_FALSE(logged(world, "reason=not_reading")) << testing::PrintToString(world.logLines());

    alice.resumeReading();
    const auto log = alice.takeThroughPrefix(net::tagText(net::Tag::LogFile));
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Question 4999 "), std::string::npos);
    // Then what the room told meanwhile, in order.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(alice.takeStartingWith(""), "WATCHER=bob") << i;
        EXPECT_EQ(alice.takeStartingWith(""), "USER_DELETE=bob") << i;
    }
    EXPECT_FALSE(alice.closed());
}

TEST_P(LongHistoryTest, ALogAskedForAgainBeforeTheLastHasGoneOutIsNotBuilt)
{
    // Several requests in one read, from a connection that takes nothing in: the first log
    // fills what the player may leave unread, so the next request closes the connection
    // instead of building a second copy (two hundred a read would be a gigabyte).
    testing_support::RawClient stalled(world.port(), testing_support::RawClient::Mode::NotReading);
    ASSERT_TRUE(stalled.connected());
    stalled.send("LOGIN:alice:alice-pw***");
    ASSERT_TRUE(eventually([&] { return logged(world, "event=login result=ok account=alice conn=1 "); }));
    stalled.send("GET_LOG***GET_LOG***GET_LOG***GET_LOG***GET_LOG***");
    // Nothing else is sent to it afterwards: only the requests themselves can have closed it.
    world.addAccount("bob", "bob-pw", Money::fromDollars(1));
    testing_support::RawClient bob(world.port());
    ASSERT_EQ(bob.login("bob", "bob-pw"), "LOGIN_SUCCESSFUL");
    bob.sync();
    ASSERT_TRUE(eventually([&] { return bob.synced(); }));
    EXPECT_TRUE(eventually([&] {
        return logged(world, "event=close reason=not_reading account=alice conn=1 ");
    })) << testing::PrintToString(world.logLines());
}

INSTANTIATE_TEST_SUITE_P(Storages, LongHistoryTest,
                         testing::ValuesIn(testing_support::kStorageKinds),
                         testing_support::storageKindName);

} // namespace
