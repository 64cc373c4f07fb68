/*
 * Pins the exact text formatLogRecord() builds from a record, and which separator or field tag
 * findLogHazard() reports when a text contains one.
 */
#include "net/transactionlog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using common::Money;

TEST(LogRecords, UseTheClientsFieldFormat)
{
    net::LogRecord r;
    r.time = "09:05:01";
    r.date = "12/31/2024";
    r.fee = Money::fromDollars(11);
    r.balanceBefore = Money::fromDollars(100);
    r.balanceAfter = Money::fromDollars(109);
    r.question = "Q?\r\nA) 1";
    r.yourAnswer = 'B';
    r.rightAnswer = 'B';
    r.won = true;
    r.prize = Money::fromDollars(20);
    EXPECT_EQ(net::formatLogRecord(r),
              "TIME:09:05:01;;;DATE:12/31/2024;;;QAMOUNT:$11;;;BALBEFORE:$100;;;"
              "BALAFTER:$109;;;QUESTION:Q?\r\nA) 1;;;YANSWER:B;;;CANSWER:B;;;CORRECT:Y;;;"
              "PRIZE:$20;;;");
    // One dollar is 10000 units, so 22000 units print as $2.2, without a trailing zero.
    r.fee = Money::fromUnits(22000);
    // An empty answer keeps its tag and separator, so the record has the same fields as before.
    r.yourAnswer.clear();
    r.won = false;
    const std::string text = net::formatLogRecord(r);
    EXPECT_NE(text.find("QAMOUNT:$2.2;;;"), std::string::npos);
    EXPECT_NE(text.find("YANSWER:;;;"), std::string::npos);
    EXPECT_NE(text.find("CORRECT:N;;;"), std::string::npos);
}

TEST(LogRecords, HazardsIncludeTheFieldTags)
{
    EXPECT_EQ(net::findLogHazard("PRIZE: none"), "PRIZE:");
    EXPECT_EQ(net::findLogHazard("a;;;b"), ";;;");
    EXPECT_EQ(net::findLogHazard("Correct me"), "Correct");
    EXPECT_EQ(net::findLogHazard("What is the capital of France?"), "");
    // A tag in the middle of a text must be reported as itself, not as some other hazard that it
    // happens to contain.
    for (const auto tag : net::kLogFieldTags)
        EXPECT_EQ(net::findLogHazard("x " + std::string(tag) + " y"), tag);
}

} // namespace
