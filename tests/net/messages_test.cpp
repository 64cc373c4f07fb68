/*
 * Checks how server messages are turned into tags and payloads, and how they are built. findTag
 * picks the tag, payloadOf cuts the payload at a position that depends on the tag, and
 * serverMessage builds text that the two must read back. The hazard tests cover text that could be
 * mistaken for a tag or a separator. Expected values are written out by hand, while loops over
 * kServerTags carry the checks over to the table's own entries.
 */
#include "net/messages.h"
#include "net/transactionlog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using net::Tag;

// An empty tag means that nothing may be found in the message.
struct TagCase {
    std::string message;
    std::optional<Tag> tag;
};

// The order of testing decides, not the place in the message. "CURRENT_QUESTION Time: 5 minutes?"
// gives Time because that tag is tested before CurrentQuestion, and "WRONG_ANSWER: Correct was b"
// gives Correct for the same reason. The colon is part of a tag that has one, so "WRONG_ANSWER"
// without it is no tag.
TEST(FindTag, TheFirstTagOfTheTestOrderDecides)
{
    const TagCase cases[] = {
        // A payload holding a later tag is still the earlier tag's.
        {"SPECIAL_MESSAGE Time: short", Tag::SpecialMessage},
        {"CURRENT_QUESTION Time: 5 minutes?", Tag::Time},
        {"CURRENT_QUESTION What time is it?", Tag::CurrentQuestion},
        {"WRONG_ANSWER: Correct was b", Tag::Correct},
        {"WRONG_ANSWER: it was b", Tag::WrongAnswer},
        {"COMPETITOR Correct", Tag::Competitor},
        {"USER_DELETE WATCHER", Tag::UserDelete},
        {"UPDATE_WINNER bob LOGIN_SUCCESSFUL", Tag::UpdateWinner},
        {"ALREADY_LOGGED_IN***", Tag::AlreadyLoggedIn},
        {"LOG_FILE NO_LOG_FILE", Tag::LogFile},
        {"WATCHER Clear!!!", Tag::Watcher},
        // Anywhere in the message, not only at its start.
        {"xx Time:3", Tag::Time},
        {"The answer is Correct", Tag::Correct},
        // Case-sensitive and exact.
        {"", std::nullopt},
        {"time:30", std::nullopt},
        {"Time 30", std::nullopt},
        {"clear!!!", std::nullopt},
        {"Clear!!", std::nullopt},
        {"correct", std::nullopt},
        {"NO_PRIZES_LEFT", std::nullopt},
        {"WRONG_ANSWER", std::nullopt},
        {"CURRENT_QUESTION?", Tag::CurrentQuestion},
        {"LOGIN_SUCCESSFU", std::nullopt},
        {"HELLO", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::findTag(c.message), c.tag) << "'" << c.message << "'";
}

// Fails if an entry's text contains a tag that is tested earlier, since findTag would then give
// that one, or if tagInfo returns the entry of another tag.
TEST(FindTag, EachTagOnItsOwnIsItself)
{
    for (const auto& info : net::kServerTags) {
        EXPECT_EQ(net::findTag(info.text), info.tag) << info.text;
        EXPECT_EQ(net::tagInfo(info.tag).text, info.text);
    }
}

// The second argument is the tag at which testing starts, itself included. Starting at
// AlreadyLoggedIn still finds that tag; starting at NoPrizesLeft, behind it, does not.
TEST(FindTag, CanGoOnAfterAnEarlierTag)
{
    // ALREADY_LOGGED_IN is the one tag after which the same message is tested again.
    EXPECT_EQ(net::findTag("ALREADY_LOGGED_IN CURRENT_BALANCE 3", Tag::NoPrizesLeft),
              Tag::CurrentBalance);
    EXPECT_EQ(net::findTag("ALREADY_LOGGED_IN", Tag::NoPrizesLeft), std::nullopt);
    EXPECT_EQ(net::findTag("ALREADY_LOGGED_IN", Tag::AlreadyLoggedIn), Tag::AlreadyLoggedIn);
    EXPECT_EQ(net::findTag("SPECIAL_MESSAGE Time: short", Tag::AlreadyLoggedIn), Tag::Time);
    EXPECT_EQ(net::findTag("WRONG_ANSWER: b", Tag::WrongAnswer), Tag::WrongAnswer);
    // Time is tested before CurrentQuestion, so a search that starts there has already passed it.
    EXPECT_EQ(net::findTag("Time:3", Tag::CurrentQuestion), std::nullopt);
}

// The tag is given and not searched for, so that a case can pair it with a message which is empty
// or holds the tag further on.
struct PayloadCase {
    Tag tag;
    std::string message;
    std::string payload;
};

// A tag without a colon has its payload one character behind its own length: COMPETITOR has 10
// letters, so the payload starts at index 11 whatever stands at index 10. A tag with a colon has
// it right behind: for "Time:" that is index 5, which in "CURRENT_QUESTION Time: 5 minutes?" lands
// on "NT_QUESTION". Correct gives the whole message, and tags such as TooLate give nothing
// whatever follows them.
TEST(PayloadOf, TakesThePayloadByPositionFromTheMessageStart)
{
    const PayloadCase cases[] = {
        {Tag::SpecialMessage, "SPECIAL_MESSAGE Time is up!", "Time is up!"},
        {Tag::AlreadyLoggedIn, "ALREADY_LOGGED_IN now", ""},
        {Tag::NoPrizesLeft, "NO_PRIZES_LEFT:All prizes are gone", "All prizes are gone"},
        {Tag::UserDelete, "USER_DELETE bob", "bob"},
        {Tag::TooLate, "TOO_LATE x", ""},
        {Tag::LogFile, "LOG_FILE NO_LOG_FILE", "NO_LOG_FILE"},
        {Tag::UpdateWinner, "UPDATE_WINNER bob 20.00", "bob 20.00"},
        {Tag::UpdateLoser, "UPDATE_LOSER bob", "bob"},
        {Tag::NotEnoughCash, "NOT_ENOUGH_CASH 3", ""},
        {Tag::LoginSuccessful, "LOGIN_SUCCESSFUL!", ""},
        {Tag::PrizeCount, "PRIZE_COUNT 3", "3"},
        {Tag::CurrentBalance, "CURRENT_BALANCE 12.5", "12.5"},
        {Tag::Competitor, "COMPETITOR bob", "bob"},
        {Tag::OddManOut, "ODD_MAN_OUT bob", ""},
        {Tag::Watcher, "WATCHER bob", "bob"},
        {Tag::NotLoggedIn, "NOT_LOGGED_IN x", ""},
        {Tag::InvalidLogin, "INVALID_LOGIN x", ""},
        {Tag::Time, "Time:30", "30"},
        {Tag::CurrentQuestion, "CURRENT_QUESTION What is 2+2?", "What is 2+2?"},
        {Tag::Clear, "Clear!!! now", ""},
        {Tag::Correct, "Correct! You won $20", "Correct! You won $20"},
        {Tag::WrongAnswer, "WRONG_ANSWER:It was b", "It was b"},
        // After a colon nothing is skipped; otherwise any one character is.
        {Tag::Time, "Time: 30", " 30"},
        {Tag::WrongAnswer, "WRONG_ANSWER: b", " b"},
        {Tag::Competitor, "COMPETITOR_bob", "bob"},
        {Tag::Watcher, "WATCHERbob", "ob"}, // a blank lost between two receives
        {Tag::Watcher, "WATCHER  bob", " bob"},
        // Counted from the message's start, not from where the tag stands.
        {Tag::Time, "CURRENT_QUESTION Time: 5 minutes?", "NT_QUESTION Time: 5 minutes?"},
        {Tag::Time, "xTime:30", ":30"},
        {Tag::Correct, "WRONG_ANSWER: Correct was b", "WRONG_ANSWER: Correct was b"},
        // Too short for the position: empty.
        {Tag::Watcher, "WATCHER", ""},
        {Tag::Watcher, "WATCHER ", ""},
        {Tag::Time, "Time:", ""},
        {Tag::CurrentBalance, "CURRENT_BALANCE", ""},
        {Tag::SpecialMessage, "SPECIAL_MESSAGE ", ""},
        {Tag::UpdateWinner, "", ""},
        {Tag::Correct, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::payloadOf(c.message, c.tag), c.payload)
            << c.tag << " in '" << c.message << "'";
}

// A search returns the hazard it found, or empty text when there is none. The separators "***" and
// ";;;" count as well as the tags, while "PRIZE:" matters to the log search alone.
TEST(WireSafety, FindsEveryHazardAndBreaksIt)
{
    EXPECT_EQ(net::findWireHazard("What time is it?"), "");
    EXPECT_EQ(net::findWireHazard("Correct me"), "Correct");
    EXPECT_EQ(net::findWireHazard("a***b"), "***");
    EXPECT_EQ(net::findWireHazard("a;;;b"), ";;;");
    EXPECT_EQ(net::findWireHazard("the Time: now"), "Time:");
    EXPECT_EQ(net::findLogHazard("PRIZE: none"), "PRIZE:");
    EXPECT_EQ(net::findWireHazard("PRIZE: none"), "");
    // Two of these hold two hazards side by side, so breaking just the first would not do. The
    // size check means that characters may be replaced but the text may not grow or shrink.
    for (const std::string text : {"WATCHERCorrect", "x***;;;y", "UPDATE_WINNERS", "Clear!!!"}) {
        const std::string safe = net::wireSafe(text);
        EXPECT_EQ(net::findWireHazard(safe), "") << safe;
        EXPECT_EQ(safe.size(), text.size());
    }
    EXPECT_EQ(net::wireSafe("alice"), "alice");
}

// A tag ending in a colon is followed directly by its payload; the others get one "=", the
// character that payloadOf skips. Clear, given no payload, gets no separator either.
TEST(ServerMessages, PutOneSeparatorAfterATagWithoutColon)
{
    EXPECT_EQ(net::serverMessage(Tag::Competitor, "bob"), "COMPETITOR=bob***");
    EXPECT_EQ(net::serverMessage(Tag::Time, "20"), "Time:20***");
    EXPECT_EQ(net::serverMessage(Tag::WrongAnswer, "No."), "WRONG_ANSWER:No.***");
    EXPECT_EQ(net::serverMessage(Tag::Clear), "Clear!!!***");
    EXPECT_EQ(net::serverMessage(Tag::LogFile, "NO_LOG_FILE"), "LOG_FILE=NO_LOG_FILE***");
    // Each payload lands where the client takes it from.
    for (const auto& info : net::kServerTags) {
        // Not every tag can give back "xyz": Correct returns the whole message with its tag, and
        // tags such as TooLate return nothing.
        if (info.payloadStart <= 1)
            continue;
        const std::string m = net::serverMessage(info.tag, "xyz");
        // Takes off the closing "***", since payloadOf would otherwise return it as part of the
        // payload.
        const std::string body = m.substr(0, m.size() - 3);
        EXPECT_EQ(net::findTag(body), info.tag) << m;
        EXPECT_EQ(net::payloadOf(body, info.tag), "xyz") << m;
    }
}

TEST(ReplyTexts, AnswerRepliesAreWholeMessagesOrPayloads)
{
    EXPECT_EQ(net::correctAnswerMessage(common::Money::fromDollars(20)),
              "Correct! You won $20.***");
    // 22000 units at 10000 to the dollar are 2.2 dollars, written without a trailing zero; the
    // last point ends the sentence.
    EXPECT_EQ(net::correctAnswerMessage(common::Money::fromUnits(22000)),
              "Correct! You won $2.2.***");
    EXPECT_EQ(net::correctAnswerMessage(std::nullopt), "Correct! You won a practice prize.***");
    // This is a payload only: the tag and the "***" come from serverMessage, whereas
    // correctAnswerMessage returns a whole message.
    EXPECT_EQ(net::wrongAnswerText('C'), "Wrong answer. The right answer was C.");
    // Each reaches the client under the tag meant, whole.
    for (const std::string& body :
         {net::correctAnswerMessage(common::Money::fromDollars(20)),
          net::serverMessage(Tag::WrongAnswer, net::wrongAnswerText('A')),
          net::serverMessage(Tag::NoPrizesLeft, net::kNoPrizeLeftText)}) {
        const std::string_view message = std::string_view(body).substr(0, body.size() - 3);
        const auto tag = net::findTag(message);
        // An ASSERT, because the tag is dereferenced in the next check.
        ASSERT_TRUE(tag.has_value()) << body;
        // Nothing after the tag could be taken for another message.
        EXPECT_TRUE(net::findWireHazard(message.substr(net::tagText(*tag).size())).empty())
            << body;
    }
    EXPECT_EQ(net::findTag("Correct! You won $20."), Tag::Correct);
    // Correct is tested before WrongAnswer, so the wording must avoid that word: "The right answer
    // was A" keeps the message under its own tag.
    EXPECT_EQ(net::findTag("WRONG_ANSWER:" + net::wrongAnswerText('A')), Tag::WrongAnswer);
    EXPECT_EQ(net::findTag("NO_PRIZES_LEFT:" + std::string(net::kNoPrizeLeftText)),
              Tag::NoPrizesLeft);
}

} // namespace
