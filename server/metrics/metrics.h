#pragma once

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// Why a login was refused, and why a connection was refused or made to give way: the words
// the log and the metrics both use.
enum class LoginRefusal {
    WrongPassword,
    UnknownAccount,
    Locked,         // too many failures for the account from that address
    Malformed,      // no valid password at all
    BotWithoutDemo, // a bot account on a server without --demo
    WrongBotKey,
    AddressBusy, // that many checks from the address in flight already
    ChecksFull,  // every place in the hash pool's queue taken
};
inline constexpr std::size_t kLoginRefusals = 8;
enum class ConnectionRefusal { AddressFull, ServerFull, GaveWay };
inline constexpr std::size_t kConnectionRefusals = 3;

std::string_view word(LoginRefusal reason);
std::string_view word(ConnectionRefusal reason);

// What the server counts for its operator, kept in a Prometheus registry and written in its
// text format. Counters move where things happen (on the event loop); gauges are set from the
// server's state when a scrape asks, so nothing has to keep them in step.
//
// Label values are the server's own words (refusal reasons, room codes), never a client's
// text: a client cannot make the registry grow. Every reason's series exists from the start
// at 0, so that a rate over it is defined before the first refusal.
class Metrics final {
public:
    Metrics();
    Metrics(const Metrics&) = delete;
    Metrics& operator=(const Metrics&) = delete;

    void connectionAccepted() { m_connectionsAccepted.Increment(); }
    void connectionRefused(ConnectionRefusal reason);
    void loginAccepted() { m_loginsAccepted.Increment(); }
    void loginRefused(LoginRefusal reason);
    // Once per message: a broadcast to a full room counts thousands. A plain count on the loop,
    // handed to the registry at the next scrape, costs far less than the registry's atomic.
    void messageReceived() { ++m_receivedSinceScrape; }
    void messageSent() { ++m_sentSinceScrape; }
    // A turn's transaction, from its commit asked to done.
    void turnCommitted(std::chrono::steady_clock::duration took);

    struct RoomState {
        std::string code;
        std::size_t players = 0; // watchers and competitors
        std::size_t competitors = 0;
    };
    struct State {
        std::size_t connections = 0;
        std::size_t loggedIn = 0;
        std::size_t passwordChecks = 0; // waiting or running
        std::vector<RoomState> rooms;
    };
    // One scrape: the gauges at `state`, then everything in the text format.
    std::string text(const State& state);

private:
    prometheus::Registry m_registry;
    prometheus::Family<prometheus::Gauge>& m_connections;
    prometheus::Family<prometheus::Counter>& m_accepted;
    prometheus::Counter& m_connectionsAccepted;
    prometheus::Family<prometheus::Counter>& m_refusedConnections;
    std::array<prometheus::Counter*, kConnectionRefusals> m_connectionRefusals{};
    prometheus::Family<prometheus::Gauge>& m_loggedIn;
    prometheus::Family<prometheus::Gauge>& m_roomPlayers;
    prometheus::Family<prometheus::Gauge>& m_roomCompetitors;
    prometheus::Family<prometheus::Counter>& m_logins;
    prometheus::Counter& m_loginsAccepted;
    prometheus::Family<prometheus::Counter>& m_refusedLogins;
    std::array<prometheus::Counter*, kLoginRefusals> m_loginRefusals{};
    prometheus::Family<prometheus::Gauge>& m_passwordChecks;
    prometheus::Family<prometheus::Histogram>& m_turnCommits;
    prometheus::Histogram& m_turnCommit;
    prometheus::Family<prometheus::Counter>& m_received;
    prometheus::Counter& m_messagesReceived;
    prometheus::Family<prometheus::Counter>& m_sent;
    prometheus::Counter& m_messagesSent;
    std::uint64_t m_receivedSinceScrape = 0;
    std::uint64_t m_sentSinceScrape = 0;
};

} // namespace server
