/*
 * Builds synthetic transaction logs whose text depends only on the record index, so equal sizes
 * give identical bytes on every run. makeLog reserves the space and calls appendRecord once per
 * index. Each field is a tag, its value and the terminator ";;;".
 */
#pragma once

// What both records benchmarks feed the window: a connection that is never asked, and logs of
// records of about 300 bytes, the size a real entry with a typical question has.

#include "net/connection.h"

#include <string>

namespace bench_logs {

class NoConnection final : public net::Connection {
public:
    bool active() const override { return false; }
    void setActive(bool) override {}
    const std::string& host() const override { return m_host; }
    void setHost(std::string host) override { m_host = std::move(host); }
    std::uint16_t port() const override { return 1250; }
    void setPort(std::uint16_t) override {}
    void sendText(std::string_view) override {}
    std::string readAvailable() override { return {}; }

private:
    std::string m_host;
};

// Keeps the last two digits, zero-padded: 7 gives "07", 123 gives "23". n must not be negative, or
// the characters fall below '0'.
inline std::string two(int n)
{
    return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

inline void appendRecord(std::string& log, int i, bool withCorrectTag = true)
{
    log += "TIME:" + two(i / 3600 % 24) + ":" + two(i / 60 % 60) + ":" + two(i % 60) + ";;;";
    // The day stops at 28, so it is valid in any month; i = 30 gives 07/03.
    log += "DATE:" + two(i % 12 + 1) + "/" + two(i % 28 + 1) + "/2026;;;";
    log += "QAMOUNT:$" + std::to_string(i % 50 + 1) + ".2;;;";
    log += "BALBEFORE:$" + std::to_string(1000 + i % 9000) + ".5;;;";
    log += "BALAFTER:$" + std::to_string(1000 + (i * 7) % 9000) + ".25;;;";
    log += "QUESTION:Question number " + std::to_string(i) +
           ": which of the following rivers flows through the most countries on its way to "
           "the sea, counting every country it touches?;;;";
    log += "YANSWER:";
    log += static_cast<char>('A' + i % 4);
    log += ";;;CANSWER:";
    log += static_cast<char>('A' + i / 4 % 4);
    // Without the tag the terminator still closes CANSWER, and the Y or N becomes an untagged
    // segment.
    log += withCorrectTag ? ";;;CORRECT:" : ";;;";
    log += i % 2 ? "Y" : "N";
    log += ";;;PRIZE:$" + std::to_string(i % 100) + ".00;;;";
}

inline std::string makeLog(int records)
{
    std::string log;
    // A record stays under 310 bytes, so appending never reallocates.
    log.reserve(static_cast<std::size_t>(records) * 310);
    for (int i = 0; i < records; ++i)
        appendRecord(log, i);
    return log;
}

} // namespace bench_logs
