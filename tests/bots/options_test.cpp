/*
 * Pins down what the bot program takes in: its command line and the roster file with the key and
 * the account names. Both parsers return a variant holding either the result or a string with the
 * reason for refusal, so a test first checks which one it got; std::get on the other would throw.
 * The std::get<std::string> streamed into an assertion is evaluated only when that assertion
 * fails. Wrong command lines form one table, run through a single parameterised test that compares
 * the reason too, so a refusal for some other cause does not pass.
 */
#include "bots/options.h"
#include "bots/roster.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The list holds the arguments alone, without the program's name in front.
QStringList args(const std::vector<const char*>& list)
{
    QStringList out;
    for (const char* a : list)
        out.push_back(QString::fromUtf8(a));
    return out;
}

TEST(BotOptions, DefaultsPlayTheCheapRoomAgainstTheLocalServer)
{
    // The key is the one setting without a default, so it is given here.
    const auto parsed = bots::parseOptions(args({"--key", "k"}));
    ASSERT_TRUE(std::holds_alternative<bots::Options>(parsed)) << std::get<std::string>(parsed);
    const auto& o = std::get<bots::Options>(parsed);
    EXPECT_EQ(o.host, "127.0.0.1");
    EXPECT_EQ(o.port, 1250);
    EXPECT_EQ(o.count, 2u);
    // The parser leaves the list empty when no room is named; it does not fill a default in.
    EXPECT_TRUE(o.roomCodes.empty());
    // No duration is a state of its own, not a zero, which the parser refuses.
    EXPECT_FALSE(o.duration);
}

TEST(BotOptions, EverySettingIsRead)
{
    const auto parsed = bots::parseOptions(args({"--key",      "k",
                                                 "--server",   "[::1]:1300",
                                                 "--count",    "300",
                                                 "--skip",     "2",
                                                 "--room",     "$11/$20",
                                                 "--room",     "Free (Practice)",
                                                 "--room",     "$550.00/$1,000.00",
                                                 "--accuracy", "0.25",
                                                 "--think",    "0.05-0.5",
                                                 "--duration", "90",
                                                 "--books",    "q.db",
                                                 "--seed",     "7",
                                                 "--retries",  "0",
                                                 "--quiet"}));
    ASSERT_TRUE(std::holds_alternative<bots::Options>(parsed)) << std::get<std::string>(parsed);
    const auto& o = std::get<bots::Options>(parsed);
    // The brackets only separate an IPv6 address from its port and are not part of the host.
    EXPECT_EQ(o.host, "::1");
    EXPECT_EQ(o.port, 1300);
    EXPECT_EQ(o.count, 300u);
    EXPECT_EQ(o.skip, 2u);
    // Rooms may be given in short form or by their display name, and come out as full codes in the
    // order of the command line: "$11/$20" becomes "$11.00/$20.00", and the practice room becomes
    // "$0.00/$0.00".
    EXPECT_EQ(o.roomCodes,
              (std::vector<std::string>{"$11.00/$20.00", "$0.00/$0.00", "$550.00/$1,000.00"}));
    EXPECT_DOUBLE_EQ(o.accuracy, 0.25);
    // The range is given in seconds and kept in milliseconds: 0.05-0.5 becomes 50 to 500.
    EXPECT_EQ(o.thinkMin, 50ms);
    EXPECT_EQ(o.thinkMax, 500ms);
    EXPECT_EQ(o.duration, 90s);
    EXPECT_EQ(o.booksDatabase, QStringLiteral("q.db"));
    EXPECT_EQ(o.seed, 7u);
    // Zero is a valid number of retries, whereas a count of zero is refused.
    EXPECT_EQ(o.retries, 0);
    EXPECT_TRUE(o.quiet);
}

// One wrong command line and a part of the message it has to produce.
struct WrongCase {
    std::vector<const char*> arguments;
    const char* says;
};

class BotOptionsWrong : public testing::TestWithParam<WrongCase> {};

TEST_P(BotOptionsWrong, IsRefusedWithItsReason)
{
    const auto parsed = bots::parseOptions(args(GetParam().arguments));
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    // Only a part is searched for, so the rest of the wording may change without breaking the
    // table.
    EXPECT_NE(std::get<std::string>(parsed).find(GetParam().says), std::string::npos)
        << std::get<std::string>(parsed);
}

