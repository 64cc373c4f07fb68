#include "demoserver.h"

#include "bots/bot.h"
#include "tests/support/eventwait.h"
#include "tests/support/rawclient.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

using namespace std::chrono_literals;
using bots::Bot;
using bots::BotEnd;
using bots::BotSettings;
using bots_tests::DemoServer;
using common::Money;
using testing_support::kDeadlineMs;
using testing_support::RawClient;
using testing_support::waitUntil;

constexpr const char* kRoom = "$2.20/$4.00";

BotSettings settingsFor(const DemoServer& server, const std::string& name, const std::string& key)
{
    BotSettings s;
    s.port = server.port();
    s.name = name;
    s.key = key;
    s.roomCode = kRoom;
    s.thinkMin = 5ms;
    s.thinkMax = 20ms;
    s.firstRetry = 20ms;
    s.maxRetries = 3;
    return s;
}

BotSettings botSettings(const DemoServer& server, std::size_t index)
{
    return settingsFor(server, server.roster().names.at(index), server.roster().key);
}

// A person: alice with her password. The bot logic plays for her (buys in at once) unless she
// is a closer, who in an hour-long phase never gets to decide: an onlooker.
BotSettings personSettings(const DemoServer& server, bool onlooker)
{
    BotSettings s = settingsFor(server, "alice", "alice");
    s.thinkMin = 0ms;
    s.thinkMax = 0ms;
    s.closer = onlooker;
    return s;
}

// The connections the server has taken, once every connection that a bot could open by a
// pause of at most `longestPause` left running now has reached it. A precise timer past that
// pause fires after the bot's own (the event loop fires timers in the order they fall due),
// so any attempt of the bot has asked for its connection by then; the server takes
// connections in the order they came, so the reply to a probe's login comes after it has taken
// the bot's. The probe's own connection is not counted.
std::size_t connectionsOnceSettled(DemoServer& server, std::chrono::milliseconds longestPause)
{
    QTimer marker;
    marker.setSingleShot(true);
    marker.setTimerType(Qt::PreciseTimer);
    bool due = false;
    QObject::connect(&marker, &QTimer::timeout, [&due] { due = true; });
    marker.start(2 * longestPause);
    EXPECT_TRUE(waitUntil([&] { return due; }, kDeadlineMs));
    RawClient probe(server.port());
    EXPECT_FALSE(probe.firstReplyToLogin("alice", "alice").empty());
    return server.loggedCount("event=connect conn=") - 1;
}

TEST(BotPlay, JoinsBuysInAnswersAndShowsInThePlayerList)
{
    DemoServer server;
    const bots::AnswerBook answers(server.bank());
    BotSettings rightSettings = botSettings(server, 0);
    rightSettings.accuracy = 1.0;
    BotSettings wrongSettings = botSettings(server, 1);
    wrongSettings.accuracy = 0.0;
    Bot right(rightSettings, answers);
    Bot wrong(wrongSettings, answers);
    Bot alice(personSettings(server, true), answers);
    alice.start();
    ASSERT_TRUE(waitUntil([&] { return alice.watchers().count("alice") == 1; }, kDeadlineMs));
    right.start();
    wrong.start();

    // Both buy in after their pause, and a person in the room sees them compete.
    ASSERT_TRUE(waitUntil([&] { return alice.competitors().size() == 2; }, kDeadlineMs));
    EXPECT_EQ(alice.competitors(), (std::set<std::string>{"bot1", "bot2"}));
    EXPECT_TRUE(right.competing());
    EXPECT_TRUE(wrong.competing());
    EXPECT_EQ(right.balance(), Money::fromUnits(9978000)); // $1000 - $2.20

    ASSERT_TRUE(server.server().finishPhase(kRoom));
    ASSERT_TRUE(
        waitUntil([&] { return right.stats().wins + wrong.stats().wrong == 2; }, kDeadlineMs));
    EXPECT_EQ(right.stats().questions, 1);
    EXPECT_EQ(wrong.stats().wins, 0);
    EXPECT_EQ(wrong.stats().questions, 1);
    ASSERT_TRUE(
        waitUntil([&] { return right.balance() == Money::fromUnits(10018000); }, kDeadlineMs));
    EXPECT_EQ(wrong.balance(), Money::fromUnits(9978000));
    EXPECT_TRUE(server.logged("event=answer account=bot1 room=$2.20/$4.00 given=C result=won prize=$4.00") ||
                server.logged("event=answer account=bot1 room=$2.20/$4.00 given=B result=won prize=$4.00"));

    // The question ends: back among the watchers, and the next buy-in follows.
    ASSERT_TRUE(server.server().finishPhase(kRoom));
    ASSERT_TRUE(waitUntil(
        [&] { return alice.competitors().size() == 2 && right.stats().buyIns == 2; }, kDeadlineMs));
    EXPECT_EQ(alice.watchers().count("bot1"), 0u);
    EXPECT_EQ(right.end(), BotEnd::Running);
    EXPECT_EQ(server.fatalError(), "");
}

