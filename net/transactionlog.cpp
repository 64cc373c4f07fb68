/*
 * Writes log records and the sentences that stand in a record's question field when money moves
 * outside play. formatLogRecord puts values in as they are, so text for a record has to be free of
 * what findLogHazard finds before it gets here.
 */
#include "transactionlog.h"

#include "messages.h"

#include "common/text.h"

namespace net {

std::string formatLogRecord(const LogRecord& r)
{
    std::string out;
    std::size_t field = 0;
    // The counter picks the tag, so the calls below must follow kLogFieldTags exactly: ten calls,
    // in its order. The first yields TIME:12:30:00;;; for example.
    const auto append = [&](std::string_view value) {
        out.append(kLogFieldTags[field++]);
        out.append(value);
        out.append(kLogFieldTerminator);
    };
    append(r.time);
    append(r.date);
    append(common::printDollars(r.fee));
    append(common::printDollars(r.balanceBefore));
    append(common::printDollars(r.balanceAfter));
    append(r.question);
    append(r.yourAnswer);
    append(r.rightAnswer);
    append(r.won ? "Y" : "N");
    append(common::printDollars(r.prize));
    return out;
}

std::string withdrawalHeldText(std::int64_t id, common::Money amount, std::string_view method)
{
    return "Withdrawal request " + std::to_string(id) + ": " +
           common::printDollarsWithCents(amount) + " by " + std::string(method) +
           ", set aside from your balance until it is paid out or returned.";
}

std::string withdrawalReturnedText(std::int64_t id, common::Money amount)
{
    return "Withdrawal request " + std::to_string(id) +
           " was not paid out: " + common::printDollarsWithCents(amount) +
           " returned to your balance.";
}

std::string withdrawalPaidText(std::int64_t id, common::Money amount, std::string_view method)
{
    return "Withdrawal request " + std::to_string(id) +
           " paid out: " + common::printDollarsWithCents(amount) + " by " + std::string(method) +
           ".";
}

std::string_view findLogHazard(std::string_view text)
{
    // The record travels inside a server message, so the wire hazards count here too.
    if (const auto hazard = findWireHazard(text); !hazard.empty())
        return hazard;
    for (const auto tag : kLogFieldTags)
        if (common::contains(text, tag))
            return tag;
    return {};
}

} // namespace net
