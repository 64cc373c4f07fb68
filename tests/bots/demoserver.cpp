#include "demoserver.h"

#include "server/passwords.h"

#include <QByteArray>

#include <algorithm>
#include <stdexcept>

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
    : m_options(options), m_log([this](std::string_view line) { m_logLines.emplace_back(line); }),
      m_bank(smallBank())
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    m_storage = std::make_unique<server::Storage>(m_dir.filePath(QStringLiteral("demo.db")));
    const server::PasswordHasher hasher(server::PasswordLimits::minimal());
    m_storage->begin();
    m_storage->createAccount({"Alice", "Demo", "alice@example.com", "alice", hasher.hash("alice")});
    m_storage->deposit(m_storage->accountByName("alice")->id, common::Money::fromDollars(100),
                       "test");
    m_storage->commit();
    m_roster = server::prepareDemoBots(*m_storage, 4);
    serve();
}

DemoServer::~DemoServer()
{
    m_server.reset();
    m_storage.reset();
}

void DemoServer::serve()
{
    server::ServerConfig config;
    config.port = m_options.port;
    config.buyInPhase = m_options.buyIn;
    config.answerPhase = m_options.answer;
    config.tick = m_options.tick;
    config.seed = 1;
    config.passwordLimits = server::PasswordLimits::minimal();
    if (m_options.demo)
        config.demoBotKey = m_roster.key;
    m_server = std::make_unique<server::GameServer>(config, *m_storage, m_bank, m_log);
    m_server->setFatalHandler([this](const std::string& why) { m_fatal = why; });
    std::string error;
    if (!m_server->listen(&error))
        throw std::runtime_error("listen: " + error);
    m_options.port = m_server->port();
}

void DemoServer::restart()
{
    m_server.reset();
    serve();
}

bool DemoServer::logged(const std::string& part) const
{
    return !firstLogged(part).empty();
}

std::string DemoServer::firstLogged(const std::string& part) const
{
    const auto it =
        std::find_if(m_logLines.begin(), m_logLines.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
    return it == m_logLines.end() ? std::string() : *it;
}

std::size_t DemoServer::loggedCount(const std::string& part) const
{
    return static_cast<std::size_t>(
        std::count_if(m_logLines.begin(), m_logLines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        }));
}

} // namespace bots_tests