struct ParityCase {
    const char* name;
    bool person;
    int plainBots;
    std::size_t expectedCompetitors;
    bool closerPlays;
};

std::ostream& operator<<(std::ostream& out, const ParityCase& c)
{
    return out << c.name;
}

class BotParity : public testing::TestWithParam<ParityCase> {};

// The closer buys in late, and only when the room would otherwise leave its last buyer without
// an opponent: a newcomer who buys in alone still plays.
TEST_P(BotParity, TheCloserMakesTheNumberOfCompetitorsEven)
{
    const ParityCase& c = GetParam();
    DemoServer::Options options;
    options.buyIn = 2s;
    options.tick = 1s;
    DemoServer server(options);
    const bots::AnswerBook answers(server.bank());
    std::vector<std::unique_ptr<Bot>> players;
    if (c.person)
        players.push_back(std::make_unique<Bot>(personSettings(server, false), answers));
    for (int i = 0; i < c.plainBots; ++i)
        players.push_back(
            std::make_unique<Bot>(botSettings(server, static_cast<std::size_t>(i)), answers));
    BotSettings closerSettings = botSettings(server, 3);
    closerSettings.closer = true;
    players.push_back(std::make_unique<Bot>(closerSettings, answers));
    for (auto& p : players)
        p->start();

    ASSERT_TRUE(waitUntil([&] { return server.logged("event=question "); }, kDeadlineMs));
    EXPECT_EQ(server.firstLogged("event=question "),
              server.firstLogged("event=question room=" + std::string(kRoom) + " competitors=" +
                                 std::to_string(c.expectedCompetitors) + " "));
    EXPECT_EQ(players.back()->stats().buyIns, c.closerPlays ? 1 : 0);
    for (const auto& p : players)
        EXPECT_EQ(p->stats().oddManOut, 0) << p->name();
    EXPECT_FALSE(server.logged("event=odd_man_out"));
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, BotParity,
    testing::Values(ParityCase{"closer alone pairs a person", true, 0, 2, true},
                    ParityCase{"person and bot need no closer", true, 1, 2, false},
                    ParityCase{"two bots play each other", false, 1, 2, true},
                    ParityCase{"nobody to pair, the closer stays out", false, 0, 0, false},
                    ParityCase{"two bots and a person: the closer makes four", true, 2, 4, true}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// A person who buys in after the closer has made the room even would be the odd one out: the
// closer gives its buy-in back instead.
TEST(BotParity, TheCloserStepsBackForALatePerson)
{
    DemoServer::Options options;
    options.buyIn = 5s;
    options.tick = 1s;
    DemoServer server(options);
    const bots::AnswerBook answers(server.bank());
    Bot plain(botSettings(server, 0), answers);
    BotSettings closerSettings = botSettings(server, 3);
    closerSettings.closer = true;
    Bot closer(closerSettings, answers);
    // The person watches from the start and buys in late by hand. The closer decides in the
    // phase's last second or so; a person who only logged in then (a login, a join, a buy-in)
    // could miss the phase on a loaded machine, and the test would prove nothing.
    RawClient person(server.port());
    ASSERT_EQ(person.login("alice", "alice"), "LOGIN_SUCCESSFUL");
    person.join(kRoom);
    plain.start();
    closer.start();
    ASSERT_TRUE(waitUntil([&] { return closer.competing(); }, kDeadlineMs));
    ASSERT_FALSE(server.logged("event=question ")) << "the closer decides before the phase ends";

    person.send("OPT_IN***");
    ASSERT_TRUE(waitUntil([&] { return server.logged("event=question "); }, kDeadlineMs));
    EXPECT_EQ(server.firstLogged("event=question "),
              server.firstLogged("event=question room=" + std::string(kRoom) + " competitors=2 "));
    EXPECT_EQ(closer.stats().stepBacks, 1);
    EXPECT_FALSE(closer.competing());
    EXPECT_TRUE(plain.competing());
    // The person competes in the question, never told it was the odd one out.
    const auto seen = person.takeThroughPrefix("CURRENT_QUESTION");
    ASSERT_FALSE(seen.empty());
    std::string lastListing;
    for (const auto& m : seen)
        if (m == "COMPETITOR=alice" || m == "WATCHER=alice")
            lastListing = m;
    EXPECT_EQ(lastListing, "COMPETITOR=alice") << testing::PrintToString(seen);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "ODD_MAN_OUT"), 0)
        << testing::PrintToString(seen);
    const std::string left = server.firstLogged(" room=$2.20/$4.00 buyin=refunded refund=$2.20");
    EXPECT_NE(left.find(" event=leave account=bot4 "), std::string::npos) << left;
    // Given back, not lost.
    EXPECT_EQ(closer.balance(), common::Money::fromDollars(1000));
}

