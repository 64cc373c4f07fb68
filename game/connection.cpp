// The main connection's four events.

#include "game/tform1.h"

#include "common/handlerguard.h"
#include "common/text.h"
#include "net/requests.h"

namespace game {

void TForm1::onConnected()
{
    common::runHandler(m_deps.dialogs, [this] { fndTCPClient1Connected(); });
}

void TForm1::onConnectFailed()
{
    common::runHandler(m_deps.dialogs, [this] { fndTCPClient1ConnectFailed(); });
}

void TForm1::onDataAvailable()
{
    common::runHandler(m_deps.dialogs, [this] { fndTCPClient1DataAvailable(); });
}

void TForm1::onClose()
{
    common::runHandler(m_deps.dialogs, [this] { fndTCPClient1Close(); });
}

void TForm1::fndTCPClient1Connected()
{
    m_deps.fndTCPClient1.sendText(net::LoginRequest(m_UserName, m_Password));
}

void TForm1::fndTCPClient1ConnectFailed()
{
    control("lblStatus").setCaption("Idle.");
    m_deps.dialogs.information("The server is unavailable, or there is a problem with your "
                               "Internet connection.  Please try to connect again.");
    control("Button4").setEnabled(true);
}

void TForm1::fndTCPClient1DataAvailable()
{
    const std::string received = m_deps.fndTCPClient1.readAvailable();
    ProcessData(common::trimmed(received));
}

void TForm1::fndTCPClient1Close()
{
    m_deps.fndTCPClient1.setActive(false);
}

} // namespace game
