#include "accounts.h"

#include "demobots.h"

#include "net/framing.h"
#include "net/messages.h"

#include <QTcpSocket>

namespace server {

using net::Tag;

namespace {

constexpr std::size_t kLockoutFailures = 5;
constexpr auto kLockoutWindow = std::chrono::minutes(10);

} // namespace

Accounts::Accounts(const ServerConfig& config, Storage& storage, Connections& connections,
                   const ServerLog& log)
    : m_config(config), m_storage(storage), m_connections(connections), m_log(log),
      m_hasher(config.passwordLimits)
{
    // Unknown names still cost one verification, so the reply time does not tell whether an
    // account exists.
    m_dummyHash = m_hasher.hash("no such account");
}

void Accounts::refuseLogin(Session& s, const std::string& why)
{
    log(s.label() + ": login refused, " + why);
    m_connections.send(s, net::serverMessage(Tag::InvalidLogin));
    m_connections.close(s, Connections::CloseMode::Graceful);
}

void Accounts::logIn(Session& s, const request::Login& login)
{
    std::optional<Account> account;
    if (login.userValid && login.passwordValid)
        account = m_storage.accountByName(login.user);
    if (!account) {
        if (login.passwordValid)
            m_hasher.verify(m_dummyHash, login.password);
        refuseLogin(s, "unknown account or malformed login");
        return;
    }
    const Clock::time_point now = m_config.now();
    auto& failures = m_failures[account->id];
    while (!failures.empty() && now - failures.front() >= kLockoutWindow)
        failures.pop_front();
    if (failures.size() >= kLockoutFailures) {
        refuseLogin(s, "account " + account->name + " is locked after " +
                           std::to_string(kLockoutFailures) + " failed logins");
        return;
    }
    if (isDemoBot(*account)) {
        if (!demoBotKeyMatches(m_config.demoBotKey, login.password)) {
            failures.push_back(now);
            refuseLogin(s, m_config.demoBotKey.empty()
                               ? "bot " + account->name + " needs a demo server"
                               : "wrong key for bot " + account->name);
            return;
        }
    } else if (!m_hasher.verify(account->passwordHash, login.password)) {
        failures.push_back(now);
        refuseLogin(s, "wrong password for " + account->name);
        return;
    }
    m_failures.erase(account->id);

    if (const auto online = m_online.find(account->id); online != m_online.end()) {
        Session* other = m_connections.find(online->second);
        if (other && !other->closing && other->socket->state() == QAbstractSocket::ConnectedState) {
            log(s.label() + ": " + account->name + " is already logged in on connection " +
                std::to_string(other->id));
            m_connections.send(s, net::serverMessage(Tag::AlreadyLoggedIn));
            m_connections.close(s, Connections::CloseMode::Graceful);
            return;
        }
        // The other connection is on its way out (we are closing it, or its peer has gone and
        // the drop is still queued) but still sits in its room holding the account's buy-in.
        // It leaves now, settling that buy-in, so that the account never plays on two
        // connections at once: a second buy-in would find the first one's stake still open.
        if (other)
            m_connections.drop(other->id);
    }
    s.accountId = account->id;
    // The name as typed (it equals the account's ignoring case): the client looks its own
    // entry up in the player lists by the name it typed, letter case included.
    s.name = net::wireSafe(login.user);
    m_online[account->id] = s.id;
    log(s.label() + ": " + account->name + " logged in");
    m_connections.send(s, net::serverMessage(Tag::LoginSuccessful));
}

void Accounts::loggedOut(const Session& s)
{
    if (!s.accountId)
        return;
    const auto online = m_online.find(*s.accountId);
    if (online != m_online.end() && online->second == s.id)
        m_online.erase(online);
}

void Accounts::createAccount(Session& s, const request::NewAccount& application)
{
    using Problem = request::NewAccount::Problem;
    const auto reply = [&](bool created, const std::string& what) {
        log(s.label() + ": new account " + what);
        m_connections.send(s, std::string(created ? net::kAccountCreated : net::kUsernameTaken) +
                                  std::string(net::kTerminator));
        m_connections.close(s, Connections::CloseMode::Graceful);
    };
    const auto& fields = application.fields;
    const std::string name = ServerLog::printable(fields.userName, kMaxUserName);
    switch (application.problem) {
    case Problem::Malformed:
        reply(false, "refused, malformed request");
        return;
    case Problem::UserName:
        reply(false, "refused, invalid user name \"" + name + "\"");
        return;
    case Problem::Password:
        reply(false, name + " refused, invalid password");
        return;
    case Problem::Email:
        reply(false, name + " refused, e-mail address without @");
        return;
    case Problem::TooLong:
        reply(false, name + " refused, a field is too long");
        return;
    case Problem::None:
        break;
    }
    if (m_storage.accountByName(fields.userName)) {
        reply(false, name + " refused, name taken");
        return;
    }
    // Hash before the write lock is taken: it is the slow part.
    NewAccount account{std::string(fields.firstName), std::string(fields.lastName),
                       std::string(fields.email), std::string(fields.userName),
                       m_hasher.hash(fields.password)};
    m_connections.writing();
    if (!m_storage.createAccount(account)) {
        reply(false, name + " refused, name taken");
        return;
    }
    reply(true, name + " created");
}

} // namespace server
