/*
 * Runs net::TcpConnection against a QTcpServer on the loopback interface, with both ends advancing
 * while a test spins the event loop. The fixture points the connection at the server's port and
 * collects accepted sockets in `peers`, while a Recorder attached to the connection keeps the
 * events and bytes that the tests compare. A typical test connects, acts on one end, and waits for
 * the recorder or the peer to change. Where it asserts that nothing more happened, it drains the
 * queued events first, or a late event would go unnoticed.
 */
#include "net/tcpconnection.h"
#include "support/closedport.h"
#include "support/connectionrecorder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Generous: a passing run never waits it out, and a loaded machine with sanitizers is slow.
constexpr int kTimeoutMs = 30000;

using testing_support::Recorder;

// Puts one space between events, so {"connected", "close"} gives "connected close" and an empty
// list gives "". One string comparison then checks kind, order and count together.
std::string joined(const std::vector<std::string>& events)
{
    std::string out;
    for (const auto& e : events)
        out += (out.empty() ? "" : " ") + e;
    return out;
}

class TcpConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, so the number has to be read back before the
        // connection can be pointed at it.
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        port = m_server.serverPort();
        connection.setPort(port);
        // One signal may stand for several waiting sockets, hence the loop until null. The sockets
        // are children of m_server, which deletes them.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* peer = m_server.nextPendingConnection())
                peers.push_back(peer);
        });
    }

    void TearDown() override
    {
        // The connection is switched off first, then deletions posted with deleteLater() are
        // carried out here, while the fixture's members still exist. No event loop runs after this
        // point to do it.
        connection.setActive(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Processes events until `done` returns true or the limit passes, and returns which it was.
    // `done` is called repeatedly, which peerReads() relies on to gather its bytes piece by piece.
    static bool waitFor(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(done, kTimeoutMs);
    }

    // The client's event and the server's accept can come in either order, so both are awaited;
    // afterwards peers[0] is the other end. The counts of 1 make this fit for the first connection
    // of a test.
    void connectPeer()
    {
        connection.setActive(true);
        ASSERT_TRUE(waitFor([&] { return recorder.count("connected") == 1 && peers.size() == 1; }))
            << "events: " << joined(recorder.events);
    }

    // Reads what the peer gets until it has as much as `expected`, then compares the whole.
    static ::testing::AssertionResult peerReads(QTcpSocket& peer, const std::string& expected)
    {
        // Extra bytes that have arrived by then fail the comparison too, because the whole of
        // `got` is compared. A timeout needs no branch of its own: it shows up as a short read in
        // the message.
        QByteArray got;
        waitFor([&] {
            got += peer.readAll();
            return got.size() >= static_cast<qsizetype>(expected.size());
        });
        if (got.toStdString() == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the peer read '" << got.left(200).toStdString() << "' (" << got.size()
               << " bytes of " << expected.size() << ")";
    }

    // Lets every event queued so far reach the recorder.
    void drain()
    {
        // The queued call lines up behind the events already posted to the connection, so once it
        // has run they have been delivered.
        bool done = false;
        QMetaObject::invokeMethod(
            &connection, [&done] { done = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(waitFor([&] { return done; }));
    }

    // Uses the fixture's `port`, so a test that points the connection elsewhere must change `port`
    // as well.
    std::string notConnectedText() const
    {
        return "(Host 127.0.0.1:" + std::to_string(port) + ") Socket not connected";
    }

    // Checks the exception type and its exact text; `when` names the moment in the failure
    // message.
    void expectSendFails(const char* when)
    {
        try {
            connection.sendText("GET_LOG***");
            ADD_FAILURE() << "send " << when << " did not fail";
        } catch (const net::NotConnectedError& e) {
            EXPECT_EQ(std::string(e.what()), notConnectedText()) << when;
        }
    }

    QTcpServer m_server;
    std::uint16_t port = 0;
    // Borrowed pointers in order of acceptance: after a reconnect, peers[1] is the new socket and
    // peers[0] the old one.
    std::vector<QTcpSocket*> peers;
    net::TcpConnection connection{"127.0.0.1"};
    // Must stay declared after `connection`, which it is built on.
    Recorder recorder{connection};
};

TEST_F(TcpConnectionTest, ConnectsAndSendsEachRequestWhole)
{
    EXPECT_FALSE(connection.active());
    connection.setActive(true);
    EXPECT_TRUE(connection.active());
    ASSERT_TRUE(waitFor([&] { return recorder.count("connected") == 1 && peers.size() == 1; }));

    const std::string login = "LOGIN:bob:pw***";
    const std::string big(200000, 'x');
    // Three sends without a pause: the peer must get 15 + 20 + 200000 = 200035 bytes, in sending
    // order and with nothing lost between them.
    connection.sendText(login);
    connection.sendText("CURRENT_QUESTION?***");
    connection.sendText(big);
    const std::string expected = login + "CURRENT_QUESTION?***" + big;
    EXPECT_TRUE(peerReads(*peers[0], expected));
    EXPECT_EQ(joined(recorder.events), "connected");
}

TEST_F(TcpConnectionTest, RefusedAttemptReportsFailureAndStaysActive)
{
    const testing_support::ClosedPort closed;
    ASSERT_TRUE(closed.valid());
    const quint16 closedPort = closed.port();
    // Keeps notConnectedText() in step with the port the connection is really given.
    port = closedPort;
    connection.setPort(closedPort);
    connection.setActive(true);
    ASSERT_TRUE(waitFor([&] { return recorder.count("failed") == 1; }));
    drain();
    EXPECT_EQ(joined(recorder.events), "failed"); // no close after a failed attempt
    EXPECT_TRUE(connection.active());
    expectSendFails("after a failed attempt");

    // Only false, then true, starts a fresh attempt.
    connection.setActive(false);
    connection.setActive(true);
    ASSERT_TRUE(waitFor([&] { return recorder.count("failed") == 2; }));
    drain();
    EXPECT_EQ(joined(recorder.events), "failed failed");
}

TEST_F(TcpConnectionTest, SendFailsUntilConnected)
{
    expectSendFails("before the first attempt");
    connection.setActive(true);
    // The event loop has not turned since setActive(true), so the attempt is still pending here.
    expectSendFails("while connecting");
    ASSERT_TRUE(waitFor([&] { return recorder.count("connected") == 1; }));
    EXPECT_NO_THROW(connection.sendText("OPT_IN***"));
    connection.setActive(false);
    expectSendFails("after closing");
}

TEST_F(TcpConnectionTest, EmptyHostRefusesToStart)
{
    net::TcpConnection unnamed;
    Recorder events(unnamed);
    unnamed.setPort(port);
    try {
        unnamed.setActive(true);
        FAIL() << "no error";
    } catch (const net::HostNotSetError& e) {
        EXPECT_STREQ(e.what(), "Host not set");
    }
    // The failed start must leave the connection inactive. Otherwise the setActive(true) below
    // would set the value it already has and start nothing.
    EXPECT_FALSE(unnamed.active());

    unnamed.setHost("127.0.0.1");
    unnamed.setActive(true);
    EXPECT_TRUE(waitFor([&] { return events.count("connected") == 1; }));
}

TEST_F(TcpConnectionTest, SettingTheSameValueAgainDoesNothing)
{
    connection.setActive(false);
    EXPECT_FALSE(connection.active());
    connectPeer();
    connection.setActive(true); // must not restart the connection
    connection.sendText("JOIN_ROOM:$11.00/$20.00***");
    ASSERT_TRUE(peerReads(*peers[0], "JOIN_ROOM:$11.00/$20.00***"));
    drain();
    // A restart would have closed this socket and added a second peer, so the state and the count
    // together rule it out.
    EXPECT_EQ(peers[0]->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(peers.size(), 1u);
    EXPECT_EQ(joined(recorder.events), "connected");
}

TEST_F(TcpConnectionTest, SwitchingOffClosesSilently)
{
    connectPeer();
    connection.setActive(false);
    EXPECT_FALSE(connection.active());
    // The peer does see the connection end; it is the local side that gets no event for its own
    // switch-off.
    ASSERT_TRUE(waitFor([&] { return peers[0]->state() == QAbstractSocket::UnconnectedState; }));
    drain();
    EXPECT_EQ(joined(recorder.events), "connected"); // no close event
    connection.setActive(false);
    drain();
    EXPECT_EQ(joined(recorder.events), "connected");
}

TEST_F(TcpConnectionTest, ReceivedBytesAreReadAtTheDataEvent)
{
    // Reading without a connection gives an empty string, whereas sendText() throws.
    EXPECT_EQ(connection.readAvailable(), "");
    connectPeer();
    // The write stops in the middle of "Time:30***". The fragment "Ti" has to be delivered as it
    // is, without waiting for the closing asterisks.
    peers[0]->write("COMPETITOR bob***Ti");
    ASSERT_TRUE(waitFor([&] { return recorder.received == "COMPETITOR bob***Ti"; }))
        << recorder.received;
    EXPECT_EQ(connection.readAvailable(), ""); // nothing is read twice
    peers[0]->write("me:30***");
    ASSERT_TRUE(waitFor([&] { return recorder.received == "COMPETITOR bob***Time:30***"; }));
    EXPECT_EQ(recorder.events.front(), "connected");
    EXPECT_EQ(recorder.count("close"), 0);
}

TEST_F(TcpConnectionTest, PeersLastWordsAreReadBeforeItsClose)
{
    // As the main window does: the close handler switches the connection off.
    recorder.whenClosed = [&] { connection.setActive(false); };
    connectPeer();
    std::string last(300000, 'a');
    last += "NOT_LOGGED_IN***";
    peers[0]->write(last.data(), static_cast<qint64>(last.size()));
    // disconnectFromHost() sends what is still buffered before it closes, so the close follows
    // 300000 + 16 bytes of data. receivedAtClose must already be 300016, or the handler that
    // switches the connection off would cut the text short.
    peers[0]->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return recorder.count("close") == 1; }))
        << "events: " << joined(recorder.events) << ", received " << recorder.received.size();
    EXPECT_EQ(recorder.receivedAtClose, last.size());
    EXPECT_TRUE(recorder.received == last);
    EXPECT_EQ(recorder.events.back(), "close");
    EXPECT_FALSE(connection.active());
}

TEST_F(TcpConnectionTest, PeerResetIsAClose)
{
    connectPeer();
    // abort() drops the connection at once instead of closing it in order. After a successful
    // connect this must appear as one "close", not as "failed".
    peers[0]->abort();
    ASSERT_TRUE(waitFor([&] { return recorder.count("close") == 1; }))
        << "events: " << joined(recorder.events);
    drain();
    EXPECT_EQ(joined(recorder.events), "connected close");
    EXPECT_TRUE(connection.active()); // only the logic's close handler switches it off
    expectSendFails("after the peer went away");
}

TEST_F(TcpConnectionTest, BurstIsReadInSlicesWithTheEventLoopTurning)
{
    // A zero-interval timer fires as the event loop turns, so the tick count stored with a slice
    // tells whether the loop ran since the slice before it.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });
    struct Slice {
        std::size_t size;
        int ticks;
    };
    std::vector<Slice> slices;
    recorder.whenData = [&](const std::string& text) {
        if (!text.empty())
            slices.push_back({text.size(), ticks});
    };
    connectPeer();
    ticker.start();

    const std::string burst(1024 * 1024, 'b');
    peers[0]->write(burst.data(), static_cast<qint64>(burst.size()));
    ASSERT_TRUE(waitFor([&] { return recorder.received.size() >= burst.size(); }));
    EXPECT_TRUE(recorder.received == burst);

    // The fewest slices that can carry the burst. With slices of 64 KiB, for example, 1 MiB would
    // take at least 16.
    ASSERT_GE(slices.size(), burst.size() / net::TcpConnection::kReadSlice);
    for (std::size_t i = 0; i < slices.size(); ++i) {
        EXPECT_LE(slices[i].size, static_cast<std::size_t>(net::TcpConnection::kReadSlice))
            << "slice " << i;
        if (i > 0) {
            EXPECT_GT(slices[i].ticks, slices[i - 1].ticks)
                << "no timer between slice " << i - 1 << " and " << i;
        }
    }
}

// Sees the next queued call the connection receives just before it runs.
class BeforeNextQueuedCall final : public QObject {
public:
    // Runs once: the filter empties it before calling it, so an empty `action` afterwards proves
    // that a queued call came by.
    std::function<void()> action;

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt delivers queued calls as MetaCall events. std::exchange clears `action` first, so a
        // queued call that arrives later does not run it again.
        if (event->type() == QEvent::MetaCall && action)
            std::exchange(action, nullptr)();
        // False passes the event on, so the connection still receives it after `action` has
        // changed things.
        return false;
    }
};

TEST_F(TcpConnectionTest, EventQueuedForAnEarlierSocketIsDropped)
{
    connectPeer();
    BeforeNextQueuedCall filter;
    connection.installEventFilter(&filter);
    // The data event of the first socket is queued; before it runs, the connection is
    // closed and opened again.
    filter.action = [&] {
        // Both calls happen inside the filter, so the first socket's event reaches a connection
        // that has already moved on to its second socket.
        connection.setActive(false);
        connection.setActive(true);
    };
    peers[0]->write("USER_DELETE bob***");
    ASSERT_TRUE(waitFor([&] { return recorder.count("connected") == 2 && peers.size() == 2; }))
        << "events: " << joined(recorder.events);
    // Taken off before drain(), whose own queued call would otherwise go through the filter too.
    connection.removeEventFilter(&filter);
    EXPECT_FALSE(filter.action) << "no event was queued";
    drain();
    EXPECT_EQ(joined(recorder.events), "connected connected");
    EXPECT_EQ(recorder.received, "");

    // The new socket carries on.
    peers[1]->write("Time:1***");
    ASSERT_TRUE(waitFor([&] { return recorder.received == "Time:1***"; })) << recorder.received;
    connection.sendText("OPT_IN***");
    EXPECT_TRUE(peerReads(*peers[1], "OPT_IN***"));
}

TEST_F(TcpConnectionTest, NextReceiveArrivesInsideABoxOpenedByAHandler)
{
    // Counts the handlers now on the stack. A receive seen at depth 2 was delivered while the
    // first handler had not returned.
    int depth = 0;
    std::vector<std::pair<std::string, int>> seen;
    // Set just while the nested loop runs, so the second receive knows which loop to end.
    QEventLoop* box = nullptr;
    recorder.whenData = [&](const std::string& text) {
        if (text.empty())
            return;
        ++depth;
        seen.emplace_back(text, depth);
        if (seen.size() == 1) {
            // A message box: a nested event loop, open until the next receive is handled.
            peers[0]->write("Time:29***");
            QEventLoop loop;
            box = &loop;
            // Ends the loop if the second receive does not come, so the test fails instead of
            // hanging.
            QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
            box = nullptr;
        } else if (box) {
            box->quit();
        }
        --depth;
    };
    connectPeer();
    peers[0]->write("Time:30***");
    ASSERT_TRUE(waitFor([&] { return seen.size() >= 2 && depth == 0; }))
        << "receives seen: " << seen.size();
    // "Time:30***" is handled at depth 1 and opens the box; "Time:29***" arrives inside it at
    // depth 2 and closes it. Had the second waited for the first handler to return, its depth
    // would be 1.
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, int>>{{"Time:30***", 1}, {"Time:29***", 2}}));
}

} // namespace

// The Qt application object has to exist before the tests run and outlive them, since their
// sockets, timers and event loops depend on it.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
