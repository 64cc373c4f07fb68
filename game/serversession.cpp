/*
 * Runs the main connection as a small state machine: m_phase decides what each connection event
 * means. A login goes out on connect, received text goes trimmed to the dispatcher, and a drop
 * after an accepted login starts a cycle of countdown and attempt when a timer is set. That cycle
 * runs until loggedIn() ends it, close() stops it or the pauses run out. Connection events and
 * timer ticks pass through common::runHandler, while open() lets its exceptions reach the caller.
 */
#include "game/serversession.h"

#include "common/handlerguard.h"
#include "common/text.h"
#include "game/dispatcher.h"
#include "game/loginpanel.h"
#include "net/requests.h"

#include <iterator>

namespace game {

namespace {

constexpr std::string_view kLost = "The connection to the server was lost.";
// The status line holds about fifty characters of its bold type; longer texts lose both ends.
constexpr std::string_view kGivenUp = "Could not reconnect. Please log in again.";
constexpr std::string_view kAttempting = "Connection lost. Reconnecting (click Login to stop)";

std::string waitingText(int seconds)
{
    return "Connection lost. Retry in " + std::to_string(seconds) + " s (click Login to stop)";
}

} // namespace

ServerSession::ServerSession(net::Connection& connection, common::Dialogs& dialogs,
                             Dispatcher& dispatcher, LoginPanel& loginPanel)
    : m_connection(connection), m_dialogs(dialogs), m_dispatcher(dispatcher),
      m_loginPanel(loginPanel)
{
    m_connection.setEvents(this);
}

ServerSession::~ServerSession()
{
    // The timer's callback and the connection's events both point at this object, so both are cut
    // off before it goes.
    if (m_timer)
        m_timer->stop();
    m_connection.setEvents(nullptr);
}

void ServerSession::setCredentials(std::string userName, std::string password)
{
    m_userName = std::move(userName);
    m_password = std::move(password);
}

void ServerSession::open()
{
    if (m_timer)
        m_timer->stop();
    m_attempt = 0;
    // Whatever an earlier connection left unterminated is no start of this one's messages.
    m_dispatcher.resetPending();
    // Set before switching on, because the connection's events are judged by the phase.
    m_phase = Phase::LoggingIn;
    try {
        m_connection.setActive(true);
    } catch (...) {
        m_phase = Phase::Idle;
        throw;
    }
}

void ServerSession::close()
{
    if (m_timer)
        m_timer->stop();
    // Idle comes first: a close event arriving during the switch-off would then start no retry.
    m_phase = Phase::Idle;
    m_attempt = 0;
    m_connection.setActive(false);
}

bool ServerSession::send(std::string_view request)
{
    try {
        m_connection.sendText(request);
        return true;
    } catch (const net::NotConnectedError&) {
        // The raw socket error means nothing to a player; what it means for the game is that
        // the session is over. While reconnecting the status already says so.
        if (!reconnecting()) {
            close();
            m_loginPanel.connectionLost(std::string(kLost));
        }
        return false;
    }
}

void ServerSession::loggedIn()
{
    if (m_timer)
        m_timer->stop();
    m_phase = Phase::LoggedIn;
    m_attempt = 0;
}

void ServerSession::retryLater()
{
    // Outside an attempt of the session's own there is no retry cycle to continue.
    if (m_phase != Phase::Reconnecting)
        return;
    m_connection.setActive(false);
    scheduleAttempt();
}

void ServerSession::onConnected()
{
    common::runHandler(m_dialogs, [this] { sendLogin(); });
}

void ServerSession::onConnectFailed()
{
    common::runHandler(m_dialogs, [this] { reportServerUnavailable(); });
}

void ServerSession::onDataAvailable()
{
    common::runHandler(m_dialogs, [this] { receiveAvailable(); });
}

void ServerSession::onClose()
{
    common::runHandler(m_dialogs, [this] { connectionClosed(); });
}

void ServerSession::sendLogin()
{
    send(net::LoginRequest(m_userName, m_password));
}

void ServerSession::reportServerUnavailable()
{
    if (m_phase == Phase::Reconnecting) {
        // No box for each failed attempt: the status line counts down to the next one.
        m_connection.setActive(false);
        scheduleAttempt();
        return;
    }
    // The failed attempt stays on until the next Login click.
    m_phase = Phase::Idle;
    m_loginPanel.serverUnavailable();
}

void ServerSession::receiveAvailable()
{
    // Trimmed in place: a crowded room's burst is megabytes, handed on without a copy.
    std::string received = m_connection.readAvailable();
    // The offset is taken while the view still matches the buffer, and the tail is cut before the
    // head so that it stays valid. With two blanks, "ab" and one blank, from is 2, the resize
    // leaves 4 characters and the erase leaves "ab".
    const std::string_view kept = common::trimmed(received);
    const auto from = static_cast<std::size_t>(kept.data() - received.data());
    received.resize(from + kept.size());
    received.erase(0, from);
    m_dispatcher.receiveOwned(std::move(received));
}

void ServerSession::connectionClosed()
{
    m_connection.setActive(false);
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Waiting:
        return;
    // A login that was never accepted is not retried.
    case Phase::LoggingIn:
        lost();
        return;
    case Phase::LoggedIn:
        if (!m_timer) {
            lost();
            return;
        }
        m_attempt = 0;
        scheduleAttempt();
        return;
    // m_attempt is kept here, so the pauses go on growing.
    case Phase::Reconnecting:
        scheduleAttempt();
        return;
    }
}

void ServerSession::lost()
{
    close();
    m_loginPanel.connectionLost(std::string(kLost));
}

// Needs m_timer: the cycle starts only in connectionClosed(), which checks for one. m_attempt
// indexes the pause and is then raised, so the first drop waits 1 s as attempt 1; after the tenth
// attempt fails, the session gives up.
void ServerSession::scheduleAttempt()
{
    if (m_attempt >= static_cast<int>(std::size(kRetryPauses))) {
        giveUp();
        return;
    }
    m_secondsLeft = kRetryPauses[m_attempt];
    ++m_attempt;
    m_phase = Phase::Waiting;
    m_loginPanel.connectionLost(waitingText(m_secondsLeft));
    m_timer->start(std::chrono::seconds(1),
                   [this] { common::runHandler(m_dialogs, [this] { tick(); }); });
}

void ServerSession::tick()
{
    if (m_phase != Phase::Waiting)
        return;
    // A pause of 4 shows 3, 2 and 1, and the fourth tick makes the attempt.
    if (--m_secondsLeft > 0) {
        m_loginPanel.showStatus(waitingText(m_secondsLeft));
        m_timer->start(std::chrono::seconds(1),
                       [this] { common::runHandler(m_dialogs, [this] { tick(); }); });
        return;
    }
    attemptNow();
}

void ServerSession::attemptNow()
{
    m_phase = Phase::Reconnecting;
    m_loginPanel.showStatus(std::string(kAttempting));
    m_loginPanel.prepareRejoin();
    m_dispatcher.resetPending();
    m_connection.setActive(false);
    try {
        m_connection.setActive(true);
    } catch (const net::HostNotSetError&) {
        giveUp();
    }
}

void ServerSession::giveUp()
{
    // Closing first means reconnecting() is already false when the panel is told.
    close();
    m_loginPanel.connectionLost(std::string(kGivenUp));
}

} // namespace game
