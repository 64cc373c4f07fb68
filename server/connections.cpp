#include "connections.h"

#include "server/cluster/proxyline.h"

#include <QCoreApplication>

#include <algorithm>
#include <thread>

namespace server {

namespace {

constexpr std::size_t kMaxMessage = 64 * 1024;
constexpr int kMessagesPerSecond = 200;

// Message rate by the generic cell rate algorithm: each message moves a virtual clock on by
// 1/200 s; more than a second ahead of real time means more than 200 in the last second.
constexpr auto kMessageCost = std::chrono::microseconds(1000000 / kMessagesPerSecond);

// Threads that help write a busy turn's output: a few, and none on a small machine, where
// the event loop's own thread is enough.
int writerThreads()
{
    return static_cast<int>(std::min(3u, std::thread::hardware_concurrency() / 4));
}

} // namespace

Connections::Connections(const ServerConfig& config, Storage& storage, const ServerLog& log,
                         Metrics& metrics, Receiver& receiver)
    : m_config(config), m_storage(storage), m_log(log), m_metrics(metrics), m_receiver(receiver),
      m_writer(writerThreads())
{
    m_fatal = [](const std::string&) { QCoreApplication::exit(1); };

    // A connection that has not logged in within the limit only holds a descriptor.
    // So are kept places once their time is up.
    auto interval = std::min<std::chrono::milliseconds>(m_config.loginTimeout / 4, std::chrono::seconds(5));
    if (m_config.dropGrace > std::chrono::milliseconds::zero())
        interval = std::min<std::chrono::milliseconds>(interval, m_config.dropGrace / 4);
    m_sweep.setInterval(std::max<std::chrono::milliseconds>(std::chrono::milliseconds(10), interval));
    connect(&m_sweep, &QTimer::timeout, this, [this] { sweep(); });
    if (m_config.timers)
        m_sweep.start();

    m_listener.setListenBacklogSize(1024);
    m_listener.setMaxPendingConnections(1024);
    connect(&m_listener, &QTcpServer::newConnection, this,
            [this] { guarded([&] { acceptConnections(); }); });
}

Connections::~Connections()
{
    m_listener.close();
    for (auto& [id, session] : m_sessions) {
        session->transport->stop();
        session->transport->abort();
    }
    m_sessions.clear();
    if (m_turn) {
        try {
            m_turn->commit();
        } catch (const StorageError&) {
            // Nothing of a turn reaches a player before it commits: lost here, it is lost
            // with nobody told of it.
        }
        m_turn.reset();
    }
}

void Connections::setFatalHandler(std::function<void(const std::string&)> handler)
{
    m_fatal = std::move(handler);
}

bool Connections::listen(std::string* error)
{
    if (m_listener.listen(m_config.address, m_config.port))
        return true;
    if (error)
        *error = m_listener.errorString().toStdString();
    return false;
}

QHostAddress Connections::address() const
{
    return m_listener.serverAddress();
}

quint16 Connections::port() const
{
    return m_listener.serverPort();
}

Session* Connections::find(std::uint64_t id)
{
    const auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

void Connections::guarded(const std::function<void()>& entry)
{
    if (m_failed)
        return;
    try {
        entry();
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

void Connections::fail(const std::string& why)
{
    m_failed = true;
    m_log.event("stop", {{"reason", "error"}, {"error", why}});
    m_requestSavepoint.reset();
    m_turn.reset(); // rolls the turn back
    // Nothing of the failed turn may reach a client.
    for (auto& [id, session] : m_sessions)
        releaseOutbox(*session);
    if (m_remote)
        m_remote->turnFailed();
    m_listener.close();
    for (auto& [id, session] : m_sessions)
        session->transport->abort();
    if (m_fatal)
        m_fatal(why);
}

// ---- the turn --------------------------------------------------------------------------

void Connections::writing()
{
    if (!m_turn) {
        m_turn.emplace(m_storage);
        m_requestOpenedTurn = m_inRequest;
        scheduleTurnEnd();
    } else if (m_inRequest && !m_requestOpenedTurn && !m_requestSavepoint) {
        // Earlier requests of this turn have written: this one's changes get a savepoint of
        // their own, so that a failure takes back only them.
        m_requestSavepoint.emplace(m_storage);
    }
}

void Connections::scheduleTurnEnd()
{
    if (m_turnEndPending)
        return;
    m_turnEndPending = true;
    if (m_config.traceTurns)
        m_turnBegan = Clock::now();
    // A zero timer runs after the socket events of this pass of the event loop, so whatever
    // arrived together commits together.
    // A turn ended sooner (endTurnUnlessWriting) leaves its timer nothing to do. Each timer
    // knows which arming it serves: one armed while a turn ends (a player closed for not
    // reading) serves the turn after it, and must not take itself for stale.
    QTimer::singleShot(0, this, [this, armed = ++m_turnEndArmed] {
        if (m_turnEndPending && armed == m_turnEndArmed)
            guarded([&] { endTurn(); });
    });
}

void Connections::endTurnUnlessWriting()
{
    if (m_turnEndPending && !m_turn && !m_inRequest && !m_failed)
        endTurn();
}

// When a turn's parts happened, for its trace line; unset ones are left out.
struct Connections::TurnTimes {
    Clock::time_point began, ended, commit, committed, published, written, done;
    std::size_t sockets = 0, partial = 0, queued = 0, bytes = 0;
};

void Connections::traceCause(TraceCause cause)
{
    if (m_config.traceTurns && !m_turnCause)
        m_turnCause = std::move(cause);
}

void Connections::traceTurn(const TurnTimes& t)
{
    const auto us = [](Clock::time_point at) {
        return at == Clock::time_point{}
                   ? std::string()
                   : std::to_string(
                         std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch())
                             .count());
    };
    const TraceCause cause = m_turnCause.value_or(TraceCause{});
    m_log.event("turn", {{"turn", m_turnNumber},
                         {"began", us(t.began)},
                         {"ended", us(t.ended)},
                         {"commit", us(t.commit)},
                         {"committed", us(t.committed)},
                         {"published", us(t.published)},
                         {"written", us(t.written)},
                         {"done", us(t.done)},
                         {"sockets", t.sockets},
                         {"partial", t.partial},
                         {"queued", t.queued},
                         {"bytes", t.bytes},
                         {"from_node", cause.node},
                         {"from_turn", m_turnCause ? std::to_string(cause.turn) : std::string()},
                         {"bus_at", us(cause.received)},
                         {"loop_at", us(cause.handled)}});
}

void Connections::endTurn()
{
    m_turnEndPending = false;
    const bool trace = m_config.traceTurns;
    TurnTimes times;
    if (trace) {
        times.began = std::exchange(m_turnBegan, {});
        times.ended = Clock::now();
    }
    if (m_turn) {
        const auto started = Clock::now();
        m_turn->commit();
        const auto committed = Clock::now();
        m_metrics.turnCommitted(committed - started);
        m_turn.reset();
        times.commit = started;
        times.committed = committed;
    }
    if (m_remote)
        m_remote->turnCommitted();
    if (trace)
        times.published = Clock::now();
    const auto dirty = std::exchange(m_dirty, {});
    // Sockets with nothing of earlier turns still queued take their output straight from the
    // writer's threads, all at once; what one does not take now is queued as before.
    // Connections without a descriptor (in memory) take theirs as a queued write.
    std::vector<Session*> queued;
    std::vector<Session*> direct;
    std::vector<SocketWriter::Job> jobs;
    for (const auto id : dirty) {
        Session* s = find(id);
        if (!s)
            continue;
        s->dirty = false;
        if (s->outbox.empty() || !s->transport->connected())
            continue;
        if (const int descriptor = s->transport->descriptor();
            descriptor >= 0 && s->transport->unsent() == 0) {
            direct.push_back(s);
            jobs.push_back({descriptor, s->outbox});
        } else {
            queued.push_back(s);
        }
    }
    m_writer.write(jobs);
    if (trace) {
        times.written = Clock::now();
        times.sockets = jobs.size();
        times.queued = queued.size();
        for (const auto& job : jobs)
            times.bytes += job.bytes.size();
        for (const Session* s : queued)
            times.bytes += s->outbox.size();
    }
    for (std::size_t i = 0; i < direct.size(); ++i) {
        Session* s = direct[i];
        const std::string_view rest = std::string_view(s->outbox).substr(jobs[i].written);
        // A full socket: the rest waits in the socket's buffer; a failed one finds its error
        // here and goes as any other.
        if (!rest.empty()) {
            s->transport->write(rest);
            ++times.partial;
        }
        handedOver(*s);
        releaseOutbox(*s);
    }
    for (Session* s : queued) {
        // A player is judged by what earlier turns left unread, not by the size of this
        // turn's output: one long transaction log is more than the limit on its own, and the
        // player asking for it is reading. Nor by that log while it is still on its way: on a
        // slow link it takes a while, and the room's ticks keep coming meanwhile.
        const bool notReading = unreadUnasked(*s) > m_config.maxUnsent;
        if (!notReading) {
            s->transport->write(s->outbox);
            handedOver(*s);
        }
        releaseOutbox(*s);
        if (notReading && !s->closing) {
            closed(*s, "not_reading");
            close(*s, CloseMode::Abort);
        }
    }
    const auto closing = std::exchange(m_closing, {});
    for (const auto& id : closing) {
        Session* s = find(id);
        if (!s)
            continue;
        // Graceful: what was written still goes out before the FIN.
        if (s->abortOnClose)
            s->transport->abort();
        else
            s->transport->closeAfterOutput();
    }
    if (trace) {
        times.done = Clock::now();
        traceTurn(times);
        m_turnCause.reset();
    }
    ++m_turnNumber;
}

void Connections::handedOver(Session& s)
{
    s.handedOver += s.outbox.size();
    // The whole turn's output counts as asked for: what else it holds besides the reply is no
    // more than one turn's worth.
    if (s.askedThisTurn)
        s.askedUntil = s.handedOver;
}

std::uint64_t Connections::unreadUnasked(const Session& s)
{
    const std::uint64_t unsent = s.transport->unsent();
    const std::uint64_t taken = s.handedOver - std::min<std::uint64_t>(unsent, s.handedOver);
    return s.handedOver - std::max(s.askedUntil, taken);
}

void Connections::releaseOutbox(Session& s)
{
    s.askedThisTurn = false;
    // A join's player list is large; an idle player should not keep its buffer.
    if (s.outbox.capacity() > 4096)
        std::string().swap(s.outbox);
    else
        s.outbox.clear();
}

void Connections::sendAsked(Session& s, std::string_view bytes)
{
    send(s, bytes);
    if (!s.remote && s.transport->connected())
        s.askedThisTurn = true;
}

void Connections::send(Session& s, std::string_view bytes)
{
    if (s.remote) {
        if (m_remote)
            m_remote->send(s, bytes);
        return;
    }
    // A player whose connection has just dropped is still listed until the queued
    // disconnect arrives; nothing more goes to it.
    if (!s.transport->connected())
        return;
    // Everything for one player in one turn leaves in one write at the end of the turn,
    // after the turn's transaction: a join's player list or a busy question costs one
    // segment, not one per line.
    s.outbox.append(bytes);
    m_metrics.messageSent();
    if (!s.dirty) {
        s.dirty = true;
        m_dirty.push_back(s.id);
        scheduleTurnEnd();
    }
}

bool Connections::closeIfNotReading(Session& s)
{
    if (s.closing)
        return true;
    // A remote player's socket, and its limit, are on its own node.
    if (s.remote || !s.transport)
        return false;
    const std::uint64_t waiting = s.outbox.size() + s.transport->unsent();
    if (waiting <= m_config.maxUnsent)
        return false;
    closed(s, "not_reading", {"waiting", waiting});
    close(s, CloseMode::Abort);
    return true;
}

void Connections::close(Session& s, CloseMode mode)
{
    if (s.closing)
        return;
    s.closing = true;
    s.abortOnClose = mode == CloseMode::Abort;
    m_closing.push_back(s.id);
    scheduleTurnEnd();
}

// ---- connections -----------------------------------------------------------------------

void Connections::acceptConnections()
{
    for (const int descriptor : m_listener.takeAccepted())
        take(m_sockets.adopt(descriptor, kMaxMessage));
}

void Connections::open(std::unique_ptr<Transport> transport)
{
    guarded([&] { take(std::move(transport)); });
}

void Connections::take(std::unique_ptr<Transport> transport)
{
    const std::string address = transport->peerAddress();
    if (!admit(address)) {
        transport->abort();
        return;
    }
    auto session = std::make_unique<Session>();
    session->id = m_nextId++;
    session->address = address;
    session->rateClock = m_config.now();
    session->opened = session->rateClock;
    const std::uint64_t id = session->id;
    transport->start({[this, id] { guarded([&] { readFrom(id); }); },
                      [this, id] { guarded([&] { drop(id); }); }});
    m_log.event("connect", {{"conn", id}, {"addr", address}, {"port", transport->peerPort()}});
    session->transport = std::move(transport);
    m_metrics.connectionAccepted();
    m_newcomers.insert(id);
    ++m_newcomersPerAddress[address];
    m_sessions.emplace(id, std::move(session));
}

bool Connections::admit(const std::string& address)
{
    // Behind the balancer every connection comes from its address: each is counted by the
    // client's own once the PROXY line has named it.
    if (const auto it = m_config.proxyProtocol ? m_newcomersPerAddress.end()
                                               : m_newcomersPerAddress.find(address);
        it != m_newcomersPerAddress.end() && it->second >= m_config.maxNewcomersPerAddress) {
        m_log.event("connect", {{"result", "refused"},
                                {"reason", word(ConnectionRefusal::AddressFull)},
                                {"addr", address},
                                {"newcomers", it->second}});
        m_metrics.connectionRefused(ConnectionRefusal::AddressFull);
        return false;
    }
    if (count() < m_config.maxConnections)
        return true;
    // Full: the oldest connection that has not logged in (and is not waiting on its password
    // check) gives way. Reopening idle connections then only ever evicts one's own.
    for (const std::uint64_t id : m_newcomers) {
        Session* s = find(id);
        if (!s || s->waiting)
            continue;
        closed(*s, word(ConnectionRefusal::GaveWay));
        m_metrics.connectionRefused(ConnectionRefusal::GaveWay);
        s->transport->abort();
        drop(id);
        return true;
    }
    m_log.event("connect", {{"result", "refused"},
                            {"reason", word(ConnectionRefusal::ServerFull)},
                            {"addr", address},
                            {"open", count()}});
    m_metrics.connectionRefused(ConnectionRefusal::ServerFull);
    return false;
}

void Connections::forgetNewcomer(const Session& s)
{
    if (m_newcomers.erase(s.id) == 0)
        return;
    const auto it = m_newcomersPerAddress.find(s.address);
    if (it != m_newcomersPerAddress.end() && --it->second == 0)
        m_newcomersPerAddress.erase(it);
}

bool Connections::takeProxyLine(Session& s, std::string_view input, std::string& rest)
{
    s.proxyLine.append(input);
    const ProxyLine line = readProxyLine(s.proxyLine);
    if (line.state == ProxyLine::State::Incomplete)
        return false;
    if (line.state == ProxyLine::State::Bad) {
        closed(s, "no_proxy_line");
        close(s, CloseMode::Abort);
        return false;
    }
    s.proxied = true;
    rest = s.proxyLine.substr(line.length);
    std::string().swap(s.proxyLine);
    if (line.address.empty())
        return true;
    const bool newcomer = m_newcomers.count(s.id) > 0;
    forgetNewcomer(s);
    s.address = line.address;
    m_log.event("proxied", {{"conn", s.id}, {"addr", s.address}, {"port", line.port}});
    if (!newcomer)
        return true;
    std::size_t& fromThere = m_newcomersPerAddress[s.address];
    m_newcomers.insert(s.id);
    ++fromThere;
    if (fromThere > m_config.maxNewcomersPerAddress) {
        closed(s, word(ConnectionRefusal::AddressFull), {"newcomers", fromThere - 1});
        m_metrics.connectionRefused(ConnectionRefusal::AddressFull);
        close(s, CloseMode::Abort);
        return false;
    }
    return true;
}

void Connections::loggedIn(Session& s)
{
    forgetNewcomer(s);
}

void Connections::resume(Session& s)
{
    s.waiting = false;
    const std::uint64_t id = s.id;
    // From the loop, not from inside whoever resumes it.
    QMetaObject::invokeMethod(
        this, [this, id] { guarded([&] { readFrom(id); }); }, Qt::QueuedConnection);
}

void Connections::sweep()
{
    guarded([&] { closeIdleConnections(); });
}

void Connections::closeIdleConnections()
{
    const Clock::time_point now = m_config.now();
    std::vector<std::uint64_t> expired;
    for (auto& [id, s] : m_sessions) {
        if (s->held) {
            if (now >= s->heldUntil)
                expired.push_back(id);
        } else if (!s->loggedIn() && !s->closing && now - s->opened >= m_config.loginTimeout) {
            closed(*s, "login_timeout");
            close(*s, CloseMode::Abort);
        }
    }
    for (const auto id : expired) {
        if (Session* s = find(id))
            m_log.event("hold_over", {{"account", s->name}, {"conn", id}});
        drop(id);
    }
}

void Connections::readFrom(std::uint64_t id)
{
    Session* s = find(id);
    if (!s || s->held)
        return;
    // What arrived while a login waited goes first, in order.
    while (!s->waiting && !s->backlog.empty() && !s->closing) {
        const std::string message = std::move(s->backlog.front());
        s->backlog.erase(s->backlog.begin());
        if (!deliver(*s, message))
            break;
    }
    if (s->closing)
        s->backlog.clear();
    // While a login waits the socket is not read: its buffer fills and TCP holds the peer
    // back, so a waiting connection keeps no more than one read's worth of messages.
    while (!s->waiting && s->transport->available() > 0) {
        std::string_view input = s->transport->read(kMaxMessage);
        if (s->closing)
            continue; // a closing connection's input is read and dropped
        std::string afterProxyLine;
        if (m_config.proxyProtocol && !s->proxied) {
            if (!takeProxyLine(*s, input, afterProxyLine))
                continue;
            input = afterProxyLine;
        }
        // Cut no further than the connection is served: a read of empty messages closes it at
        // the 201st, and the thousands after it are never looked at.
        s->framer.feed(input, [&](std::string_view message) {
            m_metrics.messageReceived();
            const Clock::time_point now = m_config.now();
            s->rateClock = std::max(s->rateClock, now) + kMessageCost;
            if (s->rateClock - now > std::chrono::seconds(1)) {
                closed(*s, "message_rate", {"limit", kMessagesPerSecond});
                close(*s, CloseMode::Abort);
                return false;
            }
            if (message.size() > kMaxMessage) {
                closed(*s, "message_too_long");
                close(*s, CloseMode::Abort);
                return false;
            }
            if (s->waiting) {
                s->backlog.emplace_back(message);
                return true;
            }
            return deliver(*s, message) && !s->closing;
        });
        if (!s->closing && s->framer.pending().size() > kMaxMessage) {
            closed(*s, "unterminated");
            close(*s, CloseMode::Abort);
        }
    }
}

void Connections::closed(const Session& s, std::string_view reason, const LogField& detail)
{
    m_log.event("close", {{"reason", reason},
                          {"account", s.name},
                          {"conn", s.id},
                          {"addr", s.address},
                          detail});
}

bool Connections::deliver(Session& s, std::string_view message)
{
    m_inRequest = true;
    m_requestOpenedTurn = false;
    try {
        m_receiver.received(s, message);
    } catch (const StorageError&) {
        m_inRequest = false;
        m_requestSavepoint.reset();
        throw;
    } catch (const std::exception& e) {
        m_inRequest = false;
        // This request's changes go, the turn's others stay.
        if (m_requestSavepoint) {
            m_requestSavepoint->rollback();
            m_requestSavepoint.reset();
        } else if (m_requestOpenedTurn) {
            m_turn.reset(); // nothing else of the turn had written yet
        }
        closed(s, "request_failed", {"error", ServerLog::printable(e.what(), 120)});
        close(s, CloseMode::Abort);
        return false;
    }
    m_inRequest = false;
    if (m_requestSavepoint) {
        m_requestSavepoint->release();
        m_requestSavepoint.reset();
    }
    return true;
}

void Connections::drop(std::uint64_t id)
{
    drop(id, true);
}

void Connections::dropAll()
{
    std::vector<std::uint64_t> ids;
    ids.reserve(m_sessions.size());
    for (const auto& [id, session] : m_sessions)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end()); // the oldest first, whatever the map's order
    for (const auto id : ids)
        drop(id, false);
}

void Connections::drop(std::uint64_t id, bool mayHold)
{
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return;
    Session& s = *it->second;
    const bool wasHeld = s.held;
    forgetNewcomer(s);
    if (!wasHeld &&
        m_receiver.dropped(s, mayHold && m_config.dropGrace > std::chrono::milliseconds::zero())) {
        // The place is kept, the connection is not: nothing more is read or written.
        s.held = true;
        s.heldUntil = m_config.now() + m_config.dropGrace;
        s.waiting = false;
        s.backlog.clear();
        releaseOutbox(s);
        s.transport->stop();
        s.transport->abort();
        ++m_held;
        m_log.event("hold", {{"account", s.name},
                             {"conn", id},
                             {"seconds", std::chrono::duration_cast<std::chrono::seconds>(
                                             m_config.dropGrace)
                                             .count()}});
        return;
    }
    if (wasHeld) {
        m_receiver.dropped(s, false);
        --m_held;
    }
    m_log.event("disconnect", {{"account", s.name}, {"conn", id}});
    s.transport->stop();
    m_sessions.erase(it);
}

} // namespace server
