// quizmint_load: starts the real quizmint-server, puts 2,000 players into one room over
// loopback and measures what a player would feel:
//   - join: JOIN_ROOM sent until the joiner's "Time:" arrives;
//   - buy-in broadcast: one player's OPT_IN sent until its COMPETITOR line has reached every
//     player in the room;
//   - question end: the server's "question_over" event (its log line, same clock) until each player
//     has "Clear!!!", and until the last one has it;
//   - memory: the server's resident set before and after the players came, per connection.
// Everything is bounded: a fixed number of players and questions, and a time limit.
//
// The players are plain non-blocking sockets on one epoll loop, so the tool itself stays far
// faster than the server it measures.

#include "server/passwords.h"
#include "server/storage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <queue>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;
constexpr std::string_view kRoom = "$2.20/$4.00";

struct Options {
    int clients = 2000;
    int questions = 12;
    int competitors = 100; // buy in each question
    int timedBuyIns = 10;  // of them, whose broadcast is timed
    double buyInSeconds = 1.5;
    double answerSeconds = 1.0;
    int timeLimitSeconds = 240;
    std::string server = QUIZMINT_SERVER_EXECUTABLE;
    std::string questionsFile = QUIZMINT_SHIPPED_QUESTIONS;
    // Empty: a SQLite file in a temporary folder. Otherwise an empty database (for example a
    // postgresql:// address) that the run fills with its accounts.
    std::string database;
};

std::int64_t wallMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double ms(Steady::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
    std::size_t count = 0;
    double median = 0, p99 = 0, max = 0;
};

Stats stats(std::vector<double> v)
{
    Stats s;
    s.count = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const auto rank = [&](double p) {
        const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
        return v[std::min(i, v.size() - 1)];
    };
    s.median = rank(0.5);
    s.p99 = rank(0.99);
    s.max = v.back();
    return s;
}

void print(const char* what, const Stats& s)
{
    std::printf("%-46s n=%-6zu median %8.2f ms   p99 %8.2f ms   max %8.2f ms\n", what, s.count,
                s.median, s.p99, s.max);
}

long residentKiB(pid_t pid)
{
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib;
}

struct Player {
    int fd = -1;
    int index = 0;
    std::string name;
    std::string in;
    enum class State { Connecting, LoggingIn, Joining, Joined } state = State::Connecting;
    Steady::time_point joinSent;
    bool competing = false;
    std::vector<std::int64_t> clears; // wall ms of each "Clear!!!" after the join
};

struct TimedBuyIn {
    Steady::time_point sent;
    Steady::time_point lastSeen;
    int seenBy = 0;
    // A player who enters the room again is told the competitors once more: count each once.
    std::vector<bool> seen;
};

class LoadRun {
public:
    explicit LoadRun(Options o) : m_o(std::move(o)), m_random(12345) {}

    int run()
    {
        raiseLimit();
        if (!m_dir.isValid())
            return fail("no temporary folder");
        if (!createAccounts())
            return 1;
        if (!startServer())
            return 1;
        m_epoll = epoll_create1(0);
        addFd(m_serverErr, nullptr);
        m_deadline = Steady::now() + std::chrono::seconds(m_o.timeLimitSeconds);
        if (!waitForPort())
            return fail("the server did not start");
        m_rssBefore = residentKiB(m_pid);
        std::printf("server pid %d on port %d, %ld KiB resident before the players\n", m_pid, m_port,
                    m_rssBefore);
        for (int i = 0; i < m_o.clients; ++i) {
            // Waves of 50 every 10 ms keep the listen queue short.
            at(Steady::now() + std::chrono::milliseconds(10 * (i / 50)), [this, i] { connectPlayer(i); });
        }
        loop();
        stopServer();
        report();
        return m_error.empty() ? 0 : fail(m_error);
    }

private:
    int fail(const std::string& why)
    {
        std::fprintf(stderr, "quizmint_load: %s\n", why.c_str());
        stopServer();
        return 1;
    }

