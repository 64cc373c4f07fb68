// A connection in memory against one over TCP: the same session, played on a fresh server
// each time, gets the same bytes and the same end. The fuzzer plays its clients in memory;
// whatever it finds there holds for the sockets only while the two agree.

#include "harness.h"

#include "server/epolltransport.h"
#include "server/memorytransport.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTemporaryDir>
#include <QTcpSocket>

#include <fcntl.h>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using server::MemoryPeer;
using server::MemoryTransport;
using server_tests::Harness;
using server_tests::waitUntil;

// One client's raw bytes, either way.
class Line {
public:
    virtual ~Line() = default;
    virtual void send(std::string_view bytes) = 0;
    // Everything the server has sent so far.
    virtual const std::string& received() = 0;
    virtual bool closed() = 0;
};

class TcpLine final : public Line {
public:
    explicit TcpLine(Harness& harness)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket,
                         [this] { m_bytes += m_socket.readAll().toStdString(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, &m_socket, [this] {
            if (m_socket.isOpen())
                m_bytes += m_socket.readAll().toStdString();
            m_closed = true;
        });
        m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), harness.port());
        EXPECT_TRUE(waitUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }));
    }
    void send(std::string_view bytes) override
    {
        m_socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        m_socket.flush();
    }
    const std::string& received() override { return m_bytes; }
    bool closed() override { return m_closed; }

private:
    QTcpSocket m_socket;
    std::string m_bytes;
    bool m_closed = false;
};

class MemoryLine final : public Line {
public:
    explicit MemoryLine(Harness& harness) : m_peer(open(harness)) {}
    ~MemoryLine() override { m_peer.close(); }
    void send(std::string_view bytes) override { m_peer.send(bytes); }
    const std::string& received() override
    {
        m_bytes += m_peer.take();
        return m_bytes;
    }
    bool closed() override { return m_peer.closed() != MemoryPeer::Closed::No; }

private:
    static MemoryPeer open(Harness& harness)
    {
        auto ends = MemoryTransport::open("127.0.0.1", 50000);
        harness.server().open(std::move(ends.server));
        return std::move(ends.peer);
    }
    MemoryPeer m_peer;
    std::string m_bytes;
};

struct Step {
    enum Kind { Send, WaitFor, SecondLogsIn } kind;
    std::string text;
};

struct Session {
    const char* name;
    std::vector<Step> steps;
    // In what the server sent, so that two empty transcripts do not pass for agreement.
    std::string mustSee;
};

void PrintTo(const Session& session, std::ostream* out)
{
    *out << session.name;
}

struct Transcript {
    std::string bytes;
    bool closed = false;
};

// Plays the session on a fresh server, then waits for the server to close the connection:
// every session here ends that way, so nothing is left to timing.
template <typename L> Transcript play(const Session& session)
{
    Harness harness;
    // Rates are counted exactly, however slowly a loaded machine works through a burst.
    harness.freezeClock();
    harness.addAccount("alice", "alice-pw", common::Money::fromDollars(10));
    L line(harness);
    std::unique_ptr<L> second;
    for (const Step& step : session.steps) {
        switch (step.kind) {
        case Step::Send:
            line.send(step.text);
            break;
        case Step::WaitFor:
            EXPECT_TRUE(waitUntil([&] {
                return line.received().find(step.text) != std::string::npos;
            })) << step.text;
            break;
        case Step::SecondLogsIn:
            second = std::make_unique<L>(harness);
            second->send(step.text);
            break;
        }
    }
    Transcript out;
    out.closed = waitUntil([&] { return line.closed(); });
    out.bytes = line.received();
    return out;
}

class TransportTest : public testing::TestWithParam<Session> {};

TEST_P(TransportTest, GivesTheSameBytesAndCloseInMemoryAsOverTcp)
{
    const Session& session = GetParam();
    const Transcript tcp = play<TcpLine>(session);
    const Transcript memory = play<MemoryLine>(session);
    EXPECT_TRUE(tcp.closed);
    EXPECT_EQ(memory.closed, tcp.closed);
    EXPECT_EQ(memory.bytes, tcp.bytes);
    EXPECT_NE(tcp.bytes.find(session.mustSee), std::string::npos) << tcp.bytes;
}

std::string repeated(std::string_view text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, TransportTest,
    testing::Values(
        Session{"WrongPassword", {{Step::Send, "LOGIN:alice:wrong***"}}, "INVALID_LOGIN"},
        Session{"RequestBeforeLogin", {{Step::Send, "OPT_IN***LOGIN:alice:alice-pw***"}},
                "NOT_LOGGED_IN"},
        Session{"NewAccount",
                {{Step::Send,
                  "NEW_ACCOUNT:FNAME:Dan;LNAME:Doe;EMAIL:dan@example.com;UNAME:danny;PWORD:danny-pw;***"}},
                "ACCOUNT_CREATED"},
        // Cut mid-terminator and mid-message, sent while the login waits on its hash; ended
        // by a second login of the same account, which takes the session over.
        Session{"PlayerTakenOver",
                {{Step::Send, "LOGIN:alice:alice-pw*"},
                 {Step::Send, "**CURRENT_QUESTION?***JOIN_RO"},
                 {Step::Send, "OM:$0.00/$0.00***GET_LOG***"},
                 {Step::WaitFor, "NO_LOG_FILE"},
                 {Step::SecondLogsIn, "LOGIN:alice:alice-pw***"}},
                "ALREADY_LOGGED_IN"},
        Session{"UnterminatedOverTheLimit", {{Step::Send, std::string(70 * 1024, 'x')}}, ""},
        Session{"MessageFlood", {{Step::Send, repeated("***", 201)}}, ""},
        Session{"FloodAfterLogin",
                {{Step::Send, "LOGIN:alice:alice-pw***"},
                 {Step::WaitFor, "LOGIN_SUCCESSFUL"},
                 {Step::Send, repeated("x***", 201)}},
                "LOGIN_SUCCESSFUL"}),
    [](const testing::TestParamInfo<Session>& info) { return std::string(info.param.name); });

// A descriptor the epoll set refuses to watch would never be read nor closed: a player left
// hanging and a descriptor held for good. It goes at its start instead, as a dropped peer does.
TEST(EpollTransportTest, ADescriptorTheSetCannotWatchIsGoneAtItsStart)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("not-a-socket")).toLocal8Bit();
    // epoll refuses regular files, as it refuses a socket once the user's watches run out.
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0);
    server::EpollSockets set;
    auto transport = set.adopt(descriptor, 1024);
    bool gone = false;
    transport->start({[] {}, [&] { gone = true; }});
    EXPECT_TRUE(waitUntil([&] { return gone; }));
    EXPECT_FALSE(transport->connected());
    EXPECT_EQ(transport->descriptor(), -1);
}

} // namespace
