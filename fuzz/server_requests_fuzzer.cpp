// The game server's request parser and its handling of every request in every session state:
// up to three hostile connections send garbage, requests of every kind with odd values,
// floods and huge unterminated messages, log in as the demo users (right and wrong
// passwords; a right one takes another connection's session over), join rooms, buy in and
// answer, while the input also moves the rooms' phases and the server's clock. Beside them the
// player bob plays the free room by the rules; his password is his alone, so nobody can take
// his session over.
//
// The server core runs in this process, its connections pipes in memory (the same framing,
// limits, turn and closing as over its sockets, without a socket or a pass of the event loop
// spent waiting for one), on an in-memory database whose every change is taken back after
// each input (building a schema costs more than most inputs). One server serves every input:
// after each it is rewound (every connection dropped for good, kept places too; the rooms
// asleep and dealing from the start) and its clock set back, as a new server would be. It
// runs no timer of its own: phases end and the clock moves only when the input says so (the
// sweep of kept places and late logins runs as the clock moves), and after every step the
// event loop is run until nothing is left to do, so an input replays the same way.
//
// What must hold:
// - the server never stops (no database failure, nothing escapes);
// - every message it sends dispatches, in the client's tag order, under the tag it starts
//   with (no payload smuggles another tag or a terminator);
// - a connection that sent a message or an unterminated rest over 64 KiB, or more than 200
//   messages at one instant, is closed;
// - bob is never refused, never told off, never closed: each buy-in is taken, each right
//   answer wins; his balance, log and withdrawals stay as they were;
// - money is conserved: balances plus the money held for pending withdrawals plus the house's
//   take equal deposits minus payouts, and no balance is negative; a withdrawal stored as
//   pending is positive, holds its whole amount (so it was covered) and is by a known
//   method.

#include "support.h"

#include "net/framing.h"
#include "net/messages.h"
#include "net/rooms.h"
#include "server/gameserver.h"
#include "server/memorytransport.h"
#include "server/passwords.h"
#include "server/requests.h"
#include "server/questionbank.h"
#include "server/serverlog.h"
#include "server/storage/storage.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using common::Money;
using fuzzing::require;

constexpr std::string_view kFreeRoom = "$0.00/$0.00";
constexpr std::size_t kMaxMessage = 64 * 1024;
// What alice and bob hold before every input (carol has $3); bob's stays so.
const Money kStartingBalance = Money::fromDollars(100);

// The server's database with the players' accounts. Each input plays inside one outer
// transaction, taken back after it (the server's own transactions are savepoints within it),
// which leaves the database as a new one would be, lockouts, row ids and all, for the cost
// of what the input changed.
class Database final {
public:
    using Users = std::array<std::pair<const char*, const char*>, 3>;

    Database(const Users& users, const std::vector<std::string>& hashes)
        : storage(std::make_unique<server::Storage>(QStringLiteral(":memory:")))
    {
        storage->begin();
        for (std::size_t i = 0; i < users.size(); ++i) {
            storage->createAccount(
                {"First", "Last", "user@example.com", users[i].first, hashes[i]});
            const auto account = storage->accountByName(users[i].first);
            ids.push_back(account->id);
            storage->deposit(account->id, i == 2 ? Money::fromDollars(3) : kStartingBalance,
                             "fuzz");
        }
        storage->commit();
    }

    // Before an input, with no server on it.
    void begin() { storage->beginOuter(); }
    // After it, once the server has been rewound and has ended its turn.
    void takeBack()
    {
        require(!storage->inTransaction(), "an input left a transaction open");
        storage->rollBackOuter();
    }

    std::unique_ptr<server::Storage> storage;
    std::vector<std::int64_t> ids;
};

