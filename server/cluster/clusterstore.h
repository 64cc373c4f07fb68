#pragma once

#include "server/storage/storageaddress.h"

#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server {

// One run of a node: its name and a number drawn at its start, so that a node started again
// under the same name is told apart from the run that died.
struct NodeId {
    std::string name;
    std::uint64_t incarnation = 0;
    bool operator==(const NodeId&) const = default;
};

// What the nodes of a cluster agree on through PostgreSQL, on a database session of the
// node's own, apart from the turns' transactions:
// - a node is alive while this session is: it carries the node's name and run in its
//   application name and holds the node's advisory lock, and the server drops both the moment
//   the process dies (its socket closes), without a clock or a heartbeat to wait for;
// - a room's owner is the session that holds the room's advisory lock: exactly one at a time,
//   taken by another node as soon as the owner's session is gone;
// - which node holds each logged-in account, in online_accounts; rows of a node that is no
//   longer alive are stale and are swept.
// Every failure throws StorageError: a node that cannot tell what the others hold stops.
class ClusterStore final {
public:
    ClusterStore(const StorageAddress& database, NodeId node);
    ~ClusterStore();
    ClusterStore(const ClusterStore&) = delete;
    ClusterStore& operator=(const ClusterStore&) = delete;

    const NodeId& node() const { return m_node; }

    // True when this node now holds the room (or held it already).
    bool tryRoom(int room);
    // The node whose session holds the room, if any.
    std::optional<NodeId> roomOwner(int room);
    bool alive(const NodeId& node);

    struct Holder {
        NodeId node;
        std::uint64_t session = 0;
    };
    // Records that this node's `session` plays `account`; returns who held it before, if a
    // node still alive did.
    std::optional<Holder> claimAccount(std::int64_t account, std::uint64_t session);
    // Only when the row is still this session's.
    void releaseAccount(std::int64_t account, std::uint64_t session);
    // Forgets the accounts of nodes no longer alive; returns how many.
    int sweepAccounts();

    // "quizmint-node NAME RUN": how the other nodes see this node's session.
    static std::string sessionName(const NodeId& node);
    static std::optional<NodeId> parseSessionName(const std::string& text);

private:
    void exec(const QString& sql);

    NodeId m_node;
    QString m_connection;
    QSqlDatabase m_db;
    std::vector<int> m_rooms;
};

} // namespace server
