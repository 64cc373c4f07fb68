#pragma once

#include "config.h"
#include "epolltransport.h"
#include "server/metrics/metrics.h"
#include "serverlog.h"
#include "session.h"
#include "socketwriter.h"
#include "server/storage/storage.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server {

// The server's connections on one event loop: accepting, reading and framing, the limits on
// size, rate and time to log in, and the turn. The bytes come and go through each session's
// Transport: the listener's sockets, or pipes in memory that a test or the fuzzer plays.
//
// Everything a turn of the event loop changes in the database goes into one transaction, and
// every message that turn sends is held back until that transaction has committed: a client
// is never told of a balance that a crash could take back, one disk sync serves all the
// buy-ins and answers that arrived together, and each player gets the turn's messages in one
// write.
//
// A request that fails (anything thrown but a storage error) takes back its own database
// changes and closes its own connection; the others go on. A storage error stops the server:
// the turn is rolled back, nothing of it is sent.
class Connections final : public QObject {
public:
    // What the connections hand on.
    class Receiver {
    public:
        virtual void received(Session& session, std::string_view message) = 0;
        // The peer has gone or the server closed the connection. True keeps the session (its
        // socket closed, nothing reaches it) for ServerConfig::dropGrace, which only `mayHold`
        // allows; then it is dropped again without. Otherwise it is gone when this returns.
        virtual bool dropped(Session& session, bool mayHold) = 0;

    protected:
        ~Receiver() = default;
    };

    // Where what is sent to a player of another node goes (Session::remote): held until the
    // turn has committed, as every other output.
    class RemoteOutlet {
    public:
        virtual void send(Session& session, std::string_view bytes) = 0;
        virtual void turnCommitted() = 0;
        virtual void turnFailed() = 0;

    protected:
        ~RemoteOutlet() = default;
    };

    enum class CloseMode { Graceful, Abort };

    Connections(const ServerConfig& config, Storage& storage, const ServerLog& log,
                Metrics& metrics, Receiver& receiver);
    ~Connections() override;

    bool listen(std::string* error);
    // A connection from elsewhere than the listener (a pipe in memory): admitted, read and
    // closed as an accepted socket is. Refused, it is aborted and destroyed.
    void open(std::unique_ptr<Transport> transport);
    QHostAddress address() const;
    quint16 port() const;
    // Open connections; places kept for dropped players are not among them.
    std::size_t count() const { return m_sessions.size() - m_held; }
    Session* find(std::uint64_t id);

    // Held until the end of the turn.
    void send(Session& session, std::string_view bytes);
    // As send, for a reply the player asked for: while it goes out, however slowly, what the
    // room sends the player later is not held against it (the end of a turn closes a player
    // only for unread output it did not ask for). A second large reply is still refused
    // while this one waits (closeIfNotReading).
    void sendAsked(Session& session, std::string_view bytes);
    // Before a large reply is built: a connection that already has more waiting for it than a
    // reader lets pile up (this turn's output and what earlier turns left unsent) is not
    // reading what it asked for, and is closed at once instead. True if it was.
    bool closeIfNotReading(Session& session);
    // At the end of the turn, after what it was sent: gracefully with a FIN after the output,
    // or at once.
    void close(Session& session, CloseMode mode);
    // Now: the receiver is told, and the session is gone unless the receiver keeps its
    // place (see Receiver::dropped). A kept session dropped again is gone for good.
    void drop(std::uint64_t id);
    // Every connection at once, and for good: no place is kept.
    void dropAll();

    // Closes the connections past their time to log in and gives up the kept places whose
    // time is up, by the configured clock; a timer does it every few seconds unless
    // ServerConfig::timers is off.
    void sweep();

    // The session has logged in: the limits on connections not logged in no longer count it.
    void loggedIn(Session& session);
    // Its login no longer waits: what it sent meanwhile is handled next.
    void resume(Session& session);

    // Before any database change: opens this turn's transaction if it is not open yet.
    void writing();
    // Output is waiting outside the sessions (the remote outlet's): the turn must end.
    void touch() { scheduleTurnEnd(); }
    void setRemoteOutlet(RemoteOutlet* outlet) { m_remote = outlet; }

