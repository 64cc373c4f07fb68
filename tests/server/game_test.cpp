/*
 * Plays the game over client connections against a server held by a Harness, and checks the
 * messages, the balances and the books. Most tests do not wait for the clock: finish ends the
 * room's phase at once, turning a buy-in into a question and a question into the next buy-in. That
 * call does not travel through a client's connection, so a test first takes a message proving that
 * the server has handled what was sent. takeUntil returns the messages it passed as well, so
 * comparing the whole list also checks their order and that nothing else came between.
 */
#include "harness.h"

#include "net/rooms.h"
#include "net/transactionlog.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using common::Money;
using server_tests::Client;
using server_tests::Harness;
using server_tests::kCheapRoom;
using server_tests::kFreeRoom;
using testing_support::kDeadlineMs;
using Messages = std::vector<std::string>;

// Adding 0.5 rounds to the nearest unit before the cast cuts off the rest: 2.19 x 10000 may come
// out just below 21900 and would otherwise lose a unit. Meant for amounts that are not negative.
Money dollars(double d)
{
    return Money::fromUnits(static_cast<std::int64_t>(d * 10000 + 0.5));
}

// Each test gets its own server and storage. Clients are locals of the test body, so they are gone
// before the harness is destroyed.
class GameTest : public testing::Test {
protected:
    // Returns a player who is logged in and already in the room. The messages of the join are used
    // up here, so a test starts with what happens afterwards. The checks are EXPECT because a
    // fatal assertion cannot be used in a function that returns a value.
    std::unique_ptr<Client> player(const std::string& name, Money deposit, std::string_view room)
    {
        harness.addAccount(name, name + "-pw", deposit);
        auto c = std::make_unique<Client>(harness.port());
        EXPECT_EQ(c->login(name, name + "-pw"), "LOGIN_SUCCESSFUL");
        EXPECT_FALSE(c->join(room).empty());
        return c;
    }
    // finishPhase returns false when the room has no phase running, as in an empty room. A failure
    // here leaves this helper but not the test.
    void finish(std::string_view room) { ASSERT_TRUE(harness.server().finishPhase(room)); }

    Harness harness;
};

