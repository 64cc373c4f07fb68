/*
 * Checks how a byte stream is cut into messages at each "***" and what stays pending for the next
 * receive. Most cases go through feedAll, which hands the same bytes to a Framer in one of three
 * ways and returns plain strings to compare with hand-written tables or with splitWhole, a
 * reference that cuts the whole stream at once. A Framer carries its rest from one receive to the
 * next, so each case starts with a fresh one and its receives must run in order. The last two
 * tests look at MessageBatch itself, whose texts must survive moves and later feeds of the framer
 * that made them.
 */
#include "net/framing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using net::Framer;
using net::MessageBatch;
using Messages = std::vector<std::string>;

// Copies the texts out, so that the result outlives the batch; feedAll passes temporary batches
// here.
Messages toVector(const MessageBatch& batch)
{
    Messages out;
    for (std::size_t i = 0; i < batch.size(); ++i)
        out.emplace_back(batch[i]);
    return out;
}

// How a receive reaches the framer: copied into a batch, taken one by one by a reader that takes
// them all, or given up to the framer for a batch (its buffer kept when nothing is carried over).
enum class Feeding { Batch, Taking, GivenUp };
// The tests loop over this array or draw from it, so a new way of feeding has to be added here as
// well as to the enum, nameOf and feedAll.
constexpr Feeding kFeedings[] = {Feeding::Batch, Feeding::Taking, Feeding::GivenUp};

const char* nameOf(Feeding feeding)
{
    switch (feeding) {
    case Feeding::Batch:
        return "as a batch";
    case Feeding::Taking:
        return "taken one by one";
    case Feeding::GivenUp:
        return "given up for a batch";
    }
    return "?";
}

// Gives one receive to the framer and returns the messages it completed. The unterminated rest
// stays in the framer, so the pieces of one stream must go to the same framer in order. A value
// that is neither Batch nor GivenUp takes the reader path at the end.
Messages feedAll(Framer& framer, std::string_view received, Feeding feeding)
{
    if (feeding == Feeding::Batch)
        return toVector(framer.feed(received));
    // feedOwned is given a string of its own, so the view is copied first and the caller's text is
    // left alone.
    if (feeding == Feeding::GivenUp)
        return toVector(framer.feedOwned(std::string(received)));
    Messages out;
    // The reader accepts every message, so feed must report true. Each view is copied during the
    // call, so nothing depends on how long it stays valid.
    EXPECT_TRUE(framer.feed(received, [&](std::string_view m) {
        out.emplace_back(m);
        return true;
    }));
    return out;
}

// Builds the text for failure messages. The quotes keep an empty message visible: one empty
// message shows as {''}, no message at all as {}.
std::string show(const Messages& messages)
{
    std::string out = "{";
    // Before the first message out holds just the brace, so a size above 1 means that a comma is
    // due.
    for (const auto& m : messages)
        out += (out.size() > 1 ? ", '" : "'") + m + "'";
    return out + "}";
}

// One receive and what it must give.
struct Step {
    std::string received;
    Messages messages;
    // All that the framer must hold after this receive, text carried over from earlier ones
    // included.
    std::string pending;
};

struct FramingCase {
    const char* name;
    std::vector<Step> steps;
};

