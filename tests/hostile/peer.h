#pragma once

// A server that misbehaves on purpose: it accepts on 127.0.0.1 (ephemeral port) and the test
// decides what it writes, when, in how many pieces, and when it hangs up. The client's tests
// and the bots' play against it.

#include "tests/support/eventwait.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

namespace hostile {

inline bool waitFor(const std::function<bool()>& condition,
                    int timeoutMs = testing_support::kDeadlineMs)
{
    return testing_support::waitUntil(condition, timeoutMs);
}

class HostilePeer final {
public:
    HostilePeer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* peer = m_server.nextPendingConnection()) {
                // Small pieces go out at once rather than wait for the last one's ACK.
                peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                m_client = peer;
                m_received.clear();
                m_disconnected = false;
                m_loggedIn = false;
                ++m_accepted;
                QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
                    if (peer != m_client)
                        return;
                    m_received += peer->readAll().toStdString();
                    if (m_answerLogins && !m_loggedIn && m_received.starts_with("LOGIN:")) {
                        m_loggedIn = true;
                        write("LOGIN_SUCCESSFUL***");
                    }
                });
                QObject::connect(peer, &QTcpSocket::disconnected, peer, [this, peer] {
                    if (peer == m_client)
                        m_disconnected = true;
                    peer->deleteLater();
                });
            }
        });
    }

    // From now on each connection's login is let in, whatever it says, as if by a server that
    // lets anyone play.
    void answerLogins() { m_answerLogins = true; }

    std::uint16_t port() const { return m_server.serverPort(); }
    int accepted() const { return m_accepted; }
    bool disconnected() const { return m_disconnected; }
    // What the latest connection has sent so far.
    const std::string& received() const { return m_received; }
    bool waitReceived(std::string_view text)
    {
        return waitFor([&] { return m_received.find(text) != std::string::npos; });
    }

    void write(std::string_view bytes)
    {
        ASSERT_NE(m_client, nullptr);
        m_client->write(bytes.data(), static_cast<qint64>(bytes.size()));
        m_client->flush();
    }
    std::int64_t unsent() const { return m_client ? m_client->bytesToWrite() : 0; }
    // Hangs up in order: what was written still goes out before the FIN.
    void hangUp()
    {
        ASSERT_NE(m_client, nullptr);
        m_client->disconnectFromHost();
        m_client = nullptr;
    }
    // The line goes dead: no FIN handshake, the client just finds it gone.
    void drop()
    {
        ASSERT_NE(m_client, nullptr);
        m_client->abort();
        m_client = nullptr;
    }

private:
    QTcpServer m_server;
    QTcpSocket* m_client = nullptr;
    std::string m_received;
    bool m_disconnected = false;
    int m_accepted = 0;
    bool m_answerLogins = false;
    bool m_loggedIn = false; // the latest connection's login was let in
};

} // namespace hostile
