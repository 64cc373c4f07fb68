#include "gameserver.h"

#include "demobots.h"
#include "protocol.h"

#include "common/text.h"
#include "net/framing.h"
#include "net/messages.h"
#include "net/rooms.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <random>

namespace server {

using common::Money;
using net::Tag;

namespace {

constexpr std::size_t kMaxMessage = 64 * 1024;
constexpr qint64 kMaxUnsent = 1024 * 1024;
constexpr int kMessagesPerSecond = 200;
constexpr std::size_t kLockoutFailures = 5;
constexpr auto kLockoutWindow = std::chrono::minutes(10);
constexpr std::size_t kMaxProfileField = 256;

// Message rate by the generic cell rate algorithm: each message moves a virtual clock on by
// 1/200 s; more than a second ahead of real time means more than 200 in the last second.
constexpr auto kMessageCost = std::chrono::microseconds(1000000 / kMessagesPerSecond);

} // namespace

struct Session {
    std::uint64_t id = 0;
    QTcpSocket* socket = nullptr;
    std::string peer;
    net::Framer framer;
    Clock::time_point rateClock{};
    Clock::time_point opened{};
    std::string outbox;
    bool dirty = false;
    bool closing = false;
    bool abortOnClose = false;
    std::optional<std::int64_t> accountId;
    std::string name; // as it goes into payloads
    Room* room = nullptr;
    bool competing = false;
    bool answered = false;
};

enum class Phase { Sleeping, BuyIn, Answer };

struct Room {
    Room(std::string_view roomLabel, const QuestionBank& bank, std::uint32_t seed)
        : label(roomLabel), code(net::FormatRoomName(roomLabel)), fee(net::roomCost(roomLabel)),
          prize(net::roomPrize(roomLabel)), free(net::isFreeRoom(roomLabel)), deck(bank, seed)
    {
        phaseTimer.setSingleShot(true);
        phaseTimer.setTimerType(Qt::PreciseTimer);
        tickTimer.setTimerType(Qt::PreciseTimer);
    }

