#include "memorytransport.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace server {

struct MemoryPipe {
    std::string address;
    std::uint16_t port = 0;
    std::size_t window = 0;
    std::string toServer; // sent by the peer, not read yet
    std::string toPeer;   // written by the server, not taken yet
    bool peerClosed = false;
    // The server has learnt that the peer has gone.
    bool peerGone = false;
    MemoryPeer::Closed serverClosed = MemoryPeer::Closed::No;
    MemoryTransport* server = nullptr; // none once the server's end is destroyed
};

// ---- the peer --------------------------------------------------------------------------

MemoryPeer::MemoryPeer(std::shared_ptr<MemoryPipe> pipe) : m_pipe(std::move(pipe)) {}

void MemoryPeer::send(std::string_view bytes)
{
    MemoryPipe& p = *m_pipe;
    // Sent to a closed connection, bytes are lost, as TCP loses them.
    if (p.peerClosed || p.serverClosed != Closed::No || !p.server || bytes.empty())
        return;
    p.toServer.append(bytes);
    p.server->post(MemoryTransport::Event::Readable);
}

void MemoryPeer::close()
{
    MemoryPipe& p = *m_pipe;
    if (p.peerClosed)
        return;
    p.peerClosed = true;
    p.toPeer.clear();
    if (p.server && p.serverClosed == Closed::No)
        p.server->post(MemoryTransport::Event::Gone);
}

std::string MemoryPeer::take()
{
    return std::exchange(m_pipe->toPeer, {});
}

MemoryPeer::Closed MemoryPeer::closed() const
{
    const MemoryPipe& p = *m_pipe;
    if (p.serverClosed == Closed::No && !p.server)
        return Closed::Aborted;
    return p.serverClosed;
}

// ---- the server's end ------------------------------------------------------------------

MemoryTransport::Ends MemoryTransport::open(std::string address, std::uint16_t port,
                                            std::size_t window)
{
    auto pipe = std::make_shared<MemoryPipe>();
    pipe->address = std::move(address);
    pipe->port = port;
    pipe->window = window;
    return {std::make_unique<MemoryTransport>(pipe), MemoryPeer(pipe)};
}

MemoryTransport::MemoryTransport(std::shared_ptr<MemoryPipe> pipe) : m_pipe(std::move(pipe))
{
    m_pipe->server = this;
}

MemoryTransport::~MemoryTransport()
{
    m_pipe->server = nullptr;
}

void MemoryTransport::post(Event event)
{
    if (!m_started)
        return; // start() tells what came before it
    if (event == Event::Readable) {
        if (m_readablePosted)
            return;
        m_readablePosted = true;
    }
    auto* loop = QCoreApplication::instance();
    if (!loop)
        throw std::logic_error("a connection in memory needs an event loop");
    // By the pipe, not the transport: the transport may be gone when the loop gets here, and
    // the connection may destroy it from inside what it is told.
    QMetaObject::invokeMethod(
        loop,
        [pipe = std::weak_ptr<MemoryPipe>(m_pipe), event] {
            const auto p = pipe.lock();
            MemoryTransport* self = p ? p->server : nullptr;
            if (!self || !self->m_started)
                return;
            std::function<void()> tell;
            if (event == Event::Readable) {
                self->m_readablePosted = false;
                if (p->toServer.empty())
                    return;
                tell = self->m_events.readable;
            } else {
                if (p->peerGone)
                    return;
                // What the peer sent before it went is read first, as from a socket.
                if (!p->toServer.empty() && self->m_events.readable) {
                    auto readable = self->m_events.readable;
                    readable();
                    self = p->server;
                    if (!self || !self->m_started)
                        return;
                }
                p->peerGone = true;
                tell = self->m_events.gone;
            }
            if (tell)
                tell();
        },
        Qt::QueuedConnection);
}

void MemoryTransport::start(Events events)
{
    m_events = std::move(events);
    m_started = true;
    if (!m_pipe->toServer.empty())
        post(Event::Readable);
    if (m_pipe->peerClosed)
        post(Event::Gone);
}

void MemoryTransport::stop()
{
    m_started = false;
    m_events = {};
}

std::string MemoryTransport::peerAddress() const
{
    return m_pipe->address;
}

std::uint16_t MemoryTransport::peerPort() const
{
    return m_pipe->port;
}

bool MemoryTransport::connected() const
{
    return m_pipe->serverClosed == MemoryPeer::Closed::No && !m_pipe->peerGone;
}

std::size_t MemoryTransport::available() const
{
    return m_pipe->toServer.size();
}

std::string_view MemoryTransport::read(std::size_t max)
{
    std::string& in = m_pipe->toServer;
    const std::size_t n = std::min(max, in.size());
    m_chunk.assign(in, 0, n);
    in.erase(0, n);
    return m_chunk;
}

void MemoryTransport::write(std::string_view bytes)
{
    // To a peer that has gone, as to a reset socket: lost.
    if (!connected() || m_pipe->peerClosed)
        return;
    m_pipe->toPeer.append(bytes);
}

std::size_t MemoryTransport::unsent() const
{
    const std::size_t held = m_pipe->toPeer.size();
    return held > m_pipe->window ? held - m_pipe->window : 0;
}

void MemoryTransport::closeBy(MemoryPeer::Closed how)
{
    MemoryPipe& p = *m_pipe;
    if (p.serverClosed != MemoryPeer::Closed::No)
        return;
    const bool wasConnected = connected();
    p.serverClosed = how;
    // A reset loses what had not left.
    if (how == MemoryPeer::Closed::Aborted && p.toPeer.size() > p.window)
        p.toPeer.resize(p.window);
    p.toServer.clear();
    if (wasConnected)
        post(Event::Gone);
}

void MemoryTransport::closeAfterOutput()
{
    closeBy(MemoryPeer::Closed::AfterOutput);
}

void MemoryTransport::abort()
{
    closeBy(MemoryPeer::Closed::Aborted);
}

} // namespace server
