// A bot against a peer that is not our server: whatever it sends, the bot neither crashes nor
// stalls, and it keeps playing or reconnects.

#include "demoserver.h"

#include "bots/bot.h"
#include "tests/hostile/peer.h"
#include "tests/support/eventwait.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using bots::Bot;
using bots::BotEnd;
using testing_support::kDeadlineMs;
using testing_support::waitUntil;

// A bot for the given local port. The key has the length of a real one, though the peer decides by
// itself how to answer logins; the short thinking and retry times keep a test well inside the
// waiting deadline.
bots::BotSettings settingsFor(quint16 port)
{
    bots::BotSettings s;
    s.port = port;
    s.name = "bot1";
    s.key = std::string(64, 'a');
    s.thinkMin = 5ms;
    s.thinkMax = 20ms;
    s.firstRetry = 20ms;
    s.maxRetries = 3;
    return s;
}

TEST(BotAgainstAStrangePeer, OddMessagesChangeNothingAndItStillBuysIn)
{
    hostile::HostilePeer peer;
    peer.answerLogins();
    const server::QuestionBank bank = bots_tests::smallBank();
    const bots::AnswerBook answers(bank);
    bots::BotSettings closer = settingsFor(peer.port());
    // A closer holds its buy-in back until late in the phase, so it depends on the announced time
    // being handled properly.
    closer.closer = true;
    Bot bot(closer, answers);
    bot.start();
    // Login and join must both be over before anything odd is sent, so that the messages meet a
    // bot already in the room.
    ASSERT_TRUE(waitUntil([&] { return bot.playing(); }, kDeadlineMs));
    ASSERT_TRUE(
        waitUntil([&] { return peer.received().find("JOIN_ROOM:") != std::string::npos; },
                  kDeadlineMs));
    // A buy-in phase of 68 years, which a closer would wait out: its timer must not wrap.
    peer.write("Clear!!!***Time:2147483647***");

    // Tags without their value, numbers that are no numbers, negative or too large, and empty
    // messages. 2147483647 seconds fit in 32 bits, but as milliseconds they are a thousand times
    // too many. The lone "*" ends nothing and runs into the next message, whose length is given
    // because it begins with a zero byte. The 100000 characters stay below the 1 MiB limit and
    // must not cost the connection.
    const std::vector<std::string> odd = {"Time:***",
                                          "Time:abc***",
                                          "Time:-5***",
                                          "Time:99999999999999999999***",
                                          "Time:2147483647***",
                                          "CURRENT_BALANCE***",
                                          "CURRENT_BALANCE=1e999***",
                                          "CURRENT_BALANCE=12abc***",
                                          "COMPETITOR***",
                                          "WATCHER***",
                                          "USER_DELETE***",
                                          "CURRENT_QUESTION***",
                                          "Correct***",
                                          "WRONG_ANSWER:***",
                                          "ODD_MAN_OUT***",
                                          "UPDATE_WINNER***",
                                          "******",
                                          "*",
                                          std::string("\0\xff\x01***", 6),
                                          "SPECIAL_MESSAGE Clear!!!***",
                                          std::string(100000, 'x') + "***",
                                          "CURRENT_BALANCE=50***"};
    for (const std::string& message : odd)
        peer.write(message);
    // A buy-in phase after all that, with one competitor to pair: the closer still buys in.
    peer.write("Clear!!!***Time:1***COMPETITOR=alice***");
    // The last phase lasts one second, so the buy-in falls due soon; a timer still set for the 68
    // years would run into the deadline instead.
    ASSERT_TRUE(
        waitUntil([&] { return peer.received().find("OPT_IN***") != std::string::npos; },
                  kDeadlineMs))
        << peer.received();
    EXPECT_EQ(bot.end(), BotEnd::Running);
    // One accepted connection in all: the bot took the messages in its stride and did not get past
    // them by reconnecting.
    EXPECT_EQ(peer.accepted(), 1);
    // Having sent OPT_IN is not enough: the server's list of competitors decides, and it has named
    // only alice.
    EXPECT_FALSE(bot.competing()) << "not told that it competes";
    EXPECT_EQ(bot.competitors(), std::set<std::string>{"alice"});
    // The one balance that was a number.
    EXPECT_EQ(bot.balance(), common::Money::fromDollars(50));
}

TEST(BotAgainstAStrangePeer, AnEndlessMessageDropsTheConnectionAndItTriesAgain)
{
    hostile::HostilePeer peer;
    peer.answerLogins();
    const server::QuestionBank bank = bots_tests::smallBank();
    const bots::AnswerBook answers(bank);
    Bot bot(settingsFor(peer.port()), answers);
    std::vector<std::string> told;
    bot.setSink([&](const std::string& line) { told.push_back(line); });
    bot.start();
    ASSERT_TRUE(waitUntil([&] { return bot.playing(); }, kDeadlineMs));
    // Five chunks of 256 KiB make 1.25 MiB without a terminator; four would come to exactly 1 MiB,
    // which is not yet over the limit.
    const std::string chunk(256 * 1024, 'y');
    for (int i = 0; i < 5; ++i)
        peer.write(chunk);
    // The second connection is asked for as well, since playing() could still be true from the
    // first one.
    ASSERT_TRUE(waitUntil([&] { return peer.accepted() == 2 && bot.playing(); }, kDeadlineMs));
    EXPECT_EQ(bot.stats().reconnects, 1);
    EXPECT_EQ(bot.end(), BotEnd::Running);
    // The whole line is compared, including the bot's name in front, which tells many bots'
    // messages apart.
    EXPECT_NE(std::find(told.begin(), told.end(),
                        "bot1: the server sent over 1 MiB without a terminator"),
              told.end());
}

} // namespace
