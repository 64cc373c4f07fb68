#include "harness.h"

#include "common/text.h"
#include "server/passwords.h"
#include "tests/support/eventwait.h"

#include <QCoreApplication>
#include <QTimer>

#include <stdexcept>

namespace server_tests {

using common::Money;

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    return testing_support::waitUntil(done, timeoutMs);
}

server::QuestionBank fixedBank(int count)
{
    std::vector<server::Question> questions;
    for (int i = 0; i < count; ++i) {
        server::Question q;
        q.category = "Test";
        q.text = "Test question " + std::to_string(i + 1) + "?";
        q.choices = {"one", "two", "three", "four"};
        q.answer = 1;
        questions.push_back(q);
    }
    return server::QuestionBank(std::move(questions));
}

Harness::Harness() : Harness(Options{}) {}

Harness::Harness(Options options)
    : m_log([this](std::string_view line) { m_logLines.emplace_back(line); }), m_bank(fixedBank())
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    m_database = testing_support::freshDatabase(options.storage, m_dir);
    m_storage = std::make_unique<server::Storage>(m_database);
    server::ServerConfig config;
    config.port = 0;
    config.buyInPhase = options.buyIn;
    config.answerPhase = options.answer;
    config.tick = options.tick;
    config.notice = options.notice;
    config.seed = options.seed;
    config.loginTimeout = options.loginTimeout;
    config.passwordLimits = server::PasswordLimits::minimal();
    config.now = [this] { return server::Clock::now() + m_clockOffset; };
    m_server = std::make_unique<server::GameServer>(config, *m_storage, m_bank, m_log);
    m_server->setFatalHandler([this](const std::string& why) { m_fatal = why; });
    std::string error;
    if (!m_server->listen(&error))
        throw std::runtime_error("listen: " + error);
}

Harness::~Harness()
{
    m_server.reset();
    m_storage.reset();
}

std::int64_t Harness::addAccount(const std::string& name, const std::string& password,
                                 Money deposit)
{
    const server::PasswordHasher hasher(server::PasswordLimits::minimal());
    m_storage->begin();
    m_storage->createAccount({"First", "Last", name + "@example.com", name, hasher.hash(password)});
    const std::int64_t id = m_storage->accountByName(name)->id;
    if (deposit.units() > 0)
        m_storage->deposit(id, deposit, "test");
    m_storage->commit();
    return id;
}

Money Harness::balance(const std::string& name)
{
    return m_storage->accountByName(name).value().balance;
}

std::int64_t Harness::accountId(const std::string& name)
{
    return m_storage->accountByName(name).value().id;
}

Client::Client(quint16 port) : m_socket(std::make_unique<QTcpSocket>())
{
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, m_socket.get(), [this] { readAll(); });
    QObject::connect(m_socket.get(), &QTcpSocket::disconnected, m_socket.get(), [this] {
        readAll();
        m_closed = true;
    });
    m_socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!m_socket->waitForConnected(5000))
        throw std::runtime_error("cannot connect to the server");
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

Client::~Client()
{
    m_socket->disconnect();
    m_socket->abort();
}

void Client::readAll()
{
    const QByteArray data = m_socket->readAll();
    m_pending.append(data.constData(), static_cast<std::size_t>(data.size()));
    for (;;) {
        const auto at = m_pending.find("***");
        if (at == std::string::npos)
            break;
        std::string message = common::trim(std::string_view(m_pending).substr(0, at));
        m_pending.erase(0, at + 3);
        if (m_syncReplies < m_syncsSent && message.rfind("LOG_FILE", 0) == 0) {
            ++m_syncReplies;
            continue;
        }
        m_messages.push_back(std::move(message));
    }
}

bool Client::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    return waitUntil(done, timeoutMs);
}

void Client::sync()
{
    ++m_syncsSent;
    send("GET_LOG***");
}

std::vector<std::string> Client::takeAll()
{
    std::vector<std::string> out(m_messages.begin() + static_cast<std::ptrdiff_t>(m_taken),
                                 m_messages.end());
    m_taken = m_messages.size();
    return out;
}

void Client::send(std::string_view text)
{
    m_socket->write(text.data(), static_cast<qint64>(text.size()));
    m_socket->flush();
}

std::vector<std::string> Client::takeUntil(std::string_view text, int timeoutMs)
{
    std::size_t found = 0;
    const bool ok = waitFor(
        [&] {
            for (std::size_t i = m_taken; i < m_messages.size(); ++i)
                if (m_messages[i] == text) {
                    found = i;
                    return true;
                }
            return false;
        },
        timeoutMs);
    if (!ok)
        return {};
    std::vector<std::string> out(m_messages.begin() + static_cast<std::ptrdiff_t>(m_taken),
                                 m_messages.begin() + static_cast<std::ptrdiff_t>(found) + 1);
    m_taken = found + 1;
    return out;
}

std::string Client::takeStartingWith(std::string_view prefix, int timeoutMs)
{
    std::size_t found = 0;
    const bool ok = waitFor(
        [&] {
            for (std::size_t i = m_taken; i < m_messages.size(); ++i)
                if (m_messages[i].rfind(prefix, 0) == 0) {
                    found = i;
                    return true;
                }
            return false;
        },
        timeoutMs);
    if (!ok)
        return {};
    m_taken = found + 1;
    return m_messages[found];
}

std::vector<std::string> Client::drain()
{
    const std::size_t from = m_taken;
    send("GET_LOG***");
    const std::string reply = takeStartingWith("LOG_FILE");
    std::vector<std::string> out;
    for (std::size_t i = from; i + 1 < m_taken; ++i)
        out.push_back(m_messages[i]);
    if (reply.empty())
        out.push_back("<no reply to GET_LOG>");
    return out;
}

bool Client::waitClosed(int timeoutMs)
{
    return waitFor([this] { return m_closed; }, timeoutMs);
}

std::string Client::login(const std::string& user, const std::string& password)
{
    send("LOGIN:" + user + ":" + password + "***");
    std::string reply;
    waitFor(
        [&] {
            for (std::size_t i = m_taken; i < m_messages.size(); ++i) {
                const std::string& m = m_messages[i];
                if (m == "LOGIN_SUCCESSFUL" || m == "INVALID_LOGIN" || m == "ALREADY_LOGGED_IN") {
                    reply = m;
                    m_taken = i + 1;
                    return true;
                }
            }
            return false;
        },
        5000);
    return reply;
}

std::vector<std::string> Client::join(std::string_view roomCode)
{
    send("CURRENT_QUESTION?***JOIN_ROOM:" + std::string(roomCode) + "***");
    std::vector<std::string> out;
    const std::size_t from = m_taken;
    const std::string time = takeStartingWith("Time:");
    if (time.empty())
        return out;
    for (std::size_t i = from; i < m_taken; ++i)
        out.push_back(m_messages[i]);
    return out;
}

} // namespace server_tests
