// quizmint_cluster_load [--players N] [--nodes K] [--questions Q] [--timed T] [--readers R]
//                       [--slow MS] [--keep 1] [--trace 0|1] [--server FILE]
//
// Starts a cluster of K nodes (scripts/cluster.sh: PostgreSQL, the bus, the nodes), puts N
// players into one room and measures, over Q questions, what the players feel:
//   - buy-in fan-out: T players a question buy in one after another; from each OPT_IN sent
//     until its COMPETITOR line has reached every player of the room, wherever each is;
//   - "Clear!!!" fan-out: from the first player to have a question's "Clear!!!" (one on the
//     room's owner node) until each other player has it.
// Run once with --nodes 3 and once with --nodes 1 to compare; --server FILE runs the nodes
// from another build (with its questions.json beside it), to compare two builds in turn.
//
// The players connect to the nodes directly, in turn, each with a PROXY line naming an address
// of its own, as the balancer would: one HAProxy needs two descriptors a player, more than
// this machine's limit allows for 10,000 players. The players are non-blocking sockets spread
// over R reader threads (4 by default), each on an epoll loop of its own, and every message is
// timed when the read that brought it returned: one thread walking 10,000 sockets after each
// burst would itself add tens of milliseconds to the last players' figures. --keep 1 leaves
// the cluster running at the end (its folder is printed; scripts/cluster.sh stop DIR ends it).
//
// The nodes run with --trace-turns (unless --trace 0): each logs when every turn's parts
// happened on the monotonic clock, which this tool's clock is too. From those lines and its
// own receipts it prints where a buy-in's time went, from its OPT_IN to the last player of
// each node (the buyer's node, the owner's commit and publish, the bus, each node's writes),
// and the same for a "Clear!!!" from the owner's timer.

#include "server/passwords.h"
#include "server/serverlog.h"
#include "server/storage/storage.h"

#include "common/money.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
const std::string kRoom = "$2.20/$4.00";

struct Options {
    int players = 10000;
    int nodes = 3;
    int questions = 5;
    int timed = 20;
    int timeLimitSeconds = 600;
    int readers = 4;
    int slow = 100; // buy-ins whose last arrival took longer (ms) are listed one by one
    bool keep = false; // leave the cluster running (to look at it), its folder printed
    bool trace = true; // the nodes trace their turns; where a buy-in's time went is printed
    std::string server = QUIZMINT_SERVER_EXECUTABLE; // another build's, to compare
};

double ms(Steady::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toStdString() : std::string();
}

void report(const char* what, std::vector<double> samples)
{
    if (samples.empty()) {
        std::printf("%-24s no samples\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
    };
    std::printf("%-24s n=%zu  p50 %.1f ms  p99 %.1f ms  max %.1f ms\n", what, samples.size(),
                at(0.5), at(0.99), samples.back());
}

struct Player {
    int fd = -1;
    int node = 0;
    int timed = -1; // which of the timed players, or none
    std::string name;
    std::string in;
    enum class State { Connecting, LoggingIn, Joining, InRoom } state = State::Connecting;
};

// What one reader saw, taken by the main thread between questions under the reader's lock.
struct Seen {
    struct Clear {
        int node; // the node of the player it reached
        Steady::time_point at;
    };
    std::vector<Clear> clears;
    struct Arrival {
        int timed;  // whose buy-in
        int node;   // the node of the player it reached
        Steady::time_point at;
    };
    std::vector<Arrival> competitors;
};

// One of the threads reading the players' sockets: its own epoll set and its own players
// (every `readers`-th one). Each message is timed when the read that completed it returned,
// so a reader busy with other sockets does not add to what it measures beyond that read.
class Reader {
public:
    Reader(std::vector<Player>& players, std::atomic<bool>& broken)
        : m_players(players), m_broken(broken), m_epoll(epoll_create1(0))
    {
    }
    ~Reader()
    {
        stop();
        close(m_epoll);
    }

    void add(int i)
    {
        epoll_event e{};
        e.events = EPOLLIN | EPOLLOUT;
        e.data.u32 = static_cast<std::uint32_t>(i);
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_players[static_cast<std::size_t>(i)].fd, &e);
    }
    void start()
    {
        m_thread = std::thread([this] { loop(); });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    Seen take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_seen, {});
    }

    std::atomic<int>* seated = nullptr;      // players that have their first "Time:"
    std::atomic<int>* outstanding = nullptr; // logins and joins under way
    std::atomic<std::int64_t>* lastClear = nullptr; // steady ticks of the latest "Clear!!!"
    std::atomic<int>* arrivals = nullptr;    // COMPETITOR lines of timed players
    std::atomic<bool>* timing = nullptr;     // players seated: "Clear!!!" and buy-ins count

    static void send(Player& p, std::atomic<bool>& broken, const std::string& text)
    {
        // Small writes on an idle socket: they go at once or the run is wrong anyway.
        const ssize_t n = write(p.fd, text.data(), text.size());
        if (n != static_cast<ssize_t>(text.size()))
            broken = true;
    }

