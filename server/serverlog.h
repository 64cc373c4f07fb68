#pragma once

#include "common/money.h"

#include <concepts>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

// One field of an event line.
struct LogField {
    LogField(std::string_view k, std::string_view v) : key(k), value(v) {}
    template <std::integral T> LogField(std::string_view k, T v) : key(k), value(std::to_string(v))
    {
    }
    // Money as a player reads it, "$2.20".
    LogField(std::string_view k, common::Money amount);

    std::string_view key;
    std::string value;
};

// One line per event on standard error, each headed by the local time to the millisecond and
// then written as key=value fields, `event` first:
//
//   2026-05-01T12:00:00.000 event=login result=ok conn=3 account=bob addr=127.0.0.1
//
// so that an operator's tools can pick lines apart without knowing every event. A field with
// no value is left out. A value with a blank, a quote, a backslash or an equals sign is
// written in double quotes with `\"` and `\\` inside. Control bytes and bytes above 126 become "?":
// a line stays one line and cannot be forged by a client. Nothing that a client typed as a
// password, no password hash, key or database password ever reaches it.
class ServerLog final {
public:
    using Sink = std::function<void(std::string_view line)>;

    ServerLog(); // standard error
    explicit ServerLog(Sink sink);

    void event(std::string_view name, std::initializer_list<LogField> fields = {}) const;

    // The line after its time stamp.
    static std::string eventText(std::string_view name, std::initializer_list<LogField> fields);
    // The fields of an event line (with or without its time stamp), in order; an empty list
    // when it is not one.
    static std::vector<std::pair<std::string, std::string>> parse(std::string_view line);

    // Control bytes and bytes above 126 as "?", cut to `max` characters.
    static std::string printable(std::string_view text, std::size_t max = 40);

private:
    void line(std::string_view text) const;

    Sink m_sink;
};

} // namespace server
