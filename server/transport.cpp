#include "transport.h"

#include "common/platform.h"

#include <QObject>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>

namespace server {

namespace {

// Idle 20 s, then a probe every 10 s, 3 unanswered: a vanished peer is gone within 50 s.
constexpr std::chrono::seconds kKeepAliveIdle{20};
constexpr std::chrono::seconds kKeepAliveInterval{10};
constexpr int kKeepAliveProbes = 3;

} // namespace

SocketTransport::SocketTransport(QTcpSocket* socket, std::size_t readBuffer)
    : m_socket(socket), m_readBuffer(readBuffer)
{
}

SocketTransport::~SocketTransport()
{
    m_socket->disconnect();
    m_socket->deleteLater();
}

void SocketTransport::start(Events events)
{
    m_socket->setReadBufferSize(static_cast<qint64>(m_readBuffer));
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // A vanished peer is closed within about a minute, and its account is free again.
    common::platform::setShortKeepAlive(m_socket->socketDescriptor(), kKeepAliveIdle,
                                        kKeepAliveInterval, kKeepAliveProbes);
    QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, std::move(events.readable));
    // Queued: abort() and a write that fails emit it at once, and a write inside a broadcast
    // must not drop a session while the room's member list is being walked.
    QObject::connect(m_socket, &QTcpSocket::disconnected, m_socket, std::move(events.gone),
                     Qt::QueuedConnection);
}

void SocketTransport::stop()
{
    m_socket->disconnect();
}

std::string SocketTransport::peerAddress() const
{
    return m_socket->peerAddress().toString().toStdString();
}

std::uint16_t SocketTransport::peerPort() const
{
    return m_socket->peerPort();
}

bool SocketTransport::connected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

int SocketTransport::descriptor() const
{
    return static_cast<int>(m_socket->socketDescriptor());
}

std::size_t SocketTransport::available() const
{
    return static_cast<std::size_t>(std::max<qint64>(0, m_socket->bytesAvailable()));
}

std::string_view SocketTransport::read(std::size_t max)
{
    m_chunk.resize(std::min(max, available()));
    const qint64 n = m_socket->read(m_chunk.data(), static_cast<qint64>(m_chunk.size()));
    m_chunk.resize(static_cast<std::size_t>(std::max<qint64>(0, n)));
    return m_chunk;
}

void SocketTransport::write(std::string_view bytes)
{
    m_socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    m_socket->flush();
}

std::size_t SocketTransport::unsent() const
{
    return static_cast<std::size_t>(std::max<qint64>(0, m_socket->bytesToWrite()));
}

void SocketTransport::closeAfterOutput()
{
    m_socket->disconnectFromHost();
}

void SocketTransport::abort()
{
    m_socket->abort();
}

} // namespace server