private:
    void loop()
    {
        epoll_event events[256];
        std::vector<char> buffer(1 << 16);
        while (!m_stop) {
            const int n = epoll_wait(m_epoll, events, 256, 50);
            for (int k = 0; k < n; ++k)
                ready(static_cast<int>(events[k].data.u32), events[k].events, buffer);
        }
    }

    void ready(int i, std::uint32_t what, std::vector<char>& buffer)
    {
        Player& p = m_players[static_cast<std::size_t>(i)];
        if (what & EPOLLOUT) {
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.u32 = static_cast<std::uint32_t>(i);
            epoll_ctl(m_epoll, EPOLL_CTL_MOD, p.fd, &e);
            if (p.state == Player::State::Connecting) {
                p.state = Player::State::LoggingIn;
                const unsigned a = static_cast<unsigned>(i);
                send(p, m_broken,
                     "PROXY TCP4 10." + std::to_string((a >> 16) & 255) + "." +
                         std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255) +
                         " 127.0.0.1 40000 1250\r\nLOGIN:" + p.name + ":load***");
            }
        }
        if (!(what & (EPOLLIN | EPOLLHUP | EPOLLERR)))
            return;
        for (;;) {
            const ssize_t got = read(p.fd, buffer.data(), buffer.size());
            if (got <= 0) {
                if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                    if (!m_broken.exchange(true))
                        std::cerr << p.name << ": connection closed\n";
                    epoll_ctl(m_epoll, EPOLL_CTL_DEL, p.fd, nullptr);
                }
                return;
            }
            const auto now = Steady::now();
            const std::size_t scanFrom = p.in.size() < 2 ? 0 : p.in.size() - 2;
            p.in.append(buffer.data(), static_cast<std::size_t>(got));
            // What was there before this read holds no terminator of its own.
            std::size_t start = 0;
            for (std::size_t end, from = scanFrom;
                 (end = p.in.find("***", from)) != std::string::npos; from = start) {
                on(p, std::string_view(p.in).substr(start, end - start), now);
                start = end + 3;
            }
            p.in.erase(0, start);
            // A short read took everything there was: the set is level-triggered and tells
            // of more, so the read that would only say "nothing" is saved (10,000 a burst).
            if (static_cast<std::size_t>(got) < buffer.size())
                return;
        }
    }

    void on(Player& p, std::string_view m, Steady::time_point now)
    {
        switch (p.state) {
        case Player::State::LoggingIn:
            if (m == "LOGIN_SUCCESSFUL") {
                p.state = Player::State::Joining;
                send(p, m_broken, "CURRENT_QUESTION?***JOIN_ROOM:" + kRoom + "***");
            } else if (m.substr(0, 13) == "INVALID_LOGIN") {
                std::cerr << p.name << ": login refused\n";
                m_broken = true;
            }
            return;
        case Player::State::Joining:
            if (m.substr(0, 5) == "Time:") {
                p.state = Player::State::InRoom;
                --*outstanding;
                ++*seated;
            }
            return;
        case Player::State::InRoom:
            break;
        default:
            return;
        }
        if (!*timing)
            return;
        if (m == "Clear!!!") {
            {
                const std::lock_guard lock(m_mutex);
                m_seen.clears.push_back({p.node, now});
            }
            std::int64_t ticks = now.time_since_epoch().count();
            std::int64_t seen = lastClear->load();
            while (seen < ticks && !lastClear->compare_exchange_weak(seen, ticks)) {
            }
        } else if (m.substr(0, 11) == "COMPETITOR=" && m.substr(11, 4) == "load") {
            const int who = std::atoi(std::string(m.substr(15)).c_str());
            if (who < 0 || static_cast<std::size_t>(who) >= m_players.size())
                return;
            const int k = m_players[static_cast<std::size_t>(who)].timed;
            if (k < 0)
                return;
            {
                const std::lock_guard lock(m_mutex);
                m_seen.competitors.push_back({k, p.node, now});
            }
            ++*arrivals;
        }
    }

    std::vector<Player>& m_players;
    std::atomic<bool>& m_broken;
    int m_epoll;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    Seen m_seen;
};

class Load {
public:
    explicit Load(Options o) : m_o(o) {}