    // The turn being gathered, counted from 0: the next to end. Another node's trace names
    // the turn of this one that its input came from.
    std::uint64_t turn() const { return m_turnNumber; }
    // Something of this pass of the event loop waits for the end of the turn.
    bool turnPending() const { return m_turnEndPending; }
    // Ends the pending turn now rather than after this pass of the event loop, unless it has
    // database changes to commit: those wait for whatever else this pass brings, so that one
    // commit serves them all. Output that needs no commit gains nothing by waiting, and with
    // thousands of sockets the extra pass (a poll of every one) costs milliseconds.
    void endTurnUnlessWriting();
    // What brought the pending turn's input from another node, for its trace line
    // (ServerConfig::traceTurns); the first one told counts.
    struct TraceCause {
        std::string node;
        std::uint64_t turn = 0;       // the turn of that node that sent it
        Clock::time_point received{}; // when the bus client had it, on its own thread
        Clock::time_point handled{};  // when this loop took it
    };
    void traceCause(TraceCause cause);

    // Runs one entry from the event loop: a storage error (or anything thrown outside a
    // request) stops the server.
    void guarded(const std::function<void()>& entry);
    // Called once when the server stops on a failure. The default quits the application.
    void setFatalHandler(std::function<void(const std::string&)> handler);

private:
    void acceptConnections();
    void take(std::unique_ptr<Transport> transport);
    void closeIdleConnections();
    // Makes room for one more: false when no connection may give way.
    bool admit(const std::string& address);
    void forgetNewcomer(const Session& session);
    void drop(std::uint64_t id, bool mayHold);
    // The balancer's PROXY line at the start of `input`: false while it is incomplete or when
    // it is bad (then the session closes); true with `rest` the input after it.
    bool takeProxyLine(Session& session, std::string_view input, std::string& rest);
    void readFrom(std::uint64_t id);
    // One message inside its own savepoint: false when it failed and closed its session.
    bool deliver(Session& session, std::string_view message);
    void scheduleTurnEnd();
    void endTurn();
    struct TurnTimes;
    void traceTurn(const TurnTimes& times);
    // The turn's output has gone to the transport.
    static void handedOver(Session& session);
    // What the player has left unread that it did not ask for.
    static std::uint64_t unreadUnasked(const Session& session);
    void releaseOutbox(Session& session);
    void fail(const std::string& why);
    // The log line of a connection the server closes, and why.
    void closed(const Session& session, std::string_view reason, const LogField& detail = {"", ""});

    const ServerConfig& m_config;
    Storage& m_storage;
    const ServerLog& m_log;
    Metrics& m_metrics;
    Receiver& m_receiver;
    // Before the sessions: their transports leave it as they go.
    EpollSockets m_sockets;
    DescriptorListener m_listener;
    QTimer m_sweep;
    std::unordered_map<std::uint64_t, std::unique_ptr<Session>> m_sessions;
    // Connections not logged in, oldest (lowest id) first, and how many per address.
    std::set<std::uint64_t> m_newcomers;
    std::unordered_map<std::string, std::size_t> m_newcomersPerAddress;
    std::size_t m_held = 0;
    std::optional<Storage::Transaction> m_turn;
    // The request being handled, and its savepoint once it writes.
    bool m_inRequest = false;
    bool m_requestOpenedTurn = false;
    std::optional<Storage::Savepoint> m_requestSavepoint;
    std::vector<std::uint64_t> m_dirty;   // sessions with held output
    std::vector<std::uint64_t> m_closing; // sessions to close at the end of the turn
    std::uint64_t m_nextId = 1;
    bool m_turnEndPending = false;
    // Counts the turn ends scheduled, so that each timer can tell whether it is the current one.
    std::uint64_t m_turnEndArmed = 0;
    std::uint64_t m_turnNumber = 0;
    // With ServerConfig::traceTurns: when the pending turn's first work came, and from where.
    Clock::time_point m_turnBegan{};
    std::optional<TraceCause> m_turnCause;
    bool m_failed = false;
    std::function<void(const std::string&)> m_fatal;
    RemoteOutlet* m_remote = nullptr;
    SocketWriter m_writer;
};

} // namespace server
