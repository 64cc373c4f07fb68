// quizmint_load: starts the real quizmint-server, puts 2,000 players into one room over
// loopback and measures what a player would feel:
//   - join: JOIN_ROOM sent until the joiner's "Time:" arrives;
//   - buy-in broadcast: one player's OPT_IN sent until its COMPETITOR line has reached every
//     player in the room;
//   - question end: the server's "question_over" event (its log line, same clock) until each player
//     has "Clear!!!", and until the last one has it;
//   - memory: the server's resident set before and after the players came, per connection.
//   - what the room sees on time: each "Time:" tick, question and "Clear!!!" against the moment
//     the server meant it for (its log line, or the phase's start plus whole ticks).
// Everything is bounded: a fixed number of players and questions, and a time limit.
//
// --storm N adds a login storm once the room plays: N logins (every other one with a wrong
// password) against accounts hashed with the product's interactive Argon2id limits, each from
// a loopback address of its own, at most --storm-window in flight at once. The run is made
// twice, without and with the storm, and the room's delays are printed side by side, with the
// logins served per second against what the hash workers can give (workers / one hash's time).
// --hash-workers N starts the server with that many workers (and counts that many), instead of
// its default (HashPool::defaultWorkers).
//
// The players are plain non-blocking sockets on one epoll loop, so the tool itself stays far
// faster than the server it measures. Every client connects from its own 127.x.y.z (Linux
// routes all of 127/8 to loopback): the server limits what one address may have waiting.

#include "server/hashpool.h"
#include "server/passwords.h"
#include "server/storage/storage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
#include <thread>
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
// The server's "Time:" interval (not an option of the program).
constexpr std::int64_t kTickMs = 1000;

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
    int storm = 0;        // logins in the storm, none without
    int stormWindow = 128; // of them in flight at once (the server queues 256 checks)
    std::string serverLog; // where the server's log lines go as well, when not empty
    unsigned hashWorkers = 0; // the server's --hash-workers; none: its default
};

unsigned hashWorkersOf(const Options& o)
{
    return o.hashWorkers > 0 ? o.hashWorkers
                             : static_cast<unsigned>(server::HashPool::defaultWorkers(
                                   std::thread::hardware_concurrency()));
}

// Player i's own loopback address: 127.<base>.<i / 250>.<i % 250 + 1>.
in_addr_t loopbackAddress(int base, int i)
{
    return htonl((127u << 24) | (static_cast<unsigned>(base) << 16) |
                 (static_cast<unsigned>(i / 250) << 8) | static_cast<unsigned>(i % 250 + 1));
}

std::string stormName(int account)
{
    char name[32];
    std::snprintf(name, sizeof name, "storm%04d", account);
    return name;
}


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

// What the room saw, for the table that puts the two runs side by side.
struct RoomDelays {
    Stats ticks, questions, clears;
};

struct StormResult {
    int sent = 0, right = 0, wrong = 0, unexpected = 0, refusedBusy = 0;
    double seconds = 0;
    Stats latency;
    std::int64_t startWall = 0, endWall = 0;
};

struct RunResult {
    bool ok = false;
    RoomDelays all;
    RoomDelays duringStorm; // events the server meant for a moment while the storm ran
    StormResult storm;
};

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
    std::vector<std::int64_t> clears;    // wall ms of each "Clear!!!" after the join
    std::vector<std::int64_t> questions; // ... of each CURRENT_QUESTION
    std::vector<std::pair<std::int64_t, int>> ticks; // ... of each "Time:" in the room, its value
    // A storm login: connects, logs in once, reads the answer and hangs up.
    bool storm = false;
    bool wrongPassword = false;
    bool answered = false;
    Steady::time_point loginSent;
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
    ~LoadRun()
    {
        if (m_logFile)
            std::fclose(m_logFile);
    }
    LoadRun(const LoadRun&) = delete;
    LoadRun& operator=(const LoadRun&) = delete;

    RunResult run()
    {
        RunResult result;
        result.ok = runOnce() == 0;
        result.all = roomDelays(INT64_MIN, INT64_MAX);
        result.storm = m_storm;
        if (m_o.storm > 0)
            result.duringStorm = roomDelays(m_storm.startWall, m_storm.endWall);
        return result;
    }