    int run()
    {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        if (!startCluster() || !createAccounts())
            return 1;
        m_players.resize(static_cast<std::size_t>(m_o.players));
        for (int i = 0; i < m_o.players; ++i) {
            Player& p = m_players[static_cast<std::size_t>(i)];
            p.name = "load" + std::to_string(i);
            p.node = i % m_o.nodes;
        }
        // The timed players, spread over the nodes.
        for (int k = 0; k < m_o.timed; ++k)
            timedPlayer(k).timed = k;
        for (int r = 0; r < m_o.readers; ++r) {
            auto reader = std::make_unique<Reader>(m_players, m_broken);
            reader->seated = &m_seated;
            reader->outstanding = &m_outstanding;
            reader->lastClear = &m_lastClear;
            reader->arrivals = &m_arrivals;
            reader->timing = &m_timing;
            reader->start();
            m_readers.push_back(std::move(reader));
        }
        const auto started = Steady::now();
        m_deadline = started + std::chrono::seconds(m_o.timeLimitSeconds);
        if (!seatEveryone())
            return finish(1);
        std::printf("%d players in %s on %d node(s) after %.1f s (%d reader threads)\n",
                    m_o.players, kRoom.c_str(), m_o.nodes, ms(Steady::now() - started) / 1000,
                    m_o.readers);
        std::fflush(stdout);
        m_timing = true;
        for (int q = 0; q < m_o.questions; ++q)
            if (!measureQuestion(q))
                return finish(1);
        clearFanOut();
        report("buy-in fan-out", m_buyIn);
        // The room's owner has a buy-in first; from a player of another node it has come
        // over the bus once more than from one of its own.
        report("  owner, own buyer", m_ownerFirst[0]);
        report("  owner, other's buyer", m_ownerFirst[1]);
        for (std::size_t n = 0; n < m_nodeFirst.size(); ++n) {
            const std::string name =
                "  node" + std::to_string(n + 1) + (static_cast<int>(n) == m_owner ? " (owner)" : "");
            const std::string first = name + " first";
            const std::string spread = name + " first to last";
            report(first.c_str(), m_nodeFirst[n]);
            report(spread.c_str(), m_nodeSpread[n]);
        }
        report("Clear!!! fan-out", m_clear);
        breakdown();
        return finish(0);
    }

private:
    Player& timedPlayer(int k)
    {
        return m_players[static_cast<std::size_t>(k * (m_o.players / m_o.timed))];
    }

    int finish(int status)
    {
        for (auto& reader : m_readers)
            reader->stop();
        if (status != 0)
            for (int n = 1; n <= m_o.nodes; ++n) {
                QFile log(m_dir.filePath(QStringLiteral("node%1/server.log").arg(n)));
                if (!log.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray text = log.readAll();
                std::cerr << "-- node" << n << " (last lines):\n"
                          << text.right(1500).toStdString() << "\n";
            }
        for (auto& p : m_players)
            if (p.fd >= 0)
                close(p.fd);
        // A cluster left running keeps its folder.
        m_dir.setAutoRemove(!m_o.keep);
        if (!m_o.keep)
            QProcess::execute(QStringLiteral("bash"), {QStringLiteral(QUIZMINT_CLUSTER_SCRIPT),
                                                       QStringLiteral("stop"), m_dir.path()});
        return status;
    }

    bool startCluster()
    {
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther);
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const QString listen = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        // Long phases: the measured buy-ins need time, and a question's end must not come
        // before every player has had the last one.
        QStringList arguments{QStringLiteral(QUIZMINT_CLUSTER_SCRIPT),
                              QStringLiteral("start"),
                              m_dir.path(),
                              QStringLiteral("--listen"),
                              listen,
                              QStringLiteral("--nodes"),
                              QString::number(m_o.nodes),
                              QStringLiteral("--server"),
                              QString::fromStdString(m_o.server),
                              QStringLiteral("--"),
                              QStringLiteral("--buyin-seconds"),
                              QStringLiteral("6"),
                              QStringLiteral("--answer-seconds"),
                              QStringLiteral("2"),
                              QStringLiteral("--max-connections"),
                              QStringLiteral("20000")};
        if (m_o.trace)
            arguments << QStringLiteral("--trace-turns");
        const int status = QProcess::execute(QStringLiteral("bash"), arguments);
        if (status != 0) {
            std::cerr << "the cluster did not start\n";
            return false;
        }
        std::printf("cluster in %s\n", qPrintable(m_dir.path()));
        for (int n = 1; n <= m_o.nodes; ++n) {
            m_ports.push_back(static_cast<std::uint16_t>(
                std::stoi(readFile(m_dir.filePath(QStringLiteral("node%1/port").arg(n))))));
            std::printf("node%d pid %s\n", n,
                        readFile(m_dir.filePath(QStringLiteral("node%1/server.pid").arg(n))).c_str());
        }
        std::fflush(stdout);
        return true;
    }

