#include "logparser.h"

#include <algorithm>

namespace account {

std::size_t NextOccurrence::find(std::string_view text, std::size_t from)
{
    // The remembered answer holds for every start between where the search began and the
    // occurrence it found (or the end, when it found none).
    if (m_known && from >= m_searchedFrom && (m_at == std::string_view::npos || from <= m_at))
        return m_at;
    m_known = true;
    m_searchedFrom = from;
    m_at = text.find(m_pattern, from);
    return m_at;
}

std::string_view LogReader::getFirst(NextOccurrence& tagCursor)
{
    const std::size_t terminator = m_terminator.find(m_text, m_pos);
    if (terminator == npos) {
        m_pos += std::min<std::size_t>(2, m_text.size() - m_pos);
        return {};
    }

    // The tag's first occurrence is looked for in the segment first (the usual place, right at
    // its front), including occurrences that start in it and run into the terminator. Only
    // when it is not there does it matter whether it occurs later or nowhere at all.
    const std::string_view tag = tagCursor.pattern();
    const std::size_t window = terminator - m_pos + (tag.empty() ? 0 : tag.size() - 1);
    const std::size_t inSegment = m_text.substr(m_pos, window).find(tag);

    std::string_view value;
    if (inSegment != npos) {
        const std::size_t start = m_pos + inSegment + tag.size();
        if (start <= terminator)
            value = m_text.substr(start, terminator - start);
    } else if (tagCursor.find(m_text, terminator) == npos) {
        value = m_text.substr(m_pos, terminator - m_pos);
    }
    // else: the tag occurs only beyond the terminator, so the value is empty.

    m_pos = terminator + kFieldTerminator.size();
    return value;
}

namespace {

using Field = std::string TMyRecord::*;

constexpr std::array<Field, kLogTags.size()> kFields = {
    &TMyRecord::Time,     &TMyRecord::Date,    &TMyRecord::QAmount, &TMyRecord::BalBefore,
    &TMyRecord::BalAfter, &TMyRecord::Question, &TMyRecord::YAnswer, &TMyRecord::CAnswer,
    &TMyRecord::Correct,  &TMyRecord::Prize,
};

// Room for the records still to come, judged from the bytes the records so far took, so that
// a large log is not held twice while the list grows by doubling. A log whose later records
// are smaller than its first ones only costs a few more, still geometric, enlargements.
void makeRoom(std::vector<TMyRecord>& records, std::size_t consumed, std::size_t remaining)
{
    if (records.size() < records.capacity())
        return;
    const std::size_t have = records.size();
    std::size_t more = 1;
    if (have > 0) {
        const std::size_t perRecord = std::max<std::size_t>(1, consumed / have);
        const std::size_t estimate = remaining / perRecord;
        more = std::max(estimate + estimate / 16 + 1, have / 4 + 1);
    }
    records.reserve(have + more);
}

} // namespace

ParsedLog ParseLogText(std::string_view text)
{
    LogReader reader(text);
    std::array<NextOccurrence, kLogTags.size()> cursors = {
        NextOccurrence(kLogTags[0]), NextOccurrence(kLogTags[1]), NextOccurrence(kLogTags[2]),
        NextOccurrence(kLogTags[3]), NextOccurrence(kLogTags[4]), NextOccurrence(kLogTags[5]),
        NextOccurrence(kLogTags[6]), NextOccurrence(kLogTags[7]), NextOccurrence(kLogTags[8]),
        NextOccurrence(kLogTags[9]),
    };
    NextOccurrence& time = cursors[0];

    ParsedLog parsed;
    auto& records = parsed.records;
    do {
        makeRoom(records, reader.consumed(), text.size() - reader.consumed());
        TMyRecord& record = records.emplace_back();
        for (std::size_t i = 0; i < kFields.size(); ++i)
            record.*kFields[i] = reader.getFirst(cursors[i]);
    } while (reader.remainingContains(time));

    if (records.capacity() - records.size() > records.size() / 8 + 16)
        records.shrink_to_fit();
    parsed.consumed = reader.consumed();
    return parsed;
}

} // namespace account