    std::string label;
    std::string code;
    Money fee;
    Money prize;
    bool free;
    QuestionDeck deck;
    Phase phase = Phase::Sleeping;
    std::vector<Session*> members;     // in order of joining
    std::vector<Session*> competitors; // in order of buying in
    const Question* question = nullptr;
    std::string questionText;
    std::string questionTime;
    std::string questionDate;
    int prizesLeft = 0;
    Clock::time_point deadline{};
    QTimer phaseTimer;
    QTimer tickTimer;
};

GameServer::GameServer(ServerConfig config, Storage& storage, const QuestionBank& bank,
                       const ServerLog& log)
    : m_config(std::move(config)), m_storage(storage), m_bank(bank), m_log(log),
      m_hasher(m_config.passwordLimits)
{
    m_fatal = [](const std::string&) { QCoreApplication::exit(1); };
    // Unknown names still cost one verification, so the reply time does not tell whether an
    // account exists.
    m_dummyHash = m_hasher.hash("no such account");

    std::uint32_t seed = m_config.seed;
    if (seed == 0)
        seed = std::random_device{}();
    for (std::size_t i = 1; i < net::kRoomLabels.size(); ++i) {
        auto room = std::make_unique<Room>(net::kRoomLabels[i], m_bank,
                                           seed + static_cast<std::uint32_t>(i));
        Room* r = room.get();
        connect(&r->phaseTimer, &QTimer::timeout, this, [this, r] { guarded([&] { phaseEnded(*r); }); });
        connect(&r->tickTimer, &QTimer::timeout, this, [this, r] { guarded([&] { tick(*r); }); });
        m_rooms.push_back(std::move(room));
    }

    // Buy-ins still open when the last run ended never got their question: give them back.
    const auto stakes = m_storage.openStakes();
    if (!stakes.empty()) {
        m_storage.begin();
        for (const auto& stake : stakes) {
            m_storage.refundStake(stake.accountId);
            m_log.line("refunded the unplayed buy-in of account " + std::to_string(stake.accountId) +
                " in " + stake.room + ": " + common::printDollars(stake.fee));
        }
        m_storage.commit();
    }

    // A connection that has not logged in within the limit only holds a descriptor.
    m_sweep.setInterval(std::max<std::chrono::milliseconds>(
        std::chrono::milliseconds(10), std::min<std::chrono::milliseconds>(
                                           m_config.loginTimeout / 4, std::chrono::seconds(5))));
    connect(&m_sweep, &QTimer::timeout, this, [this] { guarded([&] { closeIdleConnections(); }); });
    m_sweep.start();

    m_listener.setListenBacklogSize(1024);
    m_listener.setMaxPendingConnections(1024);
    connect(&m_listener, &QTcpServer::newConnection, this,
            [this] { guarded([&] { acceptConnections(); }); });
}

GameServer::~GameServer()
{
    m_listener.close();
    for (auto& [id, session] : m_sessions) {
        session->socket->disconnect(this);
        session->socket->abort();
        delete session->socket;
    }
    m_sessions.clear();
    if (m_storage.inTransaction()) {
        try {
            m_storage.commit();
        } catch (const StorageError&) {
        }
    }
}

void GameServer::setFatalHandler(std::function<void(const std::string&)> handler)
{
    m_fatal = std::move(handler);
}

bool GameServer::listen(std::string* error)
{
    if (m_listener.listen(m_config.address, m_config.port))
        return true;
    if (error)
        *error = m_listener.errorString().toStdString();
    return false;
}

QHostAddress GameServer::address() const
{
    return m_listener.serverAddress();
}

quint16 GameServer::port() const
{
    return m_listener.serverPort();
}

template <typename F> void GameServer::guarded(F&& f)
{
    if (m_failed)
        return;
    try {
        f();
    } catch (const StorageError& e) {
        fail(e.what());
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

void GameServer::fail(const std::string& why)
{
    m_failed = true;
    log(std::string("error: ") + why + "; stopping");
    if (m_storage.inTransaction()) {
        try {
            m_storage.rollback();
        } catch (const StorageError&) {
        }
    }
    // Nothing of the failed turn may reach a client.
    for (auto& [id, session] : m_sessions)
        session->outbox.clear();
    m_listener.close();
    for (auto& [id, session] : m_sessions)
        session->socket->abort();
    if (m_fatal)
        m_fatal(why);
}

Session* GameServer::find(std::uint64_t id)
{
    const auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

Room* GameServer::roomByCode(std::string_view code)
{
    for (auto& room : m_rooms)
        if (room->code == code)
            return room.get();
    return nullptr;
}

bool GameServer::finishPhase(std::string_view roomCode)
{
    Room* room = roomByCode(roomCode);
    if (!room || room->phase == Phase::Sleeping)
        return false;
    guarded([&] { phaseEnded(*room); });
    return true;
}

// ---- output and turns ------------------------------------------------------------------

void GameServer::writing()
{
    if (!m_storage.inTransaction()) {
        m_storage.begin();
        scheduleTurnEnd();
    }
}

void GameServer::scheduleTurnEnd()
{
    if (m_turnEndPending)
        return;
    m_turnEndPending = true;
    // A zero timer runs after the socket events of this pass of the event loop, so whatever
    // arrived together commits together.
    QTimer::singleShot(0, this, [this] { guarded([&] { endTurn(); }); });
}

void GameServer::endTurn()
{
    m_turnEndPending = false;
    if (m_storage.inTransaction())
        m_storage.commit();
    const auto dirty = std::exchange(m_dirty, {});
    for (const auto id : dirty) {
        Session* s = find(id);
        if (!s)
            continue;
        s->dirty = false;
        if (!s->outbox.empty() && s->socket->state() == QAbstractSocket::ConnectedState) {
            // A player is judged by what earlier turns left unread, not by the size of this
            // turn's output: one long transaction log is more than the limit on its own, and
            // the player asking for it is reading.
            const bool notReading = s->socket->bytesToWrite() > kMaxUnsent;
            if (!notReading) {
                s->socket->write(s->outbox.data(), static_cast<qint64>(s->outbox.size()));
                s->socket->flush();
            }
            // A join's player list is large; an idle player should not keep its buffer.
            if (s->outbox.capacity() > 4096)
                std::string().swap(s->outbox);
            else
                s->outbox.clear();
            if (notReading && !s->closing) {
                log("connection " + std::to_string(s->id) + ": not reading, closed");
                requestClose(*s, CloseMode::Abort);
            }
        }
    }
    const auto closing = std::exchange(m_closing, {});
    for (const auto& id : closing) {
        Session* s = find(id);
        if (!s)
            continue;
        // Graceful: what was written still goes out before the FIN.
        if (s->abortOnClose)
            s->socket->abort();
        else
            s->socket->disconnectFromHost();
    }
}

void GameServer::send(Session& s, std::string_view bytes)
{
    // A player whose connection has just dropped is still listed until the queued
    // disconnect arrives; nothing more goes to it.
    if (s.socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Everything for one player in one turn leaves in one write at the end of the turn,
    // after the turn's transaction: a join's player list or a busy question costs one
    // segment, not one per line.
    s.outbox.append(bytes);
    if (!s.dirty) {
        s.dirty = true;
        m_dirty.push_back(s.id);
        scheduleTurnEnd();
    }
}

void GameServer::broadcast(Room& room, std::string_view bytes, const Session* except)
{
    for (Session* m : room.members)
        if (m != except)
            send(*m, bytes);
}

void GameServer::sendBalance(Session& s)
{
    const auto balance = m_storage.balance(*s.accountId);
    send(s, net::serverMessage(Tag::CurrentBalance, common::printAmount(balance.value_or(Money{}))));
}

void GameServer::requestClose(Session& s, CloseMode mode)
{
    if (s.closing)
        return;
    s.closing = true;
    s.abortOnClose = mode == CloseMode::Abort;
    m_closing.push_back(s.id);
    scheduleTurnEnd();
}

// ---- connections -----------------------------------------------------------------------

void GameServer::acceptConnections()
{
    while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
        if (m_sessions.size() >= m_config.maxConnections) {
            log("connection refused: " + std::to_string(m_sessions.size()) + " open already");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto session = std::make_unique<Session>();
        session->id = m_nextSessionId++;
        session->socket = socket;
        session->peer = socket->peerAddress().toString().toStdString() + ":" +
                        std::to_string(socket->peerPort());
        session->rateClock = m_config.now();
        session->opened = session->rateClock;
        socket->setReadBufferSize(static_cast<qint64>(kMaxMessage));
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        const std::uint64_t id = session->id;
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { guarded([&] { readFrom(id); }); });
        // Queued: a write that fails inside a broadcast must not drop a session while the
        // room's member list is being walked.
        connect(
            socket, &QTcpSocket::disconnected, this,
            [this, id] { guarded([&] { dropSession(id); }); }, Qt::QueuedConnection);
        log("connection " + std::to_string(id) + " from " + session->peer);
        m_sessions.emplace(id, std::move(session));
    }
}

void GameServer::closeIdleConnections()
{
    const Clock::time_point now = m_config.now();
    for (auto& [id, s] : m_sessions) {
        if (!s->accountId && !s->closing && now - s->opened >= m_config.loginTimeout) {
            log("connection " + std::to_string(id) + ": no login in time, closed");
            requestClose(*s, CloseMode::Abort);
        }
    }
}

void GameServer::readFrom(std::uint64_t id)
{
    Session* s = find(id);
    if (!s)
        return;
    while (s->socket->bytesAvailable() > 0) {
        const QByteArray chunk = s->socket->read(static_cast<qint64>(kMaxMessage));
        if (s->closing)
            continue; // a closing connection's input is read and dropped
        const net::MessageBatch batch =
            s->framer.feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const Clock::time_point now = m_config.now();
            s->rateClock = std::max(s->rateClock, now) + kMessageCost;
            if (s->rateClock - now > std::chrono::seconds(1)) {
                log("connection " + std::to_string(id) + ": over " +
                    std::to_string(kMessagesPerSecond) + " messages a second, closed");
                requestClose(*s, CloseMode::Abort);
                break;
            }
            if (batch[i].size() > kMaxMessage) {
                log("connection " + std::to_string(id) + ": message over 64 KiB, closed");
                requestClose(*s, CloseMode::Abort);
                break;
            }
            handleMessage(*s, batch[i]);
            if (s->closing)
                break;
        }
        if (!s->closing && s->framer.pending().size() > kMaxMessage) {
            log("connection " + std::to_string(id) + ": over 64 KiB without a terminator, closed");
            requestClose(*s, CloseMode::Abort);
        }
    }
}

void GameServer::dropSession(std::uint64_t id)
{
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return;
    Session& s = *it->second;
    leaveRoom(s);
    if (s.accountId) {
        const auto online = m_online.find(*s.accountId);
        if (online != m_online.end() && online->second == id)
            m_online.erase(online);
    }
    log("connection " + std::to_string(id) + " closed" + (s.accountId ? " (" + s.name + ")" : ""));
    s.socket->disconnect(this);
    s.socket->deleteLater();
    m_sessions.erase(it);
}

void GameServer::handleMessage(Session& s, std::string_view text)
{
    const Request r = parseRequest(text);
    if (!s.accountId) {
        switch (r.kind) {
        case RequestKind::Login:
            handleLogin(s, r.first, r.second);
            return;
        case RequestKind::NewAccount:
            handleNewAccount(s, r.first);
            return;
        case RequestKind::Unknown:
            // Never its text: a password split at a stray "***" would show up here.
            log("connection " + std::to_string(s.id) + ": ignored an unknown message of " +
                std::to_string(text.size()) + " bytes");
            return;
        default:
            log("connection " + std::to_string(s.id) + ": request before login, closed");
            send(s, net::serverMessage(Tag::NotLoggedIn));
            requestClose(s, CloseMode::Graceful);
            return;
        }
    }
    switch (r.kind) {
    case RequestKind::Login:
    case RequestKind::NewAccount:
        log(s.name + ": ignored a " +
            std::string(r.kind == RequestKind::Login ? "login" : "new account") +
            " on a logged-in connection");
        return;
    case RequestKind::CurrentQuestion:
        handleCurrentQuestion(s);
        return;
    case RequestKind::JoinRoom:
        handleJoinRoom(s, r.first);
        return;
    case RequestKind::OptIn:
        handleOptIn(s);
        return;
    case RequestKind::Answer:
        handleAnswer(s, r.first[0]);
        return;
    case RequestKind::GetLog:
        handleGetLog(s);
        return;
    case RequestKind::Withdraw:
        handleWithdraw(s, r.first, r.second);
        return;
    case RequestKind::Unknown:
        log(s.name + ": ignored an unknown message of " + std::to_string(text.size()) + " bytes");
        return;
    }
}

// ---- accounts --------------------------------------------------------------------------

void GameServer::handleLogin(Session& s, std::string_view user, std::string_view password)
{
    const auto refuse = [&](const std::string& why) {
        log("connection " + std::to_string(s.id) + ": login refused, " + why);
        send(s, net::serverMessage(Tag::InvalidLogin));
        requestClose(s, CloseMode::Graceful);
    };
    std::optional<Account> account;
    if (validUserName(user) && validPassword(password))
        account = m_storage.accountByName(user);
    if (!account) {
        if (validPassword(password))
            m_hasher.verify(m_dummyHash, password);
        refuse("unknown account or malformed login");
        return;
    }
    const Clock::time_point now = m_config.now();
    auto& failures = m_loginFailures[account->id];
    while (!failures.empty() && now - failures.front() >= kLockoutWindow)
        failures.pop_front();
    if (failures.size() >= kLockoutFailures) {
        refuse("account " + account->name + " is locked after " +
               std::to_string(kLockoutFailures) + " failed logins");
        return;
    }
    if (isDemoBot(*account)) {
        if (!demoBotKeyMatches(m_config.demoBotKey, password)) {
            failures.push_back(now);
            refuse(m_config.demoBotKey.empty() ? "bot " + account->name + " needs a demo server"
                                               : "wrong key for bot " + account->name);
            return;
        }
    } else if (!m_hasher.verify(account->passwordHash, password)) {
        failures.push_back(now);
        refuse("wrong password for " + account->name);
        return;
    }
    m_loginFailures.erase(account->id);

    if (const auto online = m_online.find(account->id); online != m_online.end()) {
        Session* other = find(online->second);
        if (other && !other->closing &&
            other->socket->state() == QAbstractSocket::ConnectedState) {
            log("connection " + std::to_string(s.id) + ": " + account->name +
                " is already logged in on connection " + std::to_string(other->id));
            send(s, net::serverMessage(Tag::AlreadyLoggedIn));
            requestClose(s, CloseMode::Graceful);
            return;
        }
        // The other connection is on its way out (we are closing it, or its peer has gone and
        // the drop is still queued) but still sits in its room holding the account's buy-in.
        // It leaves now, settling that buy-in, so that the account never plays on two
        // connections at once: a second buy-in would find the first one's stake still open.
        if (other)
            dropSession(other->id);
    }
    s.accountId = account->id;
    // The name as typed (it equals the account's ignoring case): the client looks its own
    // entry up in the player lists by the name it typed, letter case included.
    s.name = net::wireSafe(user);
    m_online[account->id] = s.id;
    log("connection " + std::to_string(s.id) + ": " + account->name + " logged in");
    send(s, net::serverMessage(Tag::LoginSuccessful));
}

void GameServer::handleNewAccount(Session& s, std::string_view body)
{
    const auto reply = [&](bool created, const std::string& what) {
        log("connection " + std::to_string(s.id) + ": new account " + what);
        send(s, std::string(created ? net::kAccountCreated : net::kUsernameTaken) +
                     std::string(net::kTerminator));
        requestClose(s, CloseMode::Graceful);
    };
    const auto fields = parseNewAccount(body);
    if (!fields) {
        reply(false, "refused, malformed request");
        return;
    }
    const std::string name = ServerLog::printable(fields->userName, kMaxUserName);
    if (!validUserName(fields->userName)) {
        reply(false, "refused, invalid user name \"" + name + "\"");
        return;
    }
    if (!validPassword(fields->password)) {
        reply(false, name + " refused, invalid password");
        return;
    }
    if (!common::contains(fields->email, "@")) {
        reply(false, name + " refused, e-mail address without @");
        return;
    }
    if (fields->firstName.size() > kMaxProfileField || fields->lastName.size() > kMaxProfileField ||
        fields->email.size() > kMaxProfileField) {
        reply(false, name + " refused, a field is too long");
        return;
    }
    if (m_storage.accountByName(fields->userName)) {
        reply(false, name + " refused, name taken");
        return;
    }
    // Hash before the write lock is taken: it is the slow part.
    NewAccount account{std::string(fields->firstName), std::string(fields->lastName),
                       std::string(fields->email), std::string(fields->userName),
                       m_hasher.hash(fields->password)};
    writing();
    if (!m_storage.createAccount(account)) {
        reply(false, name + " refused, name taken");
        return;
    }
    reply(true, name + " created");
}

void GameServer::handleCurrentQuestion(Session& s)
{
    sendBalance(s);
    if (s.room && s.room->phase == Phase::Answer)
        send(s, net::serverMessage(Tag::CurrentQuestion, s.room->questionText));
}

void GameServer::handleGetLog(Session& s)
{
    const auto records = m_storage.logRecords(*s.accountId);
    if (records.empty()) {
        send(s, net::serverMessage(Tag::LogFile, net::kNoLogFile));
        return;
    }
    std::string text;
    for (const auto& record : records)
        text += net::formatLogRecord(record);
    send(s, net::serverMessage(Tag::LogFile, text));
}

void GameServer::handleWithdraw(Session& s, std::string_view amountText, std::string_view method)
{
    Withdrawal w;
    w.accountId = *s.accountId;
    w.amountText = std::string(amountText.substr(0, 100));
    w.method = std::string(method.substr(0, 100));
    w.amount = exactPositiveAmount(amountText);
    const Money balance = m_storage.balance(*s.accountId).value_or(Money{});
    if (!w.amount)
        w.reason = "not a positive amount with at most four decimals";
    else if (*w.amount > balance)
        w.reason = "above the balance of " + common::printDollars(balance);
    else if (method != "PayPal" && method != "Bank Wire Transfer")
        w.reason = "unknown method";
    w.status = w.reason.empty() ? "pending" : "rejected";
    writing();
    m_storage.addWithdrawal(w);
    log(s.name + ": withdrawal of \"" + ServerLog::printable(amountText) + "\" by \"" +
        ServerLog::printable(method) + "\" " + w.status + (w.reason.empty() ? "" : ", " + w.reason));
}

// ---- rooms -----------------------------------------------------------------------------

void GameServer::handleJoinRoom(Session& s, std::string_view code)
{
    Room* room = roomByCode(code);
    if (!room) {
        log(s.name + ": ignored a join of the unknown room \"" + ServerLog::printable(code) + "\"");
        return;
    }
    leaveRoom(s);
    joinRoom(s, *room);
}

void GameServer::joinRoom(Session& s, Room& room)
{
    room.members.push_back(&s);
    s.room = &room;
    s.competing = false;
    s.answered = false;
    log(s.name + " joined " + room.code);

    if (!m_config.notice.empty())
        send(s, net::serverMessage(Tag::SpecialMessage, m_config.notice));
    for (Session* c : room.competitors)
        send(s, net::serverMessage(Tag::Competitor, c->name));
    for (Session* m : room.members)
        if (!m->competing)
            send(s, net::serverMessage(Tag::Watcher, m->name));
    send(s, net::serverMessage(Tag::PrizeCount, std::to_string(room.prizesLeft)));
    sendBalance(s);
    // Without an open question the client still shows whatever it showed before (the
    // welcome text, or another room's question); "Clear!!!" puts it in the buy-in view.
    if (room.phase == Phase::Answer)
        send(s, net::serverMessage(Tag::CurrentQuestion, room.questionText));
    else
        send(s, net::serverMessage(Tag::Clear));
    broadcast(room, net::serverMessage(Tag::Watcher, s.name), &s);
    if (room.phase == Phase::Sleeping)
        startBuyIn(room); // its first "Time:" reaches the joiner too
    else
        send(s, net::serverMessage(Tag::Time, std::to_string(secondsLeft(room))));
}

void GameServer::leaveRoom(Session& s)
{
    Room* room = s.room;
    if (!room)
        return;
    room->members.erase(std::find(room->members.begin(), room->members.end(), &s));
    if (s.competing) {
        room->competitors.erase(
            std::find(room->competitors.begin(), room->competitors.end(), &s));
        if (!room->free) {
            writing();
            if (room->phase == Phase::BuyIn) {
                m_storage.refundStake(*s.accountId);
                log(s.name + " left " + room->code + ", buy-in refunded");
            } else if (!s.answered) {
                net::LogRecord record = recordFor(*room, "", false);
                m_storage.settleStake(*s.accountId, Money{}, record);
                log(s.name + " left " + room->code + " during the question, lost");
            }
        }
        s.competing = false;
        s.answered = false;
    }
    s.room = nullptr;
    broadcast(*room, net::serverMessage(Tag::UserDelete, s.name));
    if (room->members.empty())
        sleepRoom(*room);
}

void GameServer::handleOptIn(Session& s)
{
    if (!s.room) {
        log(s.name + ": ignored a buy-in outside any room");
        return;
    }
    Room& room = *s.room;
    if (room.phase == Phase::Answer) {
        log(s.name + ": buy-in in " + room.code + " too late");
        send(s, net::serverMessage(Tag::TooLate));
        return;
    }
    if (s.competing)
        return;
    if (!room.free) {
        writing();
        if (!m_storage.openStake(*s.accountId, room.code, room.fee)) {
            log(s.name + ": buy-in in " + room.code + " refused, not enough cash");
            send(s, net::serverMessage(Tag::NotEnoughCash));
            return;
        }
    }
    s.competing = true;
    s.answered = false;
    room.competitors.push_back(&s);
    log(s.name + " bought in to " + room.code + " for " + common::printDollars(room.fee));
    sendBalance(s);
    broadcast(room, net::serverMessage(Tag::Competitor, s.name));
}

net::LogRecord GameServer::recordFor(const Room& room, std::string yourAnswer, bool won) const
{
    net::LogRecord r;
    r.time = room.questionTime;
    r.date = room.questionDate;
    r.question = room.questionText;
    r.yourAnswer = std::move(yourAnswer);
    r.rightAnswer = std::string(1, room.question->answerLetter());
    r.won = won;
    r.prize = room.prize;
    return r;
}

void GameServer::handleAnswer(Session& s, char letter)
{
    Room* room = s.room;
    if (!room || room->phase != Phase::Answer || !s.competing || s.answered)
        return;
    s.answered = true;
    const char given = static_cast<char>(common::foldCase(letter) - 'a' + 'A');
    const bool right = given == room->question->answerLetter();
    const bool wins = right && room->prizesLeft > 0;
    if (!room->free) {
        writing();
        net::LogRecord record = recordFor(*room, std::string(1, given), wins);
        m_storage.settleStake(*s.accountId, wins ? room->prize : Money{}, record);
    }
    if (wins) {
        --room->prizesLeft;
        log(s.name + " answered " + std::string(1, given) + " in " + room->code + ": right, won " +
            common::printDollars(room->prize));
        send(s, net::correctAnswerMessage(room->free ? std::nullopt
                                                     : std::optional<Money>(room->prize)));
        broadcast(*room, net::serverMessage(Tag::UpdateWinner, s.name + " +" + common::printDollars(room->prize)));
        broadcast(*room, net::serverMessage(Tag::PrizeCount, std::to_string(room->prizesLeft)));
        sendBalance(s);
        return;
    }
    log(s.name + " answered " + std::string(1, given) + " in " + room->code +
        (right ? ": right, no prize left" : ": wrong"));
    if (right)
        send(s, net::serverMessage(Tag::NoPrizesLeft, net::kNoPrizeLeftText));
    else
        send(s, net::serverMessage(Tag::WrongAnswer, net::wrongAnswerText(room->question->answerLetter())));
    broadcast(*room, net::serverMessage(Tag::UpdateLoser, s.name + " -" + common::printDollars(room->fee)));
}

int GameServer::secondsLeft(const Room& room) const
{
    const auto left = room.deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    return static_cast<int>((std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 999) / 1000);
}

void GameServer::startBuyIn(Room& room)
{
    room.phase = Phase::BuyIn;
    room.deadline = Clock::now() + m_config.buyInPhase;
    room.phaseTimer.start(m_config.buyInPhase);
    room.tickTimer.start(m_config.tick);
    broadcast(room, net::serverMessage(Tag::Time, std::to_string(secondsLeft(room))));
}

void GameServer::startQuestion(Room& room)
{
    if (!room.free && room.competitors.size() % 2 == 1) {
        Session* last = room.competitors.back();
        room.competitors.pop_back();
        last->competing = false;
        writing();
        m_storage.refundStake(*last->accountId);
        log(last->name + " was the odd one out in " + room.code + ", buy-in refunded");
        send(*last, net::serverMessage(Tag::OddManOut));
        sendBalance(*last);
        broadcast(room, net::serverMessage(Tag::Watcher, last->name));
    }
    const int competitors = static_cast<int>(room.competitors.size());
    room.prizesLeft = room.free ? competitors : competitors / 2;
    room.question = &room.deck.next();
    room.questionText = room.question->wireText();
    const QDateTime now = QDateTime::currentDateTime();
    room.questionTime = now.toString(QStringLiteral("HH:mm:ss")).toStdString();
    room.questionDate = now.toString(QStringLiteral("MM/dd/yyyy")).toStdString();
    room.phase = Phase::Answer;
    room.deadline = Clock::now() + m_config.answerPhase;
    room.phaseTimer.start(m_config.answerPhase);
    room.tickTimer.start(m_config.tick);
    log(room.code + ": question for " + std::to_string(competitors) + " competitors, " +
        std::to_string(room.prizesLeft) + " prizes");
    broadcast(room, net::serverMessage(Tag::CurrentQuestion, room.questionText));
    broadcast(room, net::serverMessage(Tag::PrizeCount, std::to_string(room.prizesLeft)));
    broadcast(room, net::serverMessage(Tag::Time, std::to_string(secondsLeft(room))));
}

void GameServer::endQuestion(Room& room)
{
    for (Session* c : room.competitors) {
        if (c->answered)
            continue;
        if (!room.free) {
            writing();
            net::LogRecord record = recordFor(room, "", false);
            m_storage.settleStake(*c->accountId, Money{}, record);
        }
        log(c->name + " did not answer in " + room.code);
        broadcast(room, net::serverMessage(Tag::UpdateLoser, c->name + " -" + common::printDollars(room.fee)));
    }
    log(room.code + ": question over");
    broadcast(room, net::serverMessage(Tag::Clear));
    for (Session* c : room.competitors) {
        broadcast(room, net::serverMessage(Tag::Watcher, c->name));
        c->competing = false;
        c->answered = false;
    }
    room.competitors.clear();
    room.question = nullptr;
    room.questionText.clear();
}

void GameServer::phaseEnded(Room& room)
{
    if (room.phase == Phase::BuyIn) {
        startQuestion(room);
    } else if (room.phase == Phase::Answer) {
        endQuestion(room);
        startBuyIn(room);
    }
}

void GameServer::tick(Room& room)
{
    const int left = secondsLeft(room);
    if (room.phase != Phase::Sleeping && left > 0)
        broadcast(room, net::serverMessage(Tag::Time, std::to_string(left)));
}

void GameServer::sleepRoom(Room& room)
{
    room.phaseTimer.stop();
    room.tickTimer.stop();
    room.phase = Phase::Sleeping;
    room.competitors.clear();
    room.question = nullptr;
    room.questionText.clear();
    room.prizesLeft = 0;
}

} // namespace server
