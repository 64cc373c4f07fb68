/*
 * Keeps the server's counters, gauges and commit-time histogram in one Prometheus registry and
 * renders them as text. The constructor registers the families and creates the series whose labels
 * are known beforehand. Refusals and commit times are recorded as they happen, while text() brings
 * the message counters up to date and sets the gauges from the state it is given, then serializes
 * the whole registry.
 */
#include "server/metrics/metrics.h"

#include <prometheus/text_serializer.h>

#include <sstream>
#include <type_traits>
#include <utility>

namespace server {

namespace {

template <typename Metric> auto builder()
{
    // The three builders have different types. The discarded branches of if constexpr take no part
    // in deducing the return type, which a plain if would make conflict.
    if constexpr (std::is_same_v<Metric, prometheus::Counter>)
        return prometheus::BuildCounter();
    else if constexpr (std::is_same_v<Metric, prometheus::Gauge>)
        return prometheus::BuildGauge();
    else
        return prometheus::BuildHistogram();
}

template <typename Metric>
prometheus::Family<Metric>& family(prometheus::Registry& registry, const char* name,
                                   const char* help)
{
    // The registry owns the family, so the returned reference is valid as long as the registry
    // lives.
    return builder<Metric>().Name(name).Help(help).Register(registry);
}

// A commit is one fsync on SQLite or a round trip on PostgreSQL: from well under a
// millisecond to, on a struggling disk, seconds.
const prometheus::Histogram::BucketBoundaries kCommitBuckets = {
    0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5};

} // namespace

// The registry must be initialized before the families, and each family before the series added
// from it. The unlabelled counters and the histogram are created here, so they show up at zero in
// the first scrape.
Metrics::Metrics()
    : m_connections(
          family<prometheus::Gauge>(m_registry, "quizmint_connections", "Open player connections")),
      m_accepted(family<prometheus::Counter>(m_registry, "quizmint_connections_accepted_total",
                                             "Player connections accepted")),
      m_connectionsAccepted(m_accepted.Add({})),
      m_refusedConnections(
          family<prometheus::Counter>(m_registry, "quizmint_connections_refused_total",
                                      "Player connections refused or made to give way, by reason")),
      m_loggedIn(
          family<prometheus::Gauge>(m_registry, "quizmint_players_logged_in", "Players logged in")),
      m_roomPlayers(family<prometheus::Gauge>(m_registry, "quizmint_room_players",
                                              "Players in a room, watching or competing")),
      m_roomCompetitors(family<prometheus::Gauge>(m_registry, "quizmint_room_competitors",
                                                  "Players in a room who bought in")),
      m_logins(family<prometheus::Counter>(m_registry, "quizmint_logins_accepted_total",
                                           "Logins accepted")),
      m_loginsAccepted(m_logins.Add({})),
      m_refusedLogins(family<prometheus::Counter>(m_registry, "quizmint_logins_refused_total",
                                                  "Logins refused, by reason")),
      m_passwordChecks(family<prometheus::Gauge>(
          m_registry, "quizmint_password_checks_in_flight",
          "Password hashes and checks waiting for or running on a worker thread")),
      m_turnCommits(
          family<prometheus::Histogram>(m_registry, "quizmint_turn_commit_seconds",
                                        "Time to commit one turn's database transaction")),
      m_turnCommit(m_turnCommits.Add({}, kCommitBuckets)),
      m_received(family<prometheus::Counter>(m_registry, "quizmint_messages_received_total",
                                             "Messages received from players")),
      m_messagesReceived(m_received.Add({})),
      m_sent(family<prometheus::Counter>(m_registry, "quizmint_messages_sent_total",
                                         "Messages sent to players")),
      m_messagesSent(m_sent.Add({}))
{
    // Creating a series for each reason now makes it visible at zero before the first refusal, and
    // lets loginRefused() index an array instead of looking up labels. This relies on the
    // enumerators running from 0 without gaps up to kLoginRefusals. The pointers stay good because
    // the family owns its series.
    for (std::size_t i = 0; i < kLoginRefusals; ++i)
        m_loginRefusals[i] =
            &m_refusedLogins.Add({{"reason", std::string(word(static_cast<LoginRefusal>(i)))}});
    for (std::size_t i = 0; i < kConnectionRefusals; ++i)
        m_connectionRefusals[i] = &m_refusedConnections.Add(
            {{"reason", std::string(word(static_cast<ConnectionRefusal>(i)))}});
}

// These words are the values of the "reason" label, so changing one starts a new series and breaks
// queries on the old. A new enumerator needs its word here, or it is counted as "unknown".
std::string_view word(LoginRefusal reason)
{
    switch (reason) {
    case LoginRefusal::WrongPassword:
        return "wrong_password";
    case LoginRefusal::UnknownAccount:
        return "unknown_account";
    case LoginRefusal::Locked:
        return "locked";
    case LoginRefusal::Malformed:
        return "malformed";
    case LoginRefusal::BotWithoutDemo:
        return "bot_without_demo";
    case LoginRefusal::WrongBotKey:
        return "wrong_bot_key";
    case LoginRefusal::AddressBusy:
        return "address_busy";
    case LoginRefusal::ChecksFull:
        return "checks_full";
    }
    return "unknown";
}

std::string_view word(ConnectionRefusal reason)
{
    switch (reason) {
    case ConnectionRefusal::AddressFull:
        return "address_full";
    case ConnectionRefusal::ServerFull:
        return "server_full";
    case ConnectionRefusal::GaveWay:
        return "gave_way";
    }
    return "unknown";
}

void Metrics::connectionRefused(ConnectionRefusal reason)
{
    // The index is the enumerator's value, the same order in which the constructor filled the
    // array.
    m_connectionRefusals[static_cast<std::size_t>(reason)]->Increment();
}

void Metrics::loginRefused(LoginRefusal reason)
{
    m_loginRefusals[static_cast<std::size_t>(reason)]->Increment();
}

void Metrics::turnCommitted(std::chrono::steady_clock::duration took)
{
    // Converted to seconds, as the bucket bounds are: a commit of 3 ms is observed as 0.003 and
    // first counts in the 0.005 bucket.
    m_turnCommit.Observe(std::chrono::duration<double>(took).count());
}

std::string Metrics::text(const State& state)
{
    // Messages are counted in plain members and moved into the counters at a scrape. The exchange
    // resets them, so nothing is added twice: 120 messages before the first scrape and 30 more
    // before the second give 120, then 150.
    m_messagesReceived.Increment(static_cast<double>(std::exchange(m_receivedSinceScrape, 0)));
    m_messagesSent.Increment(static_cast<double>(std::exchange(m_sentSinceScrape, 0)));
    // Add() with labels already in use returns the existing series, so repeated scrapes update one
    // gauge.
    m_connections.Add({}).Set(static_cast<double>(state.connections));
    m_loggedIn.Add({}).Set(static_cast<double>(state.loggedIn));
    m_passwordChecks.Add({}).Set(static_cast<double>(state.passwordChecks));
    for (const RoomState& room : state.rooms) {
        // One series per room code. A room left out of the state keeps the values last set for it.
        m_roomPlayers.Add({{"room", room.code}}).Set(static_cast<double>(room.players));
        m_roomCompetitors.Add({{"room", room.code}}).Set(static_cast<double>(room.competitors));
    }
    std::ostringstream out;
    // Collect() takes the values as they stand, so it has to follow the updates above.
    prometheus::TextSerializer().Serialize(out, m_registry.Collect());
    return out.str();
}

} // namespace server
