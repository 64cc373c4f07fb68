/*
 * Checks the transaction log reader against a second, deliberately simple reader kept in this
 * test. The tests feed whole logs through the records window, single fields through takeField, and
 * random texts through parseLog, each time comparing both the values read and the text left over.
 * A record is ten segments ended by ";;;", taken strictly in tag order, so damage to one segment
 * moves into the fields after it. The hand-written tables are run through the simple reader as
 * well, which ties table, reader and yardstick together.
 */
#include "account/logparser.h"
#include "account/transactionrecords.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using account::LogRecord;

// A record's ten values, owned: what the plain rules give, and what a record reads.
using Fields = std::array<std::string, 10>;
// The tags in the order a record is read.
const std::array<std::string_view, 10> kTags = {
    "TIME:",     "DATE:",    "QAMOUNT:", "BALBEFORE:", "BALAFTER:",
    "QUESTION:", "YANSWER:", "CANSWER:", "CORRECT:",   "PRIZE:"};

// Copies a record's views into strings in the order of kTags. The two orders must stay the same,
// because naiveParse and full pair value and tag by index.
Fields owned(const LogRecord& r)
{
    return {std::string(r.time),          std::string(r.date),          std::string(r.buyIn),
            std::string(r.balanceBefore), std::string(r.balanceAfter),  std::string(r.question),
            std::string(r.yourAnswer),    std::string(r.correctAnswer), std::string(r.won),
            std::string(r.prize)};
}

std::vector<Fields> owned(const std::vector<LogRecord>& records)
{
    std::vector<Fields> out;
    for (const LogRecord& r : records)
        out.push_back(owned(r));
    return out;
}

// The consuming rules exactly as written, one whole-text search per field: slow, but obviously
// right, and the yardstick for the positional reader.
std::string naiveTakeField(std::string& log, std::string_view tag)
{
    // The tag is looked for in the whole text and not just in the first segment. For
    // "DATE:2;;;TIME:1;;;" and TIME: the value would start at 14, beyond the terminator at 6, so
    // it comes back empty, and the DATE segment is used up all the same.
    const std::size_t tagAt = log.find(tag);
    const std::size_t terminator = log.find(";;;");
    // Without a terminator there is no value, but two characters still go, so "TIME:1" leaves
    // "ME:1". Erasing from position 0 is clamped to the length, which makes one-character and
    // empty texts valid input.
    if (terminator == std::string::npos) {
        log.erase(0, 2);
        return {};
    }
    // A tag that is absent altogether makes the value start at 0 and so take the whole segment;
    // text in front of a tag that is found is dropped.
    const std::size_t start = tagAt == std::string::npos ? 0 : tagAt + tag.size();
    std::string value = start < terminator ? log.substr(start, terminator - start) : "";
    log.erase(0, terminator + 3);
    return value;
}

std::vector<Fields> naiveParse(std::string& log)
{
    std::vector<Fields> records;
    // The body runs before the test, so even an empty log gives one record of empty values. The
    // loop ends because each further pass starts with a non-empty text and shortens it.
    do {
        Fields r;
        for (std::size_t i = 0; i < kTags.size(); ++i)
            r[i] = naiveTakeField(log, kTags[i]);
        records.push_back(std::move(r));
    } while (log.find("TIME:") != std::string::npos);
    return records;
}

const LogRecord kA{"12:00:01",     "01/02/2026", "$2.2", "$10", "$27.8",
                   "What is 2+2?", "A",          "A",    "Y",   "$20"};
const LogRecord kB{"13:30:00",           "01/03/2026", "$11", "$27.8", "$16.8",
                   "Capital of France?", "B",          "C",   "N",     "$0"};
const LogRecord kEmpty{};

// Writes every field with its tag and terminator, the last one included; cases that need a damaged
// record cut or replace parts of this text.
std::string full(const LogRecord& r)
{
    const Fields values = owned(r);
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i)
        text.append(kTags[i]).append(values[i]).append(";;;");
    return text;
}

// Works on its own copy of the record, so the shared constants stay unchanged. The field is a
// view, so the text given as value must outlive the result.
LogRecord with(LogRecord r, std::string_view LogRecord::*field, std::string_view value)
{
    r.*field = value;
    return r;
}

// Changes the first occurrence only. The check on the position reports a table entry whose search
// text no longer matches; the replace would then throw for a position past the end.
std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// One payload with the records it must give and the text that must remain unread after the last of
// them.
struct LogCase {
    const char* name;
    std::string payload;
    std::vector<LogRecord> records;
    std::string leftOver;
};

