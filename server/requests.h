#pragma once

#include "common/money.h"
#include "net/requests.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

namespace server {

using net::kMaxUserName;
inline constexpr std::size_t kMaxPassword = 128;
inline constexpr std::size_t kMaxProfileField = 256;

// 1 to 32 of A-Z a-z 0-9 _ . -, and no letter-only message tag in any letter case: a name
// travels in payloads, and a client that types it in another case must not turn it into a tag.
bool validUserName(std::string_view name);
bool validPassword(std::string_view password);

// A withdrawal or deposit amount: positive, and exact to four decimals (nothing rounded away).
std::optional<common::Money> exactPositiveAmount(std::string_view text);

// What a client asked for, cut from its message and checked once; the handlers take these and
// never look at the text again. Views point into the message.
namespace request {

struct Login {
    std::string_view user;     // up to the first ":" after the tag
    std::string_view password; // the rest; it may hold ":" and keeps its blanks
    bool userValid = false;
    bool passwordValid = false;
};

// "FNAME:f;LNAME:l;EMAIL:e;UNAME:u;PWORD:p;" cut by its keys in order: each value runs to the
// next key (so values may hold ";"), the password to the final ";".
struct NewAccountFields {
    std::string_view firstName;
    std::string_view lastName;
    std::string_view email;
    std::string_view userName;
    std::string_view password;
};

struct NewAccount {
    enum class Problem { None, Malformed, UserName, Password, Email, TooLong };
    NewAccountFields fields; // empty when Malformed
    Problem problem = Problem::None;
};

struct CurrentQuestion {};

struct JoinRoom {
    std::string_view roomCode;
};

struct OptIn {};

struct Answer {
    char letter = 'A'; // 'A' to 'D', whatever case it came in
};

struct GetLog {};

struct Withdraw {
    std::string_view amountText;
    std::string_view method;
    std::optional<common::Money> amount; // when positive and exact to four decimals
    bool methodKnown = false;
};

// Never kept as text: a password split at a stray terminator could be in it.
struct Unknown {
    std::size_t size = 0;
};

} // namespace request

using Request = std::variant<request::Login, request::NewAccount, request::CurrentQuestion,
                             request::JoinRoom, request::OptIn, request::Answer, request::GetLog,
                             request::Withdraw, request::Unknown>;

// One framed message (terminator already removed). Leading blanks are skipped so that a line
// break typed after a terminator does not hide the next request; a password keeps its
// trailing blanks.
Request parseRequest(std::string_view message);

// The cutting of a new-account body (what follows "NEW_ACCOUNT:"); no value when a key is
// missing, out of order, or the final ";" is.
std::optional<request::NewAccountFields> cutNewAccount(std::string_view body);

} // namespace server
