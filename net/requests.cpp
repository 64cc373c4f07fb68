#include "requests.h"

#include "framing.h"

#include <initializer_list>

namespace net {

namespace {

std::string join(std::initializer_list<std::string_view> pieces)
{
    std::size_t size = kTerminator.size();
    for (auto piece : pieces)
        size += piece.size();
    std::string out;
    out.reserve(size);
    for (auto piece : pieces)
        out.append(piece);
    out.append(kTerminator);
    return out;
}

} // namespace

std::string LoginRequest(std::string_view userName, std::string_view password)
{
    return join({"LOGIN:", userName, ":", password});
}

std::string CurrentQuestionQuery()
{
    return join({"CURRENT_QUESTION?"});
}

std::string JoinRoomRequest(std::string_view roomCode)
{
    return join({"JOIN_ROOM:", roomCode});
}

std::string OptInRequest()
{
    return join({"OPT_IN"});
}

std::string AnswerRequest(std::string_view answerText)
{
    return join({answerText});
}

std::string GetLogRequest()
{
    return join({"GET_LOG"});
}

std::string WithdrawRequest(std::string_view amountText, std::string_view method)
{
    return join({"WITHDRAW:", amountText, ";METHOD=", method});
}

std::string NewAccountRequest(std::string_view firstName, std::string_view lastName,
                              std::string_view email, std::string_view userName,
                              std::string_view password)
{
    return join({"NEW_ACCOUNT:", "FNAME:", firstName, ";", "LNAME:", lastName, ";", "EMAIL:", email,
                 ";", "UNAME:", userName, ";", "PWORD:", password, ";"});
}

} // namespace net