// Two players in "$2.20/$4.00": both buy in, alice answers right, bob wrong.
TEST_F(GameTest, AFullQuestionCycleChargesPaysAndLogs)
{
    auto alice = player("alice", Money::fromDollars(100), kCheapRoom);
    auto bob = player("bob", Money::fromDollars(50), kCheapRoom);
    // Her own join was taken in player, so the first news for alice is bob's arrival.
    EXPECT_EQ(alice->takeUntil("WATCHER=bob"), Messages{"WATCHER=bob"});

    // 100 - 2.2 = 97.8. The balance goes to the buyer alone, while COMPETITOR goes to the whole
    // room; the next line checks that bob gets just the latter.
    alice->send("OPT_IN***");
    EXPECT_EQ(alice->takeUntil("COMPETITOR=alice"),
              (Messages{"CURRENT_BALANCE=97.8", "COMPETITOR=alice"}));
    EXPECT_EQ(bob->takeUntil("COMPETITOR=alice"), Messages{"COMPETITOR=alice"});
    bob->send("OPT_IN***");
    EXPECT_EQ(bob->takeUntil("COMPETITOR=bob"), (Messages{"CURRENT_BALANCE=47.8", "COMPETITOR=bob"}));
    EXPECT_EQ(alice->takeUntil("COMPETITOR=bob"), Messages{"COMPETITOR=bob"});

    // Both buy-ins have been seen by both players, so the question starts with two competitors and
    // one prize.
    finish(kCheapRoom);
    std::string question;
    for (Client* c : {alice.get(), bob.get()}) {
        const std::string q = c->takeStartingWith("CURRENT_QUESTION=");
        ASSERT_FALSE(q.empty());
        // 17 is the length of "CURRENT_QUESTION=". What remains is needed again below, to find the
        // same text in the logs.
        question = q.substr(17);
        EXPECT_TRUE(std::regex_match(question, std::regex("Test question \\d\\?\r\nA\\) one\r\nB\\) two"
                                                          "\r\nC\\) three\r\nD\\) four")))
            << question;
        EXPECT_EQ(c->takeUntil("PRIZE_COUNT=1"), Messages{"PRIZE_COUNT=1"});
        // "Time:" alone has five characters, so a longer message means that a value follows.
        EXPECT_TRUE(c->takeStartingWith("Time:").size() > 5);
    }

    alice->send("answer:b***");
    // 97.8 + 4 = 101.8. The winner is told first, then the room hears of the win and the prize
    // count, and the new balance comes last; bob sees the two room messages and nothing else.
    EXPECT_EQ(alice->takeUntil("CURRENT_BALANCE=101.8"),
              (Messages{"Correct! You won $4.", "UPDATE_WINNER=alice +$4.00", "PRIZE_COUNT=0",
                        "CURRENT_BALANCE=101.8"}));
    EXPECT_EQ(bob->takeUntil("PRIZE_COUNT=0"), (Messages{"UPDATE_WINNER=alice +$4.00", "PRIZE_COUNT=0"}));
    // Two answers in one send: the first one counts. Were the second, right one taken as well, bob
    // would be told that no prize is left, and the drain below would find it.
    bob->send("answer:a***answer:b***");
    EXPECT_EQ(bob->takeUntil("UPDATE_LOSER=bob -$2.20"),
              (Messages{"WRONG_ANSWER:Wrong answer. The right answer was B.", "UPDATE_LOSER=bob -$2.20"}));
    EXPECT_EQ(alice->takeUntil("UPDATE_LOSER=bob -$2.20"), Messages{"UPDATE_LOSER=bob -$2.20"});
    // The second answer was ignored.
    EXPECT_TRUE(bob->drain().empty());

    finish(kCheapRoom);
    for (Client* c : {alice.get(), bob.get()}) {
        // With the question over, both competitors are watchers again and have to buy in anew for
        // the next one.
        EXPECT_EQ(c->takeUntil("WATCHER=bob"), (Messages{"Clear!!!", "WATCHER=alice", "WATCHER=bob"}));
        EXPECT_FALSE(c->takeStartingWith("Time:").empty());
    }

    EXPECT_EQ(harness.balance("alice"), dollars(101.8));
    EXPECT_EQ(harness.balance("bob"), dollars(47.8));
    const auto totals = harness.storage().totals();
    // Two fees of 2.2 came in and 4 went out, so the house keeps 0.4. The books close at 101.8 +
    // 47.8 + 0.4 = 150, the two deposits.
    EXPECT_EQ(totals.houseTake, dollars(0.4));
    EXPECT_EQ(totals.balances + totals.held + totals.houseTake, totals.deposits);

    const std::string stamp = "TIME:\\d\\d:\\d\\d:\\d\\d;;;DATE:\\d\\d/\\d\\d/\\d{4};;;";
    // The question text becomes part of a pattern, so its special characters need a backslash:
    // "A)" turns into "A\)". In the replacement, $& stands for the character that matched.
    const auto escaped = std::regex_replace(question, std::regex(R"([.?()\\])"), R"(\$&)");
    alice->send("GET_LOG***");
    const std::string aliceLog = alice->takeStartingWith("LOG_FILE");
    // BALBEFORE is the balance before the fee and BALAFTER the one after the prize, so the 97.8 in
    // between does not appear.
    EXPECT_TRUE(std::regex_match(aliceLog, std::regex("LOG_FILE=" + stamp +
                                                      "QAMOUNT:\\$2\\.2;;;BALBEFORE:\\$100;;;BALAFTER:"
                                                      "\\$101\\.8;;;QUESTION:" + escaped +
                                                      ";;;YANSWER:B;;;CANSWER:B;;;CORRECT:Y;;;PRIZE:\\$4;;;")))
        << aliceLog;
    bob->send("GET_LOG***");
    const std::string bobLog = bob->takeStartingWith("LOG_FILE");
    // PRIZE names what the question was worth, not what bob got: it reads $4 beside CORRECT:N.
    EXPECT_TRUE(std::regex_match(bobLog, std::regex("LOG_FILE=" + stamp +
                                                    "QAMOUNT:\\$2\\.2;;;BALBEFORE:\\$50;;;BALAFTER:"
                                                    "\\$47\\.8;;;QUESTION:" + escaped +
                                                    ";;;YANSWER:A;;;CANSWER:B;;;CORRECT:N;;;PRIZE:\\$4;;;")))
        << bobLog;
}