struct Shared {
    Shared()
    {
        // The dispatcher the server itself runs on, and the same order of its sockets in
        // every run.
        qputenv("QT_NO_GLIB", "1");
        qputenv("QT_HASH_SEED", "0");
        app = std::make_unique<QCoreApplication>(argc, argv);
        bank = std::make_unique<server::QuestionBank>(
            server::QuestionBank::fromFile(QStringLiteral(QUIZMINT_QUESTIONS_FILE)));
        for (std::size_t i = 0; i < bank->size(); ++i)
            answers.emplace(bank->at(i).wireText(), bank->at(i).answerLetter());
        const server::PasswordHasher hasher(server::PasswordLimits::minimal());
        for (const auto& [name, password] : kUsers)
            hashes.push_back(hasher.hash(password));
        database = std::make_unique<Database>(kUsers, hashes);

        server::ServerConfig config;
        config.port = 0;
        // Nothing ends by real time: the input ends phases, and the sweep runs whenever the
        // input moves the server's clock, so that an input replays the same way.
        config.timers = false;
        config.seed = 1;
        config.passwordLimits = server::PasswordLimits::minimal();
        // Each check on the loop as it is asked for: its answer comes in the order asked, and
        // the loop never waits for a worker thread that a busy machine runs late.
        config.hashOnLoop = true;
        start = server::Clock::now();
        config.now = [this] { return start + std::chrono::seconds(seconds); };
        server = std::make_unique<server::GameServer>(config, *database->storage, *bank, log);
        server->setFatalHandler(
            [](const std::string& why) { fuzzing::fail("the server stopped: " + why); });
    }
    static constexpr std::array<std::pair<const char*, const char*>, 3> kUsers = {
        {{"alice", "alice-pw"}, {"bob", "only bob knows it"}, {"carol", "carol:pw"}}};
    int argc = 1;
    char name[16] = "fuzz_server";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<server::QuestionBank> bank;
    std::map<std::string, char> answers;
    std::vector<std::string> hashes;
    std::unique_ptr<Database> database;
    // One server for every input: each input finds it as it was made (see World), its clock
    // at `start` again. No sink: nobody reads the lines, so none is stamped.
    server::ServerLog log{server::ServerLog::Sink{}};
    server::Clock::time_point start;
    long long seconds = 0;
    std::unique_ptr<server::GameServer> server;
};

Shared& shared()
{
    static Shared s;
    return s;
}

// Runs the event loop until a pass finds nothing to do. The server checks passwords on the
// loop as it is asked to, and each answer comes back as a queued call: once a pass is idle no
// login waits for anything.
void settle(const server::GameServer& server)
{
    auto* dispatcher = QCoreApplication::eventDispatcher();
    for (int pass = 0;; ++pass) {
        require(pass < 10000000, "the server never settled");
        // Anything posted since the last pass wakes the dispatcher: a pass that handled
        // nothing saw an idle loop.
        const bool busy = dispatcher->processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!busy) {
            require(server.passwordChecksInFlight() == 0, "a password check is still out");
            return;
        }
    }
}

// The server's messages dispatch under their own tag. Replies on a new-account connection
// are not tagged.
void checkServerMessage(std::string_view raw)
{
    std::string_view message = raw;
    while (!message.empty() && static_cast<unsigned char>(message.front()) <= 32)
        message.remove_prefix(1);
    while (!message.empty() && static_cast<unsigned char>(message.back()) <= 32)
        message.remove_suffix(1);
    if (message == "ACCOUNT_CREATED" || message == "USERNAME_TAKEN")
        return;
    const auto tag = net::findTag(message);
    require(tag && message.starts_with(net::tagText(*tag)), [&] {
        return "the server sent '" + fuzzing::printable(message) + "', which dispatches as " +
               (tag ? std::string(net::tagText(*tag)) : std::string("nothing"));
    });
}

