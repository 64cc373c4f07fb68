// The writer of a turn's output on real loopback TCP sockets: each socket gets its own bytes
// whole and in order, a socket that takes only part says how much it took, and a closed one
// says why, whether the caller's thread writes alone or the helpers join in.

#include "server/socketwriter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using server::SocketWriter;

// A connected pair of loopback TCP sockets: `ours` is written, `theirs` read.
struct Pair {
    int ours = -1;
    int theirs = -1;
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
    Pair(Pair&& o) noexcept : ours(std::exchange(o.ours, -1)), theirs(std::exchange(o.theirs, -1)) {}
    Pair() = default;
    ~Pair()
    {
        if (ours >= 0)
            close(ours);
        if (theirs >= 0)
            close(theirs);
    }
};

// Small buffers on both ends when `small`: a large write can then only go in part.
Pair connectedPair(int listener, bool small)
{
    sockaddr_in at{};
    socklen_t length = sizeof at;
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
    Pair p;
    p.ours = socket(AF_INET, SOCK_STREAM, 0);
    if (small) {
        const int size = 16 * 1024;
        setsockopt(p.ours, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    EXPECT_EQ(connect(p.ours, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    p.theirs = accept(listener, nullptr, nullptr);
    if (small) {
        const int size = 16 * 1024;
        setsockopt(p.theirs, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    return p;
}

// Everything `fd` has until `size` bytes came or nothing more comes within a while.
std::string readUpTo(int fd, std::size_t size)
{
    std::string got;
    char buffer[65536];
    while (got.size() < size) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

struct Case {
    const char* name;
    int threads;
    std::size_t sockets;
};

class SocketWriterTest : public testing::TestWithParam<Case> {};

TEST_P(SocketWriterTest, EachSocketGetsItsOwnBytesAndAFullOrClosedOneSaysSo)
{
    const Case c = GetParam();
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(listen(listener, 512), 0);

    // The first socket gets far more than its small buffers hold; the second is shut for
    // writing; every other gets a few lines of its own.
    std::vector<Pair> pairs;
    std::vector<std::string> payloads;
    for (std::size_t i = 0; i < c.sockets; ++i) {
        pairs.push_back(connectedPair(listener, i == 0));
        std::string text;
        for (int line = 0; line < 3 + static_cast<int>(i % 5); ++line)
            text += "COMPETITOR=load" + std::to_string(i) + "." + std::to_string(line) + "***";
        payloads.push_back(i == 0 ? std::string(4 * 1024 * 1024, 'x') : text);
    }
    close(listener);
    shutdown(pairs[1].ours, SHUT_WR);

    std::vector<SocketWriter::Job> jobs;
    for (std::size_t i = 0; i < c.sockets; ++i)
        jobs.push_back({pairs[i].ours, payloads[i]});
    SocketWriter writer(c.threads);
    writer.write(jobs);

    EXPECT_GT(jobs[0].written, 0u);
    EXPECT_LT(jobs[0].written, payloads[0].size());
    EXPECT_EQ(jobs[0].error, 0);
    EXPECT_EQ(jobs[1].written, 0u);
    EXPECT_EQ(jobs[1].error, EPIPE);
    EXPECT_EQ(readUpTo(pairs[0].theirs, jobs[0].written), payloads[0].substr(0, jobs[0].written));
    for (std::size_t i = 2; i < c.sockets; ++i) {
        EXPECT_EQ(jobs[i].written, payloads[i].size()) << i;
        EXPECT_EQ(jobs[i].error, 0) << i;
        EXPECT_EQ(readUpTo(pairs[i].theirs, payloads[i].size()), payloads[i]) << i;
    }

    // The same writer again, for the next turn: the rest of the first socket's bytes.
    std::vector<SocketWriter::Job> rest{{pairs[0].ours, std::string_view(payloads[0]).substr(jobs[0].written)}};
    writer.write(rest);
    EXPECT_GT(rest[0].written, 0u);
}

INSTANTIATE_TEST_SUITE_P(Writers, SocketWriterTest,
                         testing::Values(Case{"CallerAlone", 0, 200},
                                         Case{"FewSocketsStayOnTheCaller", 3, 10},
                                         Case{"HelpersJoinIn", 3, 300}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