private:
    int runOnce()
    {
        raiseLimit();
        if (!m_dir.isValid())
            return fail("no temporary folder");
        if (!createAccounts() || !createStormAccounts())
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
        if (limit.rlim_cur < static_cast<rlim_t>(m_o.clients + m_o.stormWindow + 100))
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

    // One account for every two storm logins (one right, one wrong), hashed as the product
    // hashes a player's password, on every core at once.
    bool createStormAccounts()
    {
        if (m_o.storm <= 0)
            return true;
        const auto started = Steady::now();
        const int accounts = (m_o.storm + 1) / 2;
        std::vector<std::string> hashes(static_cast<std::size_t>(accounts));
        const server::PasswordHasher hasher(server::PasswordLimits::interactive());
        std::vector<std::thread> threads;
        const int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                server::PasswordHasher::keepWorkspace();
                for (int a = w; a < accounts; a += workers)
                    hashes[static_cast<std::size_t>(a)] = hasher.hash(stormName(a));
            });
        for (auto& t : threads)
            t.join();
        server::Storage storage(QString::fromStdString(m_database));
        storage.begin();
        for (int a = 0; a < accounts; ++a) {
            const std::string name = stormName(a);
            storage.createAccount({"Storm", "Player", "storm@example.com", name,
                                   hashes[static_cast<std::size_t>(a)]});
        }
        storage.commit();
        std::printf("%d storm accounts (interactive hashes) in %.0f ms\n", accounts,
                    ms(Steady::now() - started));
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
        if (m_o.hashWorkers > 0) {
            args.push_back("--hash-workers");
            args.push_back(std::to_string(m_o.hashWorkers));
        }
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
            else if (p->fd >= 0)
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
        if (!m_o.serverLog.empty()) {
            if (!m_logFile)
                m_logFile = std::fopen(m_o.serverLog.c_str(), "a");
            if (m_logFile)
                std::fprintf(m_logFile, "%s\n", line.c_str());
        }
        if (line.rfind("listening on 127.0.0.1:", 0) == 0)
            m_port = std::stoi(line.substr(23));
        const auto stamp = [&] {
            return QDateTime::fromString(QString::fromStdString(line.substr(0, 23)),
                                         QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                .toMSecsSinceEpoch();
        };
        if (line.find(" event=question_over room=" + std::string(kRoom)) != std::string::npos &&
            m_measuring)
            m_questionEnds.push_back(stamp());
        if (line.find(" event=question room=" + std::string(kRoom) + " ") != std::string::npos &&
            m_measuring)
            m_questionStarts.push_back(stamp());
        if (m_storm.sent > 0 && !m_stormDone && line.find(" event=login result=refused ") != std::string::npos &&
            (line.find(" reason=checks_full") != std::string::npos ||
             line.find(" reason=address_busy") != std::string::npos))
            ++m_storm.refusedBusy;
    }

    // ---- players ---------------------------------------------------------------------------

    void connectPlayer(int i)
    {
        auto p = std::make_unique<Player>();
        p->index = i;
        char name[32];
        std::snprintf(name, sizeof name, "load%04d", i);
        p->name = name;
        if (!connectFrom(*p, loopbackAddress(2, i)))
            return;
        m_players.push_back(std::move(p));
    }

    // The player's socket, from that loopback address to the server, watched both ways.
    bool connectFrom(Player& p, in_addr_t from)
    {
        p.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (p.fd < 0) {
            m_error = std::string("socket: ") + std::strerror(errno);
            return false;
        }
        const int one = 1;
        setsockopt(p.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (!bindAndConnect(p.fd, from))
            return false;
        addFd(p.fd, &p, EPOLLIN | EPOLLOUT);
        return true;
    }

    bool bindAndConnect(int fd, in_addr_t from)
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = from;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            m_error = std::string("bind to a loopback address: ") + std::strerror(errno);
            return false;
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(m_port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (rc != 0 && errno != EINPROGRESS) {
            m_error = std::string("connect: ") + std::strerror(errno);
            return false;
        }
        return true;
    }

    // ---- the login storm -------------------------------------------------------------------

    void startStorm()
    {
        m_storm.startWall = wallMs();
        m_stormStarted = Steady::now();
        std::printf("storm of %d logins begins\n", m_o.storm);
        for (int k = 0; k < m_o.stormWindow && m_stormNext < m_o.storm; ++k)
            nextStormLogin();
    }

    void nextStormLogin()
    {
        const int i = m_stormNext++;
        auto p = std::make_unique<Player>();
        p->storm = true;
        p->index = i;
        p->name = stormName(i / 2);
        p->wrongPassword = i % 2 == 1;
        if (!connectFrom(*p, loopbackAddress(3, i)))
            return;
        ++m_storm.sent;
        m_stormClients.push_back(std::move(p));
    }

    void stormConnected(Player& p)
    {
        p.state = Player::State::LoggingIn;
        p.loginSent = Steady::now();
        send(p, "LOGIN:" + p.name + ":" + (p.wrongPassword ? std::string("not-the-password") : p.name) +
                    "***");
    }

    void stormAnswer(Player& p, std::string_view m)
    {
        if (p.answered)
            return;
        p.answered = true;
        const auto now = Steady::now();
        m_stormLatencies.push_back(ms(now - p.loginSent));
        if (m == "LOGIN_SUCCESSFUL" && !p.wrongPassword)
            ++m_storm.right;
        else if (m == "INVALID_LOGIN" && p.wrongPassword)
            ++m_storm.wrong;
        else {
            ++m_storm.unexpected;
            if (m_storm.unexpected <= 3)
                std::fprintf(stderr, "storm login %d (%s password) was answered \"%.*s\"\n",
                             p.index, p.wrongPassword ? "wrong" : "right",
                             static_cast<int>(m.size()), m.data());
        }
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, p.fd, nullptr);
        close(p.fd);
        p.fd = -1;
        if (m_stormNext < m_o.storm) {
            nextStormLogin();
        } else if (m_storm.right + m_storm.wrong + m_storm.unexpected == m_o.storm) {
            m_storm.endWall = wallMs();
            m_storm.seconds = std::chrono::duration<double>(now - m_stormStarted).count();
            m_storm.latency = stats(m_stormLatencies);
            m_stormDone = true;
            std::printf("storm over after %.2f s\n", m_storm.seconds);
        }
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
        if (p.storm) {
            stormConnected(p);
            return;
        }
        p.state = Player::State::LoggingIn;
        send(p, "LOGIN:" + p.name + ":" + p.name + "***");
    }

    void readPlayer(Player& p)
    {
        char buf[65536];
        bool closed = false;
        for (;;) {
            const ssize_t n = recv(p.fd, buf, sizeof buf, 0);
            if (n > 0) {
                p.in.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            closed = n == 0;
            break; // EAGAIN, or the end
        }
        std::size_t start = 0;
        for (;;) {
            const auto end = p.in.find("***", start);
            if (end == std::string::npos)
                break;
            if (p.storm) {
                stormAnswer(p, std::string_view(p.in).substr(start, end - start));
                return;
            }
            message(p, std::string_view(p.in).substr(start, end - start));
            start = end + 3;
        }
        p.in.erase(0, start);
        if (closed && p.storm)
            stormAnswer(p, "(closed without an answer)");
        else if (closed)
            m_error = p.name + " was disconnected";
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
        if (m.rfind("Time:", 0) == 0 && p.state == Player::State::Joined && m_measuring)
            p.ticks.emplace_back(wallMs(), std::atoi(std::string(m.substr(5)).c_str()));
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
            if (p.state == Player::State::Joined && m_measuring)
                p.questions.push_back(wallMs());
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
        // The storm comes once one question has been measured without it, and the run goes
        // on until it is over.
        if (m_o.storm > 0 && m_cycle == 1 && m_storm.sent == 0)
            startStorm();
        const bool stormGoesOn = m_o.storm > 0 && !m_stormDone;
        if (m_cycle++ >= m_o.questions && !stormGoesOn) {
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

    // Each player's first receipt of each of the server's moments (`sent`, as it logged them,
    // up to the next), as a delay after the moment it was meant for (`meant`, the same index);
    // only moments meant inside [from, to].
    static void delays(const std::vector<std::int64_t>& sent, const std::vector<std::int64_t>& meant,
                       const std::vector<std::int64_t>& receipts, std::int64_t from, std::int64_t to,
                       std::vector<double>& out)
    {
        for (std::size_t k = 0; k < sent.size(); ++k) {
            if (meant[k] == INT64_MIN || meant[k] < from || meant[k] > to)
                continue;
            const std::int64_t next = k + 1 < sent.size() ? sent[k + 1] : INT64_MAX;
            const auto it = std::lower_bound(receipts.begin(), receipts.end(), sent[k]);
            if (it != receipts.end() && *it < next)
                out.push_back(static_cast<double>(*it - meant[k]));
        }
    }

    // When each of `moments` was meant: the last of `starts` before it plus the phase's length
    // (INT64_MIN for one with no start measured).
    static std::vector<std::int64_t> meantAfter(const std::vector<std::int64_t>& moments,
                                                const std::vector<std::int64_t>& starts,
                                                std::int64_t phaseMs)
    {
        std::vector<std::int64_t> meant;
        for (const std::int64_t at : moments) {
            const auto it = std::upper_bound(starts.begin(), starts.end(), at);
            meant.push_back(it == starts.begin() ? INT64_MIN : *std::prev(it) + phaseMs);
        }
        return meant;
    }

    // Delays against the schedule the server keeps: a question is meant for the buy-in's start
    // plus its length, "Clear!!!" for the question's plus its length, each "Time:" for its
    // phase's start plus whole ticks. A loop that stalls shows in all three.
    RoomDelays roomDelays(std::int64_t from, std::int64_t to) const
    {
        const auto buyInMs = static_cast<std::int64_t>(m_o.buyInSeconds * 1000);
        const auto answerMs = static_cast<std::int64_t>(m_o.answerSeconds * 1000);
        const auto questionsMeant = meantAfter(m_questionStarts, m_questionEnds, buyInMs);
        const auto clearsMeant = meantAfter(m_questionEnds, m_questionStarts, answerMs);
        // Phases start with a question (the answer phase) or with the end of one (a buy-in).
        struct Start {
            std::int64_t at;
            std::int64_t phaseMs;
        };
        std::vector<Start> starts;
        for (const std::int64_t at : m_questionStarts)
            starts.push_back({at, answerMs});
        for (const std::int64_t at : m_questionEnds)
            starts.push_back({at, buyInMs});
        std::sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.at < b.at; });

        std::vector<double> ticks, questions, clears;
        for (const auto& p : m_players) {
            delays(m_questionStarts, questionsMeant, p->questions, from, to, questions);
            delays(m_questionEnds, clearsMeant, p->clears, from, to, clears);
            for (const auto& [at, left] : p->ticks) {
                auto it = std::upper_bound(starts.begin(), starts.end(), at,
                                           [](std::int64_t t, const Start& s) { return t < s.at; });
                if (it == starts.begin())
                    continue;
                --it;
                // "Time:" says the whole seconds left: the k-th tick of the phase says
                // ceil(phase - k).
                const std::int64_t k = (it->phaseMs + kTickMs - 1) / kTickMs - left;
                if (k < 1)
                    continue; // the phase's first, sent with its start
                const std::int64_t meant = it->at + k * kTickMs;
                if (meant >= from && meant <= to)
                    ticks.push_back(static_cast<double>(at - meant));
            }
        }
        return {stats(ticks), stats(questions), stats(clears)};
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
        const RoomDelays room = roomDelays(INT64_MIN, INT64_MAX);
        print("Time: tick, meant to received", room.ticks);
        print("question, meant to received", room.questions);
        print("Clear!!!, meant to received", room.clears);
        if (m_o.storm > 0)
            std::printf("storm: %d logins, %d right ones in, %d wrong ones refused, %d other answers, "
                        "%d refused as busy; %.2f s\n",
                        m_storm.sent, m_storm.right, m_storm.wrong, m_storm.unexpected,
                        m_storm.refusedBusy, m_storm.seconds);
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
    std::vector<std::int64_t> m_questionStarts;
    FILE* m_logFile = nullptr;
    std::vector<std::unique_ptr<Player>> m_stormClients;
    int m_stormNext = 0;
    bool m_stormDone = false;
    Steady::time_point m_stormStarted;
    std::vector<double> m_stormLatencies;
    StormResult m_storm;
    long m_rssBefore = -1;
    long m_rssAfter = -1;
};

} // namespace