// A client, every one from the same address as over loopback.
// What the server's framing makes of the bytes a client sends, as far as its limits go: the
// messages cut at each "***" (none overlapping, a terminator may span two sends) and the
// unterminated rest. Once a limit is passed the connection must close, and nothing after that
// matters: a flood of 20,000 empty messages is counted no further than its 201st.
class SentCount {
public:
    void feed(std::string_view bytes, int instant)
    {
        if (m_overLimit)
            return;
        if (instant != m_instant) {
            m_instant = instant;
            m_atInstant = 0;
        }
        // The rest's last two bytes may begin a terminator; the rest itself holds none.
        const std::size_t carried = std::min<std::size_t>(m_rest, 2);
        std::string text = m_restTail.substr(m_restTail.size() - carried);
        text.append(bytes);
        std::size_t before = m_rest - carried; // the rest's bytes not in `text`
        std::size_t start = 0;
        for (std::size_t at = text.find(net::kTerminator); at != std::string::npos;
             at = text.find(net::kTerminator, start)) {
            const std::size_t length = before + (at - start);
            before = 0;
            start = at + net::kTerminator.size();
            if (++m_atInstant > 200 || length > kMaxMessage) {
                m_overLimit = true;
                return;
            }
        }
        m_rest = before + (text.size() - start);
        m_restTail = text.substr(text.size() - std::min<std::size_t>(text.size() - start, 2));
        if (m_rest > kMaxMessage)
            m_overLimit = true;
    }

    bool overLimit() const { return m_overLimit; }
    int atInstant(int instant) const { return instant == m_instant ? m_atInstant : 0; }

private:
    std::size_t m_rest = 0;
    std::string m_restTail; // up to the last two bytes of the rest
    bool m_overLimit = false;
    int m_instant = -1;
    int m_atInstant = 0;
};

class Peer {
public:
    explicit Peer(server::GameServer& server) : m_end(connect(server)) {}
    virtual ~Peer() { m_end.close(); }

    void send(std::string_view bytes, int instant)
    {
        collect();
        if (m_closed || bytes.empty())
            return;
        m_end.send(bytes);
        m_sent.feed(bytes, instant);
    }

    // What the server sent, and whether it has closed: read once the server has settled.
    void collect()
    {
        readAll();
        if (m_end.closed() != server::MemoryPeer::Closed::No)
            m_closed = true;
    }

    bool closed() const { return m_closed; }
    bool mustBeClosed() const { return m_sent.overLimit(); }
    const std::vector<std::string>& messages() const { return m_messages; }
    int messagesAtInstant(int instant) const { return m_sent.atInstant(instant); }

private:
    static server::MemoryPeer connect(server::GameServer& server)
    {
        // The port only goes into the server's log.
        auto ends = server::MemoryTransport::open("127.0.0.1", 40000);
        server.open(std::move(ends.server));
        return std::move(ends.peer);
    }

    void readAll()
    {
        const std::string bytes = m_end.take();
        if (bytes.empty())
            return;
        m_received.feed(bytes, [this](std::string_view m) {
            checkServerMessage(m);
            while (!m.empty() && static_cast<unsigned char>(m.front()) <= 32)
                m.remove_prefix(1);
            m_messages.emplace_back(m);
            return true;
        });
    }

    server::MemoryPeer m_end;
    net::Framer m_received;
    SentCount m_sent;
    std::vector<std::string> m_messages;
    bool m_closed = false;
};

// The well-behaved player: logs in, joins the free room, buys in once in every buy-in phase
// and answers every question right.
class Bob final : public Peer {
public:
    explicit Bob(server::GameServer& server) : Peer(server), m_server(server) {}

    // Reads what arrived since the last look and checks that nothing refused him. Messages
    // are read as the client reads them: by tag, the payload by position.
    void look()
    {
        using net::Tag;
        collect();
        for (; m_seen < messages().size(); ++m_seen) {
            const std::string& m = messages()[m_seen];
            const auto tag = net::findTag(m);
            if (!tag)
                continue;
            for (const Tag bad :
                 {Tag::NotLoggedIn, Tag::AlreadyLoggedIn, Tag::InvalidLogin, Tag::TooLate,
                  Tag::NotEnoughCash, Tag::OddManOut, Tag::NoPrizesLeft, Tag::WrongAnswer})
                require(*tag != bad, [&] { return "bob was told '" + m + "'"; });
            switch (*tag) {
            case Tag::CurrentQuestion:
                m_question = net::payloadOf(m, Tag::CurrentQuestion);
                m_answerPhase = true;
                m_competing = m_boughtIn;
                m_answered = false;
                break;
            case Tag::Clear:
                m_answerPhase = false;
                m_boughtIn = false;
                m_competing = false;
                break;
            case Tag::Competitor:
                if (net::payloadOf(m, Tag::Competitor) == "bob")
                    m_waitingForBuyIn = false;
                break;
            case Tag::Correct:
                require(m_waitingForResult, "bob won without answering");
                m_waitingForResult = false;
                break;
            default:
                break;
            }
        }
    }

