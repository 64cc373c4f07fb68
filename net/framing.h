#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace net {

inline constexpr std::string_view kTerminator = "***";

// The complete messages of one receive. It owns the text the messages point into, so a
// nested receive (a box opened while a message is handled) cannot pull it from under them.
class MessageBatch final {
public:
    bool empty() const { return m_spans.empty(); }
    std::size_t size() const { return m_spans.size(); }
    std::string_view operator[](std::size_t i) const
    {
        return std::string_view(m_text).substr(m_spans[i].offset, m_spans[i].length);
    }

private:
    friend class Framer;
    // Offsets rather than views: a short text lives inside the string object itself and
    // would move with the batch.
    struct Span {
        std::size_t offset;
        std::size_t length;
    };
    std::string m_text;
    std::vector<Span> m_spans;
};

// Cuts received text into messages at each "***" and carries the unterminated rest over to
// the next receive. Text already scanned is not scanned again, so one huge message arriving
// in many pieces costs time linear in its size.
class Framer final {
public:
    // Joins the carried-over text and `received`, splits off every complete message (without
    // its terminator, untrimmed) and keeps the rest as the new carried-over text.
    MessageBatch feed(std::string_view received);
    // The same for a received text the caller gives up: with nothing carried over, the batch
    // keeps its buffer, so a burst of many messages is not copied again.
    MessageBatch feedOwned(std::string&& received);

    // The same cut, for a reader that may stop part-way: `take(message)` is called for each
    // complete message in turn, and once it returns false no further message is cut (a read
    // of 64 KiB holds some twenty thousand empty ones; the server closes a flooding
    // connection after its 201st). What was not taken stays carried over, whole messages
    // and all. The message is valid only during its call, which must not feed this framer.
    // True when every complete message was taken.
    template <typename Take>
    bool feed(std::string_view received, Take&& take)
    {
        m_pending.append(received);
        std::size_t start = 0;
        for (std::size_t at = nextTerminator(m_scanFrom); at != std::string::npos;
             at = nextTerminator(start)) {
            const std::string_view message(m_pending.data() + start, at - start);
            start = at + kTerminator.size();
            if (!take(message)) {
                keepFrom(start, false);
                return false;
            }
        }
        keepFrom(start, true);
        return true;
    }

    const std::string& pending() const { return m_pending; }

private:
    // Position in m_pending of the first terminator at or after `from`, or npos.
    std::size_t nextTerminator(std::size_t from) const;
    // Drops m_pending's first `start` bytes, already cut; `scanned`: what is left holds no
    // terminator.
    void keepFrom(std::size_t start, bool scanned);
    // m_pending holds no whole message: the next search starts where a terminator could.
    void scanOnFromTail();
    // Splits m_pending, which has just grown, as feed() does.
    MessageBatch split();

    std::string m_pending;
    // Where the search for the next terminator resumes in m_pending.
    std::size_t m_scanFrom = 0;
};

} // namespace net
