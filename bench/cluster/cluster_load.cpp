// quizmint_cluster_load [--players N] [--nodes K] [--questions Q] [--timed T]
//
// Starts a cluster of K nodes (scripts/cluster.sh: PostgreSQL, the bus, the nodes), puts N
// players into one room and measures, over Q questions, what the players feel:
//   - buy-in fan-out: T players a question buy in one after another; from each OPT_IN sent
//     until its COMPETITOR line has reached every player of the room, wherever each is;
//   - "Clear!!!" fan-out: from the first player to have a question's "Clear!!!" (one on the
//     room's owner node) until each other player has it.
// Run once with --nodes 3 and once with --nodes 1 to compare.
//
// The players connect to the nodes directly, in turn, each with a PROXY line naming an address
// of its own, as the balancer would: one HAProxy needs two descriptors a player, more than
// this machine's limit allows for 10,000 players. The players are non-blocking sockets on one
// epoll loop, so the tool stays far faster than what it measures.

#include "server/passwords.h"
#include "server/storage/storage.h"

#include "common/money.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
    std::string name;
    std::string in;
    enum class State { Connecting, LoggingIn, Joining, InRoom } state = State::Connecting;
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
        m_epoll = epoll_create1(0);
        const auto started = Steady::now();
        m_deadline = started + std::chrono::seconds(m_o.timeLimitSeconds);
        if (!seatEveryone())
            return finish(1);
        std::printf("%d players in %s on %d node(s) after %.1f s\n", m_o.players, kRoom.c_str(),
                    m_o.nodes, ms(Steady::now() - started) / 1000);
        for (int q = 0; q < m_o.questions; ++q)
            if (!measureQuestion(q))
                return finish(1);
        report("buy-in fan-out", m_buyIn);
        report("Clear!!! fan-out", m_clear);
        return finish(0);
    }