    // His next move, if he has one; the clock moves on rather than let him flood.
    bool act(int& instant)
    {
        look();
        if (!m_inRoom)
            return false;
        std::string request;
        if (!m_answerPhase && !m_boughtIn) {
            request = "OPT_IN***";
            m_boughtIn = true;
            m_waitingForBuyIn = true;
        } else if (m_answerPhase && m_competing && !m_answered) {
            const auto it = shared().answers.find(m_question);
            require(it != shared().answers.end(), "bob got a question not in the bank");
            request = std::string("answer:") + static_cast<char>(it->second - 'A' + 'a') + "***";
            m_answered = true;
            m_waitingForResult = true;
        } else {
            return false;
        }
        if (messagesAtInstant(instant) > 100)
            ++instant;
        send(request, instant);
        return true;
    }

    // After the event loop has settled: what he asked for has come.
    void checkAnswered()
    {
        look();
        require(!closed(), "bob's connection was closed");
        require(!m_waitingForBuyIn, "bob's buy-in was not taken");
        require(!m_waitingForResult, "bob's right answer did not win");
    }

    void enter(int instant)
    {
        send(std::string("LOGIN:bob:") + Shared::kUsers[1].second + "***", instant);
        settle(m_server);
        look();
        require(!messages().empty() && messages().back() == "LOGIN_SUCCESSFUL", "bob's login");
        send("CURRENT_QUESTION?***JOIN_ROOM:" + std::string(kFreeRoom) + "***", instant);
        settle(m_server);
        look();
        m_inRoom = true;
    }

private:
    const server::GameServer& m_server;
    std::size_t m_seen = 0;
    bool m_inRoom = false;
    bool m_answerPhase = false;
    bool m_boughtIn = false;
    bool m_competing = false;
    bool m_answered = false;
    bool m_waitingForBuyIn = false;
    bool m_waitingForResult = false;
    std::string m_question;
};

std::string pick(FuzzedDataProvider& in, std::initializer_list<std::string_view> choices)
{
    const auto i = in.ConsumeIntegralInRange<std::size_t>(0, choices.size());
    if (i == choices.size())
        return in.ConsumeRandomLengthString(40);
    return std::string(choices.begin()[i]);
}

std::string roomCode(FuzzedDataProvider& in)
{
    const auto i = in.ConsumeIntegralInRange<std::size_t>(0, net::kRoomLabels.size() + 5);
    if (i >= 1 && i < net::kRoomLabels.size())
        return net::FormatRoomName(net::kRoomLabels[i]);
    switch (i) {
    case 0:
        return "<Select Room>.00/.00";
    case net::kRoomLabels.size():
        return "$11/$20";
    case net::kRoomLabels.size() + 1:
        return " $2.20/$4.00 ";
    case net::kRoomLabels.size() + 2:
        return "$0.00/$0.00\r\n";
    case net::kRoomLabels.size() + 3:
        return "";
    default:
        return in.ConsumeRandomLengthString(24);
    }
}

