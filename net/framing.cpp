#include "framing.h"

#include <algorithm>
#include <cstring>

namespace net {

namespace {

// Position of the first "***" at or after `from`, or npos. memchr finds the stars; most bytes
// of a message are no star, so this runs at close to memchr's speed.
std::size_t findTerminator(std::string_view text, std::size_t from)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin + from;
    while (p + 3 <= end) {
        const void* star = std::memchr(p, '*', static_cast<std::size_t>(end - p - 2));
        if (!star)
            return std::string_view::npos;
        const char* s = static_cast<const char*>(star);
        if (s[1] == '*' && s[2] == '*')
            return static_cast<std::size_t>(s - begin);
        p = s + 1;
    }
    return std::string_view::npos;
}

} // namespace

std::size_t Framer::nextTerminator(std::size_t from) const
{
    return findTerminator(m_pending, from);
}

void Framer::keepFrom(std::size_t start, bool scanned)
{
    m_pending.erase(0, start);
    if (scanned)
        scanOnFromTail();
    else
        m_scanFrom = 0;
}

void Framer::scanOnFromTail()
{
    // A terminator may still start in the last two bytes once more text arrives.
    m_scanFrom = m_pending.size() < 2 ? 0 : m_pending.size() - 2;
}

MessageBatch Framer::feed(std::string_view received)
{
    m_pending.append(received);
    return split();
}

MessageBatch Framer::feedOwned(std::string&& received)
{
    if (m_pending.empty())
        m_pending = std::move(received);
    else
        m_pending.append(received);
    return split();
}

MessageBatch Framer::split()
{
    MessageBatch batch;
    std::size_t at = findTerminator(m_pending, m_scanFrom);
    if (at == std::string::npos) {
        scanOnFromTail();
        return batch;
    }

    batch.m_text = std::move(m_pending);
    m_pending = std::string();
    const std::string_view text = batch.m_text;
    // A long receive is mostly a burst of one kind of message (a crowded room's comings and
    // goings): room for as many more as the first one's length goes into the text spares the
    // copies of a growing list. A guess too small only grows it; the room asked for is never
    // more than the text's own size.
    const std::size_t guess = text.size() / (at + kTerminator.size());
    batch.m_spans.reserve(
        std::min(guess + guess / 4 + 1, text.size() / sizeof(MessageBatch::Span) + 1));
    std::size_t start = 0;
    while (at != std::string_view::npos) {
        batch.m_spans.push_back({start, at - start});
        start = at + kTerminator.size();
        at = findTerminator(text, start);
    }
    m_pending.assign(text.substr(start));
    scanOnFromTail();
    return batch;
}

} // namespace net
