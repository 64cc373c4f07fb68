/*
 * Builds an in-process game server on SQLite, with alice holding $100 and four funded bots. The
 * accounts are made before serve starts the game, and the roster before the configuration, which
 * takes its key.
 */
#include "demoserver.h"

#include "server/passwords.h"

namespace bots_tests {

server::QuestionBank smallBank()
{
    return server::QuestionBank::fromJson(
        R"({"questions":[)"
        R"({"category":"T","text":"Which is red?","choices":["sky","grass","blood","snow"],"answer":"c"},)"
        R"({"category":"T","text":"Which is cold?","choices":["fire","ice","sun","tea"],"answer":"b"}]})");
}

DemoServer::DemoServer() : DemoServer(Options{}) {}

DemoServer::DemoServer(Options options)
    : InProcessServer(smallBank(), testing_support::StorageKind::SQLite, QStringLiteral("demo.db"))
{
    // The cheapest hashing limits keep each test's start short; the server is configured with the
    // same ones.
    const server::PasswordHasher hasher(server::PasswordLimits::minimal());
    storage().begin();
    storage().createAccount({"Alice", "Demo", "alice@example.com", "alice", hasher.hash("alice")});
    storage().deposit(storage().accountByName("alice")->id, common::Money::fromDollars(100),
                      "test");
    storage().commit();
    m_roster = server::prepareDemoBots(storage(), 4);

    server::ServerConfig config;
    config.port = options.port;
    config.buyInPhase = options.buyIn;
    config.answerPhase = options.answer;
    config.tick = options.tick;
    config.seed = 1;
    config.passwordLimits = server::PasswordLimits::minimal();
    // With demo off the bot accounts still exist, but the server gets no key for them.
    if (options.demo)
        config.demoBotKey = m_roster.key;
    serve(std::move(config));
}

} // namespace bots_tests
