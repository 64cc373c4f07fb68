/*
 * Feeds a table of addresses to splitHostPort(), one test per row, and checks whether each is
 * accepted and which host and port come out.
 */
#include "common/hostport.h"

#include <gtest/gtest.h>

namespace {

// Rows with valid set to false leave host and port as fillers, which are not compared.
struct SplitCase {
    const char* text;
    bool valid;
    const char* host;
    std::uint16_t port;
};

// GoogleTest finds this by the argument's namespace and prints the address instead of the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const SplitCase& c)
{
    return out << '"' << c.text << '"';
}

class SplitHostPort : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitHostPort, SplitsAtTheLastColon)
{
    const SplitCase& c = GetParam();
    const auto split = common::splitHostPort(c.text);
    ASSERT_EQ(split.has_value(), c.valid) << c.text;
    if (split) {
        EXPECT_EQ(split->host, c.host);
        EXPECT_EQ(split->port, c.port);
    }
}

// The last colon splits, so "::1:80" gives host "::1" and port 80. Ports run from 0 to 65535, in
// digits alone.
INSTANTIATE_TEST_SUITE_P(
    Addresses, SplitHostPort,
    testing::Values(SplitCase{"127.0.0.1:1250", true, "127.0.0.1", 1250},
                    SplitCase{"localhost:0", true, "localhost", 0},
                    SplitCase{"[::1]:65535", true, "::1", 65535},
                    SplitCase{"::1:80", true, "::1", 80}, SplitCase{"h:65536", false, "", 0},
                    SplitCase{"h:99999999999999999999", false, "", 0},
                    SplitCase{"h:-1", false, "", 0}, SplitCase{"h:+1", false, "", 0},
                    SplitCase{"h: 1", false, "", 0}, SplitCase{"h:1x", false, "", 0},
                    SplitCase{"h:", false, "", 0}, SplitCase{":1250", false, "", 0},
                    SplitCase{"[]:1250", false, "", 0}, SplitCase{"1250", false, "", 0},
                    SplitCase{"", false, "", 0}));

} // namespace
