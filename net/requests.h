#pragma once

#include <string>
#include <string_view>

namespace net {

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
