#pragma once

#include "common/dialogs.h"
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
class ServerSession final : public net::ConnectionEvents {
public:
    ServerSession(net::Connection& connection, common::Dialogs& dialogs, Dispatcher& dispatcher,
                  LoginPanel& loginPanel);
    ~ServerSession() override;
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    net::Connection& connection() { return m_connection; }
    const std::string& userName() const { return m_userName; }
    const std::string& password() const { return m_password; }

    // The login the next connection sends.
    void setCredentials(std::string userName, std::string password);
    // Starts an attempt; throws net::HostNotSetError when there is no host.
    void open();
    // Off, without a close event.
    void close();
    void send(std::string_view request);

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
    net::Connection& m_connection;
    common::Dialogs& m_dialogs;
    Dispatcher& m_dispatcher;
    LoginPanel& m_loginPanel;
    std::string m_userName;
    std::string m_password;
};

} // namespace game
