/*
 * Supplies what tests over real sockets share: a listening peer, a counter that sits between a
 * connection and its event receiver, and a fixture that owns the Qt application. Both socket ends
 * run in the test's own thread, so bytes and events move only while a wait runs the event loop.
 */
#pragma once

#include "common/form.h"
#include "net/connection.h"
#include "support/closedport.h"
#include "support/eventwait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace account_tests {

// Counts a connection's events and passes each one on.
class EventProbe final : public net::ConnectionEvents {
public:
    // With no next receiver the probe only counts. Each count goes up before the event is passed
    // on, so a receiver that opens a box already sees the new number.
    explicit EventProbe(net::ConnectionEvents* next = nullptr) : m_next(next) {}
    void onConnected() override
    {
        ++connected;
        if (m_next)
            m_next->onConnected();
    }
    void onConnectFailed() override
    {
        ++connectFailed;
        if (m_next)
            m_next->onConnectFailed();
    }
    void onDataAvailable() override
    {
        ++dataAvailable;
        if (m_next)
            m_next->onDataAvailable();
    }
    void onClose() override
    {
        ++closed;
        if (m_next)
            m_next->onClose();
    }
    int connected = 0;
    int connectFailed = 0;
    int dataAvailable = 0;
    int closed = 0;

private:
    net::ConnectionEvents* m_next;
};

// A peer on 127.0.0.1 with an ephemeral port that keeps everything it receives.
class LoopbackServer final {
public:
    LoopbackServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* peer = m_server.nextPendingConnection()) {
                // The sockets are children of the server object, which deletes them; this list
                // only points to them.
                peers.push_back(peer);
                QObject::connect(peer, &QTcpSocket::readyRead, &m_server, [this, peer] {
                    const QByteArray bytes = peer->readAll();
                    received.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
                });
                QObject::connect(peer, &QTcpSocket::disconnected, &m_server,
                                 [this] { ++disconnects; });
            }
        });
        // Port 0 lets the system pick a free port, so tests do not collide.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    }

    std::uint16_t port() const { return m_server.serverPort(); }
    // Ends only the listening; peers already accepted stay connected.
    void stopListening() { m_server.close(); }

    // Waits until at least `size` bytes have come in.
    bool waitForReceived(std::size_t size)
    {
        return QTest::qWaitFor([&] { return received.size() >= size; },
                               testing_support::kDeadlineMs);
    }
    void reply(std::string_view bytes)
    {
        // A reply goes to the newest peer, so a connection must have been accepted first.
        ASSERT_FALSE(peers.empty());
        peers.back()->write(bytes.data(), static_cast<qint64>(bytes.size()));
        peers.back()->flush();
    }

    std::vector<QTcpSocket*> peers;
    std::string received;
    int disconnects = 0;

private:
    QTcpServer m_server;
};

using testing_support::ClosedPort;

// The event loop the real connections need, for one test at a time.
class EventLoopTest : public ::testing::Test {
protected:
    EventLoopTest()
    {
        // Qt allows one application object per process, so an existing one is used and left alone.
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }
    // The connections closed by the test hand their sockets to deleteLater(); those go here,
    // while the application still exists.
    ~EventLoopTest() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static bool waitFor(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, testing_support::kDeadlineMs);
    }

private:
    // Qt keeps references to these arguments, so they are members declared ahead of the
    // application and outlive it.
    int m_argc = 1;
    char m_name[16] = "account_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

} // namespace account_tests
