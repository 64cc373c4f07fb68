#pragma once

#include "account/logrecord.h"
#include "net/messages.h"
#include "net/transactionlog.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace account {

// The ten field tags of a record, in the order a record is read.
inline constexpr const auto& kLogTags = net::kLogFieldTags;
inline constexpr std::string_view kFieldTerminator = net::kLogFieldTerminator;
inline constexpr std::string_view kNoLogFile = net::kNoLogFile;

// Where a pattern next occurs in a text, remembered between questions. The reader only moves
// forward, so an answer stays good until the position passes it, and a pattern that occurs
// nowhere further on is searched for once: whatever the log looks like, each pattern costs at
// most one pass over the text. Any question, even a backward one, gets the exact answer.
class NextOccurrence final {
public:
    explicit NextOccurrence(std::string_view pattern)
        : m_pattern(pattern), m_semicolonFree(pattern.find(';') == std::string_view::npos)
    {
    }

    std::string_view pattern() const { return m_pattern; }
    bool semicolonFree() const { return m_semicolonFree; }
    // First occurrence starting at or after `from`, or npos.
    std::size_t find(std::string_view text, std::size_t from);

private:
    std::string_view m_pattern;
    bool m_semicolonFree;
    bool m_known = false;
    std::size_t m_searchedFrom = 0;
    std::size_t m_at = std::string_view::npos;
};

// Consumes a log text from the front, one field (segment) at a time, by position: the text is
// never copied or shortened while it is read.
class LogReader final {
public:
    explicit LogReader(std::string_view text) : m_text(text) {}

    // The value of the field at the front, for `tag`, whose occurrences `tagCursor` tracks;
    // the segment is consumed. With no terminator left the value is empty and two characters
    // go. Text before the tag is skipped; a tag that first occurs beyond the terminator gives
    // an empty value; a tag that occurs nowhere gives the whole segment.
    std::string_view takeField(NextOccurrence& tagCursor);
    // Whether the pattern occurs anywhere in what is left.
    bool remainingContains(NextOccurrence& cursor) { return cursor.find(m_text, m_pos) != npos; }

    std::size_t consumed() const { return m_pos; }
    std::string_view rest() const { return m_text.substr(m_pos); }

private:
    static constexpr std::size_t npos = std::string_view::npos;

    // First terminator at or after the position, remembered like NextOccurrence's answers;
    // the search may begin at `from` when none can start between the position and there.
    std::size_t nextTerminator(std::size_t from);

    std::string_view m_text;
    std::size_t m_pos = 0;
    bool m_terminatorKnown = false;
    std::size_t m_terminatorFrom = 0;
    std::size_t m_terminatorAt = npos;
};

struct ParsedLog {
    std::vector<LogRecord> records;
    // How much of the text the records took; the rest is left over.
    std::size_t consumed = 0;
};

// One field taken off the front of `log` by the rules of LogReader::takeField, for one tag
// on its own.
std::string takeField(std::string& log, std::string_view tag);

// Cuts a log (anything but "NO_LOG_FILE") into records: at least one, and more for as long
// as "TIME:" occurs in what is left. Linear in the length of the text. The records' fields are
// stretches of `text`, which must outlive them. `storage` is a list whose records are done
// with: its room is used again.
ParsedLog parseLog(std::string_view text, std::vector<LogRecord> storage = {});

} // namespace account
