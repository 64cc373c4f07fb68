#include "server/cluster/cluster.h"

#include "net/messages.h"

#include <QDataStream>
#include <QtEndian>

#include <random>
#include <set>

namespace server {

using net::Tag;

namespace {

constexpr quint32 kBatchMagic = 0x514d4232; // "QMB2"
constexpr auto kSweep = std::chrono::seconds(1);
constexpr auto kAskAgain = std::chrono::seconds(2);
// One bus message stays well under the bus's limit on a message (8 MB): sealed once it holds
// this much; and an item that collects a turn's output for one target grows only so far.
constexpr qsizetype kSealAt = 512 * 1024;
constexpr qsizetype kLongestItem = 256 * 1024;
const std::string kAll = "quizmint.all";

std::string nodeSubject(const std::string& node)
{
    return "quizmint.node." + node;
}

// What goes over the bus, several to a message.
enum class Item : quint8 {
    // from a room's owner, to every node
    Broadcast = 1, // room, except node+run+session, bytes: to every player of the room
    Direct = 2,    // node, run, session, bytes: to one player
    Seated = 3,    // node, run, session, room: the owner has taken the player in
    Owner = 4,     // room: this node runs it now
    // to a room's owner, from the node a player is on
    Join = 10,     // room, session, account, name
    Leave = 11,    // room, session, may the place be kept
    Input = 12,    // room, session, message (a buy-in or an answer)
    Question = 13, // room, session: the open question, please
    // to the node that held an account
    Kick = 20, // account, run, session
};

QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string text(const QByteArray& b)
{
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

std::uint64_t randomRun()
{
    std::random_device device;
    std::uint64_t run = 0;
    while (run == 0)
        run = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    return run;
}

} // namespace

Cluster::Cluster(const ServerConfig& config, Storage& storage, Connections& connections,
                 Cashier& cashier, const ServerLog& log,
                 const std::vector<std::unique_ptr<Room>>& rooms)
    : m_config(config), m_storage(storage), m_connections(connections), m_cashier(cashier),
      m_log(log), m_rooms(rooms), m_state(rooms.size()), m_nodesIn(rooms.size())
{
    const ClusterConfig& c = *config.cluster;
    m_self = NodeId{c.node, randomRun()};
    auto address = StorageAddress::parse(c.database);
    if (const auto* error = std::get_if<std::string>(&address))
        throw StorageError(*error);
    m_store = std::make_unique<ClusterStore>(std::get<StorageAddress>(address), m_self);
    m_bus = std::make_unique<ClusterBus>(c.bus, c.busToken, ClusterStore::sessionName(m_self));
    m_bus->onLost([this](const std::string& why) {
        m_connections.guarded([&] { throw StorageError(why); });
    });
    const auto deliver = [this](const QByteArray& data, bool fromAll, Clock::time_point at) {
        m_connections.guarded([&] {
            const bool pending = m_connections.turnPending();
            // What a room's owner sent this node's players goes to them at once, once the
            // messages that came with it have joined it: its money is committed already, and
            // the rest of this pass of the loop is another node's business. What players of
            // other nodes ask of this one's rooms (joins, buy-ins) still waits for the rest
            // of the pass, so that one commit and one write to each player serve them all.
            if (received(data, fromAll, at) && !pending && m_bus->drained())
                m_connections.endTurnUnlessWriting();
        });
    };
    m_bus->subscribe(kAll, [deliver](const QByteArray& data, Clock::time_point at) {
        deliver(data, true, at);
    });
    m_bus->subscribe(nodeSubject(m_self.name), [deliver](const QByteArray& data, Clock::time_point at) {
        deliver(data, false, at);
    });
    if (!m_bus->flush(5000))
        throw StorageError("the message bus does not answer");
    for (const auto& room : m_rooms)
        room->setLink(this);
    m_connections.setRemoteOutlet(this);
    m_sweep.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kSweep));
    QObject::connect(&m_sweep, &QTimer::timeout, &m_sweep,
                     [this] { m_connections.guarded([this] { sweep(); }); });
    m_sweep.start();
    m_log.event("cluster_node", {{"node", m_self.name}, {"bus", c.bus}});
}

Cluster::~Cluster()
{
    m_connections.setRemoteOutlet(nullptr);
    for (const auto& room : m_rooms)
        room->setLink(nullptr);
}

