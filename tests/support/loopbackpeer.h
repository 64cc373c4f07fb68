#pragma once

#include "eventwait.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// The server's end of a whole client's main connection, on a loopback port the fixture
// listens on: what the client sent, and what it is sent back.
struct LoopbackPeer {
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    std::string received;

    // What the peer has received so far, once it holds `expected` (the connection is taken
    // when it arrives).
    bool peerReceives(const std::string& expected)
    {
        return QTest::qWaitFor(
            [&] {
                if (!peer && server.hasPendingConnections())
                    peer = server.nextPendingConnection();
                if (peer)
                    received += peer->readAll().toStdString();
                return received.find(expected) != std::string::npos;
            },
            kDeadlineMs);
    }

    void peerSends(const char* text)
    {
        ASSERT_NE(peer, nullptr);
        peer->write(text);
        peer->flush();
    }
};

} // namespace testing_support
