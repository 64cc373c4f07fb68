#include "epolltransport.h"

#include "common/platform.h"

#include <QHostAddress>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace server {

namespace {

// Idle 20 s, then a probe every 10 s, 3 unanswered: a vanished peer is gone within 50 s.
constexpr std::chrono::seconds kKeepAliveIdle{20};
constexpr std::chrono::seconds kKeepAliveInterval{10};
constexpr int kKeepAliveProbes = 3;

constexpr std::size_t kReadChunk = 64 * 1024;
// Events taken from the set at a time; a pass takes them all, a batch after another.
constexpr int kBatch = 256;

} // namespace

// ---- the listener ----------------------------------------------------------------------

DescriptorListener::~DescriptorListener()
{
    for (const int descriptor : m_accepted)
        ::close(descriptor);
}

void DescriptorListener::incomingConnection(qintptr descriptor)
{
    m_accepted.push_back(static_cast<int>(descriptor));
}

// ---- the set ---------------------------------------------------------------------------

EpollSockets::EpollSockets() : m_epoll(epoll_create1(EPOLL_CLOEXEC))
{
    if (m_epoll < 0)
        throw std::runtime_error("cannot create an epoll set");
    m_notifier = std::make_unique<QSocketNotifier>(m_epoll, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, &m_loop, [this] { ready(); });
}

EpollSockets::~EpollSockets()
{
    m_notifier.reset();
    ::close(m_epoll);
}

std::unique_ptr<EpollTransport> EpollSockets::adopt(int descriptor, std::size_t readBuffer)
{
    const std::uint64_t id = m_next++;
    std::unique_ptr<EpollTransport> t(new EpollTransport(*this, id, descriptor, readBuffer));
    m_members.emplace(id, t.get());
    return t;
}

bool EpollSockets::watch(EpollTransport& t, std::uint32_t events)
{
    epoll_event e{};
    e.events = events;
    e.data.u64 = t.m_id;
    if (epoll_ctl(m_epoll, t.m_registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, t.m_fd, &e) != 0)
        return false;
    t.m_registered = true;
    t.m_watching = events;
    return true;
}

void EpollSockets::forget(EpollTransport& t)
{
    if (t.m_fd >= 0 && t.m_registered)
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, t.m_fd, nullptr);
    t.m_registered = false;
    t.m_watching = 0;
}

void EpollSockets::goneLater(std::uint64_t id)
{
    // Never from inside a call the connection made: it may be walking a room's members.
    QMetaObject::invokeMethod(
        &m_loop,
        [this, id] {
            const auto it = m_members.find(id);
            if (it == m_members.end() || !it->second->m_events.gone)
                return;
            // The connection may destroy the transport, and with it its handlers.
            const auto gone = it->second->m_events.gone;
            gone();
        },
        Qt::QueuedConnection);
}

void EpollSockets::ready()
{
    epoll_event events[kBatch];
    for (;;) {
        const int n = epoll_wait(m_epoll, events, kBatch, 0);
        if (n < 0 && errno == EINTR)
            continue;
        for (int i = 0; i < n; ++i) {
            // A handler of an earlier one may have closed this one.
            const auto it = m_members.find(events[i].data.u64);
            if (it != m_members.end())
                it->second->ready(events[i].events);
        }
        if (n < kBatch)
            return;
    }
}

// ---- one connection --------------------------------------------------------------------

EpollTransport::EpollTransport(EpollSockets& set, std::uint64_t id, int descriptor,
                               std::size_t readBuffer)
    : m_set(set), m_id(id), m_fd(descriptor), m_readBuffer(std::max<std::size_t>(1, readBuffer))
{
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    const int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A vanished peer is closed within about a minute, and its account is free again.
    common::platform::setShortKeepAlive(m_fd, kKeepAliveIdle, kKeepAliveInterval, kKeepAliveProbes);
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
        // As the listener's sockets have always named them: 127.0.0.1, not ::ffff:127.0.0.1.
        bool v4 = false;
        const quint32 ip4 = address.toIPv4Address(&v4);
        if (v4)
            address = QHostAddress(ip4);
        m_address = address.toString().toStdString();
        m_port = peer.ss_family == AF_INET6
                     ? ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port)
                     : ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
    }
}

EpollTransport::~EpollTransport()
{
    m_set.forget(*this);
    m_set.m_members.erase(m_id);
    if (m_fd >= 0)
        ::close(m_fd);
}

void EpollTransport::start(Events events)
{
    m_events = std::move(events);
    m_started = true;
    if (m_state == State::Closed)
        m_set.goneLater(m_id);
    else
        rewatch();
}

