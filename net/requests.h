#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace net {

// The requests' fixed parts. A request's values follow its prefix; the server cuts them by
// these same texts.
inline constexpr std::string_view kLoginPrefix = "LOGIN:";
inline constexpr std::string_view kLoginSeparator = ":"; // between user name and password
inline constexpr std::string_view kCurrentQuestionQuery = "CURRENT_QUESTION?";
inline constexpr std::string_view kJoinRoomPrefix = "JOIN_ROOM:";
inline constexpr std::string_view kOptIn = "OPT_IN";
inline constexpr std::string_view kAnswerPrefix = "answer:"; // then one letter, a to d
inline constexpr std::string_view kGetLog = "GET_LOG";
inline constexpr std::string_view kWithdrawPrefix = "WITHDRAW:";
inline constexpr std::string_view kWithdrawMethodKey = ";METHOD=";
inline constexpr std::string_view kNewAccountPrefix = "NEW_ACCOUNT:";
// The new account's fields in order; each value ends with kNewAccountFieldEnd.
inline constexpr std::array<std::string_view, 5> kNewAccountKeys = {
    "FNAME:", "LNAME:", "EMAIL:", "UNAME:", "PWORD:"};
inline constexpr std::string_view kNewAccountFieldEnd = ";";

// How a user name is spelt: 1 to kMaxUserName of A-Z a-z 0-9 _ . - (the server refuses some
// such names as well, see its validUserName). Bot account names are user names too.
inline constexpr std::size_t kMaxUserName = 32;
bool isUserNameCharacter(char c);

// Every request the client sends, complete with its terminator. Values go in exactly as the
// user typed or chose them: nothing is trimmed, escaped or tested for separators.

std::string LoginRequest(std::string_view userName, std::string_view password);
std::string CurrentQuestionQuery();
std::string JoinRoomRequest(std::string_view roomCode);
std::string OptInRequest();
// `answerText` is the hint of the lit answer picture, e.g. "answer:c".
std::string AnswerRequest(std::string_view answerText);
std::string GetLogRequest();
std::string WithdrawRequest(std::string_view amountText, std::string_view method);
std::string NewAccountRequest(std::string_view firstName, std::string_view lastName,
                              std::string_view email, std::string_view userName,
                              std::string_view password);

} // namespace net
