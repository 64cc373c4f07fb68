#include "logparser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace account {

namespace {

template <class Word> Word wordAt(const char* p)
{
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Whether `pattern` stands in `text` at `at` (which must leave room for it). The tags are five
// to ten bytes long: two overlapping words cover one, without a loop or a call.
bool standsAt(std::string_view text, std::size_t at, std::string_view pattern)
{
    const char* t = text.data() + at;
    const char* p = pattern.data();
    const std::size_t n = pattern.size();
    if (n >= 8 && n <= 16)
        return wordAt<std::uint64_t>(t) == wordAt<std::uint64_t>(p) &&
               wordAt<std::uint64_t>(t + n - 8) == wordAt<std::uint64_t>(p + n - 8);
    if (n >= 4 && n < 8)
        return wordAt<std::uint32_t>(t) == wordAt<std::uint32_t>(p) &&
               wordAt<std::uint32_t>(t + n - 4) == wordAt<std::uint32_t>(p + n - 4);
    for (std::size_t i = 0; i < n; ++i)
        if (t[i] != p[i])
            return false;
    return true;
}

// First occurrence of `pattern` starting in [from, limit) of `text`, or npos. memchr finds the
// candidates for the first byte; the rest is compared in place.
std::size_t search(std::string_view text, std::string_view pattern, std::size_t from,
                   std::size_t limit)
{
    constexpr std::size_t npos = std::string_view::npos;
    if (pattern.empty())
        return from <= text.size() ? from : npos;
    if (text.size() < pattern.size())
        return npos;
    limit = std::min(limit, text.size() - pattern.size() + 1);
    const char* const base = text.data();
    const char first = pattern.front();
    while (from < limit) {
        const void* hit = std::memchr(base + from, first, limit - from);
        if (!hit)
            return npos;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        if (standsAt(text, at, pattern))
            return at;
        from = at + 1;
    }
    return npos;
}

// First ";;;" starting at or after `from`. Segments are short, so a call to memchr per field
// costs more than the scan itself; sixteen starting places are tested at once instead.
std::size_t findTerminator(std::string_view text, std::size_t from)
{
    const char* const base = text.data();
    const std::size_t size = text.size();
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i semicolon = _mm_set1_epi8(';');
    for (; i + 18 <= size; i += 16) {
        const auto at = [&](std::size_t offset) {
            return _mm_cmpeq_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + offset)), semicolon);
        };
        const auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(at(0), at(1)), at(2))));
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i + 3 <= size; ++i)
        if (base[i] == ';' && base[i + 1] == ';' && base[i + 2] == ';')
            return i;
    return std::string_view::npos;
}

} // namespace

std::size_t NextOccurrence::find(std::string_view text, std::size_t from)
{
    // The remembered answer holds for every start between where the search began and the
    // occurrence it found (or the end, when it found none).
    if (m_known && from >= m_searchedFrom && (m_at == std::string_view::npos || from <= m_at))
        return m_at;
    m_known = true;
    m_searchedFrom = from;
    m_at = search(text, m_pattern, from, std::string_view::npos);
    return m_at;
}

std::size_t LogReader::nextTerminator(std::size_t from)
{
    // Without a terminator in what is left, every later field would search the rest again.
    if (m_terminatorKnown && m_pos >= m_terminatorFrom &&
        (m_terminatorAt == npos || m_pos <= m_terminatorAt))
        return m_terminatorAt;
    m_terminatorKnown = true;
    m_terminatorFrom = m_pos;
    m_terminatorAt = findTerminator(m_text, from);
    return m_terminatorAt;
}

std::string_view LogReader::takeField(NextOccurrence& tagCursor)
{
    const std::string_view tag = tagCursor.pattern();
    // The usual field: its tag right at the front. A tag without a semicolon cannot hold the
    // start of a terminator, so the search for it begins after the tag.
    if (tagCursor.semicolonFree() && m_pos + tag.size() <= m_text.size() &&
        standsAt(m_text, m_pos, tag)) {
        const std::size_t start = m_pos + tag.size();
        const std::size_t terminator = nextTerminator(start);
        if (terminator != npos) {
            m_pos = terminator + kFieldTerminator.size();
            return m_text.substr(start, terminator - start);
        }
    }

    const std::size_t terminator = nextTerminator(m_pos);
    if (terminator == npos) {
        m_pos += std::min<std::size_t>(2, m_text.size() - m_pos);
        return {};
    }

    // The tag's first occurrence is looked for in the segment first, including occurrences
    // that start in it and run into the terminator. Only when it is not there does it matter
    // whether it occurs later or nowhere at all.
    std::size_t inSegment = npos;
    if (m_pos + tag.size() <= terminator && standsAt(m_text, m_pos, tag))
        inSegment = m_pos;
    else if (terminator > m_pos)
        inSegment = search(m_text, tag, m_pos, terminator);

    std::string_view value;
    if (inSegment != npos) {
        const std::size_t start = inSegment + tag.size();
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

// Room for the records still to come, judged from the bytes the records so far took, so that
// a large log is not held twice while the list grows by doubling. A log whose later records
// are smaller than its first ones only costs a few more, still geometric, enlargements.
void makeRoom(std::vector<LogRecord>& records, std::size_t consumed, std::size_t remaining)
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

std::string takeField(std::string& log, std::string_view tag)
{
    LogReader reader(log);
    NextOccurrence cursor(tag);
    std::string value(reader.takeField(cursor));
    log.erase(0, reader.consumed());
    return value;
}

ParsedLog parseLog(std::string_view text, std::vector<LogRecord> storage)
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
    records = std::move(storage);
    records.clear();
    do {
        makeRoom(records, reader.consumed(), text.size() - reader.consumed());
        // Built from its values (a braced list reads them in order, field by field).
        records.push_back(LogRecord{reader.takeField(cursors[0]), reader.takeField(cursors[1]),
                                    reader.takeField(cursors[2]), reader.takeField(cursors[3]),
                                    reader.takeField(cursors[4]), reader.takeField(cursors[5]),
                                    reader.takeField(cursors[6]), reader.takeField(cursors[7]),
                                    reader.takeField(cursors[8]), reader.takeField(cursors[9])});
    } while (reader.remainingContains(time));

    // A much longer earlier log must not keep its room.
    if (records.capacity() - records.size() > records.size() / 8 + 16)
        records.shrink_to_fit();
    parsed.consumed = reader.consumed();
    return parsed;
}

} // namespace account
