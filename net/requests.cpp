/*
 * Turns the client's actions into request strings. Each builder only lists its pieces in wire
 * order; join glues them and ends the request with the terminator, so no builder adds it itself.
 */
#include "requests.h"

#include "framing.h"

#include <initializer_list>

namespace net {

namespace {

std::string join(std::initializer_list<std::string_view> pieces)
{
    // Sizes are summed first, with the terminator counted in, so the appends need no further
    // allocation.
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

bool isUserNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

std::string LoginRequest(std::string_view userName, std::string_view password)
{
    return join({kLoginPrefix, userName, kLoginSeparator, password});
}

std::string CurrentQuestionQuery()
{
    return join({kCurrentQuestionQuery});
}

std::string JoinRoomRequest(std::string_view roomCode)
{
    return join({kJoinRoomPrefix, roomCode});
}

std::string OptInRequest()
{
    return join({kOptIn});
}

std::string AnswerRequest(std::string_view answerText)
{
    // The text already carries its "answer:" prefix, so kAnswerPrefix is not added here.
    return join({answerText});
}

std::string GetLogRequest()
{
    return join({kGetLog});
}

std::string WithdrawRequest(std::string_view amountText, std::string_view method)
{
    return join({kWithdrawPrefix, amountText, kWithdrawMethodKey, method});
}

std::string NewAccountRequest(std::string_view firstName, std::string_view lastName,
                              std::string_view email, std::string_view userName,
                              std::string_view password)
{
    const auto& k = kNewAccountKeys;
    const auto end = kNewAccountFieldEnd;
    // Every value, the last included, gets its end mark: FNAME:a;LNAME:b; and so on up to PWORD:e;
    // and then the terminator.
    return join({kNewAccountPrefix, k[0], firstName, end, k[1], lastName, end, k[2], email, end,
                 k[3], userName, end, k[4], password, end});
}

} // namespace net
