// A lost main connection: what the window shows, what the player may still do, and how the
// session wins itself back with the login it holds.

#include "harness.h"

#include "common/handlerguard.h"

#include <gtest/gtest.h>

namespace gametest {
namespace {

using namespace std::chrono_literals;
using testing_support::Shown;

const std::string kLost = "The connection to the server was lost.";
const std::string kGivenUp = "Could not reconnect. Please log in again.";
const std::string kAttempting = "Connection lost. Reconnecting (click Login to stop)";

std::string waiting(int seconds)
{
    return "Connection lost. Retry in " + std::to_string(seconds) + " s (click Login to stop)";
}

class Drop : public ::testing::Test, public Harness {
public:
    void SetUp() override { start(); }

    std::string status() { return std::string((*this)["lblStatus"].caption()); }
    void clickLogin()
    {
        common::runHandler(dialogs, [this] { form1->loginPanel().logIn(); });
    }
    void clickBuyIn()
    {
        dialogs.answers.push_back(true);
        common::runHandler(dialogs, [this] { form1->round().buyIn(); });
    }
    // What the window must look like once the session is gone: no raw error, the login panel
    // in front and usable, the player out of the round.
    void expectLoginPanelUsable()
    {
        EXPECT_TRUE(dialogs.texts(Shown::Error).empty());
        EXPECT_TRUE((*this)["pnlLogin"].visible());
        EXPECT_TRUE((*this)["Button4"].enabled());
        EXPECT_TRUE(form1->round().notCompeting());
        EXPECT_FALSE(form1->round().questionActive());
        EXPECT_TRUE((*this)["lstCompete"].items().empty());
    }
    // Past the pause that is waiting, up to the attempt's connection.
    void waitOutThePause()
    {
        ASSERT_TRUE(reconnectTimer.fireUntil(
            [this] { return form1->session().phase() == game::ServerSession::Phase::Reconnecting; }));
    }
};

// Dropped in the middle of a question the player bought into: they are out of it, the lists
// of the room are gone, and nothing of the round holds them (a room change, the close
// question) until the session is back.
TEST_F(Drop, WhileCompetingLeavesTheRoundAndShowsTheLoginPanel)
{
    logIn();
    buyIn();
    receive("COMPETITOR alice***COMPETITOR bob***CURRENT_QUESTION Q?***");
    ASSERT_TRUE(form1->round().competing());
    connection.peerClose();
    expectLoginPanelUsable();
    EXPECT_EQ(status(), waiting(1));
    EXPECT_TRUE(dialogs.shown.empty());
}

// Without a timer the window cannot wait: the drop just ends the session, as a NOT_LOGGED_IN
// would, and says so.
TEST_F(Drop, WithoutATimerTheSessionEnds)
{
    form1.reset();
    withReconnectTimer = false;
    start();
    logIn();
    buyIn();
    connection.peerClose();
    expectLoginPanelUsable();
    EXPECT_EQ(status(), kLost);
    EXPECT_EQ(form1->session().phase(), game::ServerSession::Phase::Idle);
    EXPECT_TRUE(dialogs.shown.empty());
}

// The connection gone without a close event (switched off under the window, as a
// new-account request does): each later action finds out at its send, and none of them shows
// the raw "Socket not connected" box or leaves the player competing.
TEST_F(Drop, LaterActionsFindTheSessionGone)
{
    struct Case {
        const char* name;
        std::function<void(Drop&)> act;
    };
    const Case cases[] = {
        {"buy-in", [](Drop& t) { t.clickBuyIn(); }},
        {"answer",
         [](Drop& t) {
             t.receive("COMPETITOR alice***CURRENT_QUESTION Q?***");
             common::runHandler(t.dialogs, [&t] { t.form1->round().sendAnswer("A"); });
         }},
        {"room change",
         [](Drop& t) {
             t[std::string_view("ComboBox2")].setItemIndex(2);
             common::runHandler(t.dialogs, [&t] {
                 t.form1->rooms().changeRoom(game::RoomPicker::RoomRow);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logIn();
        receive("CURRENT_BALANCE 100***Clear!!!***");
        connection.setActive(false);
        forget();
        c.act(*this);
        EXPECT_TRUE(connection.sent.empty());
        expectLoginPanelUsable();
        EXPECT_EQ(status(), kLost);
        EXPECT_FALSE(reconnectTimer.waiting()) << "nothing dropped it: a send found it off";
        // Free to close without the competing question, and to log in again.
        clickLogin();
        EXPECT_EQ(status(), "Connecting...");
        form1->session().close();
    }
}

// The whole way back: pause, a fresh connection, the same login, the room the player was in
// even when another was picked on the panel meanwhile, and the question panel again.
TEST_F(Drop, ReconnectsWithTheHeldLoginAndRejoinsTheRoom)
{
    logIn("alice", "pw", 4); // "$11/$20"
    receive("CURRENT_QUESTION Q?***PRIZE_CO");
    connection.peerClose();
    (*this)["combobox1"].setItemIndex(2);
    (*this)["txtPassword"].setText("typed meanwhile");

    waitOutThePause();
    EXPECT_EQ(status(), kAttempting);
    EXPECT_TRUE((*this)["Button4"].enabled()) << "a click can still stop it";
    EXPECT_EQ(connection.activeHistory, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(form1->dispatcher().pendingData(), "") << "nothing carried over";
    EXPECT_EQ((*this)["combobox1"].itemIndex(), 4);

    connection.connect();
    EXPECT_EQ(connection.sent, std::vector<std::string>{"LOGIN:alice:pw***"});
    receive("LOGIN_SUCCESSFUL***");
    EXPECT_EQ(connection.sent, (std::vector<std::string>{"LOGIN:alice:pw***", "CURRENT_QUESTION?***",
                                                         "JOIN_ROOM:$11.00/$20.00***"}));
    EXPECT_EQ(status(), "Login Successful!");
    EXPECT_TRUE((*this)["pnlQuestion"].visible());
    EXPECT_EQ(form1->rooms().current(), "$11/$20");
    EXPECT_EQ(form1->session().phase(), game::ServerSession::Phase::LoggedIn);
    EXPECT_FALSE(reconnectTimer.waiting());
    EXPECT_TRUE(dialogs.shown.empty());

    // A second drop starts from the shortest pause again.
    connection.peerClose();
    EXPECT_EQ(status(), waiting(1));
}

// Every attempt fails: the pauses grow to a cap, the status counts down each one, no box
// interrupts the player, and after about three minutes the window gives up.
TEST_F(Drop, PausesGrowAndTheAttemptsEnd)
{
    logIn();
    connection.peerClose();
    std::vector<std::string> firstTexts{status()};
    std::vector<std::chrono::milliseconds> attemptsAt;
    while (reconnectTimer.fire()) {
        if (form1->session().phase() != game::ServerSession::Phase::Reconnecting)
            continue;
        attemptsAt.push_back(reconnectTimer.elapsed);
        // Alternately refused outright and closed before the login is answered.
        if (attemptsAt.size() % 2)
            connection.failConnect();
        else {
            connection.connect();
            connection.peerClose();
        }
        firstTexts.push_back(status());
    }
    const std::vector<std::chrono::milliseconds> expected{1s,  3s,  7s,  15s,  31s,
                                                          61s, 91s, 121s, 151s, 181s};
    EXPECT_EQ(attemptsAt, expected);
    EXPECT_EQ(firstTexts, (std::vector<std::string>{waiting(1), waiting(2), waiting(4), waiting(8),
                                                    waiting(16), waiting(30), waiting(30),
                                                    waiting(30), waiting(30), waiting(30),
                                                    kGivenUp}));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(connection.active());
    expectLoginPanelUsable();
    EXPECT_EQ(form1->session().phase(), game::ServerSession::Phase::Idle);

    // The count down inside one pause.
    clickLogin();
    connection.connect();
    receive("LOGIN_SUCCESSFUL***");
    connection.peerClose();
    reconnectTimer.fire();
    connection.failConnect();
    EXPECT_EQ(status(), waiting(2));
    reconnectTimer.fire();
    EXPECT_EQ(status(), waiting(1));
}

// A click on Login stops the waiting and the attempt alike; the next click is the player's own
// login again.
TEST_F(Drop, LoginClickStopsReconnecting)
{
    for (const bool duringAttempt : {false, true}) {
        SCOPED_TRACE(duringAttempt ? "during an attempt" : "during a pause");
        logIn();
        connection.peerClose();
        if (duringAttempt)
            waitOutThePause();
        clickLogin();
        EXPECT_EQ(status(), "Idle.");
        EXPECT_FALSE(reconnectTimer.waiting());
        EXPECT_FALSE(connection.active());
        EXPECT_FALSE(form1->session().reconnecting());
        expectLoginPanelUsable();
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_FALSE(reconnectTimer.fire());

        clickLogin();
        EXPECT_EQ(status(), "Connecting...");
        EXPECT_TRUE(connection.active());
        form1->session().close();
    }
}

// The server's own refusal of the held login ends the attempts the designed way.
TEST_F(Drop, RefusedOnReconnectEndsTheAttempts)
{
    logIn();
    connection.peerClose();
    waitOutThePause();
    connection.connect();
    dialogs.answers.push_back(false);
    receive("INVALID_LOGIN***");
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{{Shown::Confirm, "You have entered an invalid login. Would you "
                                                   "like to open a new account?"}}));
    EXPECT_EQ(status(), "Idle.");
    EXPECT_FALSE(reconnectTimer.waiting());
    EXPECT_FALSE(form1->session().reconnecting());
}

// The server still holding the session that dropped turns the automatic login away as
// "already logged in": that is the player's own session, so there is no intruder box and no
// end of the program, only a later attempt. A login of the player's own keeps the designed
// answer.
TEST_F(Drop, AlreadyLoggedInOnReconnectTriesAgainLater)
{
    logIn();
    connection.peerClose();
    waitOutThePause();
    connection.connect();
    receive("ALREADY_LOGGED_IN***");
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(application.terminateRequests, 0);
    EXPECT_FALSE(connection.active());
    EXPECT_EQ(status(), waiting(2));

    waitOutThePause();
    connection.connect();
    receive("LOGIN_SUCCESSFUL***");
    EXPECT_EQ(status(), "Login Successful!");

    form1->session().close();
    clickLogin();
    connection.connect();
    receive("ALREADY_LOGGED_IN***");
    EXPECT_EQ(dialogs.texts(Shown::Information).size(), 1u);
    EXPECT_EQ(application.terminateRequests, 1);
}

// Back in the room after the session's own login: the room's description of itself says
// whether the server kept the buy-in made before the drop (the player's own name among its
// competitors), whatever else comes with it or before it. Once described, the room's lists
// count as in play: a competitor's entry no longer stands for a buy-in.
TEST_F(Drop, TheRoomsStateAfterTheLoginBackTellsWhetherTheBuyInWasKept)
{
    struct Case {
        const char* name;
        const char* received;
        bool competing;
        // What came before the drop, after the question opened.
        const char* before = "";
        // What came after a buy-in of the player's own for a second question, before the drop.
        const char* afterSecondBuyIn = "";
    };
    const Case cases[] = {
        {"kept, the question open",
         "CURRENT_BALANCE 97.8***CURRENT_QUESTION Q?***COMPETITOR alice***COMPETITOR bob***"
         "WATCHER carol***PRIZE_COUNT 1***CURRENT_BALANCE 97.8***CURRENT_QUESTION Q?***Time:12***",
         true},
        {"kept, still buying in",
         "CURRENT_BALANCE 97.8***COMPETITOR alice***PRIZE_COUNT 0***CURRENT_BALANCE 97.8***"
         "Clear!!!***Time:15***",
         true},
        {"kept, a tick of the room's clock before its state",
         "Time:13***CURRENT_BALANCE 97.8***COMPETITOR bob***COMPETITOR alice***PRIZE_COUNT 1***"
         "CURRENT_BALANCE 97.8***CURRENT_QUESTION Q?***Time:12***",
         true},
        {"kept, its answer judged before the drop",
         "CURRENT_BALANCE 97.8***CURRENT_QUESTION Q?***COMPETITOR alice***COMPETITOR bob***"
         "PRIZE_COUNT 1***CURRENT_BALANCE 97.8***CURRENT_QUESTION Q?***Time:12***",
         false, "WRONG_ANSWER: The right answer was B.***UPDATE_LOSER alice -$2.20***"},
        {"kept, a verdict of the question before",
         "CURRENT_BALANCE 97.8***CURRENT_QUESTION R?***COMPETITOR alice***COMPETITOR bob***"
         "PRIZE_COUNT 1***CURRENT_BALANCE 97.8***CURRENT_QUESTION R?***Time:12***",
         true,
         "WRONG_ANSWER: The right answer was B.***UPDATE_LOSER alice -$2.20***Clear!!!***"
         "WATCHER alice***WATCHER bob***Time:20***",
         "COMPETITOR alice***COMPETITOR bob***CURRENT_QUESTION R?***"},
        {"given up",
         "CURRENT_BALANCE 97.8***COMPETITOR bob***WATCHER alice***PRIZE_COUNT 1***"
         "CURRENT_BALANCE 97.8***CURRENT_QUESTION Q?***Time:12***",
         false},
        {"the question over before the join",
         "UPDATE_LOSER bob -$2.20***Clear!!!***WATCHER bob***Time:20***CURRENT_BALANCE 97.8***"
         "WATCHER bob***WATCHER alice***PRIZE_COUNT 0***CURRENT_BALANCE 97.8***Clear!!!***"
         "Time:19***",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form1.reset();
        start();
        logIn();
        buyIn();
        receive("COMPETITOR alice***COMPETITOR bob***CURRENT_QUESTION Q?***");
        receive(c.before);
        if (*c.afterSecondBuyIn) {
            dialogs.answers.push_back(true);
            form1->round().buyIn();
            receive(c.afterSecondBuyIn);
        }
        connection.peerClose();
        waitOutThePause();
        connection.connect();
        receive("LOGIN_SUCCESSFUL***");
        receive(c.received);
        EXPECT_EQ(form1->round().competing(), c.competing);
        if (c.competing) {
            EXPECT_EQ((*this)["Memo1"].text().find("You must wait"), std::string::npos);
        }

        // Described: a competitor's entry of the player's own is news of a buy-in no more.
        receive("WATCHER alice***Clear!!!***COMPETITOR alice***Clear!!!***");
        EXPECT_TRUE(form1->round().notCompeting());
        EXPECT_TRUE(dialogs.texts(Shown::Error).empty());
    }
}

// A login of the player's own into a room that lists them as a watcher: the lists that follow
// are the room's play, and only a buy-in makes the player compete.
TEST_F(Drop, AFreshLoginCompetesOnlyThroughItsBuyIn)
{
    logIn();
    receive("COMPETITOR bob***WATCHER alice***Clear!!!***Time:20***COMPETITOR alice***");
    EXPECT_TRUE(form1->round().notCompeting());
    dialogs.answers.push_back(false);
    EXPECT_TRUE(form1->menus().mayClose());
    EXPECT_TRUE(dialogs.shown.empty());
}

} // namespace
} // namespace gametest