// The time of one password check with the interactive limits on one otherwise idle worker:
// computed the way a hash worker computes it (in a kept workspace whose pages were touched
// before), not libsodium's way, which is another implementation at another speed.
double oneHashMs()
{
    const server::PasswordHasher hasher(server::PasswordLimits::interactive());
    const std::string hash = hasher.hash("one hash");
    std::vector<double> times;
    std::thread worker([&] {
        server::PasswordHasher::keepWorkspace();
        (void)hasher.verify(hash, "warm up");
        for (int i = 0; i < 7; ++i) {
            const auto started = Steady::now();
            // A wrong password costs the same as the right one.
            const bool right = hasher.verify(hash, i % 2 ? "one hash" : "another");
            if (right != (i % 2 == 1))
                std::fprintf(stderr, "quizmint_load: the check of a known hash came out wrong\n");
            times.push_back(ms(Steady::now() - started));
        }
    });
    worker.join();
    return stats(times).median;
}

// Checks a second when `workers` threads do nothing else (each in a kept workspace, as the
// server's do, touched once before the clock starts): what this machine gives at most, memory
// bandwidth and all.
double parallelChecksPerSecond(unsigned workers)
{
    const server::PasswordHasher hasher(server::PasswordLimits::interactive());
    const std::string hash = hasher.hash("one hash");
    constexpr int kEach = 6;
    std::barrier ready(static_cast<std::ptrdiff_t>(workers) + 1);
    std::barrier done(static_cast<std::ptrdiff_t>(workers) + 1);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            server::PasswordHasher::keepWorkspace();
            (void)hasher.verify(hash, "warm up");
            ready.arrive_and_wait();
            for (int i = 0; i < kEach; ++i)
                (void)hasher.verify(hash, "another");
            done.arrive_and_wait();
        });
    ready.arrive_and_wait();
    const auto started = Steady::now();
    done.arrive_and_wait();
    const double seconds = std::chrono::duration<double>(Steady::now() - started).count();
    for (auto& t : threads)
        t.join();
    return workers * kEach / seconds;
}

