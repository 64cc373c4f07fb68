#pragma once

#include "config.h"
#include "connections.h"
#include "passwords.h"
#include "requests.h"
#include "serverlog.h"
#include "session.h"
#include "storage.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

namespace server {

// Who may play: logins with their lockout and the one connection each account plays on, and
// new accounts.
class Accounts final {
public:
    Accounts(const ServerConfig& config, Storage& storage, Connections& connections,
             const ServerLog& log);

    // LOGIN_SUCCESSFUL, or INVALID_LOGIN / ALREADY_LOGGED_IN and the connection closes.
    void logIn(Session& session, const request::Login& login);
    // ACCOUNT_CREATED or USERNAME_TAKEN; the connection closes either way.
    void createAccount(Session& session, const request::NewAccount& application);
    // The session is going: its account is free to log in again.
    void loggedOut(const Session& session);

private:
    void refuseLogin(Session& session, const std::string& why);
    void log(const std::string& line) const { m_log.line(line); }

    const ServerConfig& m_config;
    Storage& m_storage;
    Connections& m_connections;
    const ServerLog& m_log;
    PasswordHasher m_hasher;
    std::string m_dummyHash;
    std::unordered_map<std::int64_t, std::uint64_t> m_online; // account -> session
    std::unordered_map<std::int64_t, std::deque<Clock::time_point>> m_failures;
};

} // namespace server
