/*
 * Builds the server's messages and, on the receiving side, tells which tag a message carries and
 * where its payload starts. Both directions read one table, kServerTags, so what serverMessage
 * writes is what findTag and payloadOf expect. Free text should hold nothing that findWireHazard
 * finds, or pass through wireSafe, before it goes into a payload, because findTag searches the
 * whole message and not just its start.
 */
#include "messages.h"

#include "framing.h"
#include "transactionlog.h"

#include "common/text.h"

namespace net {

const TagInfo& tagInfo(Tag tag)
{
    // The enum value is the index, so the rows of kServerTags must stand in the order of Tag.
    return kServerTags[static_cast<std::size_t>(tag)];
}

std::string_view tagText(Tag tag)
{
    return tagInfo(tag).text;
}

std::optional<Tag> findTag(std::string_view message, Tag first)
{
    // Table order decides, not position in the message: "Clear!!!Time:5" is Time, whose row comes
    // first.
    for (auto i = static_cast<std::size_t>(first); i < kServerTags.size(); ++i)
        if (message.find(kServerTags[i].text) != std::string_view::npos)
            return kServerTags[i].tag;
    return std::nullopt;
}

std::string_view payloadOf(std::string_view message, Tag tag)
{
    const std::size_t start = tagInfo(tag).payloadStart;
    // The start counts from 1: "Time:30" has start 6, so substr(5) gives "30", while a bare
    // "Time:" is shorter than 6 and gives nothing.
    if (start == 0 || message.size() < start)
        return {};
    return message.substr(start - 1);
}

std::ostream& operator<<(std::ostream& out, Tag tag)
{
    return out << tagText(tag);
}

std::string serverMessage(Tag tag, std::string_view payload)
{
    const std::string_view text = tagText(tag);
    std::string out;
    out.reserve(text.size() + 1 + payload.size() + kTerminator.size());
    out.append(text);
    if (!payload.empty()) {
        if (text.back() != ':')
            out += kPayloadSeparator;
        out.append(payload);
    }
    out.append(kTerminator);
    return out;
}

std::string_view findWireHazard(std::string_view text)
{
    for (const auto& info : kServerTags)
        if (common::contains(text, info.text))
            return info.text;
    if (common::contains(text, kTerminator))
        return kTerminator;
    if (common::contains(text, kLogFieldTerminator))
        return kLogFieldTerminator;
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
        // Changing the middle character breaks a run of four at once: "****" becomes "*+**", where
        // changing the first would leave "***".
        const auto at = out.find(hazard);
        if (hazard == kTerminator)
            out[at + 1] = '+';
        else if (hazard == kLogFieldTerminator)
            out[at + 1] = ',';
        else
            out[at] = common::foldCase(out[at]);
    }
}

std::string correctAnswerMessage(std::optional<common::Money> prize)
{
    std::string out(tagText(Tag::Correct));
    out +=
        prize ? "! You won " + common::printDollars(*prize) + "." : "! You won a practice prize.";
    out.append(kTerminator);
    return out;
}

std::string winnerEntry(std::string_view name, common::Money prize)
{
    return std::string(name) + " +" + common::printDollarsWithCents(prize);
}

std::string loserEntry(std::string_view name, common::Money fee)
{
    return std::string(name) + " -" + common::printDollarsWithCents(fee);
}

std::string wrongAnswerText(char rightLetter)
{
    return std::string("Wrong answer. The right answer was ") + rightLetter + ".";
}

} // namespace net
