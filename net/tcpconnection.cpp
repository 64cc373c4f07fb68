/*
 * Carries the connection's text over a QTcpSocket and reports what happens to it through
 * ConnectionEvents. setActive opens or closes; open makes a new socket for each connection and
 * hooks its signals to post, which queues the matching event call. m_generation ties each queued
 * call to the socket it came from, so events from a socket already given up never reach the sink.
 */
#include "tcpconnection.h"

#include <QMetaObject>

namespace net {

TcpConnection::TcpConnection(std::string host, std::uint16_t port, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_port(port)
{
}

TcpConnection::~TcpConnection()
{
    close();
}

void TcpConnection::setActive(bool active)
{
    if (active == m_active)
        return;
    if (active) {
        // Tested before open changes any state, so a missing host leaves the connection inactive.
        if (m_host.empty())
            throw HostNotSetError();
        open();
    } else {
        close();
    }
}

void TcpConnection::post(void (ConnectionEvents::*event)())
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, event] {
            if (generation != m_generation)
                return;
            if (auto* sink = events())
                (sink->*event)();
        },
        Qt::QueuedConnection);
}

void TcpConnection::open()
{
    m_active = true;
    ++m_generation;
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->setReadBufferSize(kReadSlice);
    QTcpSocket* socket = m_socket.get();
    m_connected = false;
    connect(socket, &QTcpSocket::connected, this, [this] {
        // Set at once while the event waits in the queue, so an error arriving before onConnected
        // is delivered does not count as a failed attempt.
        m_connected = true;
        post(&ConnectionEvents::onConnected);
    });
    connect(socket, &QTcpSocket::readyRead, this,
            [this] { post(&ConnectionEvents::onDataAvailable); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // An error before the connection stood is a failed attempt; afterwards the socket
        // also reports disconnected, which is the close.
        if (!m_connected)
            post(&ConnectionEvents::onConnectFailed);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] { post(&ConnectionEvents::onClose); });
    socket->connectToHost(QString::fromStdString(m_host), m_port);
}

void TcpConnection::close()
{
    m_active = false;
    ++m_generation;
    if (m_socket) {
        // Unhooked first, because abort can emit disconnected, and a close made on this side
        // should not come back as onClose.
        m_socket->disconnect(this);
        m_socket->abort();
        // The socket may be inside one of its own signal emissions; let it go later.
        m_socket.release()->deleteLater();
    }
}

void TcpConnection::sendText(std::string_view text)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        throw NotConnectedError(notConnectedText());
    m_socket->write(text.data(), static_cast<qint64>(text.size()));
}

std::string TcpConnection::readAvailable()
{
    if (!m_socket)
        return {};
    const QByteArray bytes = m_socket->readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace net
