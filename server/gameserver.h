#pragma once

#include "config.h"
#include "passwords.h"
#include "questionbank.h"
#include "serverlog.h"
#include "storage.h"

#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server {

struct Session;
struct Room;

// The game server on one event loop: connections, logins, the 18 rooms and their question
// cycle, the cashier's requests.
//
// Everything a turn of the event loop changes in the database goes into one transaction,
// and every message that turn sends is held back until that transaction has committed: a
// client is never told of a balance that a crash could take back, one disk sync serves all
// the buy-ins and answers that arrived together, and each player gets the turn's messages
// in one write.
class GameServer final : public QObject {
public:
    GameServer(ServerConfig config, Storage& storage, const QuestionBank& bank,
               const ServerLog& log);
    ~GameServer() override;

    // False with a reason when the address cannot be bound.
    bool listen(std::string* error);
    QHostAddress address() const;
    quint16 port() const;
    std::size_t connectionCount() const { return m_sessions.size(); }

    // Ends the current phase of a room now, as if its time had run out; false when the room
    // is unknown or asleep. Tests and the load tool drive the cycle with it.
    bool finishPhase(std::string_view roomCode);

    // Called once when the database refuses a change: the turn is rolled back, nothing of it
    // was sent, and the server stops serving. The default quits the application.
    void setFatalHandler(std::function<void(const std::string&)> handler);

private:
    enum class CloseMode { Graceful, Abort };

    void acceptConnections();
    void closeIdleConnections();
    void readFrom(std::uint64_t sessionId);
    void dropSession(std::uint64_t sessionId);
    void handleMessage(Session& s, std::string_view text);

    void handleLogin(Session& s, std::string_view user, std::string_view password);
    void handleNewAccount(Session& s, std::string_view body);
    void handleCurrentQuestion(Session& s);
    void handleJoinRoom(Session& s, std::string_view code);
    void handleOptIn(Session& s);
    void handleAnswer(Session& s, char letter);
    void handleGetLog(Session& s);
    void handleWithdraw(Session& s, std::string_view amountText, std::string_view method);

    void joinRoom(Session& s, Room& room);
    void leaveRoom(Session& s);
    void startBuyIn(Room& room);
    void startQuestion(Room& room);
    void endQuestion(Room& room);
    void sleepRoom(Room& room);
    void phaseEnded(Room& room);
    void tick(Room& room);
    int secondsLeft(const Room& room) const;
    net::LogRecord recordFor(const Room& room, std::string yourAnswer, bool won) const;

    void send(Session& s, std::string_view bytes);
    void broadcast(Room& room, std::string_view bytes, const Session* except = nullptr);
    void sendBalance(Session& s);
    void requestClose(Session& s, CloseMode mode);
    // Opens this turn's transaction if it is not open yet.
    void writing();
    void scheduleTurnEnd();
    void endTurn();
    // Runs one entry from the event loop; a database failure there is fatal.
    template <typename F> void guarded(F&& f);
    void fail(const std::string& why);

    Session* find(std::uint64_t id);
    Room* roomByCode(std::string_view code);
    void log(const std::string& line) const { m_log.line(line); }

    ServerConfig m_config;
    Storage& m_storage;
    const QuestionBank& m_bank;
    const ServerLog& m_log;
    PasswordHasher m_hasher;
    std::string m_dummyHash;
    QTcpServer m_listener;
    QTimer m_sweep;
    std::vector<std::unique_ptr<Room>> m_rooms;
    std::unordered_map<std::uint64_t, std::unique_ptr<Session>> m_sessions;
    std::unordered_map<std::int64_t, std::uint64_t> m_online; // account -> session
    std::unordered_map<std::int64_t, std::deque<Clock::time_point>> m_loginFailures;
    std::vector<std::uint64_t> m_dirty;   // sessions with held output
    std::vector<std::uint64_t> m_closing; // sessions to close at the end of the turn
    std::uint64_t m_nextSessionId = 1;
    bool m_turnEndPending = false;
    bool m_failed = false;
    std::function<void(const std::string&)> m_fatal;
};

} // namespace server
