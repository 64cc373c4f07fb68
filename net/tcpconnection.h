#pragma once

#include "connection.h"

#include <QObject>
#include <QTcpSocket>

#include <memory>

namespace net {

// The connection over QTcpSocket in asynchronous mode on the GUI thread.
//
// Data-available is delivered through a queued call: QAbstractSocket emits no further
// readyRead while a slot connected to it runs, so a box opened while one receive is handled
// would hold back every later receive until it closed. Queued, the socket's slot returns at
// once and the next receive is handled inside the box's event loop, nested, as the game wants.
// The close event is queued behind it, so a peer's last words are read before its close.
class TcpConnection final : public QObject, public Connection {
public:
    explicit TcpConnection(std::string host = {}, std::uint16_t port = 0,
                           QObject* parent = nullptr);
    ~TcpConnection() override;

    bool active() const override { return m_active; }
    void setActive(bool active) override;
    const std::string& host() const override { return m_host; }
    void setHost(std::string host) override { m_host = std::move(host); }
    std::uint16_t port() const override { return m_port; }
    void setPort(std::uint16_t port) override { m_port = port; }
    void sendText(std::string_view text) override;
    std::string readAvailable() override;

    // Upper bound of what one receive reads from the system, so that a burst is handled in
    // slices and the event loop keeps turning between them.
    static constexpr qint64 kReadSlice = 64 * 1024;

private:
    void open();
    void close();
    void post(void (ConnectionEvents::*event)());

    std::string m_host;
    std::uint16_t m_port;
    bool m_active = false;
    bool m_connected = false;
    // Bumped at every open and close, so that an event queued for an earlier socket is dropped.
    quint64 m_generation = 0;
    std::unique_ptr<QTcpSocket> m_socket;
};

} // namespace net
