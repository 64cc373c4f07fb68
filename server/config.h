#pragma once

#include "passwords.h"

#include <QHostAddress>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace server {

using Clock = std::chrono::steady_clock;

// A node of a cluster: its name, the message bus and the shared PostgreSQL database.
struct ClusterConfig {
    std::string node;
    std::string bus;      // nats://host:port
    std::string busToken; // from the environment, never the command line
    QString database;
};

struct ServerConfig {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 1250; // 0: any free port (tests)
    // Where Prometheus may read the server's metrics over HTTP; off unless asked for, and then
    // on this machine alone unless the operator names another address.
    bool metrics = false;
    QHostAddress metricsAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 metricsPort = 9250; // 0: any free port (tests)
    std::chrono::milliseconds buyInPhase{20000};
    std::chrono::milliseconds answerPhase{20000};
    // How often "Time:" goes out during a phase.
    std::chrono::milliseconds tick{1000};
    // SPECIAL_MESSAGE for every joiner when not empty (Windows-1252 bytes, checked).
    std::string notice;
    // This run's key for the demo bot accounts; empty (no --demo): they are refused.
    std::string demoBotKey;
    PasswordLimits passwordLimits = PasswordLimits::interactive();
    // Seed of the question order; 0 picks one at random.
    std::uint32_t seed = 0;
    // When every place is taken, the oldest connection that has not logged in gives way to a
    // new one, so idle connections cannot keep players out.
    std::size_t maxConnections = 10000;
    // Connections not logged in yet from one address: one host cannot take every place.
    std::size_t maxNewcomersPerAddress = 32;
    // Output a connection may leave unread, beyond a reply it asked for that is still on its
    // way, before it is closed as not reading: a frozen client must not make the server hold
    // all that its room says.
    std::size_t maxUnsent = 1024 * 1024;
    // A connection that has not logged in (or asked for an account) by then is closed.
    std::chrono::milliseconds loginTimeout{std::chrono::seconds(15)};
    // Threads that hash and check passwords (0: HashPool::defaultWorkers), and how many checks may
    // wait or run at once before further logins are refused outright.
    std::size_t hashWorkers = 0;
    std::size_t hashQueue = 256;
    // No hashing threads: each hash or check runs on the event loop as it is asked for (see
    // HashPool::OnCaller), holding the loop meanwhile. Only for the fuzzer.
    bool hashOnLoop = false;
    // Password checks one address may have waiting or running at once.
    std::size_t loginsInFlightPerAddress = 8;
    // Runs on a worker thread before each password hash or check; tests hold the workers
    // with it to see what waits.
    std::function<void()> beforeHash;
    // A logged-in competitor whose connection drops keeps its buy-in and answer this long; a
    // login of the account within it takes the place over. Zero: it leaves at once.
    std::chrono::milliseconds dropGrace{std::chrono::seconds(15)};
    // Set: this server is one node of a cluster. Unset: it runs alone.
    std::optional<ClusterConfig> cluster;
    // Each connection starts with a PROXY protocol line from the balancer in front, which
    // names the client's own address (for the limits and lockouts per address).
    bool proxyProtocol = false;
    // One log line per turn with when its parts happened (see Connections::endTurn): where a
    // turn's time goes, across the nodes of a cluster too. Off: no line and no clock reads.
    bool traceTurns = false;
    // How often the server looks for balances that the operator's commands changed, to tell
    // the players logged in here.
    std::chrono::milliseconds balanceNoticeInterval{1000};
    // The clock for login lockouts, message rates, kept places and the time a room tells its
    // players is left; tests and the fuzzer move it by hand.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    // Off (for a server alone): none of its timers runs by itself (the sweep of idle
    // connections and kept places, the rooms' phases and ticks, the balance notices). Whoever
    // drives the server then calls GameServer::sweep() and finishPhase() as it moves the
    // clock: the fuzzer does, so that an input plays the same however long it takes to run.
    bool timers = true;
};

} // namespace server
