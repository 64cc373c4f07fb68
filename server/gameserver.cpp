/*
 * Joins the connections, accounts, rooms and cashier into one server and routes each client
 * message between them. A message is parsed into a typed request, then goes by login state: a
 * newcomer's can only log in or create an account, a player's reaches the room or the cashier. In
 * a cluster, the cluster sees a player's message first and may consume it, and it takes over the
 * joining of rooms. A dropped connection either keeps its place for a return or leaves its room
 * and is logged out, in that order.
 */
#include "gameserver.h"

#include "net/messages.h"
#include "net/rooms.h"

#include <random>

namespace server {

using net::Tag;

namespace {

// Handlers by request type; a request with no handler here falls to `otherwise`.
template <typename... Handlers> struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Deduces the template arguments from the lambdas in the braces; C++17 does not do so for an
// aggregate unaided.
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

GameServer::GameServer(ServerConfig config, Storage& storage, const QuestionBank& bank,
                       const ServerLog& log)
    : m_config(std::move(config)), m_log(log),
      m_connections(m_config, storage, log, m_metrics, *this),
      m_cashier(storage, m_connections, log),
      m_accounts(m_config, storage, m_connections, log, m_metrics)
{
    std::uint32_t seed = m_config.seed;
    // A seed of 0 asks for a random one; any other is used as it stands, so a run can be repeated.
    if (seed == 0)
        seed = std::random_device{}();
    // The label at index 0 gets no room. Each room's seed is offset by its index, so the rooms do
    // not share one sequence: a seed of 7 gives 8, 9, 10 and so on.
    for (std::size_t i = 1; i < net::kRoomLabels.size(); ++i)
        m_rooms.push_back(std::make_unique<Room>(net::kRoomLabels[i], bank,
                                                 seed + static_cast<std::uint32_t>(i), m_config,
                                                 m_connections, m_cashier, m_log));
    if (m_config.cluster) {
        // The other nodes' rooms go on: only the rooms this node takes have their open
        // buy-ins refunded, when it takes them.
        m_cluster = std::make_unique<Cluster>(m_config, storage, m_connections, m_cashier, m_log,
                                              m_rooms);
        m_accounts.onAdmitted([this](Session& s) { m_cluster->admitted(s); });
    } else {
        m_cashier.refundUnplayedBuyIns();
    }
    m_cashier.startBalanceNotices();
    m_balanceNotices.setInterval(m_config.balanceNoticeInterval);
    // The timer is also the context object, so the connection ends with it and the lambda cannot
    // run after the timer is gone.
    QObject::connect(&m_balanceNotices, &QTimer::timeout, &m_balanceNotices, [this] {
        m_connections.guarded([this] {
            m_cashier.passOnBalanceNotices(
                [this](std::int64_t accountId) { return m_accounts.playing(accountId); });
        });
    });
    // Without timers the interval is set but nothing here starts the passing on of notices.
    if (m_config.timers)
        m_balanceNotices.start();
}

GameServer::~GameServer() = default;

bool GameServer::listen(std::string* error)
{
    if (!m_connections.listen(error))
        return false;
    if (!m_config.metrics)
        return true;
    // The text is built anew at each call, from the state at that moment.
    m_metricsListener = std::make_unique<MetricsListener>([this] { return metricsText(); });
    if (m_metricsListener->listen(m_config.metricsAddress, m_config.metricsPort, error))
        return true;
    // The caller may pass no error string. The prefix tells this failure from one of the players'
    // listener.
    if (error)
        *error = "metrics address: " + *error;
    // With the listener gone, metricsAddress() gives a null address and metricsPort() gives 0.
    m_metricsListener.reset();
    return false;
}

QHostAddress GameServer::metricsAddress() const
{
    return m_metricsListener ? m_metricsListener->address() : QHostAddress();
}

quint16 GameServer::metricsPort() const
{
    return m_metricsListener ? m_metricsListener->port() : 0;
}

std::string GameServer::metricsText()
{
    Metrics::State state;
    state.connections = m_connections.count();
    state.loggedIn = m_accounts.loggedIn();
    state.passwordChecks = m_accounts.checksInFlight();
    for (const auto& room : m_rooms)
        state.rooms.push_back({room->code(), room->members().size(), room->competitors()});
    return m_metrics.text(state);
}

// Null for an unknown code; the room stays owned by m_rooms.
Room* GameServer::roomByCode(std::string_view code)
{
    for (auto& room : m_rooms)
        if (room->code() == code)
            return room.get();
    return nullptr;
}

// False when the code is unknown or the room is asleep; nothing has been changed then.
bool GameServer::finishPhase(std::string_view roomCode)
{
    Room* room = roomByCode(roomCode);
    if (!room || room->asleep())
        return false;
    m_connections.guarded([room] { room->finishPhase(); });
    return true;
}

bool GameServer::rewind()
{
    // Refused before anything is touched: in a cluster, or while a password check is still
    // running.
    if (m_cluster || passwordChecksInFlight() > 0)
        return false;
    bool rewound = false;
    m_connections.guarded([&] {
        // Connections go before the rooms are rewound. The first room that refuses ends the loop,
        // so a false result can also come after the connections were dropped and earlier rooms
        // rewound.
        m_connections.dropAll();
        for (const auto& room : m_rooms)
            if (!room->rewind())
                return;
        rewound = true;
    });
    return rewound;
}

void GameServer::received(Session& s, std::string_view message)
{
    const Request request = parseRequest(message);
    // True from the cluster means it has dealt with the message, which must then not be handled
    // here again.
    if (s.loggedIn() && m_cluster && m_cluster->intercept(s, request, message))
        return;
    if (s.loggedIn())
        handlePlayer(s, request);
    else
        handleNewcomer(s, request);
}

// True means the session is kept for the player's return, false that it has been taken out of its
// room and logged out. Only a logged-in player competing in a room is held, and only if the caller
// allows it.
bool GameServer::dropped(Session& s, bool mayHold)
{
    // Told of every drop, before it is decided whether the session is held.
    if (m_cluster)
        m_cluster->dropping(s);
    // A short drop costs no money: the buy-in and any answer stay until the player is back
    // (the login takes the place over) or the time is up.
    if (mayHold && s.loggedIn() && s.room && s.competing)
        return true;
    // The room is left before the logout, while the session still belongs to its account.
    if (s.room)
        s.room->leave(s);
    m_accounts.loggedOut(s);
    if (m_cluster)
        m_cluster->loggedOut(s);
    return false;
}

void GameServer::ignored(const Session& s, std::string_view what, const LogField& detail) const
{
    m_log.event("ignored", {{"account", s.name}, {"conn", s.id}, {"what", what}, detail});
}

void GameServer::handleNewcomer(Session& s, const Request& request)
{
    std::visit(Overloaded{
                   [&](const request::Login& login) { m_accounts.logIn(s, login); },
                   [&](const request::NewAccount& application) {
                       m_accounts.createAccount(s, application);
                   },
                   [&](const request::Unknown& unknown) {
                       // Never its text: a password split at a stray "***" would show up here.
                       ignored(s, "unknown_message", {"bytes", unknown.size});
                   },
                   [&](const auto&) {
                       // Takes every request type not named above, since an exact handler wins
                       // over a generic one. The notice is sent before the close, as nothing could
                       // follow it.
                       m_log.event("close", {{"reason", "not_logged_in"},
                                             {"conn", s.id},
                                             {"addr", s.address}});
                       m_connections.send(s, net::serverMessage(Tag::NotLoggedIn));
                       m_connections.close(s, Connections::CloseMode::Graceful);
                   },
               },
               request);
}

void GameServer::handlePlayer(Session& s, const Request& request)
{
    // There is no generic handler here, so a new request type does not compile until it is given
    // one.
    std::visit(
        Overloaded{
            [&](const request::Login&) {
                ignored(s, "login_when_logged_in");
            },
            [&](const request::NewAccount&) {
                ignored(s, "new_account_when_logged_in");
            },
            [&](const request::CurrentQuestion&) {
                // The balance goes out even to a player in no room; the question needs one.
                m_cashier.sendBalance(s);
                if (s.room)
                    s.room->sendOpenQuestion(s);
            },
            [&](const request::JoinRoom& join) { joinRoom(s, join); },
            [&](const request::OptIn&) {
                if (s.room)
                    s.room->buyIn(s);
                else
                    ignored(s, "buyin_outside_room");
            },
            [&](const request::Answer& answer) {
                // Unlike a buy-in, an answer outside a room is dropped without a log entry.
                if (s.room)
                    s.room->answer(s, answer.letter);
            },
            [&](const request::GetLog&) { m_cashier.sendLog(s); },
            [&](const request::Withdraw& withdraw) { m_cashier.requestWithdrawal(s, withdraw); },
            [&](const request::Unknown& unknown) {
                ignored(s, "unknown_message", {"bytes", unknown.size});
            },
        },
        request);
}

void GameServer::joinRoom(Session& s, const request::JoinRoom& join)
{
    Room* room = roomByCode(join.roomCode);
    if (!room) {
        // The code is the client's own text, so it goes through printable() before it is logged.
        ignored(s, "unknown_room", {"room", ServerLog::printable(join.roomCode)});
        return;
    }
    if (m_cluster) {
        m_cluster->join(s, *room);
        return;
    }
    // Leaving and joining again would give up the place that was held, so only the state is sent.
    // The flag is good for one join: a second request for the same room takes the ordinary way
    // below.
    if (s.room == room && s.resumed) {
        // The client coming back joins the room it was in: it keeps its place.
        s.resumed = false;
        room->sendState(s);
        return;
    }
    // Cleared on a move to another room too, or a later join could pass for a return.
    s.resumed = false;
    if (s.room)
        s.room->leave(s);
    room->join(s);
}

} // namespace server
