#pragma once

#include "common/dialogs.h"
#include "common/timer.h"
#include "net/connection.h"

#include <string>
#include <string_view>

namespace game {

class Dispatcher;
class LoginPanel;

// The main connection's life cycle: it is opened for a login with the credentials held here,
// sends the login as soon as it is connected, hands every receive to the dispatcher and is
// switched off when it closes, when a login fails and when the window closes. Each of the
// connection's events is a handler boundary.
//
// A connection that ends after its login succeeded is won back by itself: with a timer, the
// same login is sent again after growing pauses until the server takes it or the attempts run
// out, and the login panel shows what is happening meanwhile.
class ServerSession final : public net::ConnectionEvents {
public:
    enum class Phase {
        Idle,         // off, or on without a login of its own
        LoggingIn,    // the player's own login, not answered yet
        LoggedIn,     // LOGIN_SUCCESSFUL came on this connection
        Waiting,      // dropped after a login; the next attempt is due later
        Reconnecting, // an attempt of its own, not answered yet
    };

    // Seconds of the pause before each attempt after a drop: about three minutes in all.
    static constexpr int kRetryPauses[] = {1, 2, 4, 8, 16, 30, 30, 30, 30, 30};

    ServerSession(net::Connection& connection, common::Dialogs& dialogs, Dispatcher& dispatcher,
                  LoginPanel& loginPanel);
    ~ServerSession() override;
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    net::Connection& connection() { return m_connection; }
    const std::string& userName() const { return m_userName; }
    const std::string& password() const { return m_password; }
    Phase phase() const { return m_phase; }
    bool reconnecting() const { return m_phase == Phase::Waiting || m_phase == Phase::Reconnecting; }
    // The attempt that is waiting or running since the drop, from 1; 0 when none.
    int attempt() const { return m_attempt; }

    // Without a timer a drop just ends the session.
    void setRetryTimer(common::Timer* timer) { m_timer = timer; }

    // The login the next connection sends.
    void setCredentials(std::string userName, std::string password);
    // Starts the player's own attempt; throws net::HostNotSetError when there is no host.
    void open();
    // Off, without a close event; any reconnecting stops.
    void close();
    // False, after the login panel has been told, when the connection is gone: the caller's
    // request did not go out.
    bool send(std::string_view request);
    // The server took the login on this connection.
    void loggedIn();
    // The server turned the session's own attempt away for now: off, and the next pause.
    void retryLater();

    // The connection's events.
    void onConnected() override;
    void onConnectFailed() override;
    void onDataAvailable() override;
    void onClose() override;

    void sendLogin();
    void reportServerUnavailable();
    void receiveAvailable();
    void connectionClosed();

private:
    void lost();
    void scheduleAttempt();
    void tick();
    void attemptNow();
    void giveUp();

    net::Connection& m_connection;
    common::Dialogs& m_dialogs;
    Dispatcher& m_dispatcher;
    LoginPanel& m_loginPanel;
    common::Timer* m_timer = nullptr;
    std::string m_userName;
    std::string m_password;
    Phase m_phase = Phase::Idle;
    int m_attempt = 0;
    int m_secondsLeft = 0;
};

} // namespace game