int Cluster::indexOf(const Room& room) const
{
    for (std::size_t i = 0; i < m_rooms.size(); ++i)
        if (m_rooms[i].get() == &room)
            return static_cast<int>(i);
    return -1;
}

// ---- what goes out ---------------------------------------------------------------------

namespace {

class Writer {
public:
    explicit Writer(QByteArray& out) : m_stream(&out, QIODevice::Append) {}
    template <typename T> Writer& operator<<(const T& v)
    {
        m_stream << v;
        return *this;
    }
    Writer& operator<<(Item item)
    {
        m_stream << static_cast<quint8>(item);
        return *this;
    }
    Writer& operator<<(const std::string& s)
    {
        m_stream << bytes(s);
        return *this;
    }

private:
    QDataStream m_stream;
};

} // namespace

void Cluster::added(Outgoing& out)
{
    out.open.reset();
    // One bus message stays well under the bus's limit on a message: a turn in which many
    // players join a full room sends each of them the whole list.
    if (++out.count >= 10000 || out.items.size() >= kSealAt)
        out.sealed.emplace_back(std::exchange(out.items, {}), std::exchange(out.count, 0));
    m_connections.touch();
}

void Cluster::put(Outgoing& out, const Target& target, std::string_view message)
{
    const auto size = static_cast<qsizetype>(message.size());
    if (out.open && *out.open == target && out.items.size() - out.lengthAt + size <= kLongestItem) {
        // The message is the item's last field: its length grows by what is appended.
        char* at = out.items.data() + out.lengthAt;
        qToBigEndian(qFromBigEndian<quint32>(at) + static_cast<quint32>(size), at);
        out.items.append(message.data(), size);
        return;
    }
    {
        Writer w(out.items);
        w << static_cast<Item>(target.kind);
        if (static_cast<Item>(target.kind) == Item::Broadcast)
            w << target.room;
        w << target.node << target.run << target.session;
    }
    const qsizetype lengthAt = out.items.size();
    Writer(out.items) << bytes(message);
    added(out);
    if (out.count > 0) {
        out.open = target;
        out.lengthAt = lengthAt;
    }
}

void Cluster::counted(int room, const std::string& node, int delta)
{
    auto& nodes = m_nodesIn[static_cast<std::size_t>(room)];
    if ((nodes[node] += delta) <= 0)
        nodes.erase(node);
}

Cluster::Outgoing& Cluster::toNode(const std::string& node)
{
    return m_toNodes[node];
}


void Cluster::send(Session& ghost, std::string_view message)
{
    if (!ghost.remote || ghost.held)
        return;
    const Session::Remote& r = *ghost.remote;
    put(toNode(r.node), Target{static_cast<quint8>(Item::Direct), -1, r.node, r.run, r.session},
        message);
}

void Cluster::broadcast(const Room& room, std::string_view message, const Session* except)
{
    const int i = indexOf(room);
    Target target{static_cast<quint8>(Item::Broadcast), i, {}, 0, 0};
    if (except && except->remote) {
        target.node = except->remote->node;
        target.run = except->remote->run;
        target.session = except->remote->session;
    }
    for (const auto& [node, players] : m_nodesIn[static_cast<std::size_t>(i)])
        put(toNode(node), target, message);
}

void Cluster::turnCommitted()
{
    const auto publishOne = [this](const std::string& subject, const QByteArray& items,
                                   quint32 count) {
        QByteArray batch;
        {
            QDataStream header(&batch, QIODevice::WriteOnly);
            // The sending turn's number: a node's trace of the turn this causes names it.
            header << kBatchMagic << bytes(m_self.name) << quint64(m_self.incarnation)
                   << quint64(m_connections.turn()) << count;
        }
        batch += items;
        if (!m_bus->publish(subject, batch))
            throw StorageError("the message bus refused a message of " +
                               std::to_string(batch.size()) + " bytes");
    };
    const auto publish = [&](const std::string& subject, Outgoing& out) {
        for (const auto& [items, count] : out.sealed)
            publishOne(subject, items, count);
        if (out.count > 0)
            publishOne(subject, out.items, out.count);
        out = Outgoing{};
    };
    publish(kAll, m_all);
    for (auto& [node, out] : m_toNodes)
        publish(nodeSubject(node), out);
}

void Cluster::turnFailed()
{
    m_all = Outgoing{};
    m_toNodes.clear();
}

