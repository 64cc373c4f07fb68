/*
 * Logs sessions in and creates accounts, with the password hashing given to a pool so that it can
 * run off the event loop. logIn and createAccount check the request, then startCheck submits a job
 * and marks the session as waiting; the job sends its result through onLoop to loginChecked or
 * accountHashed, which look the session up again by id, since it may have gone meanwhile.
 * Sessions, storage and the maps m_inFlight and m_online are touched on the loop only. admit
 * completes a successful login and takes over an earlier session of the account.
 */
#include "accounts.h"

#include "demobots.h"
#include "room.h"

#include "net/framing.h"
#include "net/messages.h"

#include <QTcpSocket>

#include <sodium.h>

namespace server {

using net::Tag;

namespace {

constexpr int kLockoutFailures = 5;
constexpr auto kLockoutWindow = std::chrono::minutes(10);

// The password leaves memory as soon as it has been checked.
void wipe(std::string& secret)
{
    // An optimiser may drop a plain memset of memory that is not read again; sodium_memzero is
    // made not to be dropped. clear alone would only reset the length.
    if (!secret.empty())
        sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

// The log's reason for a new-account request refused as it was read.
std::string_view refusalReason(request::NewAccount::Problem problem)
{
    using Problem = request::NewAccount::Problem;
    switch (problem) {
    case Problem::Malformed:
        return "malformed";
    case Problem::UserName:
        return "invalid_name";
    case Problem::Password:
        return "invalid_password";
    case Problem::Email:
        return "invalid_email";
    case Problem::TooLong:
        return "field_too_long";
    case Problem::None:
        break;
    }
    return "none";
}

} // namespace

Accounts::Accounts(const ServerConfig& config, Storage& storage, Connections& connections,
                   const ServerLog& log, Metrics& metrics)
    : m_config(config), m_storage(storage), m_connections(connections), m_log(log),
      m_metrics(metrics),
      m_hasher(config.passwordLimits), m_wallAtStart(std::chrono::system_clock::now()),
      m_clockAtStart(config.now()),
      m_pool(config.hashOnLoop
                 ? HashPool(HashPool::OnCaller{}, std::max<std::size_t>(1, config.hashQueue))
                 : HashPool(config.hashWorkers, std::max<std::size_t>(1, config.hashQueue)))
{
    // Unknown names still cost one verification, so the reply time does not tell whether an
    // account exists.
    m_dummyHash = m_hasher.hash("no such account");
}

// The pool goes first (a member declared last), so no thread posts to m_loop once it is gone.
Accounts::~Accounts() = default;

// The system clock is read once, at construction; from then on m_config.now() supplies the elapsed
// time. Started at 1,000,000 ms with 5,000 ms gone by, this returns 1,005,000.
std::int64_t Accounts::wallMs() const
{
    const auto wall = m_wallAtStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                          m_config.now() - m_clockAtStart);
    return std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
}

// Called from the hash job. The call is queued even when the job runs on the loop's own thread, so
// the result is handled only after startCheck has counted the check and set waiting.
void Accounts::onLoop(std::function<void()> work)
{
    QMetaObject::invokeMethod(
        &m_loop, [this, work = std::move(work)] { m_connections.guarded(work); },
        Qt::QueuedConnection);
}

// The client gets the same INVALID_LOGIN whatever the reason, which goes only to the log and the
// metrics.
void Accounts::refuseLogin(Session& s, LoginRefusal reason, std::string_view account)
{
    m_log.event("login", {{"result", "refused"},
                          {"reason", word(reason)},
                          {"account", account},
                          {"conn", s.id},
                          {"addr", s.address}});
    m_metrics.loginRefused(reason);
    s.waiting = false;
    m_connections.send(s, net::serverMessage(Tag::InvalidLogin));
    m_connections.close(s, Connections::CloseMode::Graceful);
}

bool Accounts::lockedOut(std::int64_t accountId, const std::string& address)
{
    const std::int64_t since =
        wallMs() - std::chrono::duration_cast<std::chrono::milliseconds>(kLockoutWindow).count();
    // The fifth failure within the window locks: four still let the next attempt through, five
    // refuse it even with the right password.
    return m_storage.loginFailures(accountId, address, since) >= kLockoutFailures;
}

void Accounts::recordFailure(std::int64_t accountId, const std::string& address)
{
    const std::int64_t now = wallMs();
    m_connections.writing();
    m_storage.addLoginFailure(
        accountId, address, now,
        now - std::chrono::duration_cast<std::chrono::milliseconds>(kLockoutWindow).count());
}

// Starts the job if the address has a slot and the pool takes it. On false, nothing is counted,
// the session is not set waiting and why says which limit was hit; the caller must answer the
// session. On true, the job's result must reach checkDone once, or the slot stays taken.
bool Accounts::startCheck(Session& s, std::function<void()> job, LoginRefusal& why)
{
    std::size_t& inFlight = m_inFlight[s.address];
    if (inFlight >= m_config.loginsInFlightPerAddress) {
        why = LoginRefusal::AddressBusy;
        return false;
    }
    if (!m_pool.submit(std::move(job))) {
        // operator[] above made an entry of 0 for a new address; it is removed here so that a full
        // pool leaves no empty entries behind.
        if (inFlight == 0)
            m_inFlight.erase(s.address);
        why = LoginRefusal::ChecksFull;
        return false;
    }
    ++inFlight;
    s.waiting = true;
    return true;
}

// Takes the address and not the session, which may be gone by now. An entry that reaches 0 is
// erased, so the map does not grow with past addresses.
void Accounts::checkDone(const std::string& address)
{
    const auto it = m_inFlight.find(address);
    if (it != m_inFlight.end() && --it->second == 0)
        m_inFlight.erase(it);
}

void Accounts::logIn(Session& s, const request::Login& login)
{
    std::optional<Account> account;
    if (login.userValid && login.passwordValid)
        account = m_storage.accountByName(login.user);
    // Tested before the password is looked at, so a locked account costs no hash.
    if (account && lockedOut(account->id, s.address)) {
        refuseLogin(s, LoginRefusal::Locked, account->name);
        return;
    }
    if (account && isDemoBot(*account)) {
        // A key compared in constant time, no hash: it stays on the loop.
        if (!demoBotKeyMatches(m_config.demoBotKey, login.password)) {
            recordFailure(account->id, s.address);
            refuseLogin(s,
                        m_config.demoBotKey.empty() ? LoginRefusal::BotWithoutDemo
                                                    : LoginRefusal::WrongBotKey,
                        account->name);
            return;
        }
        admit(s, account->id, account->name, std::string(login.user));
        return;
    }
    if (!login.passwordValid) {
        refuseLogin(s, LoginRefusal::Malformed);
        return;
    }
    // The check outlives this call, so everything it needs is copied: the session's id in place of
    // a reference, and the name as its own string.
    PendingLogin pending{s.id, s.address, std::nullopt, {}, std::string(login.user)};
    // Stays the dummy hash for an unknown name; the empty accountId is what later marks the login
    // as unknown.
    std::string hash = m_dummyHash;
    if (account) {
        pending.accountId = account->id;
        pending.accountName = account->name;
        hash = account->passwordHash;
    }
    LoginRefusal why{};
    if (!startCheck(
            s,
            [this, pending = std::move(pending), hash = std::move(hash),
             password = std::string(login.password)]() mutable {
                if (m_config.beforeHash)
                    m_config.beforeHash();
                const bool right = m_hasher.verify(hash, password);
                wipe(password);
                onLoop([this, pending = std::move(pending), right] { loginChecked(pending, right); });
            },
            why))
        refuseLogin(s, why, pending.accountName);
}

void Accounts::loginChecked(const PendingLogin& pending, bool right)
{
    // Done before the early returns, so that the address gets its slot back on every path.
    checkDone(pending.address);
    Session* s = m_connections.find(pending.sessionId);
    // It may have gone (or been closed) while its password was checked.
    if (s && (!s->waiting || s->closing || s->held))
        s = nullptr;
    // Tested before right: a password equal to the dummy hash's own text would verify, and must
    // still be refused.
    if (!pending.accountId) {
        if (s)
            // Not the name typed: a password typed into the name field would land here.
            refuseLogin(*s, LoginRefusal::UnknownAccount);
        return;
    }
    if (!right) {
        // Counted even when the guesser has hung up before the answer.
        recordFailure(*pending.accountId, pending.address);
        if (s) {
            refuseLogin(*s, LoginRefusal::WrongPassword, pending.accountName);
        } else {
            m_log.event("login", {{"result", "refused"},
                                  {"reason", word(LoginRefusal::WrongPassword)},
                                  {"account", pending.accountName},
                                  {"conn", pending.sessionId},
                                  {"addr", pending.address},
                                  {"note", "the connection had gone"}});
            m_metrics.loginRefused(LoginRefusal::WrongPassword);
        }
        return;
    }
    if (!s) {
        m_log.event("login", {{"result", "gone"},
                              {"account", pending.accountName},
                              {"conn", pending.sessionId},
                              {"addr", pending.address}});
        return;
    }
    // Guesses checked beside this one may have locked the account for this address since.
    if (lockedOut(*pending.accountId, pending.address)) {
        // For example, four failures are on record and a wrong and a right guess are checked
        // together. Both passed the test in logIn; the wrong one finishes first and makes five, so
        // the right one is refused here.
        refuseLogin(*s, LoginRefusal::Locked, pending.accountName);
        return;
    }
    // A start of 0 counts old failures too, not just those in the window. Asking first saves a
    // write when there is nothing to clear.
    if (m_storage.loginFailures(*pending.accountId, pending.address, 0) > 0) {
        m_connections.writing();
        m_storage.clearLoginFailures(*pending.accountId, pending.address);
    }
    admit(*s, *pending.accountId, pending.accountName, pending.typedName);
    m_connections.resume(*s);
}

void Accounts::admit(Session& s, std::int64_t accountId, const std::string& accountName,
                     const std::string& typedName)
{
    s.waiting = false;
    s.accountId = accountId;
    // The name as typed (it equals the account's ignoring case): the client looks its own
    // entry up in the player lists by the name it typed, letter case included.
    s.name = net::wireSafe(typedName);
    m_connections.loggedIn(s);
    if (const auto online = m_online.find(accountId); online != m_online.end()) {
        if (Session* other = m_connections.find(online->second); other && other != &s) {
            // The right password takes the session over: a client back after a network drop
            // often finds its old connection still open here, or its place kept. The place
            // (and any buy-in and answer in it) moves to the new connection, so the account
            // never plays on two connections at once.
            m_log.event("takeover", {{"account", accountName},
                                     {"conn", s.id},
                                     {"addr", s.address},
                                     {"from_conn", other->id}});
            // The place moves before the old session is dropped or closed, while the old one still
            // holds it.
            if (other->room)
                other->room->handOver(*other, s);
            if (other->held) {
                m_connections.drop(other->id);
            } else {
                m_connections.send(*other, net::serverMessage(Tag::AlreadyLoggedIn));
                m_connections.close(*other, Connections::CloseMode::Graceful);
            }
        }
    }
    m_online[accountId] = s.id;
    if (m_admitted)
        m_admitted(s);
    m_metrics.loginAccepted();
    m_log.event("login", {{"result", "ok"},
                          {"account", accountName},
                          {"conn", s.id},
                          {"addr", s.address}});
    m_connections.send(s, net::serverMessage(Tag::LoginSuccessful));
}

Session* Accounts::playing(std::int64_t accountId)
{
    // Null when the account is not online, and also when its entry names a session that
    // m_connections no longer finds.
    const auto online = m_online.find(accountId);
    return online == m_online.end() ? nullptr : m_connections.find(online->second);
}

void Accounts::loggedOut(const Session& s)
{
    if (!s.accountId)
        return;
    const auto online = m_online.find(*s.accountId);
    // Session 7 taken over by session 9 leaves the entry at 9; when 7 logs out later, the ids
    // differ and the account stays online.
    if (online != m_online.end() && online->second == s.id)
        m_online.erase(online);
}

void Accounts::createAccount(Session& s, const request::NewAccount& application)
{
    using Problem = request::NewAccount::Problem;
    const auto& fields = application.fields;
    const std::string name = ServerLog::printable(fields.userName, kMaxUserName);
    if (application.problem != Problem::None) {
        answerNewAccount(s, name, false, refusalReason(application.problem));
        return;
    }
    // Saves a hash for a name already taken, but does not decide: the name can still go while the
    // password is hashed.
    if (m_storage.accountByName(fields.userName)) {
        answerNewAccount(s, name, false, "name_taken");
        return;
    }
    NewAccount account{std::string(fields.firstName), std::string(fields.lastName),
                       std::string(fields.email), std::string(fields.userName), {}};
    const std::uint64_t id = s.id;
    const std::string address = s.address;
    LoginRefusal why{};
    if (!startCheck(
            s,
            [this, id, address, account = std::move(account),
             password = std::string(fields.password)]() mutable {
                if (m_config.beforeHash)
                    m_config.beforeHash();
                account.passwordHash = m_hasher.hash(password);
                wipe(password);
                onLoop([this, id, address, account = std::move(account)]() mutable {
                    accountHashed(id, address, std::move(account));
                });
            },
            why))
        answerNewAccount(s, name, false, word(why));
}

void Accounts::accountHashed(std::uint64_t sessionId, const std::string& address,
                             NewAccount account)
{
    checkDone(address);
    Session* s = m_connections.find(sessionId);
    if (!s || !s->waiting || s->closing || s->held) {
        // No account is made for a client that cannot be told of it.
        m_log.event("new_account", {{"result", "gone"},
                                    {"account", ServerLog::printable(account.userName, kMaxUserName)},
                                    {"conn", sessionId},
                                    {"addr", address}});
        return;
    }
    m_connections.writing();
    // Two requests for one name can both pass the first test. The result here decides: the one
    // that gets false is answered as name_taken.
    const bool created = m_storage.createAccount(account);
    answerNewAccount(*s, ServerLog::printable(account.userName, kMaxUserName), created,
                     created ? "" : "name_taken");
}

// Each refusal, even a bad email or a full pool, reaches the client as USERNAME_TAKEN; the true
// reason is in the log alone. The two texts are no tags, so serverMessage is not used and the
// terminator is added by hand.
void Accounts::answerNewAccount(Session& s, std::string_view account, bool created,
                                std::string_view reason)
{
    m_log.event("new_account", {{"result", created ? "created" : "refused"},
                                {"reason", reason},
                                {"account", account},
                                {"conn", s.id},
                                {"addr", s.address}});
    s.waiting = false;
    m_connections.send(s, std::string(created ? net::kAccountCreated : net::kUsernameTaken) +
                              std::string(net::kTerminator));
    m_connections.close(s, Connections::CloseMode::Graceful);
}

} // namespace server