    bool createAccounts()
    {
        qputenv("PGPASSWORD", QByteArray::fromStdString(readFile(m_dir.filePath(QStringLiteral("pg/password")))));
        server::Storage storage(
            QString::fromStdString(readFile(m_dir.filePath(QStringLiteral("database")))));
        const server::PasswordHasher hasher(server::PasswordLimits::minimal());
        const std::string hash = hasher.hash("load");
        server::Storage::Transaction t(storage);
        for (int i = 0; i < m_o.players; ++i) {
            const std::string name = "load" + std::to_string(i);
            storage.createAccount({"Load", "Player", "load@example.com", name, hash});
            storage.deposit(storage.accountByName(name)->id, common::Money::fromDollars(1000), "load");
        }
        t.commit();
        return true;
    }

    void open(int i)
    {
        Player& p = m_players[static_cast<std::size_t>(i)];
        p.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int one = 1;
        setsockopt(p.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_ports[static_cast<std::size_t>(p.node)]);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(p.fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        m_readers[static_cast<std::size_t>(i % m_o.readers)]->add(i);
    }

    bool seatEveryone()
    {
        int opened = 0;
        // Logins a few hundred at a time: each node's queue of password checks is bounded.
        while (m_seated < m_o.players) {
            while (opened < m_o.players && m_outstanding < 64 * m_o.nodes) {
                ++m_outstanding;
                open(opened++);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (m_broken || Steady::now() > m_deadline) {
                std::cerr << "only " << m_seated << " players seated\n";
                return false;
            }
        }
        return true;
    }

    // The node (0-based) whose log says it took the room; -1 when none does.
    int ownerNode() const
    {
        for (int n = 0; n < m_o.nodes; ++n) {
            QFile log(m_dir.filePath(QStringLiteral("node%1/server.log").arg(n + 1)));
            if (!log.open(QIODevice::ReadOnly))
                continue;
            // Only the measured room is ever joined, so only it has an owner.
            const std::string self = "event=room_owner ";
            const std::string text = log.readAll().toStdString();
            for (std::size_t at = text.find(self); at != std::string::npos; at = text.find(self, at + 1)) {
                const std::size_t end = text.find('\n', at);
                const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
                if (line.find("node=node" + std::to_string(n + 1) + " ") != std::string::npos ||
                    line.ends_with("node=node" + std::to_string(n + 1)))
                    return n;
            }
        }
        return -1;
    }

    Steady::time_point lastClear() const
    {
        return Steady::time_point(Steady::duration(m_lastClear.load()));
    }

    // Gathers what the readers saw since the last call.
    void gather()
    {
        for (auto& reader : m_readers) {
            Seen seen = reader->take();
            m_clears.insert(m_clears.end(), seen.clears.begin(), seen.clears.end());
            m_competitors.insert(m_competitors.end(), seen.competitors.begin(),
                                 seen.competitors.end());
        }
    }

    bool measureQuestion(int q)
    {
        // A question's "Clear!!!" has reached the players (none for a while): its buy-in
        // phase is on.
        const auto before = lastClear();
        while (lastClear() == before || Steady::now() - lastClear() < std::chrono::milliseconds(200)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (m_broken || Steady::now() > m_deadline)
                return false;
        }
        gather();
        m_competitors.clear();
        m_arrivals = 0;
        std::vector<Steady::time_point> sent(static_cast<std::size_t>(m_o.timed));
        for (int k = 0; k < m_o.timed; ++k) {
            sent[static_cast<std::size_t>(k)] = Steady::now();
            Reader::send(timedPlayer(k), m_broken, "OPT_IN***");
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        while (m_arrivals < m_o.timed * m_o.players) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (m_broken || Steady::now() > m_deadline)
                return false;
        }
        gather();
        std::vector<std::vector<double>> each(static_cast<std::size_t>(m_o.timed));
        const auto nodes = static_cast<std::size_t>(m_o.nodes);
        std::vector<double> first(static_cast<std::size_t>(m_o.timed) * nodes, 1e18);
        std::vector<double> last(first.size(), -1);
        for (const auto& a : m_competitors) {
            const double d = ms(a.at - sent[static_cast<std::size_t>(a.timed)]);
            m_buyIn.push_back(d);
            each[static_cast<std::size_t>(a.timed)].push_back(d);
            const std::size_t slot = static_cast<std::size_t>(a.timed) * nodes + static_cast<std::size_t>(a.node);
            first[slot] = std::min(first[slot], d);
            last[slot] = std::max(last[slot], d);
        }
        m_nodeFirst.resize(nodes);
        m_nodeSpread.resize(nodes);
        if (m_owner < 0)
            m_owner = ownerNode();
        if (m_owner >= 0)
            for (int k = 0; k < m_o.timed; ++k) {
                const std::size_t slot = static_cast<std::size_t>(k) * nodes + static_cast<std::size_t>(m_owner);
                if (last[slot] >= 0)
                    m_ownerFirst[timedPlayer(k).node == m_owner ? 0 : 1].push_back(first[slot]);
            }
        for (std::size_t slot = 0; slot < first.size(); ++slot)
            if (last[slot] >= 0) {
                m_nodeFirst[slot % nodes].push_back(first[slot]);
                m_nodeSpread[slot % nodes].push_back(last[slot] - first[slot]);
            }
        for (int k = 0; k < m_o.timed; ++k) {
            BuyIn b;
            b.player = k * (m_o.players / m_o.timed);
            b.node = timedPlayer(k).node;
            b.sent = sent[static_cast<std::size_t>(k)];
            for (std::size_t n = 0; n < nodes; ++n) {
                const std::size_t slot = static_cast<std::size_t>(k) * nodes + n;
                b.first.push_back(first[slot]);
                b.last.push_back(last[slot]);
            }
            m_buyIns.push_back(std::move(b));
        }
        m_competitors.clear();
        // The slowest buy-ins, one by one: a tail that comes from a few of them (a stall on
        // one node) looks different from one that every buy-in has.
        for (int k = 0; k < m_o.timed; ++k) {
            auto& d = each[static_cast<std::size_t>(k)];
            std::sort(d.begin(), d.end());
            if (!d.empty() && d.back() > m_o.slow)
                std::printf("  slow buy-in: question %d, player %d (node%d): first %.1f ms, "
                            "median %.1f ms, last %.1f ms\n",
                            q + 1, k, timedPlayer(k).node + 1, d.front(), d[d.size() / 2],
                            d.back());
        }
        std::printf("question %d measured\n", q + 1);
        std::fflush(stdout);
        (void)q;
        return true;
    }

    // Each question's "Clear!!!" reached the players within a burst; the bursts are a
    // question's cycle apart. Every whole burst but the first counts: how far behind the
    // first player each other player had it.
    void clearFanOut()
    {
        // The last question's end, too.
        const auto before = lastClear();
        while (lastClear() == before || Steady::now() - lastClear() < std::chrono::milliseconds(500)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (m_broken || Steady::now() > m_deadline)
                break;
        }
        gather();
        std::sort(m_clears.begin(), m_clears.end(),
                  [](const Seen::Clear& a, const Seen::Clear& b) { return a.at < b.at; });
        std::vector<std::vector<Seen::Clear>> bursts;
        for (std::size_t i = 0; i < m_clears.size(); ++i) {
            if (i == 0 || m_clears[i].at - m_clears[i - 1].at > std::chrono::seconds(2))
                bursts.emplace_back();
            bursts.back().push_back(m_clears[i]);
        }
        for (std::size_t b = 1; b < bursts.size(); ++b) {
            if (bursts[b].size() != static_cast<std::size_t>(m_o.players))
                continue;
            ClearBurst burst;
            burst.first.assign(static_cast<std::size_t>(m_o.nodes), Steady::time_point::max());
            burst.last.assign(static_cast<std::size_t>(m_o.nodes), Steady::time_point::min());
            for (const auto& c : bursts[b]) {
                m_clear.push_back(ms(c.at - bursts[b].front().at));
                auto& f = burst.first[static_cast<std::size_t>(c.node)];
                auto& l = burst.last[static_cast<std::size_t>(c.node)];
                f = std::min(f, c.at);
                l = std::max(l, c.at);
            }
            m_clearBursts.push_back(std::move(burst));
        }
    }

    // ---- where the time went, from the nodes' turn traces ------------------------------

    struct Turn {
        std::int64_t began = 0, ended = 0, commit = 0, committed = 0, published = 0,
                     written = 0, done = 0, busAt = 0, loopAt = 0;
        std::uint64_t sockets = 0, bytes = 0;
        std::string fromNode;
        std::uint64_t fromTurn = 0;
        bool caused = false; // fromNode and fromTurn are set
    };
    struct NodeTrace {
        std::unordered_map<std::uint64_t, Turn> turns;
        // Turns another node's turn caused: (its name, its turn) -> this node's turn.
        std::map<std::pair<std::string, std::uint64_t>, std::uint64_t> causedBy;
        // The turns in which an account's buy-in was booked, and those of "Clear!!!".
        std::unordered_map<std::string, std::vector<std::uint64_t>> buyIns;
        std::vector<std::uint64_t> clears;
    };

    static Steady::time_point at(std::int64_t us)
    {
        return Steady::time_point(std::chrono::microseconds(us));
    }

    NodeTrace readTrace(int n) const
    {
        NodeTrace trace;
        QFile log(m_dir.filePath(QStringLiteral("node%1/server.log").arg(n + 1)));
        if (!log.open(QIODevice::ReadOnly))
            return trace;
        // A turn's own events come before its line.
        std::vector<std::string> buyers;
        bool clear = false;
        while (!log.atEnd()) {
            const QByteArray raw = log.readLine().trimmed();
            const auto fields = server::ServerLog::parse(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())));
            if (fields.empty())
                continue;
            const std::string& event = fields.front().second;
            const auto get = [&](std::string_view key) -> const std::string* {
                for (const auto& [k, v] : fields)
                    if (k == key)
                        return &v;
                return nullptr;
            };
            if (event == "buyin") {
                const auto* result = get("result");
                const auto* account = get("account");
                if (result && *result == "ok" && account)
                    buyers.push_back(*account);
            } else if (event == "question_over") {
                clear = true;
            } else if (event == "turn") {
                Turn t;
                const auto number = [&](std::string_view key) -> std::int64_t {
                    const auto* v = get(key);
                    return v ? std::atoll(v->c_str()) : 0;
                };
                const auto id = static_cast<std::uint64_t>(number("turn"));
                t.began = number("began");
                t.ended = number("ended");
                t.commit = number("commit");
                t.committed = number("committed");
                t.published = number("published");
                t.written = number("written");
                t.done = number("done");
                t.busAt = number("bus_at");
                t.loopAt = number("loop_at");
                t.sockets = static_cast<std::uint64_t>(number("sockets"));
                t.bytes = static_cast<std::uint64_t>(number("bytes"));
                if (const auto* from = get("from_node"); from && get("from_turn")) {
                    t.caused = true;
                    t.fromNode = *from;
                    t.fromTurn = static_cast<std::uint64_t>(number("from_turn"));
                    trace.causedBy[{t.fromNode, t.fromTurn}] = id;
                }
                for (const auto& b : buyers)
                    trace.buyIns[b].push_back(id);
                buyers.clear();
                if (clear)
                    trace.clears.push_back(id);
                clear = false;
                trace.turns[id] = std::move(t);
            }
        }
        return trace;
    }

