#pragma once

#include <QHostAddress>
#include <QTcpSocket>

#include <cstdint>

namespace testing_support {

// A loopback port on which nothing listens: a connection attempt to it is refused at once. The
// port stays bound, without listening and not shared, for as long as this lives; a port that a
// test listened on and closed again could be handed to any other program on the machine
// meanwhile, and the attempt would then reach a listener.
class ClosedPort final {
public:
    ClosedPort() { m_socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress); }
    bool valid() const { return m_socket.state() == QAbstractSocket::BoundState; }
    std::uint16_t port() const { return m_socket.localPort(); }

private:
    QTcpSocket m_socket;
};

} // namespace testing_support
