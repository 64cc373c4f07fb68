#include "game/loginpanel.h"

#include "game/loginfile.h"
#include "game/mainpanels.h"
#include "game/menucommands.h"
#include "game/rooms.h"
#include "game/round.h"
#include "game/serversession.h"
#include "net/connection.h"
#include "net/requests.h"

namespace game {

LoginPanel::LoginPanel(forms::MainWindowControls& controls, common::Dialogs& dialogs,
                       SecretStore& secrets, std::filesystem::path loginFile,
                       ServerSession& session, Rooms& rooms, Round& round, MenuCommands& menus)
    : m_controls(controls), m_dialogs(dialogs), m_secrets(secrets),
      m_loginFile(std::move(loginFile)), m_session(session), m_rooms(rooms), m_round(round),
      m_menus(menus)
{
}

void LoginPanel::claimLoginFileWith(std::function<std::filesystem::path()> claim)
{
    m_claim = std::move(claim);
}

const std::filesystem::path& LoginPanel::loginFile()
{
    if (m_claim) {
        m_loginFile = m_claim();
        m_claim = nullptr;
    }
    return m_loginFile;
}

void LoginPanel::show()
{
    showMainPanel(m_controls, m_controls.pnlLogin);
}

void LoginPanel::logIn()
{
    auto& login = m_controls.Button4;
    if (m_session.reconnecting()) {
        // The click stops the session's own attempts; the next one logs in as typed.
        m_session.close();
        m_controls.lblStatus.setCaption("Idle.");
        login.setEnabled(true);
        return;
    }
    login.setEnabled(false);

    auto& rooms = m_controls.combobox1;
    if (rooms.itemIndex() <= 0) {
        m_dialogs.information("You must select an initial room to enter.  There is no "
                              "charge to enter any room.");
        rooms.setFocus();
        login.setEnabled(true);
        return;
    }
    m_rooms.enterFromLogin();
    auto& status = m_controls.lblStatus;
    status.setCaption("Connecting...");
    m_session.close();
    m_session.setCredentials(m_controls.txtUserName.text(), m_controls.txtPassword.text());
    rememberLogin();
    try {
        m_session.open();
    } catch (const net::HostNotSetError&) {
        // Nothing is connecting: leave the panel as it was before the click, so the user can
        // fix the host and try again, and let the boundary show the error.
        status.setCaption("Idle.");
        login.setEnabled(true);
        throw;
    }
}

void LoginPanel::rememberLogin()
{
    // A password that cannot be protected is not remembered at all: never in the clear.
    RememberedLogin remembered{
        m_controls.txtUserName.text(),
        m_secrets.protect(m_controls.txtPassword.text()).value_or(std::string()),
        m_rooms.current(),
    };
    // A login file that cannot be written costs only the convenience; the login goes on.
    writeLoginFile(loginFile(), remembered);
}

bool LoginPanel::fillRememberedLogin()
{
    const auto remembered = readLoginFile(loginFile());
    if (!remembered)
        return false;
    m_controls.txtUserName.setText(remembered->userName);
    // Lines from before protection hold the password itself; a protected line that no longer
    // opens (key gone, another account) just leaves the password to be typed again.
    const std::string& line = remembered->passwordLine;
    m_controls.txtPassword.setText(
        m_secrets.isProtected(line) ? m_secrets.unprotect(line).value_or("") : line);
    auto& rooms = m_controls.combobox1;
    rooms.setItemIndex(rooms.items().indexOfIgnoringCase(remembered->room));
    return true;
}

void LoginPanel::fillLogin(std::string_view userName, std::string_view password)
{
    m_controls.txtUserName.setText(std::string(userName));
    m_controls.txtPassword.setText(std::string(password));
}

void LoginPanel::serverUnavailable()
{
    m_controls.lblStatus.setCaption("Idle.");
    m_dialogs.information("The server is unavailable, or there is a problem with your "
                          "Internet connection.  Please try to connect again.");
    m_controls.Button4.setEnabled(true);
}

void LoginPanel::loginSucceeded()
{
    // The session's own login goes back to the room it left, whatever was picked on the login
    // panel while it was being answered: another room would give up a place kept there.
    if (m_session.phase() == ServerSession::Phase::Reconnecting)
        m_rooms.showCurrentInLists();
    m_session.loggedIn();
    m_rooms.setRoomRowUsable(true);
    m_controls.ComboBox2.setVisible(true);
    m_controls.Button1.setVisible(true);
    m_controls.Label17.setVisible(true);
    m_controls.lblStatus.setCaption("Login Successful!");
    m_controls.form().self().setCaption("Quizmint - Welcome User " + m_session.userName() +
                                        "/Current Room: " + m_controls.combobox1.selectedItem());
    m_controls.lblCurrentRoom.setCaption("Current Room: " + m_rooms.current());
    // A line that went down with the welcome has ended the session and shown the login panel:
    // joining a room and covering that panel with the question panel would strand the player.
    if (!m_session.send(net::CurrentQuestionQuery()))
        return;
    m_round.learnPlaceFromRoom();
    m_rooms.changeRoom(RoomPicker::LoginPanel);
    showMainPanel(m_controls, m_controls.pnlQuestion);
    // The Login button stays disabled: the user is in.
}

void LoginPanel::loginRejected()
{
    m_round.stopCompeting();
    m_session.close();
    m_controls.lblStatus.setCaption("Idle.");
    m_controls.Button4.setEnabled(true);
    m_controls.txtUserName.setFocus();
    show();
    if (m_dialogs.confirm(
            "You have entered an invalid login. Would you like to open a new account?"))
        m_menus.openNewAccount();
}

void LoginPanel::notLoggedIn()
{
    m_round.stopCompeting();
    m_session.close();
    m_rooms.setRoomRowUsable(false);
    m_dialogs.information("You have not yet logged in.  Please do so.");
    // The login panel covers the question panel; the status keeps its caption.
    m_controls.pnlLogin.setVisible(true);
    m_controls.Button4.setEnabled(true);
}

void LoginPanel::connectionLost(std::string status)
{
    m_round.connectionLost();
    m_rooms.setRoomRowUsable(false);
    m_controls.lblStatus.setCaption(std::move(status));
    m_controls.pnlLogin.setVisible(true);
    m_controls.Button4.setEnabled(true);
}

void LoginPanel::showStatus(std::string status)
{
    m_controls.lblStatus.setCaption(std::move(status));
}

bool LoginPanel::reconnectRefusedAsLoggedIn()
{
    if (m_session.phase() != ServerSession::Phase::Reconnecting)
        return false;
    m_session.retryLater();
    return true;
}

void LoginPanel::prepareRejoin()
{
    m_rooms.showCurrentInLists();
}

} // namespace game