// ---- rooms -----------------------------------------------------------------------------

bool Cluster::ensureOwner(int i)
{
    RoomState& st = m_state[static_cast<std::size_t>(i)];
    if (st.mine)
        return true;
    if (st.owner && m_store->alive(*st.owner))
        return false;
    if (m_store->tryRoom(i)) {
        becomeOwner(i);
        return true;
    }
    st.owner = m_store->roomOwner(i);
    return false;
}

void Cluster::refundOpenBuyIns(const Room& room)
{
    // Nobody else can open a stake in this room now: every one still open belongs to a
    // question that never ended. The owner that died may have settled some of them in a last
    // commit meanwhile: deleting the row is what claims a stake, so each is given back at
    // most once.
    // Any other failure of the database fails the turn, as everywhere: a refund passed over
    // would leave its stake open and its player unable to buy in anywhere again.
    for (const Stake& stake : m_storage.openStakes()) {
        if (stake.room != room.code())
            continue;
        m_connections.writing();
        if (!m_storage.refundStakeIfOpen(stake.accountId))
            continue;
        m_log.event("refund", {{"reason", "owner_gone"},
                               {"account_id", stake.accountId},
                               {"room", stake.room},
                               {"fee", stake.fee}});
    }
}

void Cluster::becomeOwner(int i)
{
    RoomState& st = m_state[static_cast<std::size_t>(i)];
    Room& room = *m_rooms[static_cast<std::size_t>(i)];
    st.mine = true;
    st.owner = m_self;
    m_log.event("room_owner", {{"room", room.code()}, {"node", m_self.name}});
    refundOpenBuyIns(room);
    Writer(m_all.items) << Item::Owner << qint32(i);
    added(m_all);
    // This node's players of the room come in first; the others' nodes send theirs.
    const auto seats = std::exchange(st.seats, {});
    for (const auto& [id, seat] : seats) {
        m_seatOf.erase(id);
        if (Session* s = m_connections.find(id); s && !s->room)
            room.join(*s);
    }
}

void Cluster::joinOwned(Room& room, Session& joiner)
{
    Session* old = nullptr;
    for (Session* m : room.members())
        if (m != &joiner && m->accountId == joiner.accountId)
            old = m;
    const int i = indexOf(room);
    if (joiner.remote) {
        const Session::Remote& r = *joiner.remote;
        Outgoing& out = toNode(r.node);
        Writer(out.items) << Item::Seated << r.node << quint64(r.run) << quint64(r.session) << qint32(i);
        added(out);
        // Its node hears the room from now on, starting with the joiner's own list.
        counted(i, r.node, 1);
    }
    if (!old) {
        room.join(joiner);
        return;
    }
    // The account comes back on another connection (a node died, the network dropped, a
    // login on another node took the session over): the new one takes the place, with any
    // buy-in and answer in it.
    room.handOver(*old, joiner);
    joiner.resumed = false;
    room.sendState(joiner);
    if (old->remote) {
        counted(i, old->remote->node, -1);
        m_ghosts.erase(GhostKey{old->remote->node, old->remote->run, old->remote->session});
    } else if (old->held) {
        m_connections.drop(old->id);
    } else {
        m_connections.send(*old, net::serverMessage(Tag::AlreadyLoggedIn));
        m_connections.close(*old, Connections::CloseMode::Graceful);
    }
}

void Cluster::askToJoin(int i, std::uint64_t id, Session& s)
{
    RoomState& st = m_state[static_cast<std::size_t>(i)];
    Seat& seat = st.seats[id];
    seat.seated = false;
    seat.asked = Clock::now();
    m_seatOf[id] = i;
    if (!st.owner)
        return; // asked again once the owner is known
    Writer(toNode(st.owner->name).items)
        << Item::Join << qint32(i) << quint64(id) << qint64(*s.accountId) << s.name;
    added(toNode(st.owner->name));
}

void Cluster::join(Session& s, Room& room)
{
    if (s.room) {
        if (s.room == &room && s.resumed) {
            s.resumed = false;
            room.sendState(s);
            return;
        }
        s.room->leave(s);
    } else {
        leaveSeat(s, false);
    }
    s.resumed = false;
    const int i = indexOf(room);
    if (ensureOwner(i))
        joinOwned(room, s);
    else
        askToJoin(i, s.id, s);
}

