#pragma once

#include "bots/answerbook.h"
#include "server/demobots.h"
#include "server/gameserver.h"
#include "server/questionbank.h"
#include "server/serverlog.h"
#include "server/storage/storage.h"

#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace bots_tests {

// Two questions whose right answers differ, as the shipped bank's JSON would hold them.
server::QuestionBank smallBank();

// Our game server in this process on 127.0.0.1 with its database in a temporary folder, the
// demo accounts alice (password "alice") and four bots, and, unless `demo` is off, this run's
// bot key. Phases last an hour unless a test says otherwise; finishPhase ends them.
class DemoServer final {
public:
    struct Options {
        bool demo = true;
        quint16 port = 0;
        std::chrono::milliseconds buyIn{std::chrono::hours(1)};
        std::chrono::milliseconds answer{std::chrono::hours(1)};
        std::chrono::milliseconds tick{std::chrono::hours(1)};
    };
    DemoServer();
    explicit DemoServer(Options options);
    ~DemoServer();

    quint16 port() const { return m_server->port(); }
    server::GameServer& server() { return *m_server; }
    server::Storage& storage() { return *m_storage; }
    const server::QuestionBank& bank() const { return m_bank; }
    const server::DemoBotRoster& roster() const { return m_roster; }
    bool logged(const std::string& part) const;
    // The first log line holding `part`, empty when there is none.
    std::string firstLogged(const std::string& part) const;
    // How many log lines hold `part`.
    std::size_t loggedCount(const std::string& part) const;
    std::string fatalError() const { return m_fatal; }
    // Stops serving: every connection drops, as when the process ends.
    void shutDown() { m_server.reset(); }
    // Serves again on the same port and database, as a restarted process would.
    void restart();

private:
    void serve();

    Options m_options;
    QTemporaryDir m_dir;
    std::vector<std::string> m_logLines;
    server::ServerLog m_log;
    server::QuestionBank m_bank;
    std::unique_ptr<server::Storage> m_storage;
    server::DemoBotRoster m_roster;
    std::unique_ptr<server::GameServer> m_server;
    std::string m_fatal;
};

} // namespace bots_tests
