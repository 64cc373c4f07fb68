#pragma once

#include "server/cashier.h"
#include "server/cluster/clusterbus.h"
#include "server/cluster/clusterstore.h"
#include "server/config.h"
#include "server/connections.h"
#include "server/requests.h"
#include "server/room.h"
#include "server/serverlog.h"
#include "server/session.h"
#include "server/storage/storage.h"

#include <QByteArray>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace server {

// This node's part in a cluster of nodes that share one PostgreSQL database and one message
// bus, and look like one server to the players.
//
// Each room's question cycle runs on one node, its owner, which holds the room's advisory
// lock (see ClusterStore). The owner keeps every player of the room, those of other nodes as
// stand-ins (sessions without a socket, marked remote), and runs the room exactly as alone:
// buy-ins and prizes go through its own Cashier in its own turns' transactions. What the room
// sends goes over the bus once per turn, after that turn has committed: a message to the
// whole room once, a message to one player of another node to that node; every node hands
// them on to its own players. A player on another node sends the owner its joins, leaves,
// buy-ins and answers over the bus.
//
// A room whose owner has died is taken by the next node that finds its lock free: the
// question that was open is lost (its buy-ins refunded, as a new owner refunds every open
// buy-in of the rooms it takes) and the room goes on with a new buy-in phase, every node
// sending its players of the room to the new owner.
class Cluster final : private Connections::RemoteOutlet, private Room::Link {
public:
    Cluster(const ServerConfig& config, Storage& storage, Connections& connections,
            Cashier& cashier, const ServerLog& log, const std::vector<std::unique_ptr<Room>>& rooms);
    ~Cluster();
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    const NodeId& node() const { return m_self; }

    // A logged-in player's request: true when it is taken care of here (the player's room is
    // run by another node, or it is a join), false for the usual way.
    bool intercept(Session& player, const Request& request, std::string_view message);
    // The player joins `room` (leaving the one it was in).
    void join(Session& player, Room& room);
    // A login has succeeded: the account is recorded as this node's, and another node that
    // held it is told to close its connection.
    void admitted(Session& player);
    // The player's connection is going: its place in another node's room is given up (or
    // kept for the grace period, as the owner decides).
    void dropping(Session& player);
    // The session is gone for good: its account is free.
    void loggedOut(const Session& player);

private:
    struct Seat {
        bool seated = false; // the owner has taken it in
        Clock::time_point asked{};
    };
    struct RoomState {
        bool mine = false;
        std::optional<NodeId> owner;
        std::map<std::uint64_t, Seat> seats; // this node's players of a room run elsewhere
    };
    using GhostKey = std::tuple<std::string, std::uint64_t, std::uint64_t>;
    // Whom a room's output is for: a Broadcast to the room's players on one node (but the
    // one excepted), or a Direct to one player.
    struct Target {
        quint8 kind = 0;
        qint32 room = -1;
        std::string node;
        quint64 run = 0;
        quint64 session = 0;
        bool operator==(const Target&) const = default;
    };
    // Items for one subject, in order: sealed bus messages and the one being filled.
    struct Outgoing {
        std::vector<std::pair<QByteArray, quint32>> sealed;
        QByteArray items;
        quint32 count = 0;
        // The last item, while more output for the same target may still join its message:
        // a turn's lines to a room go as one item, and a joiner's whole list as one.
        std::optional<Target> open;
        qsizetype lengthAt = 0; // where the open item's message length is
    };

    // Connections::RemoteOutlet
    void send(Session& ghost, std::string_view bytes) override;
    void turnCommitted() override;
    void turnFailed() override;
    // Room::Link
    void broadcast(const Room& room, std::string_view bytes, const Session* except) override;

    int indexOf(const Room& room) const;
    bool ensureOwner(int room);
    void becomeOwner(int room);
    void refundOpenBuyIns(const Room& room);
    void joinOwned(Room& room, Session& joiner);
    void askToJoin(int room, std::uint64_t session, Session& player);
    void leaveSeat(Session& player, bool mayHold);
    void dropGhost(const GhostKey& key, bool mayHold);
    void sweep();

    // True when the message held only what a room's owner hands on to this node's players.
    bool received(const QByteArray& data, bool fromAll, Clock::time_point receivedAt);
    Outgoing& toNode(const std::string& node);
    Outgoing& toAll() { return m_all; }
    // An item went into `out`: the turn must end to send it.
    void added(Outgoing& out);
    // Room output for `target`, on the last item when that is for the same target.
    void put(Outgoing& out, const Target& target, std::string_view message);
    // The stand-ins of `node` in room `room` went up or down by `delta`.
    void counted(int room, const std::string& node, int delta);

    const ServerConfig& m_config;
    Storage& m_storage;
    Connections& m_connections;
    Cashier& m_cashier;
    const ServerLog& m_log;
    const std::vector<std::unique_ptr<Room>>& m_rooms;
    NodeId m_self;
    std::unique_ptr<ClusterStore> m_store;
    std::unique_ptr<ClusterBus> m_bus;
    std::vector<RoomState> m_state;
    std::unordered_map<std::uint64_t, int> m_seatOf; // session -> room run elsewhere
    std::map<GhostKey, std::unique_ptr<Session>> m_ghosts;
    // Per room this node runs: the other nodes with players in it, and how many. A room's
    // output goes only to them, each on its own subject, where the joins' lists and the
    // players' own lines go too, in order.
    std::vector<std::map<std::string, int>> m_nodesIn;
    std::uint64_t m_nextGhost = 1;
    Outgoing m_all;
    std::map<std::string, Outgoing> m_toNodes;
    QTimer m_sweep;
    int m_sweeps = 0;
};

} // namespace server