void EpollTransport::stop()
{
    m_events = {};
}

bool EpollTransport::connected() const
{
    return m_state == State::Open;
}

int EpollTransport::descriptor() const
{
    return m_state == State::Open ? m_fd : -1;
}

std::string_view EpollTransport::read(std::size_t max)
{
    const bool wasFull = available() >= m_readBuffer;
    const std::size_t n = std::min(max, available());
    m_chunk.assign(m_in, m_inAt, n);
    m_inAt += n;
    if (m_inAt == m_in.size()) {
        m_in.clear();
        m_inAt = 0;
    }
    if (wasFull && available() < m_readBuffer)
        rewatch();
    return m_chunk;
}

void EpollTransport::write(std::string_view bytes)
{
    if (m_state != State::Open || bytes.empty())
        return;
    m_out.append(bytes);
    if (!flush()) {
        finish();
        return;
    }
    rewatch();
}

void EpollTransport::closeAfterOutput()
{
    if (m_state != State::Open)
        return;
    m_state = State::Closing;
    if (unsent() == 0) {
        finish();
        return;
    }
    rewatch();
}

void EpollTransport::abort()
{
    if (m_state == State::Closed)
        return;
    m_out.clear();
    m_outAt = 0;
    finish();
}

bool EpollTransport::fill()
{
    char buffer[kReadChunk];
    for (;;) {
        // A closing connection's input is read and dropped: a close with unread input
        // would reset the connection and could cost the peer the last of its output.
        const bool keep = m_state == State::Open;
        if (keep && available() >= m_readBuffer)
            return true;
        const std::size_t room = keep ? std::min(kReadChunk, m_readBuffer - available()) : kReadChunk;
        const ssize_t n = ::recv(m_fd, buffer, room, 0);
        if (n > 0) {
            if (keep) {
                if (m_inAt > 0 && m_inAt == m_in.size()) {
                    m_in.clear();
                    m_inAt = 0;
                }
                m_in.append(buffer, static_cast<std::size_t>(n));
            }
            // A short read took everything there was; the set tells of more.
            if (static_cast<std::size_t>(n) < room)
                return true;
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

bool EpollTransport::flush()
{
    while (m_outAt < m_out.size()) {
        const ssize_t n = ::send(m_fd, m_out.data() + m_outAt, m_out.size() - m_outAt,
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            m_outAt += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return false;
    }
    if (m_outAt == m_out.size()) {
        // A join's player list is large; an idle connection should not keep its buffer.
        if (m_out.capacity() > 64 * 1024)
            std::string().swap(m_out);
        else
            m_out.clear();
        m_outAt = 0;
    }
    return true;
}

void EpollTransport::rewatch()
{
    if (!m_started || m_state == State::Closed)
        return;
    // A full buffer is not read, and so neither is the end of the input after it (a peer's
    // FIN would be told again and again): both wait until the connection has read.
    std::uint32_t want = 0;
    if (m_state == State::Closing || available() < m_readBuffer)
        want |= EPOLLIN | EPOLLRDHUP;
    if (unsent() > 0)
        want |= EPOLLOUT;
    if (m_registered && want == m_watching)
        return;
    // Out of the set, nothing of it would ever be read or closed again: it goes now.
    if (!m_set.watch(*this, want))
        finish();
}

void EpollTransport::finish()
{
    if (m_state == State::Closed)
        return;
    m_set.forget(*this);
    if (m_fd >= 0) {
        if (m_state == State::Closing)
            fill(); // what the peer sent meanwhile, so that the close is a FIN, not a reset
        ::close(m_fd);
        m_fd = -1;
    }
    m_state = State::Closed;
    std::string().swap(m_out);
    m_outAt = 0;
    if (m_started)
        m_set.goneLater(m_id);
}

void EpollTransport::ready(std::uint32_t events)
{
    if (m_state == State::Closed)
        return;
    const std::size_t before = available();
    bool alive = true;
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
        alive = fill();
    if (alive && (events & EPOLLOUT))
        alive = flush();
    // Reset or closed both ways: nothing more comes or goes (and the set would tell of it
    // on every pass).
    if (events & (EPOLLERR | EPOLLHUP))
        alive = false;
    const bool arrived = available() > before;
    if (!alive) {
        // Gone: what it sent before it went is still handed on first, as it came.
        finish();
    } else if (m_state == State::Closing && unsent() == 0) {
        finish();
    } else {
        rewatch();
    }
    // Last: the connection may close and destroy this transport.
    if (arrived && m_events.readable) {
        const auto readable = m_events.readable;
        readable();
    }
}

} // namespace server