// One request of any kind, with values anywhere from right to absurd.
std::string request(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
        return in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 160));
    case 1: {
        const std::string user =
            pick(in, {"alice", "ALICE", "bob", "carol", "", "nobody", "alice:x", "al'; --"});
        std::string password = pick(in, {"alice-pw", "bob-pw", "carol:pw", "wrong", "", ":"});
        if (in.ConsumeBool())
            password += std::string(in.ConsumeIntegralInRange<std::size_t>(0, 300), 'p');
        return "LOGIN:" + user + ":" + password + "***";
    }
    case 2:
        return "JOIN_ROOM:" + roomCode(in) + "***";
    case 3:
        return pick(in, {"OPT_IN", "OPT_IN ", " OPT_IN", "CURRENT_QUESTION?", "GET_LOG"}) + "***";
    case 4:
        return "answer:" + pick(in, {"a", "b", "c", "d", "B", "z", "", "ab"}) + "***";
    case 5: {
        const std::string amount = pick(in, {"5", "0", "-1", "1e3", "0.00001", "1.2345", "100.5",
                                             "abc", "99999999999999999999", " 2 ", "1,000"});
        const std::string method = pick(in, {"PayPal", "Bank Wire Transfer", "paypal", ""});
        return "WITHDRAW:" + amount + (in.ConsumeBool() ? ";METHOD=" + method : "") + "***";
    }
    case 6: {
        static constexpr std::array<std::string_view, 5> keys = {
            "FNAME:", ";LNAME:", ";EMAIL:", ";UNAME:", ";PWORD:"};
        std::string body = "NEW_ACCOUNT:";
        const std::string values[5] = {
            pick(in, {"Dan", ""}), pick(in, {"Doe", "a;b"}),
            pick(in, {"dan@example.com", "no-at-sign"}),
            pick(in, {"dan", "Dan", "bob", "x.y_z-9", "WATCHER", "correct", "a b", ""}),
            pick(in, {"dan-pw", ""})};
        const auto skipped = in.ConsumeIntegralInRange<int>(-1, 4);
        for (int k = 0; k < 5; ++k)
            if (k != skipped)
                body += std::string(keys[k]) + values[k];
        if (in.ConsumeBool())
            body += ";";
        return body + "***";
    }
    case 7:
        // Past the limit, or just under it, without a terminator.
        return std::string(in.ConsumeIntegralInRange<std::size_t>(60, 70) * 1024,
                           in.ConsumeBool() ? 'x' : '*');
    case 8: {
        const std::string one = pick(in, {"***", "CURRENT_QUESTION?***", "OPT_IN***", "x***"});
        std::string burst;
        for (int n = in.ConsumeIntegralInRange<int>(1, 260); n > 0; --n)
            burst += one;
        return burst;
    }
    default:
        return "***";
    }
}

// One input's play on the shared server. Before it the database's rows go back and the clock
// to its start; after it every connection goes and the server is rewound (kept places
// dropped, rooms asleep and dealing from the start), so the input finds the server as a new
// one would be and replays the same way on its own.
class World final {
public:
    World()
        : m_server(*shared().server), m_seconds(shared().seconds),
          m_storage(shared().database->storage), m_ids(shared().database->ids)
    {
        require(m_server.connectionCount() == 0, "an input left a connection open");
        shared().database->begin();
        m_seconds = 0;
        m_bob = std::make_unique<Bob>(m_server);
        m_bob->enter(m_instant);
    }

    ~World()
    {
        m_peers = {};
        m_bob.reset();
        settle(m_server);
        require(m_server.rewind(), "the server could not be rewound");
        settle(m_server);
        shared().database->takeBack();
    }