// The table runs once for each way of feeding, since all three must give the same messages and the
// same rest. In "A****B***" the first three stars end A and the search goes on at the fourth, so
// the second message is "*B" and nothing is pending.
TEST(Framer, SplitsAtEachTerminatorAndCarriesTheRest)
{
    const FramingCase cases[] = {
        {"two messages and the start of a third, completed by the next receive",
         {{"LOGIN_SUCCESSFUL***CURRENT_BALANCE 12.5***Ti",
           {"LOGIN_SUCCESSFUL", "CURRENT_BALANCE 12.5"},
           "Ti"},
          {"me:30***", {"Time:30"}, ""}}},
        {"four stars: the first three end the message", {{"A****B***", {"A", "*B"}, ""}}},
        {"six stars: two empty messages", {{"******", {"", ""}, ""}}},
        {"a terminator alone", {{"***", {""}, ""}}},
        {"terminator split two and one",
         {{"Clear!!!**", {}, "Clear!!!**"}, {"*", {"Clear!!!"}, ""}}},
        {"terminator split one and two",
         {{"Clear!!!*", {}, "Clear!!!*"}, {"**", {"Clear!!!"}, ""}}},
        {"terminator split over three receives",
         {{"OPT_IN*", {}, "OPT_IN*"}, {"*", {}, "OPT_IN**"}, {"*", {"OPT_IN"}, ""}}},
        {"bare stars over receives", {{"**", {}, "**"}, {"*", {""}, ""}}},
        {"a fourth star is carried and starts the next terminator",
         {{"****", {""}, "*"}, {"**", {""}, ""}}},
        {"two stars then other text are no terminator",
         {{"x**", {}, "x**"}, {"y***", {"x**y"}, ""}}},
        {"stars that close a message and open the next",
         {{"a**", {}, "a**"}, {"*b*", {"a"}, "b*"}, {"**c***", {"b", "c"}, ""}}},
        {"a message without terminator waits",
         {{"CURRENT_QUESTION What", {}, "CURRENT_QUESTION What"},
          {"", {}, "CURRENT_QUESTION What"},
          {" time is it?", {}, "CURRENT_QUESTION What time is it?"},
          {"***", {"CURRENT_QUESTION What time is it?"}, ""}}},
        {"nothing received, nothing pending", {{"", {}, ""}}},
        {"blanks are kept: trimming is the receiver's business",
         {{" WATCHER bob ***\r\n", {" WATCHER bob "}, "\r\n"}}},
        {"a receive ending in a whole message leaves nothing",
         {{"Time:5***", {"Time:5"}, ""}, {"Time:4***Time:3***", {"Time:4", "Time:3"}, ""}}},
    };
    for (const Feeding feeding : kFeedings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(feeding));
            // A new framer for each case and feeding: the case that ends in "\r\n" leaves text
            // pending, which would otherwise run into the next one.
            Framer framer;
            for (std::size_t i = 0; i < c.steps.size(); ++i) {
                const auto& step = c.steps[i];
                const Messages got = feedAll(framer, step.received, feeding);
                EXPECT_EQ(got, step.messages)
                    << "receive " << i + 1 << " '" << step.received << "' gave " << show(got);
                // Checked after each receive and not just at the end, so that lost or wrongly kept
                // text shows at the step where it happens.
                EXPECT_EQ(framer.pending(), step.pending) << "after receive " << i + 1;
            }
        }
    }
}

TEST(Framer, ManyMessagesInOneReceive)
{
    std::string stream;
    Messages expected;
    // Even numbers give "Time:0", "Time:2" and so on, odd ones "COMPETITOR bob1", so that
    // neighbouring messages differ in length and a wrong offset shows.
    for (int i = 0; i < 5000; ++i) {
        expected.push_back(i % 2 ? "COMPETITOR bob" + std::to_string(i)
                                 : "Time:" + std::to_string(i));
        stream += expected.back() + "***";
    }
    stream += "PRIZE_";
    for (const Feeding feeding : kFeedings) {
        Framer framer;
        EXPECT_EQ(feedAll(framer, stream, feeding), expected) << nameOf(feeding);
        EXPECT_EQ(framer.pending(), "PRIZE_");
    }
}

