#pragma once

#include "server/gameserver.h"
#include "server/questionbank.h"
#include "server/serverlog.h"
#include "server/storage/storage.h"
#include "support/databases.h"

#include "common/money.h"

#include "tests/support/eventwait.h"
#include "tests/support/rawclient.h"

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server_tests {

// Holds the hashing workers while shut, so that a test sees what waits for a hash.
class Gate final {
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    void open() { set(true); }
    void shut() { set(false); }

private:
    void set(bool open)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = open;
        }
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
};

// Runs the event loop until `done` holds, waking on every event rather than polling.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = testing_support::kDeadlineMs);

// A small bank whose right answer is always B, so a test knows what to answer.
server::QuestionBank fixedBank(int count = 5);

// The server core in this process on 127.0.0.1 with an ephemeral port, a fresh database in a
// temporary folder and the cheapest password hashing. Phases last an hour unless a test says
// otherwise: the tests end them with finishPhase, so nothing depends on timing.
class Harness final {
public:
    struct Options {
        std::chrono::milliseconds buyIn{std::chrono::hours(1)};
        std::chrono::milliseconds answer{std::chrono::hours(1)};
        std::chrono::milliseconds tick{std::chrono::hours(1)};
        std::string notice;
        std::uint32_t seed = 1;
        std::chrono::milliseconds loginTimeout{std::chrono::seconds(60)};
        testing_support::StorageKind storage = testing_support::StorageKind::SQLite;
        // None unless a test asks: a drop then leaves the room at once.
        std::chrono::milliseconds dropGrace{0};
        std::size_t hashWorkers = 2;
        std::size_t hashQueue = 256;
        std::size_t loginsInFlightPerAddress = 8;
        std::size_t maxConnections = 10000;
        std::size_t maxNewcomersPerAddress = 32;
        // The product's hashing for new hashes (and the unknown-name check), not the cheapest.
        bool realHashing = false;
        std::function<void()> beforeHash;
        // Balances changed by the operator reach a logged-in player this soon.
        std::chrono::milliseconds balanceNoticeInterval{20};
        // The metrics address on 127.0.0.1 with an ephemeral port.
        bool metrics = false;
    };
    Harness();
    explicit Harness(Options options);
    ~Harness();

    quint16 port() const { return m_server->port(); }
    server::GameServer& server() { return *m_server; }
    server::Storage& storage() { return *m_storage; }
    // The database's file or address, for a second connection as the operator's.
    const QString& database() const { return m_database; }

    // An account with a deposit, booked as the operator would.
    std::int64_t addAccount(const std::string& name, const std::string& password,
                            common::Money deposit);
    common::Money balance(const std::string& name);
    std::int64_t accountId(const std::string& name);

    // The clock of lockouts and message rates.
    void advanceClock(std::chrono::seconds by) { m_clockOffset += by; }
    // From now on the clock moves only when advanced: a rate limit is then counted exactly,
    // however slowly a loaded machine works through a burst.
    void freezeClock() { m_frozenAt = server::Clock::now(); }

    const std::vector<std::string>& logLines() const { return m_logLines; }
    std::string fatalError() const { return m_fatal; }

private:
    QTemporaryDir m_dir;
    QString m_database;
    std::vector<std::string> m_logLines;
    server::ServerLog m_log;
    server::QuestionBank m_bank;
    std::unique_ptr<server::Storage> m_storage;
    server::Clock::duration m_clockOffset{};
    std::optional<server::Clock::time_point> m_frozenAt;
    std::unique_ptr<server::GameServer> m_server;
    std::string m_fatal;
};

struct HttpReply {
    int status = 0;
    QByteArray contentType;
    std::string body;
};
// A real HTTP GET on 127.0.0.1, as Prometheus makes it, with the event loop turning.
HttpReply httpGet(quint16 port, const QString& path = QStringLiteral("/metrics"));
// The value of one sample ("name" or "name{labels}") in Prometheus' text format; none when
// it is absent.
std::optional<double> metricSample(const std::string& text, const std::string& series);

// A player's raw connection.
using Client = testing_support::RawClient;

inline constexpr std::string_view kCheapRoom = "$2.20/$4.00";
inline constexpr std::string_view kFreeRoom = "$0.00/$0.00";

} // namespace server_tests