    struct Stage {
        std::string what;
        std::vector<double> ms;
    };

    static void printStages(const std::vector<Stage>& stages)
    {
        for (const auto& s : stages) {
            if (s.ms.empty())
                continue;
            auto v = s.ms;
            std::sort(v.begin(), v.end());
            const auto q = [&](double p) {
                return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
            };
            std::printf("  %-44s n=%-4zu p50 %7.1f  p99 %7.1f  max %7.1f\n", s.what.c_str(),
                        v.size(), q(0.5), q(0.99), v.back());
        }
    }

    // Per buy-in: when each part of its way happened, in ms after its OPT_IN was sent; and per
    // "Clear!!!", after the owner's timer started the turn that sent it.
    void breakdown()
    {
        if (!m_o.trace || m_owner < 0)
            return;
        std::vector<NodeTrace> traces;
        for (int n = 0; n < m_o.nodes; ++n)
            traces.push_back(readTrace(n));
        const NodeTrace& owner = traces[static_cast<std::size_t>(m_owner)];
        const std::string ownerName = "node" + std::to_string(m_owner + 1);
        const auto find = [](const NodeTrace& t, std::uint64_t id) -> const Turn* {
            const auto it = t.turns.find(id);
            return it == t.turns.end() ? nullptr : &it->second;
        };
        // The turn of `node` that the owner's turn `id` caused there.
        const auto causedOn = [&](int node, std::uint64_t id) -> const Turn* {
            const NodeTrace& t = traces[static_cast<std::size_t>(node)];
            const auto it = t.causedBy.find({ownerName, id});
            return it == t.causedBy.end() ? nullptr : find(t, it->second);
        };
        std::vector<Stage> from = {
            {"buyer's node: read the OPT_IN", {}},        // 0
            {"buyer's node: sent it to the owner", {}},   // 1
            {"owner: had it off the bus", {}},            // 2
            {"owner: took it on its loop", {}},           // 3
            {"owner: turn began", {}},                    // 4
            {"owner: commit began", {}},                  // 5
            {"owner: commit done", {}},                   // 6
            {"owner: published", {}},                     // 7
            {"owner: its sockets written", {}},           // 8
            {"owner: its first player had it", {}},       // 9
            {"owner: its last player had it", {}},        // 10
            {"other nodes: had it off the bus", {}},      // 11
            {"other nodes: took it on the loop", {}},     // 12
            {"other nodes: sockets written", {}},         // 13
            {"other nodes: first player had it", {}},     // 14
            {"other nodes: last player had it", {}},      // 15
        };
        std::vector<Stage> took = {
            {"owner's commit", {}},
            {"owner's publish", {}},
            {"owner's socket writes", {}},
            {"bus: owner's publish to a node's client", {}},
            {"a node's client to its loop", {}},
            {"a node's socket writes (loop to written)", {}},
            {"owner: last write to last player's read", {}},
            {"a node: last write to last player's read", {}},
        };
        int matched = 0;
        for (const BuyIn& b : m_buyIns) {
            const auto it = owner.buyIns.find("load" + std::to_string(b.player));
            if (it == owner.buyIns.end())
                continue;
            // Its turn: the first after it was sent that booked this player's buy-in.
            const Turn* ot = nullptr;
            std::uint64_t otId = 0;
            for (const auto id : it->second)
                if (const Turn* t = find(owner, id); t && at(t->began) >= b.sent &&
                                                     (!ot || t->began < ot->began)) {
                    ot = t;
                    otId = id;
                }
            if (!ot)
                continue;
            ++matched;
            const auto since = [&](std::int64_t us) { return ms(at(us) - b.sent); };
            if (b.node != m_owner && ot->caused) {
                const NodeTrace& buyerNode = traces[static_cast<std::size_t>(b.node)];
                if (const auto bt = buyerNode.turns.find(ot->fromTurn); bt != buyerNode.turns.end()) {
                    from[0].ms.push_back(since(bt->second.began));
                    from[1].ms.push_back(since(bt->second.published));
                }
                from[2].ms.push_back(since(ot->busAt));
                from[3].ms.push_back(since(ot->loopAt));
            }
            from[4].ms.push_back(since(ot->began));
            if (ot->commit) {
                from[5].ms.push_back(since(ot->commit));
                from[6].ms.push_back(since(ot->committed));
                took[0].ms.push_back(ms(at(ot->committed) - at(ot->commit)));
            }
            from[7].ms.push_back(since(ot->published));
            from[8].ms.push_back(since(ot->written));
            took[1].ms.push_back(ms(at(ot->published) - at(ot->committed ? ot->committed : ot->ended)));
            took[2].ms.push_back(ms(at(ot->written) - at(ot->published)));
            const auto o = static_cast<std::size_t>(m_owner);
            from[9].ms.push_back(b.first[o]);
            from[10].ms.push_back(b.last[o]);
            took[6].ms.push_back(b.last[o] - since(ot->written));
            for (int n = 0; n < m_o.nodes; ++n) {
                if (n == m_owner)
                    continue;
                const Turn* nt = causedOn(n, otId);
                const auto k = static_cast<std::size_t>(n);
                from[14].ms.push_back(b.first[k]);
                from[15].ms.push_back(b.last[k]);
                if (!nt)
                    continue;
                from[11].ms.push_back(since(nt->busAt));
                from[12].ms.push_back(since(nt->loopAt));
                from[13].ms.push_back(since(nt->written));
                took[3].ms.push_back(ms(at(nt->busAt) - at(ot->published)));
                took[4].ms.push_back(ms(at(nt->loopAt) - at(nt->busAt)));
                took[5].ms.push_back(ms(at(nt->written) - at(nt->loopAt)));
                took[7].ms.push_back(b.last[k] - since(nt->written));
            }
        }
        std::printf("where a buy-in's time went (%d of %zu buy-ins traced), ms after its OPT_IN:\n",
                    matched, m_buyIns.size());
        printStages(from);
        std::printf("  and how long each part took (ms):\n");
        printStages(took);

        // "Clear!!!": each burst the tool saw after the owner's turn that sent it.
        std::vector<Stage> clear = {
            {"owner: commit began", {}},
            {"owner: commit done", {}},
            {"owner: published", {}},
            {"owner: its sockets written", {}},
            {"owner: its first player had it", {}},
            {"owner: its last player had it", {}},
            {"other nodes: had it off the bus", {}},
            {"other nodes: took it on the loop", {}},
            {"other nodes: sockets written", {}},
            {"other nodes: first player had it", {}},
            {"other nodes: last player had it", {}},
        };
        int clearsMatched = 0;
        for (const ClearBurst& c : m_clearBursts) {
            const auto firstOf = *std::min_element(c.first.begin(), c.first.end());
            const Turn* ot = nullptr;
            std::uint64_t otId = 0;
            for (const auto id : owner.clears)
                if (const Turn* t = find(owner, id); t && at(t->began) <= firstOf &&
                                                     (!ot || t->began > ot->began)) {
                    ot = t;
                    otId = id;
                }
            if (!ot || firstOf - at(ot->began) > std::chrono::seconds(2))
                continue;
            ++clearsMatched;
            const auto since = [&](std::int64_t us) { return ms(at(us) - at(ot->began)); };
            const auto sinceAt = [&](Steady::time_point t) { return ms(t - at(ot->began)); };
            if (ot->commit) {
                clear[0].ms.push_back(since(ot->commit));
                clear[1].ms.push_back(since(ot->committed));
            }
            clear[2].ms.push_back(since(ot->published));
            clear[3].ms.push_back(since(ot->written));
            const auto o = static_cast<std::size_t>(m_owner);
            clear[4].ms.push_back(sinceAt(c.first[o]));
            clear[5].ms.push_back(sinceAt(c.last[o]));
            for (int n = 0; n < m_o.nodes; ++n) {
                if (n == m_owner)
                    continue;
                const auto k = static_cast<std::size_t>(n);
                clear[9].ms.push_back(sinceAt(c.first[k]));
                clear[10].ms.push_back(sinceAt(c.last[k]));
                if (const Turn* nt = causedOn(n, otId)) {
                    clear[6].ms.push_back(since(nt->busAt));
                    clear[7].ms.push_back(since(nt->loopAt));
                    clear[8].ms.push_back(since(nt->written));
                }
            }
        }
        std::printf("where a \"Clear!!!\"'s time went (%d of %zu traced), ms after the owner's "
                    "turn began:\n",
                    clearsMatched, m_clearBursts.size());
        printStages(clear);
    }