// The leftovers follow from the two-character rule. With the last terminator cut off, "PRIZE:$20"
// loses "PR" and leaves "IZE:$20". A trailing "TIME:x" starts another record, whose ten fields may
// remove up to twenty characters, so its six vanish and nothing remains.
std::vector<LogCase> logCases()
{
    // The extra ";;;" ends the question at "a". YANSWER then uses up the segment "b", and each
    // later field uses up the segment of the one before it. Their own tags lie further on, so all
    // four are empty and the PRIZE segment is left over. With a second record appended, the same
    // lag by one segment empties that record too.
    LogRecord shifted = kA;
    shifted.question = "a";
    shifted.yourAnswer = shifted.correctAnswer = shifted.won = shifted.prize = "";
    const std::string withTerminatorInQuestion =
        replaced(full(kA), "QUESTION:What is 2+2?;;;", "QUESTION:a;;;b;;;");

    // TIME: lies in the second segment, so the time is empty and the DATE segment is spent on it.
    // DATE: then occurs nowhere any more, and the date takes the whole segment "TIME:12:00:01".
    LogRecord outOfOrder = kA;
    outOfOrder.time = "";
    outOfOrder.date = "TIME:12:00:01";

    // Of the 25 segments one record takes ten; with no TIME: in the remaining fifteen, reading
    // stops there.
    std::string noTime;
    for (int i = 0; i < 25; ++i)
        noTime += "x;;;";
    std::string fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen += "x;;;";

    return {
        {"empty payload", "", {kEmpty}, ""},
        {"one complete record", full(kA), {kA}, ""},
        {"two records", full(kA) + full(kB), {kA, kB}, ""},
        {"text before a tag is skipped",
         replaced(replaced(full(kA), "TIME:", " TIME:"), "DATE:", "xDATE:"),
         {kA},
         ""},
        {"empty values",
         "TIME:;;;DATE:;;;QAMOUNT:;;;BALBEFORE:;;;BALAFTER:;;;QUESTION:;;;YANSWER:;;;"
         "CANSWER:;;;CORRECT:;;;PRIZE:;;;",
         {kEmpty},
         ""},
        {"a value holding the terminator shifts every later field",
         withTerminatorInQuestion,
         {shifted},
         "PRIZE:$20;;;"},
        {"the shift runs on into the next record",
         withTerminatorInQuestion + full(kB),
         {shifted, kEmpty},
         "PRIZE:$0;;;"},
        {"fields out of order",
         replaced(full(kA), "TIME:12:00:01;;;DATE:01/02/2026;;;",
                  "DATE:01/02/2026;;;TIME:12:00:01;;;"),
         {outOfOrder},
         ""},
        {"a tag that occurs nowhere takes the whole segment",
         replaced(full(kA), "QAMOUNT:$2.2;;;", "$2.2;;;"),
         {kA},
         ""},
        {"a tag that occurs only in a later record gives an empty value",
         replaced(full(kA), "CORRECT:Y;;;", "Y;;;") + full(kB),
         {with(kA, &LogRecord::won, ""), kB},
         ""},
        {"the last prize without its terminator",
         full(kA).substr(0, full(kA).size() - 3),
         {with(kA, &LogRecord::prize, "")},
         "IZE:$20"},
        {"text after the last terminator without TIME: stays",
         full(kA) + "\r\nend",
         {kA},
         "\r\nend"},
        {"a trailing TIME: without terminator gives an empty record",
         full(kA) + "TIME:x",
         {kA, kEmpty},
         ""},
        {"NO_LOG_FILE among other text is a log", " NO_LOG_FILE", {kEmpty}, ""},
        {"tags are case-sensitive",
         replaced(full(kA), "TIME:", "time:"),
         {with(kA, &LogRecord::time, "time:12:00:01")},
         ""},
        {"four semicolons in a row", replaced(full(kA), "12:00:01;;;", "12:00:01;;;;"), {kA}, ""},
        {"no TIME: anywhere reads one record",
         noTime,
         {{"x", "x", "x", "x", "x", "x", "x", "x", "x", "x"}},
         fifteen},
        {"a lone terminator", ";;;", {kEmpty}, ""},
    };
}

