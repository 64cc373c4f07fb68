// The main connection's four events.

#include "game/mainwindowlogic.h"

#include "common/handlerguard.h"
#include "common/text.h"
#include "net/requests.h"

namespace game {

void MainWindowLogic::onConnected()
{
    common::runHandler(m_deps.dialogs, [this] { sendLogin(); });
}

void MainWindowLogic::onConnectFailed()
{
    common::runHandler(m_deps.dialogs, [this] { reportServerUnavailable(); });
}

void MainWindowLogic::onDataAvailable()
{
    common::runHandler(m_deps.dialogs, [this] { receiveAvailable(); });
}

void MainWindowLogic::onClose()
{
    common::runHandler(m_deps.dialogs, [this] { connectionClosed(); });
}

// Runs at every successful connect, so a new connection logs in again. The verdict comes later as
// a message, handled by loginSuccessful or invalidLogin.
void MainWindowLogic::sendLogin()
{
    m_deps.connection.sendText(net::LoginRequest(m_userName, m_password));
}

void MainWindowLogic::reportServerUnavailable()
{
    control("lblStatus").setCaption("Idle.");
    m_deps.dialogs.information("The server is unavailable, or there is a problem with your "
                               "Internet connection.  Please try to connect again.");
    // The login button is enabled again only after the box returns, so the player can retry.
    control("Button4").setEnabled(true);
}

void MainWindowLogic::receiveAvailable()
{
    const std::string received = m_deps.connection.readAvailable();
    receive(common::trimmed(received));
}

void MainWindowLogic::connectionClosed()
{
    // The peer's close does not by itself make the connection inactive; without this call, a later
    // setActive(true) could pass for a repeat and open nothing.
    m_deps.connection.setActive(false);
}

} // namespace game