// Alice plays one free question and two paid ones. The free one must leave her log empty, the paid
// ones must appear in the order played.
TEST_F(GameTest, LogsHoldEveryPaidQuestionOldestFirstAndNothingForTheFreeRoom)
{
    auto alice = player("alice", Money::fromDollars(10), kFreeRoom);
    alice->send("GET_LOG***");
    EXPECT_EQ(alice->takeStartingWith("LOG_FILE"), "LOG_FILE=NO_LOG_FILE");
    alice->send("OPT_IN***");
    alice->takeUntil("COMPETITOR=alice");
    finish(kFreeRoom);
    alice->send("answer:b***");
    alice->takeUntil("Correct! You won a practice prize.");
    finish(kFreeRoom);
    alice->takeUntil("Clear!!!");
    alice->send("GET_LOG***");
    EXPECT_EQ(alice->takeStartingWith("LOG_FILE"), "LOG_FILE=NO_LOG_FILE");

    auto bob = player("bob", Money::fromDollars(10), kCheapRoom);
    alice->send("JOIN_ROOM:$2.20/$4.00***");
    // "Time:" is the last message of a join, so after it the move to the paid room is complete.
    alice->takeStartingWith("Time:");
    for (const char* answers : {"answer:b***", "answer:c***"}) {
        alice->send("OPT_IN***");
        // Bob buys in so that alice is not the odd one out and refunded. He never answers, so he
        // loses both rounds without touching the prize.
        bob->send("OPT_IN***");
        alice->takeUntil("COMPETITOR=bob");
        finish(kCheapRoom);
        alice->send(answers);
        bob->drain();
        alice->drain();
        finish(kCheapRoom);
        alice->takeUntil("Clear!!!");
    }
    alice->send("GET_LOG***");
    const std::string log = alice->takeStartingWith("LOG_FILE");
    // $10 -> pays 2.2, wins 4 -> 11.8 -> pays 2.2, loses -> 9.6
    const auto first = log.find("BALBEFORE:$10;;;BALAFTER:$11.8;;;");
    const auto second = log.find("BALBEFORE:$11.8;;;BALAFTER:$9.6;;;");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_NE(second, std::string::npos) << log;
    // A smaller position means earlier in the text, so the older record comes first.
    EXPECT_LT(first, second);
    EXPECT_NE(log.find("YANSWER:C;;;CANSWER:B;;;CORRECT:N;;;"), std::string::npos);
    // Two records of ten fields, each field closed by three semicolons, make 60. A field too many,
    // or a semicolon inside a question, would change the count.
    EXPECT_EQ(std::count(log.begin(), log.end(), ';'), 2 * 10 * 3);
}

