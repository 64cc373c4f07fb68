#pragma once

#include "cashier.h"
#include "config.h"
#include "connections.h"
#include "questionbank.h"
#include "serverlog.h"
#include "session.h"

#include "common/money.h"
#include "net/transactionlog.h"

#include <QTimer>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// One of the rooms and its question cycle: a buy-in phase, then a question for those who
// bought in, over and over while anyone is in the room; an empty room sleeps. The room owns
// its timers and keeps its players' places (watching or competing).
class Room final {
public:
    // Where a room run for a cluster also sends what it sends to everyone in it: the players
    // of other nodes (members marked remote) get it through their own node.
    class Link {
    public:
        virtual void broadcast(const Room& room, std::string_view bytes, const Session* except) = 0;

    protected:
        ~Link() = default;
    };

    Room(std::string_view label, const QuestionBank& bank, std::uint32_t seed,
         const ServerConfig& config, Connections& connections, Cashier& cashier,
         const ServerLog& log);
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    const std::string& code() const { return m_code; }
    bool asleep() const { return m_phase == Phase::Sleeping; }
    const std::vector<Session*>& members() const { return m_members; }
    void setLink(Link* link) { m_link = link; }
    std::size_t competitors() const { return m_competitors.size(); }

    void join(Session& player);
    // What a joiner is sent: the players, the prizes, the balance, the question or "Clear!!!"
    // and the time; then, to a connection that took over a place, the verdict on the place's
    // answer once, unless it has had it.
    void sendState(Session& player);
    // A new connection of the same account takes over `from`'s place: watching or competing,
    // its buy-in and its answer. `to` must not be in a room.
    void handOver(Session& from, Session& to);
    // Joining another room or disconnecting: a buy-in not yet used is refunded, an open
    // question is lost.
    void leave(Session& player);
    void buyIn(Session& player);
    void answer(Session& player, char letter);
    // The open question to this player, if any.
    void sendOpenQuestion(Session& player);

    // Ends the current phase now, as if its time had run out.
    void finishPhase();
    // An empty room goes back to how it was made: asleep, its questions dealt from the start.
    // False, with nothing changed, while anybody is in it.
    bool rewind();

private:
    enum class Phase { Sleeping, BuyIn, Answer };

    void sendPlayersAndQuestion(Session& player);
    void startTimers(std::chrono::milliseconds phase);
    // The verdict on the player's answer goes out, and stays with the place until the
    // question ends.
    void judged(Session& player, std::string verdict);
    // The player holds nothing in the question: not competing, no answer, no verdict.
    static void standDown(Session& player);
    void startBuyIn();
    void startQuestion();
    void endQuestion();
    void sleep();
    void tick();
    int secondsLeft() const;
    net::LogRecord recordFor(std::string yourAnswer, bool won) const;
    void broadcast(std::string_view bytes, const Session* except = nullptr);
    void send(Session& player, std::string_view bytes) { m_connections.send(player, bytes); }

    const std::string m_label;
    const std::string m_code;
    const common::Money m_fee;
    const common::Money m_prize;
    const bool m_free;
    QuestionDeck m_deck;
    const ServerConfig& m_config;
    Connections& m_connections;
    Cashier& m_cashier;
    const ServerLog& m_log;

    Phase m_phase = Phase::Sleeping;
    std::vector<Session*> m_members;     // in order of joining
    std::vector<Session*> m_competitors; // in order of buying in
    const Question* m_question = nullptr;
    std::string m_questionText;
    std::string m_questionTime;
    std::string m_questionDate;
    int m_prizesLeft = 0;
    Clock::time_point m_deadline{}; // on the server's clock, not the wall clock
    QTimer m_phaseTimer;
    QTimer m_tickTimer;
    Link* m_link = nullptr;
};

} // namespace server
