#pragma once

#include "common/money.h"

#include <array>
#include <optional>
#include <ostream>
#include <string>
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

// What the server puts after a tag without a colon before its payload. The client takes any
// one character there, but it trims every piece it receives before joining them: a blank
// falling at the end of a network read would vanish and shift the payload by one
// ("CURRENT_BALANCE 97.8" read as balance "7.8"). A printable separator survives any split.
inline constexpr char kPayloadSeparator = '=';

// A server message: the tag, the separator when the tag has no colon and there is a payload,
// the payload, the terminator.
std::string serverMessage(Tag tag, std::string_view payload = {});

// The first thing in `text` that would make the client dispatch it under another tag or cut
// it apart: one of the tags (case-sensitive), the terminator or the log's field terminator.
// Empty when the text is safe in any payload.
std::string_view findWireHazard(std::string_view text);
// Breaks every hazard by changing one character of it (a tag's first letter to lower case),
// keeping the length.
std::string wireSafe(std::string_view text);

// Reply texts. LOG_FILE's payload when the player has no record yet.
inline constexpr std::string_view kNoLogFile = "NO_LOG_FILE";
// The new-account connection's two replies; the client looks for the first anywhere.
inline constexpr std::string_view kAccountCreated = "ACCOUNT_CREATED";
inline constexpr std::string_view kUsernameTaken = "USERNAME_TAKEN";
// A winner's whole message, which the client shows as it comes: "Correct! You won $20.***",
// or without an amount in the free room (no prize there is money).
std::string correctAnswerMessage(std::optional<common::Money> prize);
// UPDATE_WINNER's and UPDATE_LOSER's payloads, player-list entries that the client shows as
// they come: "alice +$4.00", "bob -$2.20".
std::string winnerEntry(std::string_view name, common::Money prize);
std::string loserEntry(std::string_view name, common::Money fee);
// NO_PRIZES_LEFT's and WRONG_ANSWER's payloads.
inline constexpr std::string_view kNoPrizeLeftText =
    "Right answer, but every prize was already taken.";
std::string wrongAnswerText(char rightLetter);

} // namespace net
