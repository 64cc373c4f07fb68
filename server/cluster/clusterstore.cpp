/*
 * Keeps a node's claims on one PostgreSQL session that stays open as long as the object lives. The
 * constructor names the session after the node and its run, then takes the node's advisory lock;
 * room locks join the same session later and go when it closes. Other nodes find an owner by
 * matching lock rows to session names, so the name builder, the parser and the sweep's SQL must
 * agree to the character. Account rows outlive a session, so they carry node and run.
 */
#include "server/cluster/clusterstore.h"

#include "server/storage/storage.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <cstdio>

namespace server {

namespace {

// Advisory lock keys: any numbers, the same in every node.
constexpr int kNodeLocks = 1250010;
// A lock class of its own keeps room 5 apart from a node whose name happens to hash to 5.
constexpr int kRoomLocks = 1250011;
constexpr const char* kPrefix = "quizmint-node ";

std::string errorText(const QSqlError& error)
{
    std::string text = error.text().toStdString();
    return text.empty() ? "unknown error" : text;
}

QSqlQuery run(QSqlDatabase& db, const char* sql, const std::vector<QVariant>& values)
{
    QSqlQuery q(db);
    if (!q.prepare(QString::fromLatin1(sql)))
        throw StorageError("cluster database: " + errorText(q.lastError()));
    for (std::size_t i = 0; i < values.size(); ++i)
        q.bindValue(static_cast<int>(i), values[i]);
    if (!q.exec())
        throw StorageError("cluster database: " + errorText(q.lastError()));
    return q;
}

QVariant text(const std::string& s)
{
    return QString::fromStdString(s);
}

QVariant integer(std::int64_t v)
{
    return QVariant::fromValue<qlonglong>(v);
}

// Always 16 digits, plus the final zero byte: 255 gives 00000000000000ff. The fixed width lets SQL
// compare runs as text and the parser insist on 16.
std::string hex(std::uint64_t v)
{
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
    return buffer;
}

} // namespace

std::string ClusterStore::sessionName(const NodeId& node)
{
    return kPrefix + node.name + " " + hex(node.incarnation);
}

std::optional<NodeId> ClusterStore::parseSessionName(const std::string& text)
{
    const std::string prefix = kPrefix;
    if (text.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const auto space = text.rfind(' ');
    // The last space is the divider, so a node name may itself hold spaces. An empty name puts
    // that space at or before the prefix's end and is refused.
    if (space == std::string::npos || space <= prefix.size() || text.size() - space - 1 != 16)
        return std::nullopt;
    NodeId id;
    id.name = text.substr(prefix.size(), space - prefix.size());
    try {
        std::size_t used = 0;
        id.incarnation = std::stoull(text.substr(space + 1), &used, 16);
        if (used != 16)
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return id;
}

ClusterStore::ClusterStore(const StorageAddress& database, NodeId node) : m_node(std::move(node))
{
    if (database.kind != StorageAddress::Kind::PostgreSQL)
        throw StorageError("a cluster node needs a PostgreSQL database (--db postgresql://...)");
    static std::atomic<int> counter{0};
    m_connection = QStringLiteral("quizmint-cluster-%1").arg(counter++);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
    StorageAddress address = database;
    // An application_name given in the address would compete with the one the other nodes look
    // for.
    std::erase_if(address.options,
                  [](const auto& option) { return option.first == QLatin1String("application_name"); });
    address.options.emplace_back(QStringLiteral("application_name"),
                                 QString::fromStdString(sessionName(m_node)));
    address.options.emplace_back(QStringLiteral("connect_timeout"), QStringLiteral("10"));
    address.configure(m_db);
    if (!m_db.open()) {
        const std::string why = errorText(m_db.lastError());
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw StorageError("cannot open the cluster database " + database.display() + ": " + why);
    }
    try {
        // In milliseconds: a statement stuck for ten seconds, say on another node's row lock,
        // fails with StorageError instead of blocking its caller for good.
        exec(QStringLiteral("SET statement_timeout = 10000"));
        // The lock comes before the delete: otherwise a second process under the same name would
        // wipe the rows of the one still running.
        QSqlQuery q = run(m_db, "SELECT pg_try_advisory_lock(?, hashtext(?))",
                          {kNodeLocks, text(m_node.name)});
        if (!q.next() || !q.value(0).toBool())
            throw StorageError("another process runs as node " + m_node.name);
        // What an earlier run of this node held is no longer true.
        run(m_db, "DELETE FROM online_accounts WHERE node = ?", {text(m_node.name)});
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the session is closed
        // here, which also gives up the node lock if it was taken.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw;
    }
}

ClusterStore::~ClusterStore()
{
    try {
        run(m_db, "DELETE FROM online_accounts WHERE node = ? AND incarnation = ?",
            {text(m_node.name), text(hex(m_node.incarnation))});
    } catch (const StorageError&) {
        // the rows are swept by the others once this session has gone
    }
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

void ClusterStore::exec(const QString& sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        throw StorageError("cluster database: " + errorText(q.lastError()));
}

bool ClusterStore::tryRoom(int room)
{
    // PostgreSQL would grant a session its own lock again and count it twice. Rooms are never
    // taken off this list, as their locks last until the session ends.
    if (std::find(m_rooms.begin(), m_rooms.end(), room) != m_rooms.end())
        return true;
    QSqlQuery q = run(m_db, "SELECT pg_try_advisory_lock(?, ?)", {kRoomLocks, room});
    if (!q.next() || !q.value(0).toBool())
        return false;
    m_rooms.push_back(room);
    return true;
}

std::optional<NodeId> ClusterStore::roomOwner(int room)
{
    // A lock with two integer keys shows in pg_locks with the first as classid, the second as
    // objid, and objsubid 2. A holder whose name does not parse gives the same empty result as a
    // free room.
    QSqlQuery q = run(m_db,
                      "SELECT a.application_name FROM pg_locks l JOIN pg_stat_activity a"
                      " ON a.pid = l.pid WHERE l.locktype = 'advisory' AND l.classid = ?"
                      " AND l.objid = ? AND l.objsubid = 2 AND l.granted",
                      {kRoomLocks, room});
    if (!q.next())
        return std::nullopt;
    return parseSessionName(q.value(0).toString().toStdString());
}

bool ClusterStore::alive(const NodeId& node)
{
    if (node == m_node)
        return true;
    // The run is part of the name, so a node started again does not make its earlier run look
    // alive.
    QSqlQuery q = run(m_db, "SELECT 1 FROM pg_stat_activity WHERE application_name = ?",
                      {text(sessionName(node))});
    return q.next();
}

std::optional<ClusterStore::Holder> ClusterStore::claimAccount(std::int64_t account,
                                                               std::uint64_t session)
{
    // The row lock taken by the read orders two nodes claiming one account at once: the
    // second reads the first's row once the first has committed.
    exec(QStringLiteral("BEGIN"));
    QSqlQuery q(m_db);
    try {
        q = run(m_db,
                "SELECT node, incarnation, session FROM online_accounts WHERE account_id = ?"
                " FOR UPDATE",
                {integer(account)});
        run(m_db,
            "INSERT INTO online_accounts (account_id, node, incarnation, session, since)"
            " VALUES (?, ?, ?, ?, now()::text) ON CONFLICT (account_id) DO UPDATE SET"
            " node = EXCLUDED.node, incarnation = EXCLUDED.incarnation,"
            " session = EXCLUDED.session, since = EXCLUDED.since",
            {integer(account), text(m_node.name), text(hex(m_node.incarnation)),
             integer(static_cast<std::int64_t>(session))});
        exec(QStringLiteral("COMMIT"));
    } catch (const StorageError&) {
        // Ends the failed transaction so that the session can be used again; its own result is
        // ignored to let the first error reach the caller.
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    // The row read before the upsert is the previous holder. If node a held the account with
    // session 3 and node b claims it with 9, the row now says b and 9, and b gets back a and 3, or
    // nothing if that run of a is dead.
    if (!q.next() || q.value(0).isNull())
        return std::nullopt;
    Holder h;
    h.node.name = q.value(0).toString().toStdString();
    h.node.incarnation = q.value(1).toString().toULongLong(nullptr, 16);
    h.session = static_cast<std::uint64_t>(q.value(2).toLongLong());
    if (!alive(h.node))
        return std::nullopt;
    return h;
}

void ClusterStore::releaseAccount(std::int64_t account, std::uint64_t session)
{
    // All four values must match: once another login has claimed the account, the row is no longer
    // this session's and nothing is deleted.
    run(m_db,
        "DELETE FROM online_accounts WHERE account_id = ? AND node = ? AND incarnation = ?"
        " AND session = ?",
        {integer(account), text(m_node.name), text(hex(m_node.incarnation)),
         integer(static_cast<std::int64_t>(session))});
}

int ClusterStore::sweepAccounts()
{
    // Rebuilds each row's session name in SQL as sessionName does; a row with no live session of
    // that name goes.
    QSqlQuery q = run(m_db,
                      "DELETE FROM online_accounts o WHERE NOT EXISTS (SELECT 1 FROM"
                      " pg_stat_activity a WHERE a.application_name = ? || o.node || ' ' ||"
                      " o.incarnation)",
                      {text(kPrefix)});
    return q.numRowsAffected();
}

} // namespace server