TEST(BotPlay, ABotThatCannotPayTheFeeWatches)
{
    DemoServer server;
    const bots::AnswerBook answers(server.bank());
    const std::string room = "$550.00/$1,000.00";
    std::vector<std::unique_ptr<Bot>> players;
    std::vector<std::string> told;
    for (std::size_t i = 0; i < 2; ++i) {
        BotSettings s = botSettings(server, i);
        s.roomCode = room;
        s.accuracy = 0.0;
        players.push_back(std::make_unique<Bot>(s, answers));
        players.back()->setSink([&](const std::string& line) { told.push_back(line); });
        players.back()->start();
    }
    ASSERT_TRUE(
        waitUntil([&] { return players[0]->competing() && players[1]->competing(); }, kDeadlineMs));
    ASSERT_TRUE(server.server().finishPhase(room));
    ASSERT_TRUE(waitUntil(
        [&] { return players[0]->stats().wrong + players[1]->stats().wrong == 2; }, kDeadlineMs));
    ASSERT_TRUE(server.server().finishPhase(room));
    // $1000 - $550 leaves less than the next fee.
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::count(told.begin(), told.end(),
                              "bot1: watches: its balance is below the fee") +
                       std::count(told.begin(), told.end(),
                                  "bot2: watches: its balance is below the fee") ==
                   2;
        },
        kDeadlineMs))
        << testing::PrintToString(told);
    for (const auto& p : players) {
        EXPECT_EQ(p->balance(), Money::fromDollars(450));
        EXPECT_EQ(p->stats().buyIns, 1);
        EXPECT_EQ(p->stats().notEnoughCash, 0);
    }
    EXPECT_FALSE(server.logged("reason=not_enough_cash"));
}

struct RefusalCase {
    const char* name;
    bool demo;
    bool rightKey;
    BotEnd expected;
    const char* logged;
};

class BotRefusal : public testing::TestWithParam<RefusalCase> {};

