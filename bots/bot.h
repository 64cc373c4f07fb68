#pragma once

#include "answerbook.h"

#include "common/money.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/messages.h"
#include "net/tcpconnection.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>

namespace bots {

struct BotSettings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 1250;
    std::string name;
    std::string key;
    std::string roomCode = "$2.20/$4.00";
    // How often the answer is the right one.
    double accuracy = 0.7;
    // A pause drawn from this range before each buy-in and each answer, cut short when the
    // phase would end first.
    std::chrono::milliseconds thinkMin{1500};
    std::chrono::milliseconds thinkMax{6000};
    // A closer does not buy in by itself: late in the buy-in phase it buys in when the room's
    // number of competitors is odd, and from then on to the phase's end it buys in or steps back
    // at every change, so that a person who bought in alone or late still gets an opponent
    // instead of a refund.
    bool closer = false;
    // Reconnects after a lost connection, waiting firstRetry, then twice as long each time up to
    // maxRetryPause; after maxRetries attempts in a row without a login it stops.
    int maxRetries = 6;
    std::chrono::milliseconds firstRetry{500};
    std::chrono::milliseconds maxRetryPause{std::chrono::seconds(30)};
    std::uint32_t seed = 1;
};

struct BotStats {
    int logins = 0;
    int buyIns = 0;
    int questions = 0; // played as a competitor
    int wins = 0;
    int wrong = 0;
    int noPrize = 0;
    int oddManOut = 0;
    int tooLate = 0;
    int notEnoughCash = 0;
    int reconnects = 0;
    int stepBacks = 0; // a closer's buy-ins given back to keep the room even

    BotStats& operator+=(const BotStats& other);
};

enum class BotEnd {
    Running,
    Stopped,      // asked to
    Refused,      // the server turned the login down: no demo server, or a stale key
    AccountInUse, // the account is logged in on another connection
    ServerGone    // no connection after every retry
};

const char* describe(BotEnd end);

// One demo opponent: a player over the real protocol, through the same framing, catalogue
// and request builders as the client. It logs in with the bot key, joins its room, buys in
// after a pause, answers after another, and reconnects when its server goes away.
class Bot final : public QObject, private net::ConnectionEvents {
public:
    using Sink = std::function<void(const std::string& line)>;

    Bot(BotSettings settings, const AnswerBook& answers, QObject* parent = nullptr);
    ~Bot() override;

    void start();
    // Leaves at once: the server refunds a buy-in not yet played.
    void stop();

    const BotSettings& settings() const { return m_settings; }
    const std::string& name() const { return m_settings.name; }
    BotEnd end() const { return m_end; }
    bool playing() const { return m_playing; }
    bool competing() const { return m_competing; }
    const BotStats& stats() const { return m_stats; }
    std::optional<common::Money> balance() const { return m_balance; }
    // The room as this bot's messages show it.
    const std::set<std::string>& competitors() const { return m_competitors; }
    const std::set<std::string>& watchers() const { return m_watchers; }

    // One line for each thing worth telling (login, results, stops).
    void setSink(Sink sink) { m_sink = std::move(sink); }
    // Called once when the bot has ended for good.
    void setOnEnded(std::function<void(Bot&)> onEnded) { m_onEnded = std::move(onEnded); }

private:
    enum class Phase { Unknown, BuyIn, Answer };

    void onConnected() override;
    void onConnectFailed() override;
    void onDataAvailable() override;
    void onClose() override;

    void handle(std::string_view message);
    void plan();
    void keepEven();
    bool canAfford();
    void act();
    void lost();
    void finish(BotEnd end);
    void send(const std::string& text);
    void tell(const std::string& line) const;
    std::chrono::milliseconds think();
    // Time to the end of the current phase as the last "Time:" told it.
    std::chrono::milliseconds timeLeft() const;
    // How close to a phase's end a bot still acts, so that its request arrives in time: a
    // closer decides that long before the buy-in ends, the others buy in by twice that and
    // answer by it.
    std::chrono::milliseconds closingMargin() const;

    BotSettings m_settings;
    const AnswerBook& m_answers;
    net::TcpConnection m_connection;
    net::Framer m_framer;
    std::mt19937 m_random;
    common::Money m_fee;
    QTimer m_actTimer;
    QTimer m_retryTimer;
    QElapsedTimer m_clock;
    Sink m_sink;
    std::function<void(Bot&)> m_onEnded;

    BotEnd m_end = BotEnd::Running;
    bool m_started = false;
    bool m_playing = false; // logged in
    int m_failures = 0;     // connection attempts since the last login
    Phase m_phase = Phase::Unknown;
    qint64 m_phaseEndsAt = 0; // on m_clock, estimated from "Time:"
    qint64 m_phaseLength = 0;
    bool m_competing = false;
    bool m_decided = false; // the buy-in of this phase was decided
    bool m_makingEven = false; // a closer's buy-in or step back is on its way
    bool m_toldShort = false;
    bool m_answered = false;
    std::optional<char> m_answer; // chosen, not yet sent
    std::optional<common::Money> m_balance;
    std::set<std::string> m_competitors;
    std::set<std::string> m_watchers;
    BotStats m_stats;
};

} // namespace bots
