#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace server {

// One line per event on standard error, each headed by the local time to the millisecond.
// Nothing that a client typed as a password ever reaches it; texts from clients are passed
// through printable() first.
class ServerLog final {
public:
    using Sink = std::function<void(std::string_view line)>;

    ServerLog(); // standard error
    explicit ServerLog(Sink sink);

    void line(std::string_view text) const;

    // Control bytes and bytes above 126 as "?", cut to `max` characters: a log line stays
    // one line and cannot be forged by a client.
    static std::string printable(std::string_view text, std::size_t max = 40);

private:
    Sink m_sink;
};

} // namespace server
