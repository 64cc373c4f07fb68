#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace testing_support {

// Loopback between a client and the server that can break every link at once, as a network
// that goes away breaks it for both ends. New links are taken afterwards as before.
class CuttingLink final {
public:
    explicit CuttingLink(quint16 serverPort) : m_serverPort(serverPort)
    {
        m_listener.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_listener, &QTcpServer::newConnection, &m_listener, [this] {
            while (QTcpSocket* client = m_listener.nextPendingConnection())
                link(client);
        });
    }
    quint16 port() const { return m_listener.serverPort(); }
    int links() const { return static_cast<int>(m_pairs.size()); }

    void cut()
    {
        for (auto& pair : m_pairs) {
            pair.client->abort();
            pair.server->abort();
        }
        m_stalled = false;
    }
    // Until the next cut, what the server sends goes nowhere while the client's requests still
    // reach it: the network has gone one way first, and the server's last words are lost.
    void stall() { m_stalled = true; }

private:
    struct Pair {
        std::unique_ptr<QTcpSocket> client;
        std::unique_ptr<QTcpSocket> server;
    };

    void link(QTcpSocket* accepted)
    {
        auto& pair = m_pairs.emplace_back();
        pair.client.reset(accepted);
        pair.server = std::make_unique<QTcpSocket>();
        QTcpSocket* client = pair.client.get();
        QTcpSocket* server = pair.server.get();
        // What the client writes before the server side stands is held by the socket.
        QObject::connect(client, &QTcpSocket::readyRead, server,
                         [client, server] { server->write(client->readAll()); });
        QObject::connect(server, &QTcpSocket::readyRead, client, [this, client, server] {
            const QByteArray bytes = server->readAll();
            if (!m_stalled)
                client->write(bytes);
        });
        QObject::connect(client, &QTcpSocket::disconnected, server,
                         [server] { server->disconnectFromHost(); });
        QObject::connect(server, &QTcpSocket::disconnected, client,
                         [client] { client->disconnectFromHost(); });
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
    }

    quint16 m_serverPort;
    QTcpServer m_listener;
    std::vector<Pair> m_pairs;
    bool m_stalled = false;
};

} // namespace testing_support