private:
    int finish(int status)
    {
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
        const int status = QProcess::execute(
            QStringLiteral("bash"),
            {QStringLiteral(QUIZMINT_CLUSTER_SCRIPT), QStringLiteral("start"), m_dir.path(),
             QStringLiteral("--listen"), listen, QStringLiteral("--nodes"),
             QString::number(m_o.nodes), QStringLiteral("--server"),
             QStringLiteral(QUIZMINT_SERVER_EXECUTABLE), QStringLiteral("--"),
             QStringLiteral("--buyin-seconds"), QStringLiteral("6"), QStringLiteral("--answer-seconds"),
             QStringLiteral("2"), QStringLiteral("--max-connections"), QStringLiteral("20000")});
        if (status != 0) {
            std::cerr << "the cluster did not start\n";
            return false;
        }
        for (int n = 1; n <= m_o.nodes; ++n)
            m_ports.push_back(static_cast<std::uint16_t>(
                std::stoi(readFile(m_dir.filePath(QStringLiteral("node%1/port").arg(n))))));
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
        p.node = i % m_o.nodes;
        p.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int one = 1;
        setsockopt(p.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_ports[static_cast<std::size_t>(p.node)]);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(p.fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        epoll_event e{};
        e.events = EPOLLIN | EPOLLOUT;
        e.data.u32 = static_cast<std::uint32_t>(i);
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, p.fd, &e);
    }

    void send(Player& p, const std::string& text)
    {
        // Small writes on an idle socket: they go at once or the test is wrong anyway.
        const ssize_t n = write(p.fd, text.data(), text.size());
        if (n != static_cast<ssize_t>(text.size()))
            m_broken = true;
    }

    // Reads what is there; calls on(message) for each whole one.
    template <typename On> void poll(int timeoutMs, On on)
    {
        epoll_event events[512];
        const int n = epoll_wait(m_epoll, events, 512, timeoutMs);
        const auto now = Steady::now();
        char buffer[65536];
        for (int k = 0; k < n; ++k) {
            const int i = static_cast<int>(events[k].data.u32);
            Player& p = m_players[static_cast<std::size_t>(i)];
            if (events[k].events & EPOLLOUT) {
                epoll_event e{};
                e.events = EPOLLIN;
                e.data.u32 = static_cast<std::uint32_t>(i);
                epoll_ctl(m_epoll, EPOLL_CTL_MOD, p.fd, &e);
                if (p.state == Player::State::Connecting) {
                    p.state = Player::State::LoggingIn;
                    const unsigned a = static_cast<unsigned>(i);
                    send(p, "PROXY TCP4 10." + std::to_string((a >> 16) & 255) + "." +
                                std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255) +
                                " 127.0.0.1 40000 1250\r\nLOGIN:" + p.name + ":load***");
                }
            }
            if (!(events[k].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                continue;
            for (;;) {
                const ssize_t got = read(p.fd, buffer, sizeof buffer);
                if (got <= 0) {
                    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                        if (!m_broken)
                            std::cerr << p.name << ": connection closed\n";
                        m_broken = true;
                        epoll_ctl(m_epoll, EPOLL_CTL_DEL, p.fd, nullptr);
                    }
                    break;
                }
                p.in.append(buffer, static_cast<std::size_t>(got));
            }
            std::size_t start = 0;
            for (std::size_t end; (end = p.in.find("***", start)) != std::string::npos; start = end + 3)
                on(i, std::string_view(p.in).substr(start, end - start), now);
            p.in.erase(0, start);
        }
    }

    bool seatEveryone()
    {
        m_players.resize(static_cast<std::size_t>(m_o.players));
        for (int i = 0; i < m_o.players; ++i)
            m_players[static_cast<std::size_t>(i)].name = "load" + std::to_string(i);
        int opened = 0;
        int seated = 0;
        int outstanding = 0;
        // Logins a few hundred at a time: each node's queue of password checks is bounded.
        while (seated < m_o.players) {
            while (opened < m_o.players && outstanding < 64 * m_o.nodes) {
                open(opened++);
                ++outstanding;
            }
            poll(100, [&](int i, std::string_view m, Steady::time_point) {
                Player& p = m_players[static_cast<std::size_t>(i)];
                if (p.state == Player::State::LoggingIn && m == "LOGIN_SUCCESSFUL") {
                    p.state = Player::State::Joining;
                    send(p, "CURRENT_QUESTION?***JOIN_ROOM:" + kRoom + "***");
                } else if (p.state == Player::State::LoggingIn && m.substr(0, 13) == "INVALID_LOGIN") {
                    std::cerr << p.name << ": login refused\n";
                    m_broken = true;
                } else if (p.state == Player::State::Joining && m.substr(0, 5) == "Time:") {
                    p.state = Player::State::InRoom;
                    --outstanding;
                    ++seated;
                }
            });
            if (m_broken || Steady::now() > m_deadline) {
                std::cerr << "only " << seated << " players seated\n";
                return false;
            }
        }
        return true;
    }

    bool measureQuestion(int q)
    {
        // From one "Clear!!!" to the next: the buy-in phase is in between.
        std::unordered_map<std::string, Steady::time_point> sent;
        std::vector<std::vector<Steady::time_point>> competitorAt(static_cast<std::size_t>(m_o.timed));
        std::vector<Steady::time_point> clearAt;
        int clears = 0;
        bool buyInPhase = false;
        int next = 0;
        Steady::time_point nextAt{};
        const auto on = [&](int i, std::string_view m, Steady::time_point now) {
            if (m == "Clear!!!") {
                if (!buyInPhase) {
                    ++clears;
                    if (clears == m_o.players) {
                        buyInPhase = true;
                        nextAt = now + std::chrono::milliseconds(200);
                    }
                }
                if (q > 0 && clearAt.size() < static_cast<std::size_t>(m_o.players))
                    clearAt.push_back(now);
                return;
            }
            (void)i;
            if (m.substr(0, 11) == "COMPETITOR=") {
                const std::string name(m.substr(11));
                const auto it = sent.find(name);
                if (it != sent.end()) {
                    const int k = std::stoi(name.substr(4)) / (m_o.players / m_o.timed);
                    if (k >= 0 && k < m_o.timed)
                        competitorAt[static_cast<std::size_t>(k)].push_back(now);
                }
            }
        };
        // The timed players: spread over the nodes, one buy-in at a time.
        const auto player = [&](int k) -> Player& {
            return m_players[static_cast<std::size_t>(k * (m_o.players / m_o.timed))];
        };
        while (!buyInPhase) {
            poll(50, on);
            if (m_broken || Steady::now() > m_deadline)
                return false;
        }
        if (q > 0) {
            std::sort(clearAt.begin(), clearAt.end());
            for (const auto& t : clearAt)
                m_clear.push_back(ms(t - clearAt.front()));
        }
        while (true) {
            const auto now = Steady::now();
            if (next < m_o.timed && now >= nextAt) {
                Player& p = player(next);
                sent[p.name] = Steady::now();
                send(p, "OPT_IN***");
                ++next;
                nextAt = now + std::chrono::milliseconds(150);
            }
            poll(5, on);
            bool all = next == m_o.timed;
            for (const auto& arrivals : competitorAt)
                all = all && arrivals.size() >= static_cast<std::size_t>(m_o.players);
            if (all)
                break;
            if (m_broken || Steady::now() > m_deadline)
                return false;
        }
        for (int k = 0; k < m_o.timed; ++k)
            for (const auto& t : competitorAt[static_cast<std::size_t>(k)])
                m_buyIn.push_back(ms(t - sent[player(k).name]));
        std::printf("question %d measured\n", q + 1);
        std::fflush(stdout);
        return true;
    }

    Options m_o;
    QTemporaryDir m_dir;
    std::vector<std::uint16_t> m_ports;
    std::vector<Player> m_players;
    int m_epoll = -1;
    bool m_broken = false;
    Steady::time_point m_deadline{};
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
        if (arg == "--players")
            o.players = value;
        else if (arg == "--nodes")
            o.nodes = value;
        else if (arg == "--questions")
            o.questions = value;
        else if (arg == "--timed")
            o.timed = value;
        else {
            std::cerr << "usage: quizmint_cluster_load [--players N] [--nodes K] [--questions Q] [--timed T]\n";
            return 2;
        }
    }
    if (o.players < o.timed || o.timed < 1 || o.nodes < 1) {
        std::cerr << "need at least --timed players and one node\n";
        return 2;
    }
    return Load(o).run();
}
