#include "protocol.h"

#include "common/text.h"

#include <array>

namespace server {

namespace {

constexpr std::string_view kLogin = "LOGIN:";
constexpr std::string_view kNewAccount = "NEW_ACCOUNT:";
constexpr std::string_view kJoinRoom = "JOIN_ROOM:";
constexpr std::string_view kAnswer = "answer:";
constexpr std::string_view kWithdraw = "WITHDRAW:";
constexpr std::string_view kMethod = ";METHOD=";

constexpr std::array<std::string_view, 10> kLogFieldTags = {
    "TIME:", "DATE:", "QAMOUNT:", "BALBEFORE:", "BALAFTER:",
    "QUESTION:", "YANSWER:", "CANSWER:", "CORRECT:", "PRIZE:",
};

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
    if (startsWith(text, kLogin)) {
        const std::string_view rest = text.substr(kLogin.size());
        const auto colon = rest.find(':');
        r.kind = RequestKind::Login;
        r.first = rest.substr(0, colon);
        r.second = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        return r;
    }
    if (startsWith(text, kNewAccount)) {
        r.kind = RequestKind::NewAccount;
        r.first = text.substr(kNewAccount.size());
        return r;
    }
    if (startsWith(text, kWithdraw)) {
        const std::string_view rest = text.substr(kWithdraw.size());
        const auto method = rest.find(kMethod);
        r.kind = RequestKind::Withdraw;
        r.first = rest.substr(0, method);
        r.second = method == std::string_view::npos ? std::string_view()
                                                    : rest.substr(method + kMethod.size());
        return r;
    }
    const std::string_view whole = common::trimmed(text);
    if (startsWith(whole, kJoinRoom)) {
        r.kind = RequestKind::JoinRoom;
        r.first = whole.substr(kJoinRoom.size());
        return r;
    }
    if (startsWith(whole, kAnswer)) {
        const std::string_view letter = whole.substr(kAnswer.size());
        if (letter.size() == 1) {
            const char c = common::foldCase(letter[0]);
            if (c >= 'a' && c <= 'd') {
                r.kind = RequestKind::Answer;
                r.first = letter;
            }
        }
        return r;
    }
    if (whole == "CURRENT_QUESTION?")
        r.kind = RequestKind::CurrentQuestion;
    else if (whole == "OPT_IN")
        r.kind = RequestKind::OptIn;
    else if (whole == "GET_LOG")
        r.kind = RequestKind::GetLog;
    return r;
}

std::optional<NewAccountFields> parseNewAccount(std::string_view body)
{
    static constexpr std::array<std::string_view, 5> keys = {"FNAME:", ";LNAME:", ";EMAIL:",
                                                             ";UNAME:", ";PWORD:"};
    if (!startsWith(body, keys[0]))
        return std::nullopt;
    std::array<std::string_view, 5> values;
    std::size_t start = keys[0].size();
    for (std::size_t k = 1; k < keys.size(); ++k) {
        const auto at = body.find(keys[k], start);
        if (at == std::string_view::npos)
            return std::nullopt;
        values[k - 1] = body.substr(start, at - start);
        start = at + keys[k].size();
    }
    const std::string_view last = body.substr(start);
    if (last.empty() || last.back() != ';')
        return std::nullopt;
    values[4] = last.substr(0, last.size() - 1);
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
    for (const auto& info : net::kServerTags)
        if (common::contains(folded, common::foldCase(info.text)))
            return false;
    return true;
}

bool validPassword(std::string_view password)
{
    return !password.empty() && password.size() <= kMaxPassword;
}

std::string_view findWireHazard(std::string_view text)
{
    for (const auto& info : net::kServerTags)
        if (common::contains(text, info.text))
            return info.text;
    if (common::contains(text, "***"))
        return "***";
    if (common::contains(text, ";;;"))
        return ";;;";
    return {};
}

std::string_view findLogHazard(std::string_view text)
{
    if (const auto hazard = findWireHazard(text); !hazard.empty())
        return hazard;
    for (const auto tag : kLogFieldTags)
        if (common::contains(text, tag))
            return tag;
    return {};
}

std::string wireSafe(std::string_view text)
{
    std::string out(text);
    // Every change lowers a capital or turns a separator into another character, and no
    // hazard starts with a small letter, so this ends.
    for (;;) {
        const std::string_view hazard = findWireHazard(out);
        if (hazard.empty())
            return out;
        const auto at = out.find(hazard);
        if (hazard == "***")
            out[at + 1] = '+';
        else if (hazard == ";;;")
            out[at + 1] = ',';
        else
            out[at] = common::foldCase(out[at]);
    }
}

std::string dollars(common::Money amount)
{
    return "$" + common::printAmount(amount);
}

std::string message(net::Tag tag, std::string_view payload)
{
    const std::string_view text = net::tagText(tag);
    std::string out;
    out.reserve(text.size() + 1 + payload.size() + 3);
    out.append(text);
    if (!payload.empty()) {
        if (text.back() != ':')
            out += kSeparator;
        out.append(payload);
    }
    out.append("***");
    return out;
}

std::optional<common::Money> exactPositiveAmount(std::string_view text)
{
    const auto value = common::parseAmount(text);
    if (!value || value->units() <= 0)
        return std::nullopt;
    // parseAmount accepted the grammar; count the decimals that the digits really carry.
    std::string_view t = common::trimmed(text);
    if (!t.empty() && (t[0] == '+' || t[0] == '-'))
        t.remove_prefix(1);
    std::string digits;
    std::int64_t fractionDigits = 0;
    std::int64_t exponent = 0;
    bool inFraction = false;
    std::size_t i = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            if (inFraction)
                ++fractionDigits;
        } else if (c == '.') {
            inFraction = true;
        } else {
            break;
        }
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            negative = t[i++] == '-';
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
            if (exponent < 100000)
                exponent = exponent * 10 + (t[i] - '0');
        if (negative)
            exponent = -exponent;
    }
    std::int64_t scale = fractionDigits - exponent;
    while (!digits.empty() && digits.back() == '0' && scale > 0) {
        digits.pop_back();
        --scale;
    }
    if (scale > 4)
        return std::nullopt;
    return value;
}

std::string formatLogRecord(const LogRecord& r)
{
    std::string out;
    const auto field = [&out](std::string_view tag, std::string_view value) {
        out.append(tag);
        out.append(value);
        out.append(";;;");
    };
    field("TIME:", r.time);
    field("DATE:", r.date);
    field("QAMOUNT:", dollars(r.fee));
    field("BALBEFORE:", dollars(r.balanceBefore));
    field("BALAFTER:", dollars(r.balanceAfter));
    field("QUESTION:", r.question);
    field("YANSWER:", r.yourAnswer);
    field("CANSWER:", r.rightAnswer);
    field("CORRECT:", r.won ? "Y" : "N");
    field("PRIZE:", dollars(r.prize));
    return out;
}

} // namespace server
