#pragma once

#include "accounts.h"
#include "cashier.h"
#include "server/cluster/cluster.h"
#include "config.h"
#include "connections.h"
#include "server/metrics/metrics.h"
#include "server/metrics/metricslistener.h"
#include "questionbank.h"
#include "requests.h"
#include "room.h"
#include "serverlog.h"
#include "server/storage/storage.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// The game server: connections, accounts, the rooms and the cashier, with each request cut
// and checked once and handed to the part it is for.
class GameServer final : private Connections::Receiver {
public:
    GameServer(ServerConfig config, Storage& storage, const QuestionBank& bank,
               const ServerLog& log);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // False with a reason when the address, or the metrics address if one is configured,
    // cannot be bound.
    bool listen(std::string* error);
    // A connection that does not come through the listener: a pipe in memory.
    void open(std::unique_ptr<Transport> transport) { m_connections.open(std::move(transport)); }
    QHostAddress address() const { return m_connections.address(); }
    quint16 port() const { return m_connections.port(); }
    // The metrics address once listening; port 0 when there is none.
    QHostAddress metricsAddress() const;
    quint16 metricsPort() const;
    // What a scrape of the metrics is answered with now.
    std::string metricsText();
    std::size_t connectionCount() const { return m_connections.count(); }
    // Password hashes and checks waiting or running.
    std::size_t passwordChecksInFlight() const { return m_accounts.checksInFlight(); }

    // Ends the current phase of a room now, as if its time had run out; false when the room
    // is unknown or asleep. Tests and the load tool drive the cycle with it.
    bool finishPhase(std::string_view roomCode);

    // What the sweep timer does, now: connections that have not logged in in time are closed,
    // kept places whose time is up given up. For a server whose timers are off.
    void sweep() { m_connections.sweep(); }

    // Puts the server back as it was made, so that the fuzzer can play input after input on
    // one server: every connection dropped for good (kept places too) and every room asleep,
    // dealing its questions from the start; what that writes commits with the turn. False,
    // with nothing changed, while a password check is out or in a cluster.
    bool rewind();

    // Called once when the database refuses a change: the turn is rolled back, nothing of it
    // was sent, and the server stops serving. The default quits the application.
    void setFatalHandler(std::function<void(const std::string&)> handler)
    {
        m_connections.setFatalHandler(std::move(handler));
    }

private:
    void received(Session& session, std::string_view message) override;
    bool dropped(Session& session, bool mayHold) override;

    // Before the login: only LOGIN and NEW_ACCOUNT.
    void handleNewcomer(Session& session, const Request& request);
    void handlePlayer(Session& session, const Request& request);
    void joinRoom(Session& session, const request::JoinRoom& join);
    Room* roomByCode(std::string_view code);
    void ignored(const Session& session, std::string_view what,
                 const LogField& detail = {"", ""}) const;

    const ServerConfig m_config;
    const ServerLog& m_log;
    Metrics m_metrics;
    Connections m_connections;
    Cashier m_cashier;
    Accounts m_accounts;
    std::vector<std::unique_ptr<Room>> m_rooms;
    // Only for a node of a cluster.
    std::unique_ptr<Cluster> m_cluster;
    QTimer m_balanceNotices;
    std::unique_ptr<MetricsListener> m_metricsListener;
};

} // namespace server