    void step(FuzzedDataProvider& in)
    {
        switch (in.ConsumeIntegralInRange<int>(0, 10)) {
        case 10: {
            // Two connections at once, read in one pass of the server's loop: one may go
            // (closed here, or cut off by the server for what it sends) while the other acts.
            std::size_t which[2];
            bool closes[2];
            for (int n = 0; n < 2; ++n) {
                which[n] = in.ConsumeIntegralInRange<std::size_t>(0, m_peers.size() - 1);
                closes[n] = in.ConsumeBool();
                auto& peer = m_peers[which[n]];
                if (!closes[n] && (!peer || peer->closed()))
                    peer = std::make_unique<Peer>(m_server);
            }
            settle(m_server);
            for (int n = 0; n < 2; ++n) {
                auto& peer = m_peers[which[n]];
                if (closes[n])
                    peer.reset();
                else if (peer)
                    peer->send(request(in), m_instant);
            }
            break;
        }
        default: {
            auto& peer = m_peers[in.ConsumeIntegralInRange<std::size_t>(0, m_peers.size() - 1)];
            if (!peer || peer->closed())
                peer = std::make_unique<Peer>(m_server);
            peer->send(request(in), m_instant);
            break;
        }
        case 6:
            m_peers[in.ConsumeIntegralInRange<std::size_t>(0, m_peers.size() - 1)].reset();
            break;
        case 7: {
            // Time runs out in a room: bob's room more often than not.
            const std::string code =
                in.ConsumeBool()
                    ? std::string(kFreeRoom)
                    : net::FormatRoomName(net::kRoomLabels[in.ConsumeIntegralInRange<std::size_t>(
                          1, net::kRoomLabels.size() - 1)]);
            m_server.finishPhase(code);
            break;
        }
        case 8: {
            static constexpr std::array<int, 4> kSteps = {1, 2, 30, 601};
            m_seconds += kSteps[in.ConsumeIntegralInRange<std::size_t>(0, kSteps.size() - 1)];
            ++m_instant;
            // What the sweep timer would find by now: kept places whose time is up, and
            // connections that have not logged in in time.
            m_server.sweep();
            break;
        }
        case 9:
            m_bob->act(m_instant);
            break;
        }
        settle(m_server);
        check();
    }

    void check()
    {
        m_bob->checkAnswered();
        for (const auto& peer : m_peers) {
            if (!peer)
                continue;
            peer->collect();
            require(!peer->mustBeClosed() || peer->closed(),
                    "a connection over the limits stayed open");
        }
    }

    // FUZZ_TRACE=1 shows what every connection was told, for reading a finding.
    void trace() const
    {
        static const bool on = std::getenv("FUZZ_TRACE") != nullptr;
        if (!on)
            return;
        const auto show = [](const char* who, const Peer& peer) {
            for (const auto& m : peer.messages())
                std::fprintf(stderr, "%s <- %s\n", who,
                             fuzzing::printable(m.substr(0, 100)).c_str());
            if (peer.closed())
                std::fprintf(stderr, "%s closed\n", who);
        };
        show("bob", *m_bob);
        for (std::size_t i = 0; i < m_peers.size(); ++i)
            if (m_peers[i])
                show(("peer" + std::to_string(i)).c_str(), *m_peers[i]);
    }

    void finalCheck()
    {
        check();
        require(balance(1) == kStartingBalance, "bob's balance changed");
        require(m_storage->logRecords(m_ids[1]).empty(), "bob got a log record");
        require(m_storage->withdrawals(m_ids[1]).empty(), "bob got a withdrawal");
        for (const std::size_t user : {0, 2})
            require(balance(user) >= Money{}, "a balance went below zero");
        for (const auto& w : m_storage->pendingWithdrawals()) {
            require(w.amount && w.amount->units() > 0, "a pending withdrawal of nothing");
            require(w.held == *w.amount, "a pending withdrawal that holds not its amount");
            require(w.method == "PayPal" || w.method == "Bank Wire Transfer",
                    "a pending withdrawal by an unknown method");
        }
        const server::Totals totals = m_storage->totals();
        require(totals.balanced(), "money was made or lost");
    }

private:
    Money balance(std::size_t user) { return m_storage->balance(m_ids[user]).value_or(Money{}); }

    server::GameServer& m_server;
    long long& m_seconds;
    const std::unique_ptr<server::Storage>& m_storage;
    const std::vector<std::int64_t>& m_ids;
    int m_instant = 0;
    std::unique_ptr<Bob> m_bob;
    std::array<std::unique_ptr<Peer>, 3> m_peers;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    shared();
    FuzzedDataProvider in(data, size);
    {
        World world;
        while (in.remaining_bytes() > 0)
            world.step(in);
        world.finalCheck();
        world.trace();
    }
    return 0;
}
