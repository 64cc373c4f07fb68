/*
 * Checks the text form of the server's log events, first one line at a time and then over a whole
 * session. The EventLine tests hold ServerLog::eventText to its exact output and ServerLog::parse
 * to the key and value pairs it gives back, in written order, or to no pairs for a line that is no
 * event. The EventLog test plays one question through a Harness, lets its clients go, and runs the
 * harness's log lines through the same parse before it looks for exact pieces of them.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using server::LogField;
using server::ServerLog;
using server_tests::Client;
using server_tests::Harness;
using server_tests::kCheapRoom;
using Fields = std::vector<std::pair<std::string, std::string>>;

// `value` is what the event is given, `written` the exact text that must follow "value=", quotes
// and backslashes included.
struct FieldCase {
    std::string value;
    std::string written;
};

// How a value is written, and that the line reads back to what was given (control bytes and
// bytes above 126 read back as "?").
TEST(EventLine, QuotesWhatWouldSplitItAndReadsBack)
{
    const FieldCase cases[] = {
        {"bob", "bob"},
        {"$550.00/$1,000.00", "$550.00/$1,000.00"},
        {"disk full", "\"disk full\""},
        {"a=b", "\"a=b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"line\nbreak event=forged", "\"line?break event=forged\""},
        {"caf\xe9", "caf?"},
        {"\"", "\"\\\"\""},
        {"trailing ", "\"trailing \""},
    };
    for (const auto& c : cases) {
        // The number behind the value shows that the value ends where it should: a quote left open
        // or a space left bare would swallow `n` or split it off wrongly.
        const std::string text = ServerLog::eventText("test", {{"value", c.value}, {"n", 7}});
        EXPECT_EQ(text, "event=test value=" + c.written + " n=7") << c.value;
        std::string expected = c.value;
        for (char& ch : expected)
            if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 126)
                ch = '?';
        // The time in front of the event is skipped by parse and gives no field of its own.
        EXPECT_EQ(ServerLog::parse("2026-05-01T12:00:00.000 " + text),
                  (Fields{{"event", "test"}, {"value", expected}, {"n", "7"}}))
            << text;
    }
}

TEST(EventLine, LeavesOutEmptyFieldsAndCutsLongValues)
{
    EXPECT_EQ(ServerLog::eventText("leave", {{"account", "bob"}, {"refund", ""}, {"room", "x"}}),
              "event=leave account=bob room=x");
    // 10,000 units make a dollar, so 22000 units are written as $2.20.
    EXPECT_EQ(ServerLog::eventText("buyin", {{"fee", common::Money::fromUnits(22000)}}),
              "event=buyin fee=$2.20");
    const std::string flood(100000, 'x');
    EXPECT_LT(ServerLog::eventText("ignored", {{"what", flood}}).size(), 300u);
}

TEST(EventLine, RefusesWhatIsNoEventLine)
{
    // In order: nothing at all, plain text, a first key other than `event`, a quote never closed,
    // a bare word after a value, text right behind a closing quote, and an empty key.
    for (const char* text : {"", "listening on 127.0.0.1:1250", "room=x event=join", "event=\"open",
                             "event=a b", "event=\"a\"b", "=x"})
        EXPECT_EQ(ServerLog::parse(text), Fields{}) << text;
}

// Every line a whole session writes is one event: `event` first, each key once, each line
// stamped.
TEST(EventLog, EveryLineOfAPlayedQuestionIsOneWellFormedEvent)
{
    Harness harness;
    harness.addAccount("alice", "alice-pw", common::Money::fromDollars(100));
    harness.addAccount("bob", "bob-pw", common::Money::fromDollars(100));
    {
        Client alice(harness.port());
        Client bob(harness.port());
        ASSERT_EQ(alice.login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
        ASSERT_EQ(bob.login("bob", "bob-pw"), "LOGIN_SUCCESSFUL");
        alice.join(kCheapRoom);
        bob.join(kCheapRoom);
        alice.send("OPT_IN***JOIN_ROOM:no such room***");
        bob.send("OPT_IN***hello***");
        // Bob's buy-in must have reached the room before the phase is finished, or the question
        // could start without him.
        ASSERT_FALSE(bob.takeUntil("COMPETITOR=bob").empty());
        ASSERT_TRUE(harness.server().finishPhase(kCheapRoom));
        ASSERT_FALSE(alice.takeStartingWith("CURRENT_QUESTION=").empty());
        alice.send("answer:b***");
        ASSERT_FALSE(alice.takeUntil("UPDATE_WINNER=alice +$4.00").empty());
        ASSERT_TRUE(harness.server().finishPhase(kCheapRoom));
        ASSERT_FALSE(bob.takeUntil("Clear!!!").empty());
        Client stranger(harness.port());
        EXPECT_EQ(stranger.login("nobody", "pw"), "INVALID_LOGIN");
    }
    // The clients were closed at the end of the block above, but the server notices on its own
    // time. Reading the log sooner could miss the "disconnect" lines wanted below.
    ASSERT_TRUE(server_tests::waitUntil([&] { return harness.server().connectionCount() == 0; }));

    std::set<std::string> events;
    for (const std::string& line : harness.logLines()) {
        const Fields fields = ServerLog::parse(line);
        ASSERT_FALSE(fields.empty()) << line;
        std::set<std::string> keys;
        for (const auto& [key, value] : fields)
            EXPECT_TRUE(keys.insert(key).second) << "twice: " << key << " in " << line;
        events.insert(fields.front().second);
    }
    for (const char* event : {"connect", "login", "join", "buyin", "question", "answer",
                              "question_over", "ignored", "disconnect"})
        EXPECT_TRUE(events.count(event)) << event;
    // Searches the raw lines, so that order and quoting count too. The space leading each part
    // makes it match from the start of a key.
    const auto has = [&](std::string_view part) {
        for (const auto& line : harness.logLines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has(" event=login result=ok account=alice conn="));
    EXPECT_TRUE(has(" event=buyin result=ok account=bob room=$2.20/$4.00 fee=$2.20"));
    EXPECT_TRUE(has(" event=question room=$2.20/$4.00 competitors=2 prizes=1"));
    EXPECT_TRUE(has(" event=answer account=alice room=$2.20/$4.00 given=B result=won prize=$4.00"));
    EXPECT_TRUE(has(" event=answer account=bob room=$2.20/$4.00 result=none"));
    EXPECT_TRUE(has(" what=unknown_room room=\"no such room\""));
    EXPECT_TRUE(has(" event=login result=refused reason=unknown_account conn="));
    // The name typed for an unknown account is not written: it may be a mistyped password.
    EXPECT_FALSE(has("nobody"));
}

} // namespace
