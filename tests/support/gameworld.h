#pragma once

// Our game server's core in this process on 127.0.0.1 with an ephemeral port and a fresh
// database, for the tests that play whole rounds against it over loopback.

#include "common/money.h"
#include "server/gameserver.h"
#include "server/questionbank.h"
#include "server/serverlog.h"
#include "server/storage/storage.h"
#include "support/databases.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A bank whose questions have their right answers spread over A to D, so that a client which
// always answered the same letter could not pass.
server::QuestionBank spreadBank();

// The server core in this process. Phases last an hour: the tests end them with finishPhase,
// so nothing depends on how fast the machine is.
class GameWorld final {
public:
    struct Options {
        // How often "Time:" goes out; an hour means only at the start of a phase.
        std::chrono::milliseconds tick{std::chrono::hours(1)};
        // SPECIAL_MESSAGE for every joiner.
        std::string notice{};
        StorageKind storage = StorageKind::SQLite;
        // A dropped competitor's place is kept this long, short so that a quit settles soon.
        std::chrono::milliseconds dropGrace{200};
    };
    GameWorld() : GameWorld(Options{}) {}
    explicit GameWorld(Options options);
    ~GameWorld();
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    quint16 port() const { return m_server->port(); }
    server::GameServer& server() { return *m_server; }
    server::Storage& storage() { return *m_storage; }
    // The database's file or address, for the operator's own connection.
    const QString& database() const { return m_database; }

    // An account with a deposit, booked as the operator does it ("credit").
    std::int64_t addAccount(const std::string& name, const std::string& password,
                            common::Money deposit);
    common::Money balance(const std::string& name);
    std::int64_t accountId(const std::string& name);

    // The bank's question whose wire text the client shows; fails the test when there is none.
    const server::Question& questionShown(std::string_view wireText) const;

    const std::vector<std::string>& logLines() const { return m_logLines; }

private:
    QTemporaryDir m_dir;
    QString m_database;
    std::vector<std::string> m_logLines;
    server::ServerLog m_log;
    server::QuestionBank m_bank;
    std::unique_ptr<server::Storage> m_storage;
    std::unique_ptr<server::GameServer> m_server;
};

} // namespace testing_support
