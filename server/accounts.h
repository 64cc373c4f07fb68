#pragma once

#include "config.h"
#include "connections.h"
#include "hashpool.h"
#include "passwords.h"
#include "requests.h"
#include "serverlog.h"
#include "session.h"
#include "server/storage/storage.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace server {

// Who may play: logins with their lockout and the one connection each account plays on, and
// new accounts.
//
// Every password hash and check runs on a pool of worker threads, never on the event loop, so
// a storm of logins cannot hold up a room: the connection waits (what it sends meanwhile waits
// with it) and the result comes back to the loop as a queued call, which finds the session
// again by its id, or finds it gone. No hash runs while a turn's transaction is open.
class Accounts final {
public:
    Accounts(const ServerConfig& config, Storage& storage, Connections& connections,
             const ServerLog& log, Metrics& metrics);
    ~Accounts();
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    // LOGIN_SUCCESSFUL, or INVALID_LOGIN and the connection closes. A right password while
    // the account plays elsewhere takes that place over (the older connection is sent
    // ALREADY_LOGGED_IN and closed).
    void logIn(Session& session, const request::Login& login);
    // ACCOUNT_CREATED or USERNAME_TAKEN; the connection closes either way.
    void createAccount(Session& session, const request::NewAccount& application);
    // The session is going: its account is free to log in again.
    void loggedOut(const Session& session);

    // Called after each successful login (a cluster records where the account plays).
    void onAdmitted(std::function<void(Session&)> observer) { m_admitted = std::move(observer); }

    // The session the account plays on here, if it is logged in here.
    Session* playing(std::int64_t accountId);

    // Password checks waiting or running.
    std::size_t checksInFlight() const { return m_pool.load(); }
    std::size_t loggedIn() const { return m_online.size(); }

private:
    struct PendingLogin {
        std::uint64_t sessionId = 0;
        std::string address;
        std::optional<std::int64_t> accountId; // none: an unknown name, checked for show
        std::string accountName;
        std::string typedName;
    };

    // INVALID_LOGIN and the close; `reason` is the log's and the metrics' word for it.
    void refuseLogin(Session& session, LoginRefusal reason, std::string_view account = {});
    bool lockedOut(std::int64_t accountId, const std::string& address);
    void recordFailure(std::int64_t accountId, const std::string& address);
    // Counts the check against its address and hands it to the pool; false with the reason,
    // and nothing started, when the address or the pool has too many already.
    bool startCheck(Session& session, std::function<void()> job, LoginRefusal& why);
    void checkDone(const std::string& address);
    void loginChecked(const PendingLogin& pending, bool right);
    void admit(Session& session, std::int64_t accountId, const std::string& accountName,
               const std::string& typedName);
    void accountHashed(std::uint64_t sessionId, const std::string& address, NewAccount account);
    // Logs the outcome of a new-account request (`reason` empty when created), answers it and
    // closes the connection: one not logged in that asked for an account has no other use.
    void answerNewAccount(Session& session, std::string_view account, bool created,
                          std::string_view reason);
    // Runs `work` on the loop, inside the connections' guard.
    void onLoop(std::function<void()> work);
    std::int64_t wallMs() const;

    const ServerConfig& m_config;
    Storage& m_storage;
    Connections& m_connections;
    const ServerLog& m_log;
    Metrics& m_metrics;
    PasswordHasher m_hasher;
    std::string m_dummyHash;
    std::unordered_map<std::int64_t, std::uint64_t> m_online; // account -> session
    std::function<void(Session&)> m_admitted;
    std::unordered_map<std::string, std::size_t> m_inFlight;  // address -> checks
    // Lockouts are stored in wall-clock time, read through the configured clock so that tests
    // can move it.
    std::chrono::system_clock::time_point m_wallAtStart;
    Clock::time_point m_clockAtStart;
    // Results come back through this object's event queue; it outlives the pool's threads.
    QObject m_loop;
    HashPool m_pool;
};

} // namespace server