// A reader that stops (the server closing a flooding connection) stops the cutting: nothing
// after the message it refused is handed to it, and all it did not take is carried over, so
// that a later receive still gives every message in order.
TEST(Framer, StopsCuttingWhenTheReaderStops)
{
    // Makes a reader that takes everything. The vector is held by reference, so it must outlive
    // the feed call.
    const auto collect = [](Messages& into) {
        return [&into](std::string_view m) {
            into.emplace_back(m);
            return true;
        };
    };
    // Makes a reader that stops at the message which brings the vector to count. That message is
    // stored before false is returned, so it counts as taken: with a count of 3, A and B return
    // true and C returns false. The vector must start out empty for the count to be right.
    const auto upTo = [](Messages& into, std::size_t count) {
        return [&into, count](std::string_view m) {
            into.emplace_back(m);
            return into.size() < count;
        };
    };

    {
        SCOPED_TRACE("a flood of empty messages, the reader stopping at the third message");
        std::string flood = "A***B***C***";
        for (int i = 0; i < 20000; ++i)
            flood += "***";
        flood += "D***Ti";
        Framer framer;
        Messages got;
        EXPECT_FALSE(framer.feed(flood, upTo(got, 3)));
        EXPECT_EQ(got, (Messages{"A", "B", "C"}));
        // A, B and C with their terminators fill 3 * 4 = 12 characters, so the rest starts at
        // index 12 with the empty messages still uncut.
        EXPECT_EQ(framer.pending(), flood.substr(12));

        Messages rest;
        EXPECT_TRUE(framer.feed("me:1***", collect(rest)));
        // 20000 empty messages, then D at index 20000, then "Time:1" joined from the carried "Ti"
        // and the new "me:1": 20002 in all.
        ASSERT_EQ(rest.size(), 20002u);
        EXPECT_EQ(rest.front(), "");
        EXPECT_EQ(rest[20000], "D");
        EXPECT_EQ(rest.back(), "Time:1");
        EXPECT_EQ(framer.pending(), "");
    }
    {
        SCOPED_TRACE("stopping at the last whole message leaves only the unterminated rest");
        Framer framer;
        Messages got;
        // feed reports the stop even though no whole message was left to refuse.
        EXPECT_FALSE(framer.feed("A***B***Ti", upTo(got, 2)));
        EXPECT_EQ(got, (Messages{"A", "B"}));
        EXPECT_EQ(framer.pending(), "Ti");
    }
    {
        SCOPED_TRACE("a terminator begun in an earlier receive, the reader stopping at once");
        Framer framer;
        Messages got;
        EXPECT_TRUE(framer.feed("xx**", collect(got)));
        EXPECT_TRUE(got.empty());
        // The single star completes the terminator begun by "xx**". The reader stops at that first
        // message, so A and B stay pending although their terminators have arrived.
        EXPECT_FALSE(framer.feed("*A***B***", upTo(got, 1)));
        EXPECT_EQ(got, (Messages{"xx"}));
        EXPECT_EQ(framer.pending(), "A***B***");
        // Carried-over text not cut yet is searched from its start, as a batch as well.
        const Messages rest = toVector(framer.feed(""));
        // The empty receive alone was enough to bring out both messages held back by the stop.
        EXPECT_EQ(rest, (Messages{"A", "B"}));
        EXPECT_EQ(framer.pending(), "");
    }
}

// The reference rule, applied to the whole stream at once.
std::pair<Messages, std::string> splitWhole(const std::string& stream)
{
    Messages out;
    std::size_t start = 0;
    // Each search starts just behind the last terminator, so terminators never overlap: "****"
    // gives one empty message and leaves "*".
    for (std::size_t at; (at = stream.find("***", start)) != std::string::npos; start = at + 3)
        out.push_back(stream.substr(start, at - start));
    return {out, stream.substr(start)};
}

