#pragma once

#include "common/money.h"

#include <optional>
#include <string>
#include <string_view>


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

// A withdrawal or deposit amount: positive, and exact to four decimals (nothing rounded away).
std::optional<common::Money> exactPositiveAmount(std::string_view text);

} // namespace server