TEST_F(GameTest, TheOddManOutIsTheLastToBuyInAndGetsTheFeeBack)
{
    auto alice = player("alice", Money::fromDollars(10), kCheapRoom);
    auto bob = player("bob", Money::fromDollars(10), kCheapRoom);
    auto carol = player("carol", Money::fromDollars(10), kCheapRoom);
    // One buyer at a time, each waiting for the charge, 10 - 2.2 = 7.8, before the next one sends.
    // This fixes the order, with carol last; sent together, the odd one out would be left to
    // chance.
    for (Client* c : {alice.get(), bob.get(), carol.get()}) {
        c->send("OPT_IN***");
        c->takeStartingWith("CURRENT_BALANCE=7.8");
    }
    alice->takeUntil("COMPETITOR=carol");
    finish(kCheapRoom);
    // 7.8 + 2.2 = 10: the fee comes back at once and carol goes from competitor to watcher.
    EXPECT_EQ(carol->takeUntil("WATCHER=carol"),
              (Messages{"COMPETITOR=carol", "ODD_MAN_OUT", "CURRENT_BALANCE=10", "WATCHER=carol"}));
    // As a watcher she still gets the question. The prize count of 1 is reckoned from the two who
    // stayed in.
    EXPECT_FALSE(carol->takeStartingWith("CURRENT_QUESTION").empty());
    EXPECT_EQ(carol->takeStartingWith("PRIZE_COUNT"), "PRIZE_COUNT=1");
    EXPECT_EQ(alice->takeUntil("WATCHER=carol"), Messages{"WATCHER=carol"});
    EXPECT_EQ(harness.balance("carol"), Money::fromDollars(10));
    // With the fee returned no stake may remain, or the same money could be given back again
    // later.
    EXPECT_FALSE(harness.storage().stake(harness.accountId("carol")).has_value());

    // Alone, a buyer is always the odd one out.
    finish(kCheapRoom);
    alice->takeUntil("Clear!!!");
    alice->send("OPT_IN***");
    // Alice did not answer the first question, so its fee is lost: 7.8 - 2.2 = 5.6 after this
    // buy-in.
    alice->takeStartingWith("CURRENT_BALANCE=5.6"); // 7.8 - 2.2, her first question settled
    finish(kCheapRoom);
    EXPECT_EQ(alice->takeUntil("ODD_MAN_OUT").back(), "ODD_MAN_OUT");
    // 5.6 + 2.2 = 7.8. With her out nobody competes, so the question that follows has no prize.
    EXPECT_EQ(alice->takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=7.8");
    EXPECT_EQ(alice->takeStartingWith("PRIZE_COUNT"), "PRIZE_COUNT=0");
    const auto totals = harness.storage().totals();
    EXPECT_EQ(totals.balances + totals.held + totals.houseTake, totals.deposits);
}

TEST_F(GameTest, TheFreeRoomHasAPrizeForEveryCompetitorAndChargesNothing)
{
    // A balance of zero is enough here, since the buy-in costs nothing; the answer to OPT_IN
    // confirms it is still 0.
    auto alice = player("alice", Money{}, kFreeRoom);
    auto bob = player("bob", Money{}, kFreeRoom);
    auto carol = player("carol", Money{}, kFreeRoom);
    for (Client* c : {alice.get(), bob.get(), carol.get()}) {
        c->send("OPT_IN***");
        EXPECT_EQ(c->takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=0");
    }
    alice->takeUntil("COMPETITOR=carol");
    finish(kFreeRoom);
    // Three competitors and three prizes: the count follows the number of buyers, and nobody is
    // sent out although it is odd.
    EXPECT_EQ(alice->takeStartingWith("PRIZE_COUNT"), "PRIZE_COUNT=3");
    int prizes = 3;
    for (Client* c : {alice.get(), bob.get(), carol.get()}) {
        c->send("answer:b***");
        EXPECT_EQ(c->takeStartingWith("Correct"), "Correct! You won a practice prize.");
        --prizes;
        const std::string count = "PRIZE_COUNT=" + std::to_string(prizes);
        // Alice waits for each new count, 2, then 1, then 0, before the next player answers, so
        // the prizes are taken one at a time.
        EXPECT_EQ(alice->takeUntil(count).back(), count);
    }
    EXPECT_EQ(harness.storage().totals().houseTake, Money{});
}

TEST_F(GameTest, ARightAnswerAfterThePrizesAreGoneLoses)
{
    auto alice = player("alice", Money::fromDollars(10), kCheapRoom);
    auto bob = player("bob", Money::fromDollars(10), kCheapRoom);
    alice->send("OPT_IN***");
    bob->send("OPT_IN***");
    alice->takeUntil("COMPETITOR=bob");
    finish(kCheapRoom);
    // A capital letter counts like the small one used in the other tests.
    alice->send("answer:B***");
    alice->takeUntil("PRIZE_COUNT=0");
    // Bob must see the count fall to 0 before he answers. Otherwise his right answer might reach
    // the server first and take the only prize.
    bob->takeUntil("PRIZE_COUNT=0");
    bob->send("answer:b***");
    EXPECT_EQ(bob->takeUntil("UPDATE_LOSER=bob -$2.20"),
              (Messages{"NO_PRIZES_LEFT:Right answer, but every prize was already taken.",
                        "UPDATE_LOSER=bob -$2.20"}));
    bob->send("GET_LOG***");
    // CORRECT:N stands beside two equal answers: the field tells whether the player won, not
    // whether the letter was right.
    EXPECT_NE(bob->takeStartingWith("LOG_FILE").find("YANSWER:B;;;CANSWER:B;;;CORRECT:N;;;"),
              std::string::npos);
}

TEST_F(GameTest, ACompetitorWhoDoesNotAnswerLosesAtTheEnd)
{
    auto alice = player("alice", Money::fromDollars(10), kCheapRoom);
    auto bob = player("bob", Money::fromDollars(10), kCheapRoom);
    alice->send("OPT_IN***");
    bob->send("OPT_IN***");
    alice->takeUntil("COMPETITOR=bob");
    finish(kCheapRoom);
    // Taken so that the messages opening the question are out of the way, and the list below
    // starts with the end of it.
    alice->takeStartingWith("Time:");
    finish(kCheapRoom);
    // Silence is settled when the phase ends: both losses are announced, in the order of the
    // buy-ins, before Clear!!! opens the next round.
    EXPECT_EQ(alice->takeUntil("WATCHER=bob"),
              (Messages{"UPDATE_LOSER=alice -$2.20", "UPDATE_LOSER=bob -$2.20", "Clear!!!",
                        "WATCHER=alice", "WATCHER=bob"}));
    alice->send("GET_LOG***");
    EXPECT_NE(alice->takeStartingWith("LOG_FILE").find("BALAFTER:$7.8;;;"), std::string::npos);
    // The log just taken is the last message alice received. An empty YANSWER marks that no answer
    // was given.
    EXPECT_NE(alice->all().back().find("YANSWER:;;;CANSWER:B;;;CORRECT:N;;;"), std::string::npos);
}

// When a player leaves decides what happens to the fee: during the buy-in it comes back, during
// the question it is lost.
TEST_F(GameTest, LeavingGivesAnUnusedBuyInBackAndLosesAnOpenQuestion)
{
    auto alice = player("alice", Money::fromDollars(10), kCheapRoom);
    auto bob = player("bob", Money::fromDollars(10), kCheapRoom);
    auto carol = player("carol", Money::fromDollars(10), kCheapRoom);

    // Changing rooms during the buy-in.
    alice->send("OPT_IN***");
    alice->takeStartingWith("CURRENT_BALANCE=7.8");
    alice->send("JOIN_ROOM:$0.00/$0.00***");
    // 7.8 + 2.2 = 10, and bob, who stays behind, hears that she has left.
    EXPECT_EQ(alice->takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=10");
    EXPECT_EQ(bob->takeUntil("USER_DELETE=alice").back(), "USER_DELETE=alice");

    // Disconnecting during the buy-in.
    bob->send("OPT_IN***");
    bob->takeStartingWith("CURRENT_BALANCE=7.8");
    // Destroying the client closes its connection, with no message to say goodbye.
    bob.reset();
    // Carol's news of the departure shows that the server has dealt with the disconnect, so the
    // balance can be read from the storage afterwards.
    EXPECT_EQ(carol->takeUntil("USER_DELETE=bob").back(), "USER_DELETE=bob");
    EXPECT_EQ(harness.balance("bob"), Money::fromDollars(10));

    // Leaving an open question unanswered loses it.
    alice->send("JOIN_ROOM:$2.20/$4.00***");
    alice->takeStartingWith("Time:");
    alice->send("OPT_IN***");
    carol->send("OPT_IN***");
    // Each of the two waits for the other's buy-in, so both have paid when the phase is ended.
    carol->takeUntil("COMPETITOR=alice");
    alice->takeUntil("COMPETITOR=carol");
    finish(kCheapRoom);
    alice->takeStartingWith("CURRENT_QUESTION");
    alice->send("JOIN_ROOM:$0.00/$0.00***");
    EXPECT_EQ(carol->takeUntil("USER_DELETE=alice").back(), "USER_DELETE=alice");
    // 10 - 2.2 = 7.8 with no refund. The loss is booked when she leaves, not at the end of the
    // phase, so her log already has the record.
    EXPECT_EQ(harness.balance("alice"), dollars(7.8));
    alice->send("GET_LOG***");
    EXPECT_NE(alice->takeStartingWith("LOG_FILE").find("YANSWER:;;;"), std::string::npos);

    const auto totals = harness.storage().totals();
    EXPECT_EQ(totals.balances + totals.held + totals.houseTake, totals.deposits);
}

TEST_F(GameTest, BuyInsAreRefusedWhenLateOrShortAndASecondIsIgnored)
{
    // Alice has exactly the fee and bob one cent less, the two sides of the limit.
    auto alice = player("alice", dollars(2.2), kCheapRoom);
    auto bob = player("bob", dollars(2.19), kCheapRoom);
    bob->send("OPT_IN***");
    EXPECT_EQ(bob->takeUntil("NOT_ENOUGH_CASH"), Messages{"NOT_ENOUGH_CASH"});
    alice->takeUntil("WATCHER=bob");
    // Sent together, the first empties her balance, 2.2 - 2.2 = 0. The second gets no answer at
    // all, not even a refusal for lack of money.
    alice->send("OPT_IN***OPT_IN***");
    EXPECT_EQ(alice->takeUntil("COMPETITOR=alice"), (Messages{"CURRENT_BALANCE=0", "COMPETITOR=alice"}));
    EXPECT_TRUE(alice->drain().empty());
    // Alice is the only buyer and so the odd one out, but the question still starts, which is what
    // makes bob's next try late.
    finish(kCheapRoom);
    bob->takeStartingWith("CURRENT_QUESTION");
    bob->send("OPT_IN***");
    // Bob is still short of the fee as well; during a question the lateness is what he is told.
    EXPECT_EQ(bob->takeUntil("TOO_LATE").back(), "TOO_LATE");
    EXPECT_EQ(harness.balance("bob"), dollars(2.19));
}

TEST_F(GameTest, AJoinerIsToldTheRoomAsItIs)
{
    auto alice = player("alice", Money::fromDollars(10), kCheapRoom);
    auto bob = player("bob", Money::fromDollars(10), kCheapRoom);
    auto carol = player("carol", Money::fromDollars(10), kCheapRoom);
    alice->send("OPT_IN***");
    bob->send("OPT_IN***");
    carol->takeUntil("COMPETITOR=bob");
    finish(kCheapRoom);
    carol->takeStartingWith("CURRENT_QUESTION");

    harness.addAccount("dave", "pw", Money::fromDollars(3));
    Client dave(harness.port());
    ASSERT_EQ(dave.login("dave", "pw"), "LOGIN_SUCCESSFUL");
    // Nine messages give a newcomer the state of the room: seven with fixed text, compared as a
    // list below, then the question and the time, checked by their start because the test does not
    // fix which question comes up.
    const Messages joined = dave.join(kCheapRoom);
    ASSERT_EQ(joined.size(), 9u);
    EXPECT_EQ(Messages(joined.begin(), joined.begin() + 7),
              (Messages{"CURRENT_BALANCE=3", "COMPETITOR=alice", "COMPETITOR=bob", "WATCHER=carol",
                        "WATCHER=dave", "PRIZE_COUNT=1", "CURRENT_BALANCE=3"}));
    EXPECT_EQ(joined[7].rfind("CURRENT_QUESTION=Test question ", 0), 0u);
    EXPECT_EQ(joined[8].rfind("Time:", 0), 0u);
    EXPECT_EQ(alice->takeUntil("WATCHER=dave").back(), "WATCHER=dave");

    // The question query repeats the open question; an unknown room changes nothing.
    dave.send("CURRENT_QUESTION?***JOIN_ROOM:$3.00/$6.00***");
    // The answers are the balance and the same question text dave got when joining. The room name
    // does not exist, so he stays where he is, and alice hears of no departure.
    EXPECT_EQ(dave.drain(), (Messages{"CURRENT_BALANCE=3", joined[7]}));
    EXPECT_TRUE(alice->drain().empty());
}

TEST(GameNotice, EveryJoinerGetsTheNoticeFirst)
{
    Harness::Options options;
    options.notice = "Server restarts at noon.";
    Harness harness(options);
    harness.addAccount("alice", "pw", Money{});
    Client alice(harness.port());
    ASSERT_EQ(alice.login("alice", "pw"), "LOGIN_SUCCESSFUL");
    // The notice follows the first balance and precedes all news of the room. In the buy-in phase
    // Clear!!! stands where a question would be, and the 3600 seconds left show that no phase of
    // this harness ends by itself during a test.
    EXPECT_EQ(alice.join(kFreeRoom),
              (Messages{"CURRENT_BALANCE=0", "SPECIAL_MESSAGE=Server restarts at noon.",
                        "WATCHER=alice", "PRIZE_COUNT=0", "CURRENT_BALANCE=0", "Clear!!!",
                        "Time:3600"}));
}

TEST(GameTiming, PhasesRunOnTheirOwnClockAndAnEmptyRoomSleeps)
{
    Harness::Options options;
    // Phases of 150 ms with a tick of 50 ms let whole cycles pass quickly with nobody calling
    // finishPhase.
    options.buyIn = std::chrono::milliseconds(150);
    options.answer = std::chrono::milliseconds(150);
    options.tick = std::chrono::milliseconds(50);
    Harness harness(options);
    harness.addAccount("alice", "pw", Money{});
    {
        Client alice(harness.port());
        ASSERT_EQ(alice.login("alice", "pw"), "LOGIN_SUCCESSFUL");
        alice.join(kFreeRoom);
        // Two whole cycles without any help; "Time:" in whole seconds, rounded up.
        EXPECT_FALSE(alice.takeStartingWith("CURRENT_QUESTION").empty());
        EXPECT_EQ(alice.takeUntil("Clear!!!").back(), "Clear!!!");
        EXPECT_FALSE(alice.takeStartingWith("CURRENT_QUESTION").empty());
        // A phase here has 150 ms at most, and any part of a second counts as one, so each time
        // told must read 1 and never 0.
        for (const auto& m : alice.all()) {
            if (m.rfind("Time:", 0) == 0) {
                EXPECT_EQ(m, "Time:1");
            }
        }
    }
    // The client was destroyed at the brace above, but the server learns of it a little later, so
    // the test waits until no connection is left.
    ASSERT_TRUE(server_tests::waitUntil([&] { return harness.server().connectionCount() == 0; },
                                        kDeadlineMs));
    // With nobody in the room no phase is running, so there is none to finish.
    EXPECT_FALSE(harness.server().finishPhase(kFreeRoom));
}

// The time a room tells of is on the server's own clock, which the test holds still and moves
// by hand: a joiner hears what is left of the phase by that clock, however long the test takes
// on the wall clock, and the question's time starts from where that clock stands.
TEST(GameTiming, TimeLeftFollowsTheServersClock)
{
    Harness::Options options;
    // Without timers a phase does not end when its time is up but only through finishPhase, so a
    // joiner can be told 0 while the buy-in is still open.
    options.timers = false;
    options.buyIn = std::chrono::seconds(20);
    options.answer = std::chrono::seconds(30);
    Harness harness(options);
    harness.freezeClock();
    struct Step {
        int advance;      // seconds the clock moves first
        bool nextPhase;   // then the phase ends
        const char* told; // a joiner's "Time:" after that
    };
    // Buy-in of 20 s: 20, 20 - 7 = 13, 13 - 13 = 0, and 40 s later still 0 rather than a negative
    // number. The question then starts with its full 30: 30 - 11 = 19, then 19 s more and a new
    // buy-in of 20, and 20 - 19 = 1.
    const Step steps[] = {
        {0, false, "Time:20"}, {7, false, "Time:13"},  {13, false, "Time:0"}, {40, false, "Time:0"},
        {0, true, "Time:30"},  {11, false, "Time:19"}, {19, true, "Time:20"}, {19, false, "Time:1"},
    };
    // Each step needs a new player, because the time is read from the messages of a join. The
    // earlier ones stay connected so that the room does not empty between steps and lose its
    // phase.
    std::vector<std::unique_ptr<Client>> joiners;
    for (const Step& step : steps) {
        // The clock moves before the phase ends, so a new phase is measured from the later moment.
        harness.advanceClock(std::chrono::seconds(step.advance));
        if (step.nextPhase) {
            ASSERT_TRUE(harness.server().finishPhase(kFreeRoom));
        }
        const std::string name = 'p' + std::to_string(joiners.size());
        harness.addAccount(name, "pw", Money{});
        joiners.push_back(std::make_unique<Client>(harness.port()));
        ASSERT_EQ(joiners.back()->login(name, "pw"), "LOGIN_SUCCESSFUL");
        const Messages joined = joiners.back()->join(kFreeRoom);
        ASSERT_FALSE(joined.empty());
        EXPECT_EQ(joined.back(), step.told) << "after " << joiners.size() - 1 << " steps";
    }
}

struct WithdrawalCase {
    std::string request;
    std::string status;
    std::string told; // the balance she is told, empty when nothing is answered
};

// The cases run in order on one balance: 50 - 25 = 25, - 20 = 5, - 0.0001 = 4.9999. The rejected
// ones change nothing, so the last request can take exactly what is left.
TEST_F(GameTest, AWithdrawalSetsItsAmountAsideAndAnyOtherIsStoredUnanswered)
{
    auto alice = player("alice", Money::fromDollars(50), kFreeRoom);
    const WithdrawalCase cases[] = {
        {"WITHDRAW:25;METHOD=PayPal***", "pending", "CURRENT_BALANCE=25"},
        {"WITHDRAW: 20 ;METHOD=Bank Wire Transfer***", "pending", "CURRENT_BALANCE=5"},
        {"WITHDRAW:0.0001;METHOD=PayPal***", "pending", "CURRENT_BALANCE=4.9999"},
        // What is set aside cannot be asked for again.
        {"WITHDRAW:5;METHOD=PayPal***", "rejected", ""},
        {"WITHDRAW:0;METHOD=PayPal***", "rejected", ""},
        {"WITHDRAW:-5;METHOD=PayPal***", "rejected", ""},
        {"WITHDRAW:1.00001;METHOD=PayPal***", "rejected", ""},
        {"WITHDRAW:abc;METHOD=PayPal***", "rejected", ""},
        {"WITHDRAW:1;METHOD=Cheque***", "rejected", ""},
        {"WITHDRAW:1;METHOD=paypal***", "rejected", ""},
        {"WITHDRAW:1***", "rejected", ""},
        {"WITHDRAW:1');DROP TABLE accounts;--;METHOD=PayPal***", "rejected", ""},
        {"WITHDRAW:4.9999;METHOD=PayPal***", "pending", "CURRENT_BALANCE=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        alice->send(c.request);
        // A rejected request gets no answer, so silence is the expected result; the storage is
        // looked at after the loop.
        if (c.told.empty())
            EXPECT_TRUE(alice->drain().empty());
        else
            EXPECT_EQ(alice->takeThroughPrefix(""), Messages{c.told});
    }
    const auto stored = harness.storage().withdrawals(harness.accountId("alice"));
    // Rejected requests are kept too, one row per case, and in the order sent, which lets the loop
    // below pair them by index.
    ASSERT_EQ(stored.size(), std::size(cases));
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].status, cases[i].status) << cases[i].request;
        EXPECT_EQ(stored[i].held, stored[i].status == "pending" ? *stored[i].amount : Money{})
            << cases[i].request;
    }
    // The text is kept as the player typed it, spaces included, while the amount is read from it
    // as 20.
    EXPECT_EQ(stored[1].amountText, " 20 ");
    EXPECT_EQ(stored[1].method, "Bank Wire Transfer");
    EXPECT_EQ(stored[1].amount, Money::fromDollars(20));
    EXPECT_EQ(stored[3].reason, "above the balance of $4.9999");
    // The amount runs up to ";METHOD=" and not to the first semicolon, and is stored as plain
    // text; the accounts are still there for the checks that follow.
    EXPECT_EQ(stored[11].amountText, "1');DROP TABLE accounts;--");
    EXPECT_EQ(harness.balance("alice"), Money{});
    const auto totals = harness.storage().totals();
    // 25 + 20 + 0.0001 + 4.9999 = 50: the whole deposit is on hold and the balance is 0.
    EXPECT_EQ(totals.held, Money::fromDollars(50));
    EXPECT_TRUE(totals.balanced());

    // Her log says where the money went, one record per request that holds money, each
    // read by the records window as balance before, minus the amount, gives balance after.
    alice->send("GET_LOG***");
    const std::string log = alice->takeStartingWith("LOG_FILE");
    EXPECT_NE(log.find("QAMOUNT:$25;;;BALBEFORE:$50;;;BALAFTER:$25;;;QUESTION:Withdrawal request " +
                       std::to_string(stored[0].id) +
                       ": $25.00 by PayPal, set aside from your balance until it is paid out or"
                       " returned.;;;YANSWER:;;;CANSWER:;;;CORRECT:N;;;PRIZE:$0;;;"),
              std::string::npos)
        << log;
    const auto records = harness.storage().logRecords(harness.accountId("alice"));
    // Four of the thirteen requests were accepted, and those alone leave a record.
    ASSERT_EQ(records.size(), 4u);
    for (const auto& r : records) {
        // For a withdrawal the fee field carries the amount set aside, as in 50 - 25 = 25.
        EXPECT_EQ(r.balanceAfter, r.balanceBefore - r.fee);
        EXPECT_EQ(net::findLogHazard(r.question), "") << r.question;
    }
}

TEST_F(GameTest, EveryRoomCodeTheClientSendsIsARoom)
{
    auto alice = player("alice", Money::fromDollars(550), kFreeRoom);
    // Joining one room after another moves alice along, so she ends in the room of the last label,
    // where the buy-in below takes place.
    for (std::size_t i = 1; i < net::kRoomLabels.size(); ++i) {
        const std::string code = net::FormatRoomName(net::kRoomLabels[i]);
        SCOPED_TRACE(code);
        const Messages joined = alice->join(code);
        ASSERT_FALSE(joined.empty());
        // Her own name among the watchers shows that she was let in; a code the server did not
        // know would leave her where she was.
        EXPECT_NE(std::find(joined.begin(), joined.end(), "WATCHER=alice"), joined.end());
    }
    // The last one is "$550.00/$1,000.00": the whole balance buys in.
    alice->send("OPT_IN***");
    EXPECT_EQ(alice->takeUntil("COMPETITOR=alice"), (Messages{"CURRENT_BALANCE=0", "COMPETITOR=alice"}));
}

} // namespace
