#include "game/serversession.h"

#include "common/handlerguard.h"
#include "common/text.h"
#include "game/dispatcher.h"
#include "game/loginpanel.h"
#include "net/requests.h"

namespace game {

ServerSession::ServerSession(net::Connection& connection, common::Dialogs& dialogs,
                             Dispatcher& dispatcher, LoginPanel& loginPanel)
    : m_connection(connection), m_dialogs(dialogs), m_dispatcher(dispatcher),
      m_loginPanel(loginPanel)
{
    m_connection.setEvents(this);
}

ServerSession::~ServerSession()
{
    m_connection.setEvents(nullptr);
}

void ServerSession::setCredentials(std::string userName, std::string password)
{
    m_userName = std::move(userName);
    m_password = std::move(password);
}

void ServerSession::open()
{
    m_connection.setActive(true);
}

void ServerSession::close()
{
    m_connection.setActive(false);
}

void ServerSession::send(std::string_view request)
{
    m_connection.sendText(request);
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
    m_loginPanel.serverUnavailable();
}

void ServerSession::receiveAvailable()
{
    const std::string received = m_connection.readAvailable();
    m_dispatcher.receive(common::trimmed(received));
}

void ServerSession::connectionClosed()
{
    close();
}

} // namespace game
