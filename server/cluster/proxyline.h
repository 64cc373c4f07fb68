#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// The line a TCP balancer (HAProxy's send-proxy) puts in front of each connection it opens to
// a node, naming the client it stands for: "PROXY TCP4 203.0.113.7 127.0.0.1 51000 1250\r\n",
// or "PROXY UNKNOWN\r\n" for its own health checks. Version 1 of the protocol, text.
struct ProxyLine {
    enum class State { Incomplete, Done, Bad };
    State state = State::Incomplete;
    std::string address; // empty for UNKNOWN: the connection's own address stands
    std::uint16_t port = 0;
    std::size_t length = 0; // bytes the line took, its CR LF included
};

// Reads the line from the start of what a connection has sent so far.
ProxyLine readProxyLine(std::string_view input);

} // namespace server
