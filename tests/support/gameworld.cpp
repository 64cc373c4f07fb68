#include "gameworld.h"

#include "server/passwords.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace testing_support {

using common::Money;

server::QuestionBank spreadBank()
{
    std::vector<server::Question> questions;
    for (int i = 0; i < 8; ++i) {
        server::Question q;
        q.category = "Test";
        q.text = "Question " + std::to_string(i + 1) + ": which one is right?";
        q.choices = {"first", "second", "third", "fourth"};
        q.answer = (i * 3 + 1) % 4;
        questions.push_back(q);
    }
    return server::QuestionBank(std::move(questions));
}

GameWorld::GameWorld(Options options)
    : m_log([this](std::string_view line) { m_logLines.emplace_back(line); }), m_bank(spreadBank())
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    m_database = freshDatabase(options.storage, m_dir, QStringLiteral("e2e.db"));
    m_storage = std::make_unique<server::Storage>(m_database);
    server::ServerConfig config;
    config.port = 0;
    config.buyInPhase = std::chrono::hours(1);
    config.answerPhase = std::chrono::hours(1);
    config.tick = options.tick;
    config.notice = options.notice;
    config.seed = 7;
    config.passwordLimits = server::PasswordLimits::minimal();
    config.dropGrace = options.dropGrace;
    m_server = std::make_unique<server::GameServer>(config, *m_storage, m_bank, m_log);
    m_server->setFatalHandler(
        [](const std::string& why) { ADD_FAILURE() << "the server stopped: " << why; });
    std::string error;
    if (!m_server->listen(&error))
        throw std::runtime_error("listen: " + error);
}

GameWorld::~GameWorld()
{
    m_server.reset();
    m_storage.reset();
}

std::int64_t GameWorld::addAccount(const std::string& name, const std::string& password,
                                   Money deposit)
{
    const server::PasswordHasher hasher(server::PasswordLimits::minimal());
    m_storage->begin();
    m_storage->createAccount({"First", "Last", name + "@example.com", name, hasher.hash(password)});
    const std::int64_t id = m_storage->accountByName(name).value().id;
    if (deposit.units() > 0)
        m_storage->deposit(id, deposit, "credit");
    m_storage->commit();
    return id;
}

Money GameWorld::balance(const std::string& name)
{
    return m_storage->accountByName(name).value().balance;
}

std::int64_t GameWorld::accountId(const std::string& name)
{
    return m_storage->accountByName(name).value().id;
}

const server::Question& GameWorld::questionShown(std::string_view wireText) const
{
    for (std::size_t i = 0; i < m_bank.size(); ++i)
        if (m_bank.at(i).wireText() == wireText)
            return m_bank.at(i);
    ADD_FAILURE() << "no question of the bank reads \"" << wireText << "\"";
    return m_bank.at(0);
}

} // namespace testing_support