    Options m_o;
    QTemporaryDir m_dir;
    std::vector<std::uint16_t> m_ports;
    std::vector<Player> m_players;
    std::vector<std::unique_ptr<Reader>> m_readers;
    std::atomic<bool> m_broken{false};
    std::atomic<int> m_seated{0};
    std::atomic<int> m_outstanding{0};
    std::atomic<std::int64_t> m_lastClear{0};
    std::atomic<int> m_arrivals{0};
    std::atomic<bool> m_timing{false};
    Steady::time_point m_deadline{};
    std::vector<Seen::Clear> m_clears;
    // Each measured buy-in: whose, when it was sent, and per node when its first and last
    // player had it (ms after it was sent; none: 1e18 and -1).
    struct BuyIn {
        int player = 0;
        int node = 0;
        Steady::time_point sent;
        std::vector<double> first, last;
    };
    std::vector<BuyIn> m_buyIns;
    // Each whole "Clear!!!" burst: per node, when its first and last player had it.
    struct ClearBurst {
        std::vector<Steady::time_point> first, last;
    };
    std::vector<ClearBurst> m_clearBursts;
    std::vector<Seen::Arrival> m_competitors;
    // Per node: how long after the OPT_IN its first player had the buy-in, and how long its
    // last one had it after its first.
    std::vector<std::vector<double>> m_nodeFirst, m_nodeSpread;
    int m_owner = -1;
    std::vector<double> m_ownerFirst[2]; // the owner's first: buyer on it, buyer elsewhere
    std::vector<double> m_buyIn;
    std::vector<double> m_clear;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (arg == "--server")
            o.server = argv[i + 1];
        else if (arg == "--players")
            o.players = value;
        else if (arg == "--nodes")
            o.nodes = value;
        else if (arg == "--questions")
            o.questions = value;
        else if (arg == "--timed")
            o.timed = value;
        else if (arg == "--readers")
            o.readers = value;
        else if (arg == "--slow")
            o.slow = value;
        else if (arg == "--keep")
            o.keep = value != 0;
        else if (arg == "--trace")
            o.trace = value != 0;
        else {
            std::cerr << "usage: quizmint_cluster_load [--players N] [--nodes K] [--questions Q] [--timed T] [--readers R] [--slow MS] [--keep 0|1] [--trace 0|1] [--server FILE]\n";
            return 2;
        }
    }
    if (o.players < o.timed || o.timed < 1 || o.nodes < 1 || o.readers < 1) {
        std::cerr << "need at least --timed players and one node\n";
        return 2;
    }
    return Load(o).run();
}