void Cluster::leaveSeat(Session& s, bool mayHold)
{
    const auto it = m_seatOf.find(s.id);
    if (it == m_seatOf.end())
        return;
    const int i = it->second;
    m_seatOf.erase(it);
    RoomState& st = m_state[static_cast<std::size_t>(i)];
    st.seats.erase(s.id);
    if (!st.owner)
        return;
    Writer(toNode(st.owner->name).items) << Item::Leave << qint32(i) << quint64(s.id) << mayHold;
    added(toNode(st.owner->name));
}

bool Cluster::intercept(Session& s, const Request& request, std::string_view message)
{
    if (s.remote)
        return false;
    const auto it = m_seatOf.find(s.id);
    if (it == m_seatOf.end())
        return false;
    const int i = it->second;
    RoomState& st = m_state[static_cast<std::size_t>(i)];
    const bool play = std::holds_alternative<request::OptIn>(request) ||
                      std::holds_alternative<request::Answer>(request);
    const bool question = std::holds_alternative<request::CurrentQuestion>(request);
    if (!play && !question)
        return false;
    if (question)
        m_cashier.sendBalance(s);
    if (!st.owner) {
        m_log.event("ignored", {{"account", s.name},
                                {"conn", s.id},
                                {"what", play ? "play" : "question_query"},
                                {"room", m_rooms[static_cast<std::size_t>(i)]->code()},
                                {"reason", "owner_unknown"}});
        return true;
    }
    Outgoing& out = toNode(st.owner->name);
    if (play)
        Writer(out.items) << Item::Input << qint32(i) << quint64(s.id) << bytes(message);
    else
        Writer(out.items) << Item::Question << qint32(i) << quint64(s.id);
    added(out);
    return true;
}

void Cluster::admitted(Session& s)
{
    const auto holder = m_store->claimAccount(*s.accountId, s.id);
    if (!holder || holder->node == m_self)
        return;
    m_log.event("takeover", {{"account", s.name}, {"conn", s.id}, {"from_node", holder->node.name}});
    Outgoing& out = toNode(holder->node.name);
    Writer(out.items) << Item::Kick << qint64(*s.accountId) << quint64(holder->node.incarnation)
                      << quint64(holder->session);
    added(out);
}

void Cluster::dropping(Session& s)
{
    leaveSeat(s, m_config.dropGrace > std::chrono::milliseconds::zero());
}

void Cluster::loggedOut(const Session& s)
{
    if (s.accountId && !s.remote)
        m_store->releaseAccount(*s.accountId, s.id);
}

void Cluster::dropGhost(const GhostKey& key, bool mayHold)
{
    const auto it = m_ghosts.find(key);
    if (it == m_ghosts.end())
        return;
    Session& g = *it->second;
    if (mayHold && g.room && g.competing && m_config.dropGrace > std::chrono::milliseconds::zero()) {
        if (!g.held) {
            g.held = true;
            g.heldUntil = Clock::now() + m_config.dropGrace;
            m_log.event("hold", {{"account", g.name}, {"node", g.remote->node}});
        }
        return;
    }
    if (Room* room = g.room) {
        room->leave(g);
        // After the leave: the others of its node are told of it.
        counted(indexOf(*room), g.remote->node, -1);
    }
    m_ghosts.erase(it);
}

// ---- what comes in ---------------------------------------------------------------------

