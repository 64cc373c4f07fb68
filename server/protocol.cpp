/*
 * Cuts a client's message into a request kind and up to two text views, and holds the checks for
 * the values inside. parseRequest() goes by prefix and judges only the answer letter; a new
 * account's body is left whole for parseNewAccount() to split. User names, passwords and amounts
 * come out unchecked, so the validators have to be applied separately. Nothing here keeps state,
 * and the views are good only as long as the message they point into.
 */
#include "protocol.h"

#include "common/text.h"
#include "net/messages.h"
#include "net/requests.h"

#include <array>

namespace server {

namespace {

using net::kAnswerPrefix;
using net::kJoinRoomPrefix;
using net::kLoginPrefix;
using net::kNewAccountPrefix;
using net::kWithdrawMethodKey;
using net::kWithdrawPrefix;

std::string_view leftTrimmed(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && common::isBlank(text[i]))
        ++i;
    return text.substr(i);
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool nameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '.' || c == '-';
}

} // namespace

Request parseRequest(std::string_view raw)
{
    const std::string_view text = leftTrimmed(raw);
    Request r;
    if (startsWith(text, kLoginPrefix)) {
        const std::string_view rest = text.substr(kLoginPrefix.size());
        // The first colon splits, so "ann:a:b" gives "ann" and "a:b". Without a colon the whole
        // rest is the name and the password is empty.
        const auto colon = rest.find(':');
        r.kind = RequestKind::Login;
        r.first = rest.substr(0, colon);
        r.second = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        return r;
    }
    if (startsWith(text, kNewAccountPrefix)) {
        r.kind = RequestKind::NewAccount;
        r.first = text.substr(kNewAccountPrefix.size());
        return r;
    }
    if (startsWith(text, kWithdrawPrefix)) {
        const std::string_view rest = text.substr(kWithdrawPrefix.size());
        // Without the method key the whole rest becomes the amount text and the method stays
        // empty.
        const auto method = rest.find(kWithdrawMethodKey);
        r.kind = RequestKind::Withdraw;
        r.first = rest.substr(0, method);
        r.second = method == std::string_view::npos ? std::string_view()
                                                    : rest.substr(method + kWithdrawMethodKey.size());
        return r;
    }
    // Trailing blanks are dropped only from here on; the kinds above have returned already, with
    // theirs intact.
    const std::string_view whole = common::trimmed(text);
    if (startsWith(whole, kJoinRoomPrefix)) {
        r.kind = RequestKind::JoinRoom;
        r.first = whole.substr(kJoinRoomPrefix.size());
        return r;
    }
    if (startsWith(whole, kAnswerPrefix)) {
        const std::string_view letter = whole.substr(kAnswerPrefix.size());
        // Anything but a single letter from a to d leaves the kind Unknown. The letter is handed
        // on as typed, not folded.
        if (letter.size() == 1) {
            const char c = common::foldCase(letter[0]);
            if (c >= 'a' && c <= 'd') {
                r.kind = RequestKind::Answer;
                r.first = letter;
            }
        }
        return r;
    }
    if (whole == net::kCurrentQuestionQuery)
        r.kind = RequestKind::CurrentQuestion;
    else if (whole == net::kOptIn)
        r.kind = RequestKind::OptIn;
    else if (whole == net::kGetLog)
        r.kind = RequestKind::GetLog;
    return r;
}

std::optional<NewAccountFields> parseNewAccount(std::string_view body)
{
    const auto& keys = net::kNewAccountKeys;
    const std::string_view end = net::kNewAccountFieldEnd;
    if (!startsWith(body, keys[0]))
        return std::nullopt;
    std::array<std::string_view, 5> values;
    std::size_t start = keys[0].size();
    // Finding key k ends value k - 1. In "FNAME:a;b;LNAME:c" the search from 6 finds ";LNAME:" at
    // 9, so the first name is "a;b" and the next value starts at 16. A missing or misplaced key
    // fails the whole body.
    for (std::size_t k = 1; k < keys.size(); ++k) {
        // The key with the end of the value before it: ";LNAME:".
        const std::string boundary = std::string(end) + std::string(keys[k]);
        const auto at = body.find(boundary, start);
        if (at == std::string_view::npos)
            return std::nullopt;
        values[k - 1] = body.substr(start, at - start);
        start = at + boundary.size();
    }
    const std::string_view last = body.substr(start);
    if (!last.ends_with(end))
        return std::nullopt;
    // Only one end mark is removed, so a password may itself end in ";". Empty values pass.
    values[4] = last.substr(0, last.size() - end.size());
    return NewAccountFields{values[0], values[1], values[2], values[3], values[4]};
}

bool validUserName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxUserName)
        return false;
    for (char c : name)
        if (!nameChar(c))
            return false;
    const std::string folded = common::foldCase(name);
    // A tag anywhere inside the name refuses it, not only a name equal to one.
    for (const auto& info : net::kServerTags)
        if (common::contains(folded, common::foldCase(info.text)))
            return false;
    return true;
}

bool validPassword(std::string_view password)
{
    // The length is in bytes: 65 two-byte UTF-8 letters make 130 and are refused.
    return !password.empty() && password.size() <= kMaxPassword;
}

std::optional<common::Money> exactPositiveAmount(std::string_view text)
{
    const auto value = common::parseExactAmount(text);
    // Zero and negative amounts parse, but are refused here just like unreadable text.
    if (!value || value->units() <= 0)
        return std::nullopt;
    return value;
}

} // namespace server
