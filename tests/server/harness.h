#pragma once

#include "server/questionbank.h"
#include "support/inprocessserver.h"

#include "tests/support/eventwait.h"
#include "tests/support/rawclient.h"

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

// The server core in this process with the bank above and the cheapest password hashing.
// Phases last an hour unless a test says otherwise: the tests end them with finishPhase, so
// nothing depends on timing.
class Harness final : public testing_support::InProcessServer {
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
        // No workers: every hash and check on the event loop, as the fuzzer runs the server.
        bool hashOnLoop = false;
        std::size_t hashQueue = 256;
        std::size_t loginsInFlightPerAddress = 8;
        std::size_t maxConnections = 10000;
        std::size_t maxNewcomersPerAddress = 32;
        std::size_t maxUnsent = 1024 * 1024;
        // The product's hashing for new hashes (and the unknown-name check), not the cheapest.
        bool realHashing = false;
        std::function<void()> beforeHash;
        // Balances changed by the operator reach a logged-in player this soon.
        std::chrono::milliseconds balanceNoticeInterval{20};
        // The metrics address on 127.0.0.1 with an ephemeral port.
        bool metrics = false;
        // Off: nothing ends by itself; the test calls finishPhase() and sweep().
        bool timers = true;
    };
    Harness();
    explicit Harness(Options options);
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
