#pragma once

#include "common/money.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// A player's transaction log travels as the payload of LOG_FILE: records one after another,
// each the ten fields below in this order, every field its tag, its value and the field
// terminator. The client cuts the text by these tags, so a value must hold none of them.
inline constexpr std::array<std::string_view, 10> kLogFieldTags = {
    "TIME:",     "DATE:",    "QAMOUNT:", "BALBEFORE:", "BALAFTER:",
    "QUESTION:", "YANSWER:", "CANSWER:", "CORRECT:",   "PRIZE:",
};
inline constexpr std::string_view kLogFieldTerminator = ";;;";

// One question that a player paid for.
struct LogRecord {
    std::string time; // hh:mm:ss
    std::string date; // mm/dd/yyyy
    common::Money fee;
    common::Money balanceBefore;
    common::Money balanceAfter;
    std::string question;
    std::string yourAnswer; // "A".."D", empty when none was given
    std::string rightAnswer;
    bool won = false;
    common::Money prize;
};

// What a player's log says of money that moves outside play, in the question's place: a
// withdrawal request whose amount is set aside from the balance, one given back, one paid.
// The record's fee is what left the spendable balance (negative when it came back), so the
// records window's column (balance before, minus fee, gives balance after) reads true.
std::string withdrawalHeldText(std::int64_t id, common::Money amount, std::string_view method);
std::string withdrawalReturnedText(std::int64_t id, common::Money amount);
std::string withdrawalPaidText(std::int64_t id, common::Money amount, std::string_view method);

// Amounts as "$" and their shortest form, which the client completes to two decimals.
std::string formatLogRecord(const LogRecord& record);

// As findWireHazard, and also the field tags: for text that goes into a record.
std::string_view findLogHazard(std::string_view text);

} // namespace net
