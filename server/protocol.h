#pragma once

#include "common/money.h"

#include <optional>
#include <string>
#include <string_view>

#include "net/messages.h"

namespace server {

// What a client asked for. The views point into the message they were cut from.
enum class RequestKind {
    Unknown,
    Login,
    NewAccount,
    CurrentQuestion,
    JoinRoom,
    OptIn,
    Answer,
    GetLog,
    Withdraw,
};

struct Request {
    RequestKind kind = RequestKind::Unknown;
    // Login: user name; JoinRoom: room code; Answer: the letter; Withdraw: amount text;
    // NewAccount: everything after "NEW_ACCOUNT:".
    std::string_view first;
    // Login: password (may contain ":"); Withdraw: method.
    std::string_view second;
};

// One framed message (terminator already removed). Leading blanks are skipped so that a
// line break typed after a terminator does not hide the next request; a password keeps its
// trailing blanks.
Request parseRequest(std::string_view message);

struct NewAccountFields {
    std::string_view firstName;
    std::string_view lastName;
    std::string_view email;
    std::string_view userName;
    std::string_view password;
};

// "FNAME:f;LNAME:l;EMAIL:e;UNAME:u;PWORD:p;" cut by its keys in order: each value runs to
// the next key (so values may hold ";"), the password to the final ";".
std::optional<NewAccountFields> parseNewAccount(std::string_view body);

inline constexpr std::size_t kMaxUserName = 32;
inline constexpr std::size_t kMaxPassword = 128;

// 1 to 32 of A-Z a-z 0-9 _ . -, and no letter-only message tag in any letter case: a name
// travels in payloads, and a client that types it in another case must not turn it into a tag.
bool validUserName(std::string_view name);
bool validPassword(std::string_view password);

// The first thing in `text` that would make the client dispatch it under another tag or cut
// it apart: one of the 22 tags (case-sensitive), "***" or ";;;". Empty when clean.
std::string_view findWireHazard(std::string_view text);
// As findWireHazard, and also the transaction log's field tags, for text that goes into a
// log record.
std::string_view findLogHazard(std::string_view text);
// Breaks every hazard by changing one character of it (a tag's first letter to lower case).
std::string wireSafe(std::string_view text);

// "$" and the shortest form of the amount: "$11", "$97.8", "$1000".
std::string dollars(common::Money amount);

// A server message: tag, one blank when the tag has no colon and there is a payload, the
// payload, the terminator.
// What follows a tag without a colon before its payload. The client takes any one character
// there, but it trims every piece it receives before joining them: a blank falling at the end of
// a network read would vanish and shift the payload by one ("CURRENT_BALANCE 97.8" read as
// balance "7.8"). A printable separator survives any split.
inline constexpr char kSeparator = '=';

std::string message(net::Tag tag, std::string_view payload = {});

// A withdrawal amount that is positive and exact to four decimals (nothing rounded away).
std::optional<common::Money> exactPositiveAmount(std::string_view text);

// One record of the transaction log, in the client's field format.
struct LogRecord {
    std::string time; // hh:mm:ss
    std::string date; // mm/dd/yyyy
    common::Money fee;
    common::Money balanceBefore;
    common::Money balanceAfter;
    std::string question;
    std::string yourAnswer; // "A".."D", empty when none was given
    std::string rightAnswer;
    bool won = false;
    common::Money prize;
};

std::string formatLogRecord(const LogRecord& record);

} // namespace server
