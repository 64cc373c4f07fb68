/*
 * Turns one framed message into a Request and checks its fields once. parseRequest matches the
 * start of the text against the login, new-account and withdrawal tags first, then trims the end
 * as well and tries the remaining ones; what fits none becomes Unknown, which carries only a size.
 * A bad field in a recognised login, account or withdrawal does not reject the message but is
 * marked in the result, for the caller to act on. The views in a result point into the message, so
 * its buffer must outlive the Request.
 */
#include "requests.h"

#include "common/text.h"
#include "net/messages.h"
#include "net/requests.h"

#include <array>
#include <string>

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

request::NewAccount checkedNewAccount(std::string_view body)
{
    using Problem = request::NewAccount::Problem;
    request::NewAccount r;
    const auto fields = cutNewAccount(body);
    if (!fields) {
        r.problem = Problem::Malformed;
        return r;
    }
    r.fields = *fields;
    // The first failing check decides the problem: a bad name with a bad password reports only
    // UserName. The fields stay filled either way.
    if (!validUserName(fields->userName))
        r.problem = Problem::UserName;
    else if (!validPassword(fields->password))
        r.problem = Problem::Password;
    else if (!common::contains(fields->email, "@"))
        r.problem = Problem::Email;
    else if (fields->firstName.size() > kMaxProfileField ||
             fields->lastName.size() > kMaxProfileField || fields->email.size() > kMaxProfileField)
        r.problem = Problem::TooLong;
    return r;
}

} // namespace

Request parseRequest(std::string_view raw)
{
    const std::string_view text = leftTrimmed(raw);
    if (startsWith(text, kLoginPrefix)) {
        const std::string_view rest = text.substr(kLoginPrefix.size());
        const auto colon = rest.find(net::kLoginSeparator);
        request::Login r;
        // Without a separator colon is npos, so the whole rest becomes the user and the password
        // stays empty, which validPassword refuses.
        r.user = rest.substr(0, colon);
        r.password = colon == std::string_view::npos
                         ? std::string_view()
                         : rest.substr(colon + net::kLoginSeparator.size());
        r.userValid = validUserName(r.user);
        r.passwordValid = validPassword(r.password);
        return r;
    }
    if (startsWith(text, kNewAccountPrefix))
        return checkedNewAccount(text.substr(kNewAccountPrefix.size()));
    if (startsWith(text, kWithdrawPrefix)) {
        const std::string_view rest = text.substr(kWithdrawPrefix.size());
        const auto method = rest.find(kWithdrawMethodKey);
        request::Withdraw r;
        r.amountText = rest.substr(0, method);
        r.method = method == std::string_view::npos
                       ? std::string_view()
                       : rest.substr(method + kWithdrawMethodKey.size());
        r.amount = exactPositiveAmount(r.amountText);
        // Compared exactly, with nothing trimmed at the end: "paypal" or a trailing blank leaves
        // the method unknown.
        r.methodKnown = r.method == "PayPal" || r.method == "Bank Wire Transfer";
        return r;
    }
    // Trailing blanks go only now, because a password matched above may end in one.
    const std::string_view whole = common::trimmed(text);
    if (startsWith(whole, kJoinRoomPrefix))
        return request::JoinRoom{whole.substr(kJoinRoomPrefix.size())};
    if (startsWith(whole, kAnswerPrefix)) {
        const std::string_view letter = whole.substr(kAnswerPrefix.size());
        if (letter.size() == 1) {
            // Folding first lets one range check cover both cases: 'C' becomes 'c', which is
            // returned as 'C'.
            const char c = common::foldCase(letter[0]);
            if (c >= 'a' && c <= 'd')
                return request::Answer{static_cast<char>(c - 'a' + 'A')};
        }
        return request::Unknown{raw.size()};
    }
    if (whole == net::kCurrentQuestionQuery)
        return request::CurrentQuestion{};
    if (whole == net::kOptIn)
        return request::OptIn{};
    if (whole == net::kGetLog)
        return request::GetLog{};
    return request::Unknown{raw.size()};
}

std::optional<request::NewAccountFields> cutNewAccount(std::string_view body)
{
    const auto& keys = net::kNewAccountKeys;
    const std::string_view end = net::kNewAccountFieldEnd;
    if (!startsWith(body, keys[0]))
        return std::nullopt;
    std::array<std::string_view, 5> values;
    std::size_t start = keys[0].size();
    for (std::size_t k = 1; k < keys.size(); ++k) {
        // The key with the end of the value before it: ";LNAME:".
        const std::string boundary = std::string(end).append(keys[k]);
        // The search starts behind the last key found, so a key out of order is missed. In
        // "FNAME:Al;B;LNAME:" start is 6, the boundary is found at 10, the value is "Al;B" and
        // start moves on to 17.
        const auto at = body.find(boundary, start);
        if (at == std::string_view::npos)
            return std::nullopt;
        values[k - 1] = body.substr(start, at - start);
        start = at + boundary.size();
    }
    const std::string_view last = body.substr(start);
    if (!last.ends_with(end))
        return std::nullopt;
    // Only one terminator comes off, so "p;;" gives the password "p;".
    values[4] = last.substr(0, last.size() - end.size());
    return request::NewAccountFields{values[0], values[1], values[2], values[3], values[4]};
}

bool validUserName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxUserName)
        return false;
    for (char c : name)
        if (!net::isUserNameCharacter(c))
            return false;
    // Both sides are folded and the tag is looked for anywhere in the name, so a longer name with
    // a tag inside it is refused too.
    const std::string folded = common::foldCase(name);
    for (const auto& info : net::kServerTags)
        if (common::contains(folded, common::foldCase(info.text)))
            return false;
    return true;
}

bool validPassword(std::string_view password)
{
    return !password.empty() && password.size() <= kMaxPassword;
}

std::optional<common::Money> exactPositiveAmount(std::string_view text)
{
    const auto value = common::parseExactAmount(text);
    // Zero counts as no amount, like text that does not parse.
    if (!value || value->units() <= 0)
        return std::nullopt;
    return value;
}

} // namespace server