    void raiseLimit()
    {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_cur < static_cast<rlim_t>(m_o.clients + 100))
            std::fprintf(stderr, "warning: only %lu descriptors\n",
                         static_cast<unsigned long>(limit.rlim_cur));
    }

    bool createAccounts()
    {
        const auto started = Steady::now();
        m_database = m_o.database.empty() ? m_dir.filePath(QStringLiteral("load.db")).toStdString()
                                          : m_o.database;
        server::Storage storage(QString::fromStdString(m_database));
        const server::PasswordHasher hasher(server::PasswordLimits::minimal());
        storage.begin();
        for (int i = 0; i < m_o.clients; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "load%04d", i);
            storage.createAccount({"Load", "Player", "load@example.com", name, hasher.hash(name)});
            storage.deposit(storage.accountByName(name)->id, common::Money::fromDollars(100000), "load");
        }
        storage.commit();
        std::printf("%d accounts in %.0f ms\n", m_o.clients, ms(Steady::now() - started));
        return true;
    }

    bool startServer()
    {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        char buyIn[32], answer[32];
        std::snprintf(buyIn, sizeof buyIn, "%.3f", m_o.buyInSeconds);
        std::snprintf(answer, sizeof answer, "%.3f", m_o.answerSeconds);
        std::vector<std::string> args = {m_o.server,       "--listen",         "127.0.0.1:0",
                                         "--db",           m_database,         "--questions",
                                         m_o.questionsFile, "--buyin-seconds", buyIn,
                                         "--answer-seconds", answer};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, m_o.server.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        if (rc != 0) {
            std::fprintf(stderr, "cannot start %s: %s\n", m_o.server.c_str(), std::strerror(rc));
            return false;
        }
        m_serverErr = pipeFds[0];
        fcntl(m_serverErr, F_SETFL, O_NONBLOCK);
        return true;
    }

    void stopServer()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    bool waitForPort()
    {
        while (m_port == 0 && Steady::now() < m_deadline && m_error.empty())
            pollOnce(100);
        return m_port != 0;
    }

    // ---- event loop ----------------------------------------------------------------------

    void addFd(int fd, Player* p, std::uint32_t events = EPOLLIN)
    {
        epoll_event ev{};
        ev.events = events;
        ev.data.ptr = p;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
    }

    void at(Steady::time_point when, std::function<void()> what)
    {
        m_timers.push(Timer{when, m_timerSeq++, std::move(what)});
    }

    void loop()
    {
        while (!m_done && m_error.empty()) {
            if (Steady::now() > m_deadline) {
                m_error = "time limit reached";
                break;
            }
            int timeout = 50;
            if (!m_timers.empty()) {
                const auto wait = m_timers.top().when - Steady::now();
                timeout = std::clamp(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()), 0, 50);
            }
            pollOnce(timeout);
            while (!m_timers.empty() && m_timers.top().when <= Steady::now()) {
                auto what = m_timers.top().what;
                m_timers.pop();
                what();
            }
        }
    }

    void pollOnce(int timeoutMs)
    {
        epoll_event events[256];
        const int n = epoll_wait(m_epoll, events, 256, timeoutMs);
        for (int i = 0; i < n; ++i) {
            auto* p = static_cast<Player*>(events[i].data.ptr);
            if (!p)
                readServerLog();
            else if (p->state == Player::State::Connecting && (events[i].events & EPOLLOUT))
                connected(*p);
            else
                readPlayer(*p);
        }
    }

    // ---- the server's log ------------------------------------------------------------------

    void readServerLog()
    {
        char buf[65536];
        for (;;) {
            const ssize_t n = read(m_serverErr, buf, sizeof buf);
            if (n <= 0) {
                if (n == 0 && m_pid > 0 && !m_done)
                    m_error = "the server stopped: " + m_logTail;
                return;
            }
            m_log.append(buf, static_cast<std::size_t>(n));
            std::size_t nl;
            while ((nl = m_log.find('\n')) != std::string::npos) {
                serverLine(m_log.substr(0, nl));
                m_log.erase(0, nl + 1);
            }
        }
    }

    void serverLine(const std::string& line)
    {
        m_logTail = line;
        if (line.rfind("listening on 127.0.0.1:", 0) == 0)
            m_port = std::stoi(line.substr(23));
        if (line.find(" event=question_over room=" + std::string(kRoom)) != std::string::npos &&
            m_measuring) {
            const QDateTime stamp = QDateTime::fromString(QString::fromStdString(line.substr(0, 23)),
                                                          QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
            m_questionEnds.push_back(stamp.toMSecsSinceEpoch());
        }
    }

    // ---- players ---------------------------------------------------------------------------

    void connectPlayer(int i)
    {
        auto p = std::make_unique<Player>();
        p->index = i;
        char name[32];
        std::snprintf(name, sizeof name, "load%04d", i);
        p->name = name;
        p->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (p->fd < 0) {
            m_error = std::string("socket: ") + std::strerror(errno);
            return;
        }
        const int one = 1;
        setsockopt(p->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(m_port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int rc = ::connect(p->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (rc != 0 && errno != EINPROGRESS) {
            m_error = std::string("connect: ") + std::strerror(errno);
            return;
        }
        addFd(p->fd, p.get(), EPOLLIN | EPOLLOUT);
        m_players.push_back(std::move(p));
    }

    void send(Player& p, std::string_view text)
    {
        const ssize_t n = ::send(p.fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n != static_cast<ssize_t>(text.size()))
            m_error = "a send did not go through at once for " + p.name;
    }

    void connected(Player& p)
    {
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            m_error = "connect failed: " + std::string(std::strerror(err));
            return;
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = &p;
        epoll_ctl(m_epoll, EPOLL_CTL_MOD, p.fd, &ev);
        p.state = Player::State::LoggingIn;
        send(p, "LOGIN:" + p.name + ":" + p.name + "***");
    }

    void readPlayer(Player& p)
    {
        char buf[65536];
        for (;;) {
            const ssize_t n = recv(p.fd, buf, sizeof buf, 0);
            if (n > 0) {
                p.in.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) {
                m_error = p.name + " was disconnected";
                return;
            }
            break; // EAGAIN
        }
        std::size_t start = 0;
        for (;;) {
            const auto end = p.in.find("***", start);
            if (end == std::string::npos)
                break;
            message(p, std::string_view(p.in).substr(start, end - start));
            start = end + 3;
        }
        p.in.erase(0, start);
    }

    void message(Player& p, std::string_view m)
    {
        const auto now = Steady::now();
        if (m.rfind("COMPETITOR=", 0) == 0) {
            const std::string_view who = m.substr(11);
            if (who == p.name)
                p.competing = true;
            if (const auto it = m_timed.find(std::string(who)); it != m_timed.end()) {
                auto& t = it->second;
                if (!t.seen[static_cast<std::size_t>(p.index)]) {
                    t.seen[static_cast<std::size_t>(p.index)] = true;
                    ++t.seenBy;
                    t.lastSeen = now;
                }
            }
            return;
        }
        if (m == "Clear!!!") {
            p.competing = false;
            if (p.state == Player::State::Joined && m_measuring)
                p.clears.push_back(wallMs());
            if (p.index == 0 && m_measuring)
                nextBuyIn();
            return;
        }
        if (m == "ODD_MAN_OUT") {
            p.competing = false;
            return;
        }
        if (m.rfind("CURRENT_QUESTION=", 0) == 0) {
            if (p.competing && p.state == Player::State::Joined) {
                const auto delay = std::chrono::milliseconds(
                    m_random() % static_cast<unsigned>(m_o.answerSeconds * 500));
                Player* pp = &p;
                at(now + delay, [this, pp] {
                    send(*pp, std::string("answer:") + static_cast<char>('a' + m_random() % 4) + "***");
                });
            }
            return;
        }
        if (m.rfind("Time:", 0) == 0 && p.state == Player::State::Joining) {
            p.state = Player::State::Joined;
            if (m_measuring) {
                m_rejoins.push_back(ms(now - p.joinSent));
                return;
            }
            m_joins.push_back(ms(now - p.joinSent));
            if (++m_joined == m_o.clients)
                allJoined();
            return;
        }
        if (m == "LOGIN_SUCCESSFUL") {
            p.state = Player::State::Joining;
            p.joinSent = now;
            send(p, "CURRENT_QUESTION?***JOIN_ROOM:" + std::string(kRoom) + "***");
            return;
        }
        if (m == "INVALID_LOGIN" || m == "ALREADY_LOGGED_IN" || m == "NOT_LOGGED_IN")
            m_error = p.name + ": " + std::string(m);
    }

    void allJoined()
    {
        m_rssAfter = residentKiB(m_pid);
        std::printf("%d players joined %.*s; %ld KiB resident\n", m_o.clients,
                    static_cast<int>(kRoom.size()), kRoom.data(), m_rssAfter);
        // Measuring starts with the next question's end.
        m_measuring = true;
    }

    void nextBuyIn()
    {
        // The timed buy-ins of the question that just ended are complete by now.
        for (auto& [name, t] : m_timed) {
            if (t.seenBy == m_o.clients)
                m_buyInBroadcasts.push_back(ms(t.lastSeen - t.sent));
            else
                ++m_incompleteBroadcasts;
        }
        m_timed.clear();
        if (m_cycle++ == m_o.questions) {
            // Give the last "Clear!!!" a moment to reach everyone.
            at(Steady::now() + std::chrono::milliseconds(500), [this] { m_done = true; });
            return;
        }
        // A fresh set of buyers, spread over the first 60% of the buy-in phase.
        std::vector<int> order(static_cast<std::size_t>(m_o.clients));
        for (int i = 0; i < m_o.clients; ++i)
            order[static_cast<std::size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), m_random);
        const auto start = Steady::now() + std::chrono::milliseconds(50);
        const double spread = m_o.buyInSeconds * 600.0 / m_o.competitors;
        for (int k = 0; k < m_o.competitors; ++k) {
            Player* p = m_players[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])].get();
            const bool timed = k % std::max(1, m_o.competitors / m_o.timedBuyIns) == 0;
            at(start + std::chrono::microseconds(static_cast<long>(k * spread * 1000)), [this, p, timed] {
                if (timed)
                    m_timed[p->name] = TimedBuyIn{Steady::now(), {}, 0,
                                                  std::vector<bool>(static_cast<std::size_t>(m_o.clients))};
                send(*p, "OPT_IN***");
            });
        }
        // A few players who do not buy in enter the full room again (leave and join).
        for (int k = 0; k < 5 && m_o.competitors + k < m_o.clients; ++k) {
            Player* p = m_players[static_cast<std::size_t>(order[static_cast<std::size_t>(m_o.competitors + k)])].get();
            if (p->index == 0)
                continue;
            at(start + std::chrono::milliseconds(100 * k + 30), [this, p] {
                p->state = Player::State::Joining;
                p->joinSent = Steady::now();
                send(*p, "JOIN_ROOM:" + std::string(kRoom) + "***");
            });
        }
    }

    void report()
    {
        std::printf("\n%d players, %d questions, %d buy-ins a question\n", m_o.clients, m_cycle - 1,
                    m_o.competitors);
        print("join during the ramp-up (JOIN_ROOM to Time:)", stats(m_joins));
        print("join into the full room", stats(m_rejoins));
        print("buy-in broadcast (OPT_IN to all COMPETITOR)", stats(m_buyInBroadcasts));
        if (m_incompleteBroadcasts)
            std::printf("  %d timed buy-ins did not reach everyone\n", m_incompleteBroadcasts);

        std::vector<double> each, last;
        for (std::size_t k = 0; k < m_questionEnds.size(); ++k) {
            const std::int64_t end = m_questionEnds[k];
            const std::int64_t next = k + 1 < m_questionEnds.size() ? m_questionEnds[k + 1] : INT64_MAX;
            double worst = -1;
            int got = 0;
            for (const auto& p : m_players) {
                // The log has whole milliseconds; a receipt in the same millisecond counts as 0.
                const auto it = std::find_if(p->clears.begin(), p->clears.end(),
                                             [&](std::int64_t t) { return t >= end && t < next; });
                if (it == p->clears.end())
                    continue;
                ++got;
                each.push_back(static_cast<double>(*it - end));
                worst = std::max(worst, static_cast<double>(*it - end));
            }
            if (got == m_o.clients)
                last.push_back(worst);
        }
        print("question end to each player's Clear!!!", stats(each));
        print("question end to the last player's Clear!!!", stats(last));
        if (m_rssBefore > 0 && m_rssAfter > 0)
            std::printf("server memory: %ld KiB before, %ld KiB after: %.1f KiB per connection\n",
                        m_rssBefore, m_rssAfter,
                        static_cast<double>(m_rssAfter - m_rssBefore) / m_o.clients);
    }

    struct Timer {
        Steady::time_point when;
        std::uint64_t seq;
        std::function<void()> what;
        bool operator>(const Timer& o) const { return when != o.when ? when > o.when : seq > o.seq; }
    };

    Options m_o;
    std::mt19937 m_random;
    QTemporaryDir m_dir;
    std::string m_database;
    pid_t m_pid = -1;
    int m_serverErr = -1;
    int m_epoll = -1;
    int m_port = 0;
    std::string m_log;
    std::string m_logTail;
    std::string m_error;
    Steady::time_point m_deadline;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<>> m_timers;
    std::uint64_t m_timerSeq = 0;
    std::vector<std::unique_ptr<Player>> m_players;
    int m_joined = 0;
    bool m_measuring = false;
    bool m_done = false;
    int m_cycle = 0;
    std::unordered_map<std::string, TimedBuyIn> m_timed;
    std::vector<double> m_joins;
    std::vector<double> m_rejoins;
    std::vector<double> m_buyInBroadcasts;
    int m_incompleteBroadcasts = 0;
    std::vector<std::int64_t> m_questionEnds;
    long m_rssBefore = -1;
    long m_rssAfter = -1;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the SQL driver plugin needs it
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--clients")
            o.clients = std::stoi(next());
        else if (a == "--questions")
            o.questions = std::stoi(next());
        else if (a == "--buyins")
            o.competitors = std::stoi(next());
        else if (a == "--buyin-seconds")
            o.buyInSeconds = std::stod(next());
        else if (a == "--answer-seconds")
            o.answerSeconds = std::stod(next());
        else if (a == "--server")
            o.server = next();
        else if (a == "--db")
            o.database = next();
        else {
            std::printf("usage: quizmint_load [--clients N] [--questions N] [--buyins N]\n"
                        "                     [--buyin-seconds S] [--answer-seconds S] [--server PATH]\n"
                        "                     [--db EMPTY-DATABASE]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    o.clients = std::clamp(o.clients, 2, 20000);
    o.questions = std::clamp(o.questions, 1, 200);
    o.competitors = std::clamp(o.competitors, 1, o.clients);
    o.timedBuyIns = std::min(o.timedBuyIns, o.competitors);
    return LoadRun(o).run();
}