bool Cluster::received(const QByteArray& data, bool fromAll, Clock::time_point receivedAt)
{
    QDataStream in(data);
    quint32 magic = 0;
    QByteArray fromName;
    quint64 fromRun = 0;
    quint64 fromTurn = 0;
    quint32 count = 0;
    in >> magic >> fromName >> fromRun >> fromTurn >> count;
    if (in.status() != QDataStream::Ok || magic != kBatchMagic) {
        m_log.event("bus_ignored", {{"reason", "malformed"}, {"bytes", data.size()}});
        return false;
    }
    const NodeId from{text(fromName), fromRun};
    // A turn that this message starts is traced back to the sender's.
    const bool turnWasPending = m_connections.turnPending();
    const auto handledAt = Clock::now();
    struct TraceAfter {
        Connections& connections;
        bool skip;
        Connections::TraceCause cause;
        ~TraceAfter()
        {
            if (!skip && connections.turnPending())
                connections.traceCause(std::move(cause));
        }
    } traceAfter{m_connections, turnWasPending, {from.name, fromTurn, receivedAt, handledAt}};
    const auto roomAt = [&](qint32 i) -> RoomState* {
        if (i < 0 || static_cast<std::size_t>(i) >= m_state.size())
            return nullptr;
        return &m_state[static_cast<std::size_t>(i)];
    };
    const auto mine = [&](const QByteArray& node, quint64 run) {
        return text(node) == m_self.name && run == m_self.incarnation;
    };
    bool handOn = true;
    for (quint32 n = 0; n < count; ++n) {
        quint8 kind = 0;
        in >> kind;
        if (in.status() != QDataStream::Ok)
            break;
        if (kind >= static_cast<quint8>(Item::Join))
            handOn = false;
        switch (static_cast<Item>(kind)) {
        case Item::Broadcast: {
            qint32 i;
            QByteArray exNode, message;
            quint64 exRun, exSession;
            in >> i >> exNode >> exRun >> exSession >> message;
            RoomState* st = roomAt(i);
            if (in.status() != QDataStream::Ok || !st || st->mine)
                break;
            const bool except = mine(exNode, exRun);
            const std::string_view view(message.constData(), static_cast<std::size_t>(message.size()));
            for (const auto& [id, seat] : st->seats) {
                if (!seat.seated || (except && id == exSession))
                    continue;
                if (Session* s = m_connections.find(id))
                    m_connections.send(*s, view);
            }
            break;
        }
        case Item::Direct: {
            QByteArray node, message;
            quint64 run, session;
            in >> node >> run >> session >> message;
            if (in.status() != QDataStream::Ok || !mine(node, run))
                break;
            if (Session* s = m_connections.find(session); s && s->loggedIn())
                m_connections.send(*s, std::string_view(message.constData(),
                                                        static_cast<std::size_t>(message.size())));
            break;
        }
        case Item::Seated: {
            QByteArray node;
            quint64 run, session;
            qint32 i;
            in >> node >> run >> session >> i;
            RoomState* st = roomAt(i);
            if (in.status() != QDataStream::Ok || !st || !mine(node, run))
                break;
            if (const auto seat = st->seats.find(session); seat != st->seats.end())
                seat->second.seated = true;
            break;
        }
        case Item::Owner: {
            qint32 i;
            in >> i;
            RoomState* st = roomAt(i);
            if (in.status() != QDataStream::Ok || !st || st->mine || st->owner == from)
                break;
            st->owner = from;
            m_log.event("room_owner",
                        {{"room", m_rooms[static_cast<std::size_t>(i)]->code()}, {"node", from.name}});
            const auto seats = st->seats;
            for (const auto& [id, seat] : seats)
                if (Session* s = m_connections.find(id))
                    askToJoin(i, id, *s);
            break;
        }
        case Item::Join: {
            qint32 i;
            quint64 session;
            qint64 account;
            QByteArray name;
            in >> i >> session >> account >> name;
            RoomState* st = roomAt(i);
            if (in.status() != QDataStream::Ok || !st || fromAll)
                break;
            if (!st->mine) {
                m_log.event("bus_ignored", {{"reason", "not_owner"},
                                            {"from_node", from.name},
                                            {"room", m_rooms[static_cast<std::size_t>(i)]->code()}});
                break;
            }
            Room& room = *m_rooms[static_cast<std::size_t>(i)];
            const GhostKey key{from.name, from.incarnation, session};
            auto it = m_ghosts.find(key);
            if (it != m_ghosts.end() && it->second->room == &room && !it->second->held) {
                // Asked again (the owner seemed unknown for a while): the state once more.
                Outgoing& out = toNode(from.name);
                Writer(out.items) << Item::Seated << from.name << quint64(from.incarnation)
                                  << quint64(session) << i;
                added(out);
                room.sendState(*it->second);
                break;
            }
            if (it != m_ghosts.end())
                dropGhost(key, false);
            auto ghost = std::make_unique<Session>();
            ghost->id = (std::uint64_t{1} << 62) + m_nextGhost++;
            ghost->accountId = account;
            ghost->name = net::wireSafe(text(name));
            ghost->remote = Session::Remote{from.name, from.incarnation, session};
            Session& g = *ghost;
            m_ghosts[key] = std::move(ghost);
            joinOwned(room, g);
            break;
        }
        case Item::Leave: {
            qint32 i;
            quint64 session;
            bool mayHold;
            in >> i >> session >> mayHold;
            if (in.status() != QDataStream::Ok || fromAll)
                break;
            dropGhost(GhostKey{from.name, from.incarnation, session}, mayHold);
            break;
        }
        case Item::Input:
        case Item::Question: {
            qint32 i;
            quint64 session;
            QByteArray message;
            in >> i >> session;
            if (static_cast<Item>(kind) == Item::Input)
                in >> message;
            if (in.status() != QDataStream::Ok || fromAll)
                break;
            const auto it = m_ghosts.find(GhostKey{from.name, from.incarnation, session});
            if (it == m_ghosts.end() || !it->second->room || it->second->held)
                break;
            Session& g = *it->second;
            if (static_cast<Item>(kind) == Item::Question) {
                g.room->sendOpenQuestion(g);
                break;
            }
            const Request request = parseRequest(text(message));
            if (std::holds_alternative<request::OptIn>(request))
                g.room->buyIn(g);
            else if (const auto* answer = std::get_if<request::Answer>(&request))
                g.room->answer(g, answer->letter);
            break;
        }
        case Item::Kick: {
            qint64 account;
            quint64 run, session;
            in >> account >> run >> session;
            if (in.status() != QDataStream::Ok || fromAll || run != m_self.incarnation)
                break;
            Session* s = m_connections.find(session);
            if (!s || s->accountId != account || s->closing)
                break;
            // A kept place waits for the new connection's join, which takes it over.
            if (s->held)
                break;
            m_log.event("close", {{"reason", "logged_in_elsewhere"},
                                  {"account", s->name},
                                  {"conn", s->id},
                                  {"node", from.name}});
            m_connections.send(*s, net::serverMessage(Tag::AlreadyLoggedIn));
            m_connections.close(*s, Connections::CloseMode::Graceful);
            break;
        }
        default:
            m_log.event("bus_ignored", {{"reason", "unknown_item"}, {"item", kind}, {"from_node", from.name}});
            return false;
        }
        if (in.status() != QDataStream::Ok) {
            m_log.event("bus_ignored", {{"reason", "malformed"}, {"from_node", from.name}});
            return false;
        }
    }
    return handOn;
}

