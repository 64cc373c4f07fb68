/*
 * Owns a temporary database, a storage on it and a game server, and replaces only the server on a
 * restart. The constructor opens the storage, serve() fixes the settings and the clock, and
 * restart() creates the server and listens. Bank, storage, log lines and clock offset outlive each
 * server, so the next one finds the same accounts.
 */
#include "inprocessserver.h"

#include "server/passwords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace testing_support {

using common::Money;

InProcessServer::InProcessServer(server::QuestionBank bank, StorageKind storage,
                                 const QString& fileName)
    : m_log([this](std::string_view line) { m_logLines.emplace_back(line); }),
      m_bank(std::move(bank))
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    m_database = freshDatabase(storage, m_dir, fileName);
    m_storage = std::make_unique<server::Storage>(m_database);
}

InProcessServer::~InProcessServer()
{
    // The server holds on to the storage and its fatal handler writes m_fatal, so it goes while
    // both still exist.
    m_server.reset();
    m_storage.reset();
}

void InProcessServer::serve(server::ServerConfig config, OnFatal onFatal)
{
    // Reads the members at each call, so freezing or advancing the clock reaches a server already
    // running. Frozen at T and advanced by 30 s, it gives T + 30 s.
    config.now = [this] { return m_frozenAt.value_or(server::Clock::now()) + m_clockOffset; };
    m_config = std::move(config);
    m_onFatal = onFatal;
    restart();
}

void InProcessServer::restart()
{
    // The old server has to let go of the port before the new one listens on it.
    m_server.reset();
    m_server = std::make_unique<server::GameServer>(m_config, *m_storage, m_bank, m_log);
    m_server->setFatalHandler([this](const std::string& why) {
        m_fatal = why;
        if (m_onFatal == OnFatal::FailTheTest)
            ADD_FAILURE() << "the server stopped: " << why;
    });
    std::string error;
    if (!m_server->listen(&error))
        throw std::runtime_error("listen: " + error);
    // A restart serves on the port it had.
    m_config.port = m_server->port();
}

std::int64_t InProcessServer::addAccount(const std::string& name, const std::string& password,
                                         Money deposit)
{
    const server::PasswordHasher hasher(server::PasswordLimits::minimal());
    // Account and deposit are committed together, so neither is stored without the other.
    m_storage->begin();
    m_storage->createAccount({"First", "Last", name + "@example.com", name, hasher.hash(password)});
    const std::int64_t id = m_storage->accountByName(name).value().id;
    // A deposit of zero or less books nothing, and the account keeps its opening balance.
    if (deposit.units() > 0)
        m_storage->deposit(id, deposit, "credit");
    m_storage->commit();
    return id;
}

Money InProcessServer::balance(const std::string& name)
{
    return m_storage->accountByName(name).value().balance;
}

std::int64_t InProcessServer::accountId(const std::string& name)
{
    return m_storage->accountByName(name).value().id;
}

bool InProcessServer::logged(const std::string& part) const
{
    return loggedCount(part) > 0;
}

std::string InProcessServer::firstLogged(const std::string& part) const
{
    const auto it =
        std::find_if(m_logLines.begin(), m_logLines.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
    return it == m_logLines.end() ? std::string() : *it;
}

std::size_t InProcessServer::loggedCount(const std::string& part) const
{
    return static_cast<std::size_t>(
        std::count_if(m_logLines.begin(), m_logLines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        }));
}

} // namespace testing_support
