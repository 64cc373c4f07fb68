#pragma once

// Our game server's core in the test's own process on 127.0.0.1 with an ephemeral port, a fresh
// database in a temporary folder of its own and its log kept in memory: the body that the
// fixtures of the server, the bot and the window tests share. Each of them says only what its
// tests need of it (the bank, the phases, the accounts it starts with).

#include "common/money.h"
#include "server/config.h"
#include "server/gameserver.h"
#include "server/questionbank.h"
#include "server/serverlog.h"
#include "server/storage/storage.h"
#include "support/databases.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class InProcessServer {
public:
    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    quint16 port() const { return m_server->port(); }
    server::GameServer& server() { return *m_server; }
    server::Storage& storage() { return *m_storage; }
    // The database's file or address, for a second connection as the operator's.
    const QString& database() const { return m_database; }
    const server::QuestionBank& bank() const { return m_bank; }

    // An account with a deposit, booked as the operator does it ("credit").
    std::int64_t addAccount(const std::string& name, const std::string& password,
                            common::Money deposit);
    common::Money balance(const std::string& name);
    std::int64_t accountId(const std::string& name);

    // The clock of lockouts, message rates and kept places.
    void advanceClock(std::chrono::seconds by) { m_clockOffset += by; }
    // From now on the clock moves only when advanced: a rate limit is then counted exactly,
    // however slowly a loaded machine works through a burst.
    void freezeClock() { m_frozenAt = server::Clock::now(); }

    const std::vector<std::string>& logLines() const { return m_logLines; }
    bool logged(const std::string& part) const;
    // The first log line holding `part`, empty when there is none.
    std::string firstLogged(const std::string& part) const;
    // How many log lines hold `part`.
    std::size_t loggedCount(const std::string& part) const;
    // Why the server stopped itself; empty while it serves.
    std::string fatalError() const { return m_fatal; }

    // Stops serving: every connection drops, as when the process ends.
    void shutDown() { m_server.reset(); }
    // Serves again on the same port and database, as a restarted process would.
    void restart();

protected:
    enum class OnFatal { Record, FailTheTest };

    // The database is made now; the server serves once serve() is called, so that the fixture
    // can fill the database first.
    InProcessServer(server::QuestionBank bank, StorageKind storage, const QString& fileName);
    ~InProcessServer();

    // Listens with the fixture's settings on the port they name (0: an ephemeral one), on the
    // clock above.
    void serve(server::ServerConfig config, OnFatal onFatal = OnFatal::Record);

private:
    QTemporaryDir m_dir;
    QString m_database;
    std::vector<std::string> m_logLines;
    server::ServerLog m_log;
    server::QuestionBank m_bank;
    std::unique_ptr<server::Storage> m_storage;
    server::Clock::duration m_clockOffset{};
    std::optional<server::Clock::time_point> m_frozenAt;
    server::ServerConfig m_config;
    OnFatal m_onFatal = OnFatal::Record;
    std::unique_ptr<server::GameServer> m_server;
    std::string m_fatal;
};

} // namespace testing_support