void row(const char* what, const Stats& a, const Stats& b, const Stats& c)
{
    std::printf("%-22s", what);
    for (const Stats* s : {&a, &b, &c})
        std::printf(" | n=%-6zu p50 %6.1f p99 %6.1f max %6.1f", s->count, s->median, s->p99, s->max);
    std::printf("\n");
}

// The machine's 1-minute load average: other programs on its cores slow the workers down
// and the figures with them.
double loadAverage()
{
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

void sideBySide(const RunResult& without, const RunResult& with, double hashMs, double parallel,
                unsigned workers, double loadStart)
{
    std::printf("\n== What the room sees, delays in ms (without the storm | with it, whole run | "
                "with it, while it ran)\n");
    row("Time: ticks", without.all.ticks, with.all.ticks, with.duringStorm.ticks);
    row("question", without.all.questions, with.all.questions, with.duringStorm.questions);
    row("Clear!!!", without.all.clears, with.all.clears, with.duringStorm.clears);
    std::printf("p99 with the storm minus without (while it ran): ticks %+.1f, question %+.1f, "
                "Clear!!! %+.1f ms (target: at most +10)\n",
                with.duringStorm.ticks.p99 - without.all.ticks.p99,
                with.duringStorm.questions.p99 - without.all.questions.p99,
                with.duringStorm.clears.p99 - without.all.clears.p99);
    const StormResult& st = with.storm;
    const double served = st.seconds > 0 ? (st.right + st.wrong) / st.seconds : 0;
    const double capacity = workers * 1000.0 / hashMs;
    std::printf("\n== The storm: %d logins (%d right ones in, %d wrong ones refused, %d other "
                "answers, %d refused as busy) in %.2f s; answer time p50 %.0f p99 %.0f ms\n",
                st.sent, st.right, st.wrong, st.unexpected, st.refusedBusy, st.seconds,
                st.latency.median, st.latency.p99);
    std::printf("logins served %.1f/s; %u workers / %.1f ms a hash = %.1f/s; %.0f%% of that "
                "(target: at least 80%%)\n",
                served, workers, hashMs, capacity, capacity > 0 ? 100.0 * served / capacity : 0);
    std::printf("%u threads doing nothing but checks make %.1f/s here; the server served %.0f%% "
                "of that\n",
                workers, parallel, parallel > 0 ? 100.0 * served / parallel : 0);
    std::printf("machine load (1-minute average) %.1f at the start, %.1f at the end, on %u cores\n",
                loadStart, loadAverage(), std::thread::hardware_concurrency());
}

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
        else if (a == "--storm")
            o.storm = std::stoi(next());
        else if (a == "--storm-window")
            o.stormWindow = std::stoi(next());
        else if (a == "--server-log")
            o.serverLog = next();
        else if (a == "--hash-workers")
            o.hashWorkers = static_cast<unsigned>(std::clamp(std::stoi(next()), 1, 256));
        else {
            std::printf("usage: quizmint_load [--clients N] [--questions N] [--buyins N]\n"
                        "                     [--buyin-seconds S] [--answer-seconds S] [--server PATH]\n"
                        "                     [--db EMPTY-DATABASE] [--storm LOGINS [--storm-window N]]\n"
                        "                     [--server-log FILE] [--hash-workers N]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    o.clients = std::clamp(o.clients, 2, 20000);
    o.questions = std::clamp(o.questions, 1, 200);
    o.competitors = std::clamp(o.competitors, 1, o.clients);
    o.timedBuyIns = std::min(o.timedBuyIns, o.competitors);
    o.storm = std::clamp(o.storm, 0, 20000);
    o.stormWindow = std::clamp(o.stormWindow, 1, 1000);
    if (o.storm == 0)
        return LoadRun(o).run().ok ? 0 : 1;
    if (!o.database.empty()) {
        std::fprintf(stderr, "quizmint_load: --storm runs twice, each on a new SQLite file: leave out --db\n");
        return 2;
    }
    const double loadStart = loadAverage();
    const double hashMsBefore = oneHashMs();
    std::printf("one password check (interactive limits): %.1f ms\n", hashMsBefore);
    const double parallel = parallelChecksPerSecond(hashWorkersOf(o));
    Options quiet = o;
    quiet.storm = 0;
    std::printf("\n== Without the storm\n");
    const RunResult without = LoadRun(quiet).run();
    std::printf("\n== With a storm of %d logins\n", o.storm);
    const RunResult with = LoadRun(o).run();
    if (!without.ok || !with.ok)
        return 1;
    // Timed again once the runs are over: on a machine that others use too, one of the two
    // moments may have been a busy one, and the check alone is the quicker of them (which
    // makes the figure the stricter).
    const double hashMsAfter = oneHashMs();
    const double hashMs = std::min(hashMsBefore, hashMsAfter);
    std::printf("\none password check (interactive limits): %.1f ms before the runs, %.1f ms after; "
                "%.1f ms counts\n",
                hashMsBefore, hashMsAfter, hashMs);
    sideBySide(without, with, hashMs, parallel, hashWorkersOf(o), loadStart);
    return 0;
}