// Limits are tried one step outside: 5001 for a count of at most 5000, 4294967296 for a seed of 32
// bits, 3601 seconds for thinking, 604801 for a duration of at most seven days (7 x 86400 =
// 604800). "nan" needs its own case because it compares false with both ends of a range. A range
// must not run backwards, as "6-1" does, and "--key=" counts as a missing value even though a word
// follows. A new option should get a row for its missing value and one for each limit.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, BotOptionsWrong,
    testing::Values(WrongCase{{}, "--key is required"}, WrongCase{{"--key"}, "--key needs"},
                    WrongCase{{"--key", "k", "--count", "0"}, "--count"},
                    WrongCase{{"--key", "k", "--count", "5001"}, "--count"},
                    WrongCase{{"--key", "k", "--count", "-3"}, "--count"},
                    WrongCase{{"--key", "k", "--room", "$12/$20"}, "not \"$12/$20\""},
                    WrongCase{{"--key", "k", "--room", "<Select Room>"}, "--room"},
                    WrongCase{{"--key", "k", "--accuracy", "1.5"}, "--accuracy"},
                    WrongCase{{"--key", "k", "--accuracy", "nan"}, "--accuracy"},
                    WrongCase{{"--key", "k", "--think", "6-1"}, "--think"},
                    WrongCase{{"--key", "k", "--think", "3"}, "--think"},
                    WrongCase{{"--key", "k", "--duration", "0"}, "--duration"},
                    WrongCase{{"--key", "k", "--server", "localhost"}, "--server"},
                    WrongCase{{"--key", "k", "--server", "h:0"}, "--server"},
                    WrongCase{{"--key", "k", "--books", "q.db"}, "--books needs --duration"},
                    WrongCase{{"--key", "k", "--bogus"}, "unknown argument --bogus"},
                    WrongCase{{"--key", "k", "-bogus"}, "unknown argument -bogus"},
                    WrongCase{{"--key", "k", "extra"}, "unknown argument extra"},
                    WrongCase{{"--key", "k", "-5"}, "unknown argument -5"},
                    WrongCase{{"--key", "k", "--quiet=yes"}, "--quiet"},
                    // A value missing at the end of the line.
                    WrongCase{{"--key", "k", "--server"}, "--server needs HOST:PORT"},
                    WrongCase{{"--key", "k", "--count"}, "--count needs a number from 1 to 5000"},
                    WrongCase{{"--key", "k", "--room"}, "--room needs one of the rooms"},
                    WrongCase{{"--key", "k", "--duration"}, "--duration needs"},
                    WrongCase{{"--key", "k", "--server-program"}, "--server-program needs"},
                    // Numbers out of their range.
                    WrongCase{{"--key", "k", "--skip", "5001"}, "--skip needs a number from 0 to 5000"},
                    WrongCase{{"--key", "k", "--retries", "1001"}, "--retries needs a number from 0 to 1000"},
                    WrongCase{{"--key", "k", "--seed", "4294967296"}, "--seed needs a number"},
                    WrongCase{{"--key", "k", "--think", "0-3601"}, "--think"},
                    WrongCase{{"--key", "k", "--duration", "604801"}, "--duration"},
                    // The first mistake on the line is the one told, and a repeated option has
                    // each of its values checked.
                    WrongCase{{"--key", "k", "--count", "0", "--seed", "x"}, "--count"},
                    WrongCase{{"--key", "k", "--count", "0", "--count", "3"}, "--count"},
                    WrongCase{{"--key=", "k"}, "--key needs"}));

TEST(BotOptions, ValuesAfterAnEqualsSignAndHelpAnywhere)
{
    // Both spellings may be mixed, and of a repeated option the last value counts, here 4 and not
    // 3.
    const auto parsed = bots::parseOptions(args({"--key=k", "--count=3", "--count", "4"}));
    ASSERT_TRUE(std::holds_alternative<bots::Options>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<bots::Options>(parsed).keyFile, QStringLiteral("k"));
    EXPECT_EQ(std::get<bots::Options>(parsed).count, 4u);
    // Help wins over everything else: no key is needed, and even the bad count in front of it does
    // not turn the result into an error.
    for (const auto& line : {args({"--help"}), args({"-h"}), args({"--count", "0", "--help"})}) {
        const auto help = bots::parseOptions(line);
        ASSERT_TRUE(std::holds_alternative<bots::Options>(help));
        EXPECT_TRUE(std::get<bots::Options>(help).help);
    }
}

TEST(BotRoster, ReadsTheKeyAndTheAccounts)
{
    const std::string key(64, 'a');
    // Any name a user name may be, up to its longest.
    const std::string longest(32, 'z');
    // One text with all that is tolerated: a Windows line end, a blank line between names, and a
    // last name without a line end. None of it may leave an empty name or a stray "\r" in the
    // list.
    const auto parsed =
        bots::parseRoster(key + "\nbot1\nbot2\r\n\nbot3\nThe_Bot-2.b\n" + longest);
    ASSERT_TRUE(std::holds_alternative<bots::Roster>(parsed)) << std::get<std::string>(parsed);
    const auto& roster = std::get<bots::Roster>(parsed);
    EXPECT_EQ(roster.key, key);
    EXPECT_EQ(roster.names,
              (std::vector<std::string>{"bot1", "bot2", "bot3", "The_Bot-2.b", longest}));
}

TEST(BotRoster, RefusesWhatNoDemoServerWrote)
{
    // In turn: nothing at all, a blank where the key belongs, a name in its place, 64 characters
    // that are not hexadecimal, a name with a space, a protocol message posing as a name, and a
    // name of 33 characters, one over the longest. A name goes into the login message, so one
    // holding the terminator "***" must not get through.
    for (const std::string& text :
         {std::string(), std::string("\n\nbot1\n"), std::string("alice\nbot1\n"),
          std::string(64, 'g') + "\nbot1", std::string(64, 'a') + "\nbot 1\n",
          std::string(64, 'a') + "\nLOGIN:x:y***\n",
          std::string(64, 'a') + "\n" + std::string(33, 'b')})
        EXPECT_TRUE(std::holds_alternative<std::string>(bots::parseRoster(text))) << text;
    // A missing file is the likely result of a server started without the option, so the reason
    // has to mention it.
    const auto missing = bots::readRoster(QStringLiteral("/nonexistent/quizmint.botkey"));
    ASSERT_TRUE(std::holds_alternative<std::string>(missing));
    EXPECT_NE(std::get<std::string>(missing).find("--demo"), std::string::npos);
}

} // namespace