// However the stream is cut into receives, the messages are those of the whole stream.
TEST(Framer, TheCutsBetweenReceivesDoNotMatter)
{
    // The fixed seed makes a failing round come back with the same stream and the same cuts.
    std::mt19937 random(1250);
    // Half of the characters are stars, so that whole, split and overlong terminators come up
    // often even in streams of under 200 characters.
    const char alphabet[] = {'*', '*', '*', 'a', 'b', ' '};
    for (int round = 0; round < 300; ++round) {
        std::string stream;
        const std::size_t length = random() % 200;
        for (std::size_t i = 0; i < length; ++i)
            stream += alphabet[random() % sizeof alphabet];
        const auto [expected, rest] = splitWhole(stream);

        Framer framer;
        Messages got;
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; at < stream.size();) {
            // Sizes run from 0 to 5. A size of 0 is wanted too: it is an empty receive, which must
            // change nothing. The minimum keeps the last piece inside the stream.
            const std::size_t size = std::min<std::size_t>(random() % 6, stream.size() - at);
            cuts.push_back(size);
            // Either way of feeding, mixed in one stream.
            const auto feeding = kFeedings[random() % std::size(kFeedings)];
            for (const auto& m : feedAll(framer, std::string_view(stream).substr(at, size), feeding))
                got.push_back(m);
            at += size;
        }
        std::string cutText;
        for (auto s : cuts)
            cutText += std::to_string(s) + " ";
        // The first mismatch ends the test, and the cut sizes are printed because the stream alone
        // does not show where the receives ended.
        ASSERT_EQ(got, expected) << "stream '" << stream << "' cut as " << cutText;
        ASSERT_EQ(framer.pending(), rest) << "stream '" << stream << "' cut as " << cutText;
    }
}

// The message grows to 9 + 40 * 65536 = 2621449 characters before its terminator comes. No piece
// may give a message until then, and the text behind the terminator must stay apart as the new
// rest.
TEST(Framer, HugeMessageInManyPiecesArrivesWhole)
{
    for (const Feeding feeding : kFeedings) {
        SCOPED_TRACE(nameOf(feeding));
        Framer framer;
        const std::string piece(65536, 'q');
        std::string expected = "LOG_FILE ";
        EXPECT_TRUE(feedAll(framer, "LOG_FILE ", feeding).empty());
        for (int i = 0; i < 40; ++i) {
            EXPECT_TRUE(feedAll(framer, piece, feeding).empty());
            expected += piece;
        }
        const Messages got = feedAll(framer, "***Time:1", feeding);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], expected);
        EXPECT_EQ(framer.pending(), "Time:1");
    }
}

// A batch owns its text: it stays valid when moved around and when the framer is fed again
// while its messages are still being handled (a box opened inside a handler).
TEST(MessageBatch, OutlivesMovesAndLaterReceives)
{
    Framer framer;
    MessageBatch first = framer.feed("A***B***Ti"); // short texts: kept inside the string
    std::vector<MessageBatch> kept;
    kept.push_back(std::move(first));
    for (int i = 0; i < 50; ++i) // regrowth moves the batches inside the vector
        kept.push_back(framer.feed("me:" + std::to_string(i) + "***Ti"));
    // By now this batch has been moved into the vector and the framer has been fed 50 more times.
    ASSERT_EQ(kept.front().size(), 2u);
    EXPECT_EQ(kept.front()[0], "A");
    EXPECT_EQ(kept.front()[1], "B");
    ASSERT_EQ(kept[1].size(), 1u);
    // The "Ti" left by each feed is completed by the next "me:N", so the batch at index 1 holds
    // "Time:0" and the last one "Time:49".
    EXPECT_EQ(kept[1][0], "Time:0");
    EXPECT_EQ(kept.back()[0], "Time:49");

    MessageBatch assigned;
    EXPECT_TRUE(assigned.empty());
    // Assignment onto an existing empty batch, beside the moves into the vector above.
    assigned = std::move(kept.front());
    EXPECT_EQ(assigned[1], "B");
}

TEST(MessageBatch, NestedReceiveLeavesTheOuterBatchIntact)
{
    Framer framer;
    const MessageBatch outer = framer.feed("NOT_ENOUGH_CASH***WATCHER bob***CURRENT_BAL");
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_EQ(outer[0], "NOT_ENOUGH_CASH");
    // While the first message is handled, a box lets the next receive in.
    const MessageBatch inner = framer.feed("ANCE 7***");
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0], "CURRENT_BALANCE 7");
    // Read only after the inner feed has completed the pending "CURRENT_BAL", so a batch that
    // merely pointed into the framer's changing text could fail here.
    EXPECT_EQ(outer[1], "WATCHER bob");
}

} // namespace