// A bot account only ever plays on a demo server, and only with that run's key.
TEST_P(BotRefusal, OnlyADemoServerWithItsKeyLetsABotIn)
{
    const RefusalCase& c = GetParam();
    DemoServer::Options options;
    options.demo = c.demo;
    DemoServer server(options);
    const bots::AnswerBook answers(server.bank());
    BotSettings s = botSettings(server, 0);
    if (!c.rightKey)
        s.key = std::string(s.key.size(), '0');
    Bot bot(s, answers);
    bot.start();
    ASSERT_TRUE(
        waitUntil([&] { return bot.end() != BotEnd::Running || bot.playing(); }, kDeadlineMs));
    EXPECT_EQ(bot.end(), c.expected);
    EXPECT_EQ(bot.stats().reconnects, 0) << "a refusal is final";
    EXPECT_TRUE(server.logged(c.logged)) << c.logged;
    // Neither the run's key nor the one the bot tried is written down.
    for (const std::string& key : {server.roster().key, s.key}) {
        if (!key.empty()) {
            EXPECT_FALSE(server.logged(key));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, BotRefusal,
                         testing::Values(RefusalCase{"demo", true, true, BotEnd::Running,
                                                     "event=login result=ok account=bot1 "},
                                         RefusalCase{"not_demo", false, true, BotEnd::Refused,
                                                     "reason=bot_without_demo account=bot1 "},
                                         RefusalCase{"stale_key", true, false, BotEnd::Refused,
                                                     "reason=wrong_bot_key account=bot1 "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BotRefusal, NoPasswordOpensABotAccount)
{
    DemoServer server;
    const bots::AnswerBook answers(server.bank());
    for (const std::string password : {"", "bot1", "!demo-bot", "password"}) {
        Bot bot(settingsFor(server, "bot1", password), answers);
        bot.start();
        ASSERT_TRUE(
            waitUntil([&] { return bot.end() != BotEnd::Running || bot.playing(); }, kDeadlineMs));
        EXPECT_EQ(bot.end(), BotEnd::Refused) << password;
    }
}

TEST(BotAccountInUse, TwoBotsOnOneAccountDoNotFightOverIt)
{
    DemoServer server;
    const bots::AnswerBook answers(server.bank());
    Bot first(botSettings(server, 0), answers);
    first.start();
    ASSERT_TRUE(waitUntil([&] { return first.playing(); }, kDeadlineMs));
    Bot second(botSettings(server, 0), answers);
    second.start();
    ASSERT_TRUE(waitUntil([&] { return first.end() != BotEnd::Running; }, kDeadlineMs));
    // The newer login takes the account over; the older bot gives way for good instead of
    // taking it back, and the newer one plays on undisturbed.
    EXPECT_EQ(first.end(), BotEnd::AccountInUse);
    EXPECT_EQ(first.stats().reconnects, 0);
    // The older bot opens no connection to take the account back with: the server has taken
    // only the two bots' first ones.
    EXPECT_EQ(connectionsOnceSettled(server, first.settings().firstRetry), 2u);
    EXPECT_TRUE(second.playing());
    EXPECT_EQ(second.end(), BotEnd::Running);
}

TEST(BotReconnect, ComesBackWhenItsServerReturns)
{
    DemoServer server;
    const bots::AnswerBook answers(server.bank());
    BotSettings s = botSettings(server, 0);
    s.firstRetry = 50ms;
    s.maxRetries = 100;
    Bot bot(s, answers);
    bot.start();
    ASSERT_TRUE(waitUntil([&] { return bot.competing(); }, kDeadlineMs));

    server.shutDown();
    ASSERT_TRUE(
        waitUntil([&] { return !bot.playing() && bot.stats().reconnects >= 2; }, kDeadlineMs));
    EXPECT_EQ(bot.end(), BotEnd::Running);
    server.restart();
    ASSERT_TRUE(waitUntil([&] { return bot.stats().logins == 2 && bot.competing(); }, kDeadlineMs));
    // The buy-in it held when the server went is refunded, not lost.
    EXPECT_EQ(bot.stats().buyIns, 2);
    EXPECT_TRUE(server.logged("event=refund reason=unplayed_buyin"));
    EXPECT_EQ(bot.end(), BotEnd::Running);
}

TEST(BotReconnect, GivesUpAfterBoundedGrowingPauses)
{
    DemoServer server;
    const bots::AnswerBook answers(server.bank());
    Bot bot(botSettings(server, 0), answers);
    std::vector<std::string> told;
    bot.setSink([&](const std::string& line) { told.push_back(line); });
    bool endedOnce = false;
    int ends = 0;
    bot.setOnEnded([&](Bot&) { endedOnce = ++ends == 1; });
    bot.start();
    ASSERT_TRUE(waitUntil([&] { return bot.playing(); }, kDeadlineMs));

    server.shutDown();
    ASSERT_TRUE(waitUntil([&] { return bot.end() != BotEnd::Running; }, kDeadlineMs));
    EXPECT_EQ(bot.end(), BotEnd::ServerGone);
    EXPECT_EQ(bot.stats().reconnects, 3);
    const std::vector<std::string> expected = {
        "bot1: logged in, joining $2.20/$4.00",
        "bot1: connection lost, trying again in 20 ms",
        "bot1: no connection, trying again in 40 ms",
        "bot1: no connection, trying again in 80 ms",
        std::string("bot1: ") + bots::describe(BotEnd::ServerGone),
    };
    EXPECT_EQ(told, expected);
    // Nothing more happens after it has ended: with its server back, it opens no connection
    // by the pause it would have taken next (the fourth, eight times the first), nor by any
    // it took before.
    const std::size_t before = server.loggedCount("event=connect conn=");
    server.restart();
    EXPECT_EQ(connectionsOnceSettled(server, bot.settings().firstRetry * 8), before);
    EXPECT_EQ(told, expected);
    EXPECT_TRUE(endedOnce);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(bot.stats().reconnects, 3);
}

} // namespace
