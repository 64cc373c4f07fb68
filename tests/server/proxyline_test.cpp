/*
 * Gives the first bytes of a connection to readProxyLine and checks the state it reports. For a
 * finished line it also checks the address, the port and the length. One table covers whole lines,
 * lines still arriving and input to be refused.
 */
#include "server/cluster/proxyline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using State = server::ProxyLine::State;

// The last three fields count just for State::Done. length is the size of the line with its
// "\r\n", which is where the client's own bytes begin.
struct Case {
    const char* what;
    std::string input;
    State state;
    std::string address;
    std::uint16_t port;
    std::size_t length;
};

// What a node makes of the first bytes of a connection behind the balancer.
TEST(ProxyLine, ReadsTheClientsAddressOrRefusesTheConnection)
{
    const std::string v4 = "PROXY TCP4 203.0.113.7 127.0.0.1 51000 1250\r\n";
    const std::string v6 = "PROXY TCP6 2001:db8::1 ::1 40000 1250\r\n";
    // Of the two addresses and ports, the first of each is expected. "PROXY UNKNOWN" and its line
    // end make 13 + 2 = 15 bytes. Text with no line end is Incomplete while short, but the last
    // row has 11 + 120 = 131 bytes, past the limit, and is Bad.
    const Case cases[] = {
        {"an IPv4 client", v4, State::Done, "203.0.113.7", 51000, v4.size()},
        {"the client's first request behind it", v4 + "LOGIN:bob:x***", State::Done,
         "203.0.113.7", 51000, v4.size()},
        {"an IPv6 client", v6, State::Done, "2001:db8::1", 40000, v6.size()},
        {"a health check", "PROXY UNKNOWN\r\n", State::Done, "", 0, 15},
        {"not yet whole", "PROXY TCP4 203.0.113.7 127.0.", State::Incomplete, "", 0, 0},
        {"only the start of the signature", "PRO", State::Incomplete, "", 0, 0},
        {"a client that came past the balancer", "LOGIN:bob:x***", State::Bad, "", 0, 0},
        {"an address that is none", "PROXY TCP4 203.0.113.999 127.0.0.1 1 2\r\n", State::Bad, "",
         0, 0},
        {"IPv6 named as TCP4", "PROXY TCP4 2001:db8::1 ::1 1 2\r\n", State::Bad, "", 0, 0},
        {"a port out of range", "PROXY TCP4 203.0.113.7 127.0.0.1 65536 1250\r\n", State::Bad, "",
         0, 0},
        {"a port with a sign", "PROXY TCP4 203.0.113.7 127.0.0.1 +1 1250\r\n", State::Bad, "", 0,
         0},
        {"a field short", "PROXY TCP4 203.0.113.7 127.0.0.1 51000\r\n", State::Bad, "", 0, 0},
        {"an unknown protocol", "PROXY UDP4 203.0.113.7 127.0.0.1 1 2\r\n", State::Bad, "", 0, 0},
        {"no end within the protocol's 107 bytes", "PROXY TCP4 " + std::string(120, '1'),
         State::Bad, "", 0, 0},
    };
    for (const Case& c : cases) {
        const server::ProxyLine line = server::readProxyLine(c.input);
        EXPECT_EQ(line.state, c.state) << c.what;
        // A line that is Incomplete or Bad is judged by its state alone.
        if (c.state != State::Done)
            continue;
        EXPECT_EQ(line.address, c.address) << c.what;
        EXPECT_EQ(line.port, c.port) << c.what;
        EXPECT_EQ(line.length, c.length) << c.what;
    }
}

} // namespace
