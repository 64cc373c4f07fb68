#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string_view>

namespace net {

// The messages the server sends on the main connection, in the order the client tests for
// them: the first tag found anywhere in a message (case-sensitive) decides what it is.
enum class Tag {
    SpecialMessage,
    AlreadyLoggedIn,
    NoPrizesLeft,
    UserDelete,
    TooLate,
    LogFile,
    UpdateWinner,
    UpdateLoser,
    NotEnoughCash,
    LoginSuccessful,
    PrizeCount,
    CurrentBalance,
    Competitor,
    OddManOut,
    Watcher,
    NotLoggedIn,
    InvalidLogin,
    Time,
    CurrentQuestion,
    Clear,
    Correct,
    WrongAnswer,
};

struct TagInfo {
    Tag tag;
    std::string_view text;
    // Where the payload starts, counting the message's characters from 1. A tag without a
    // colon is followed by one separator character of any value; after a colon nothing is
    // skipped. 0: the message carries no payload.
    std::size_t payloadStart;
};

inline constexpr std::array<TagInfo, 22> kServerTags = {{
    {Tag::SpecialMessage, "SPECIAL_MESSAGE", 17},
    {Tag::AlreadyLoggedIn, "ALREADY_LOGGED_IN", 0},
    {Tag::NoPrizesLeft, "NO_PRIZES_LEFT:", 16},
    {Tag::UserDelete, "USER_DELETE", 13},
    {Tag::TooLate, "TOO_LATE", 0},
    {Tag::LogFile, "LOG_FILE", 10},
    {Tag::UpdateWinner, "UPDATE_WINNER", 15},
    {Tag::UpdateLoser, "UPDATE_LOSER", 14},
    {Tag::NotEnoughCash, "NOT_ENOUGH_CASH", 0},
    {Tag::LoginSuccessful, "LOGIN_SUCCESSFUL", 0},
    {Tag::PrizeCount, "PRIZE_COUNT", 13},
    {Tag::CurrentBalance, "CURRENT_BALANCE", 17},
    {Tag::Competitor, "COMPETITOR", 12},
    {Tag::OddManOut, "ODD_MAN_OUT", 0},
    {Tag::Watcher, "WATCHER", 9},
    {Tag::NotLoggedIn, "NOT_LOGGED_IN", 0},
    {Tag::InvalidLogin, "INVALID_LOGIN", 0},
    {Tag::Time, "Time:", 6},
    {Tag::CurrentQuestion, "CURRENT_QUESTION", 18},
    {Tag::Clear, "Clear!!!", 0},
    {Tag::Correct, "Correct", 1},
    {Tag::WrongAnswer, "WRONG_ANSWER:", 14},
}};

const TagInfo& tagInfo(Tag tag);
std::string_view tagText(Tag tag);

// The first tag of the test order, from `first` on, that occurs in the message.
std::optional<Tag> findTag(std::string_view message, Tag first = Tag::SpecialMessage);

// The payload by position, counted from the message's first character (not from where the
// tag was found); empty when the message is shorter than the position.
std::string_view payloadOf(std::string_view message, Tag tag);

std::ostream& operator<<(std::ostream& out, Tag tag);

} // namespace net