// ---- every second ----------------------------------------------------------------------

void Cluster::sweep()
{
    const auto now = Clock::now();
    for (std::size_t i = 0; i < m_state.size(); ++i) {
        RoomState& st = m_state[i];
        if (st.mine || st.seats.empty())
            continue;
        const int room = static_cast<int>(i);
        if (m_store->tryRoom(room)) {
            becomeOwner(room);
            continue;
        }
        bool waiting = !st.owner;
        for (const auto& [id, seat] : st.seats)
            if (!seat.seated && now - seat.asked >= kAskAgain)
                waiting = true;
        if (!waiting)
            continue;
        const auto owner = m_store->roomOwner(room);
        if (!owner)
            continue;
        st.owner = owner;
        const auto seats = st.seats;
        for (const auto& [id, seat] : seats)
            if (!seat.seated)
                if (Session* s = m_connections.find(id))
                    askToJoin(room, id, *s);
    }

    // Stand-ins of nodes that have died, and kept places whose time is up.
    std::set<std::pair<std::string, std::uint64_t>> nodes;
    for (const auto& [key, ghost] : m_ghosts)
        nodes.emplace(std::get<0>(key), std::get<1>(key));
    for (const auto& [name, run] : nodes) {
        if (m_store->alive(NodeId{name, run}))
            continue;
        m_log.event("node_gone", {{"node", name}});
        std::vector<GhostKey> keys;
        for (const auto& [key, ghost] : m_ghosts)
            if (std::get<0>(key) == name && std::get<1>(key) == run)
                keys.push_back(key);
        for (const auto& key : keys)
            dropGhost(key, true);
    }
    std::vector<GhostKey> expired;
    for (const auto& [key, ghost] : m_ghosts)
        if (ghost->held && now >= ghost->heldUntil)
            expired.push_back(key);
    for (const auto& key : expired) {
        m_log.event("hold_over", {{"account", m_ghosts[key]->name}, {"node", std::get<0>(key)}});
        dropGhost(key, false);
    }
    if (++m_sweeps % 10 == 0) {
        if (const int stale = m_store->sweepAccounts(); stale > 0)
            m_log.event("stale_logins", {{"forgotten", stale}});
    }
}

} // namespace server