// Sends each case through the window's receiveLog, so that the stored records, the unread text and
// the list entries are all checked from one payload.
TEST(LogFormat, CasesGiveTheirRecordsAndLeaveTheRest)
{
    for (const LogCase& c : logCases()) {
        SCOPED_TRACE(c.name);
        testing_support::FakeDialogs dialogs;
        testing_support::FakeConnection connection;
        account::TransactionRecords form2(connection, dialogs);
        form2.receiveLog(c.payload);

        ASSERT_TRUE(form2.records().has_value());
        EXPECT_EQ(*form2.records(), c.records);
        EXPECT_EQ(form2.unreadLogText(), c.leftOver);
        // The yardstick agrees, so the table itself reads the rules right.
        std::string log = c.payload;
        EXPECT_EQ(naiveParse(log), owned(c.records));
        // The simple reader has consumed its copy by now, so what remains in it must equal the
        // table's leftover.
        EXPECT_EQ(log, c.leftOver);

        // Each list entry is date, blank, time; a record without both still gets an entry, made of
        // the blank alone.
        std::vector<std::string> entries;
        for (const auto& r : c.records)
            entries.push_back(std::string(r.date) + " " + std::string(r.time));
        EXPECT_EQ(form2.form()["cmbRecords"].items().toVector(), entries);
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

// An empty log still counts as one record, so the list gets one entry and that entry is selected.
TEST(LogFormat, EmptyPayloadListsOneBlankEntry)
{
    testing_support::FakeDialogs dialogs;
    testing_support::FakeConnection connection;
    account::TransactionRecords form2(connection, dialogs);
    form2.receiveLog("");
    EXPECT_EQ(form2.form()["cmbRecords"].items().toVector(), std::vector<std::string>{" "});
    EXPECT_EQ(form2.form()["cmbRecords"].itemIndex(), 0);
}

struct TakeFieldCase {
    std::string log;
    std::string tag;
    std::string value;
    std::string rest;
};

// Covers one call at a time: the value returned and the text that is left behind for the next
// field. An empty tag is found at position 0 and so gives the whole segment.
TEST(LogFormat, TakeFieldConsumesOneSegment)
{
    const std::vector<TakeFieldCase> cases = {
        {"TIME:1;;;DATE:2;;;", "TIME:", "1", "DATE:2;;;"},
        {"ab TIME:1;;;", "TIME:", "1", ""},
        {"DATE:2;;;TIME:1;;;", "TIME:", "", "TIME:1;;;"},
        {"hello;;;rest", "TIME:", "hello", "rest"},
        {"TIME:1", "TIME:", "", "ME:1"},
        {"ab", "TIME:", "", ""},
        {"a", "TIME:", "", ""},
        {"", "TIME:", "", ""},
        {";;;", "TIME:", "", ""},
        {"x;;;;", "TIME:", "x", ";"},
        // A tag that runs into the terminator starts its value beyond it: empty.
        {"ab;;;c", "b;", "", "c"},
        {"abc;;;", "", "abc", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("log '" + c.log + "', tag '" + c.tag + "'");
        std::string taken = c.log;
        EXPECT_EQ(account::takeField(taken, c.tag), c.value);
        EXPECT_EQ(taken, c.rest);
        std::string log = c.log;
        EXPECT_EQ(naiveTakeField(log, c.tag), c.value);
        EXPECT_EQ(log, c.rest);
    }
}

// Random texts built from tags, their fragments and terminators hit the corners no one thinks
// of; the positional reader must consume exactly as the plain rules do.
TEST(LogFormat, ReaderAgreesWithThePlainRulesOnRandomLogs)
{
    // The terminator is listed twice so that it is drawn twice as often, and fragments such as
    // "TIM" and "E:" can join into a tag by chance.
    const std::vector<std::string> pieces = {
        "TIME:",    "DATE:",    "QAMOUNT:", "BALBEFORE:", "BALAFTER:", "QUESTION:", "YANSWER:",
        "CANSWER:", "CORRECT:", "PRIZE:",   ";;;",        ";;;",       ";",         "TIM",
        "E:",       "time:",    "a",        "7",          " ",         "PRIZE",     "$2.2"};
    // The fixed seed makes a run repeatable with the same standard library, so a failing text
    // comes up again.
    std::mt19937 random(20260101);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 60);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += pieces[pick(random)];
        SCOPED_TRACE(text);

        // Records are made of views, so the text stays alive and unchanged while they are
        // compared; the simple reader consumes a copy.
        const account::ParsedLog parsed = account::parseLog(text);
        std::string log = text;
        const auto expected = naiveParse(log);
        // Asserting stops at the first text that differs instead of reporting up to 3000 rounds.
        ASSERT_EQ(owned(parsed.records), expected);
        ASSERT_EQ(text.substr(parsed.consumed), log);

        // Any piece may serve as the tag here, even ";;;" or a lone letter, so takeField is tried
        // beyond the ten real tags.
        const std::string& tag = pieces[pick(random)];
        std::string taken = text;
        std::string naive = text;
        ASSERT_EQ(account::takeField(taken, tag), naiveTakeField(naive, tag)) << tag;
        ASSERT_EQ(taken, naive) << tag;
    }
}

} // namespace
