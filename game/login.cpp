// The login panel: the Login button, and the remembered login in "login.dat".

#include "game/mainwindowlogic.h"

#include "game/loginfile.h"

namespace game {

void MainWindowLogic::logIn()
{
    auto& login = control("Button4");
    login.setEnabled(false);

    auto& rooms = control("combobox1");
    if (rooms.itemIndex() <= 0) {
        m_deps.dialogs.information("You must select an initial room to enter.  There is no "
                                   "charge to enter any room.");
        rooms.setFocus();
        login.setEnabled(true);
        return;
    }
    control("ComboBox2").setItemIndex(rooms.itemIndex());
    m_currentRoom = rooms.selectedItem();
    auto& status = control("lblStatus");
    status.setCaption("Connecting...");
    m_deps.connection.setActive(false);
    m_userName = control("txtUserName").text();
    m_password = control("txtPassword").text();
    rememberLogin();
    try {
        m_deps.connection.setActive(true);
    } catch (const net::HostNotSetError&) {
        // Nothing is connecting: leave the panel as it was before the click, so the user can
        // fix the host and try again, and let the boundary show the error.
        status.setCaption("Idle.");
        login.setEnabled(true);
        throw;
    }
}

void MainWindowLogic::rememberLogin()
{
    // A password that cannot be protected is not remembered at all: never in the clear.
    RememberedLogin remembered{
        control("txtUserName").text(),
        m_deps.secrets.protect(control("txtPassword").text()).value_or(std::string()),
        m_currentRoom,
    };
    // A login file that cannot be written costs only the convenience; the login goes on.
    writeLoginFile(m_deps.executableFolder / kLoginFileName, remembered);
}

bool MainWindowLogic::fillRememberedLogin()
{
    const auto remembered = readLoginFile(m_deps.executableFolder / kLoginFileName);
    if (!remembered)
        return false;
    control("txtUserName").setText(remembered->userName);
    // Lines from before protection hold the password itself; a protected line that no longer
    // opens (key gone, another account) just leaves the password to be typed again.
    const std::string& line = remembered->passwordLine;
    control("txtPassword")
        .setText(m_deps.secrets.isProtected(line) ? m_deps.secrets.unprotect(line).value_or("")
                                                  : line);
    auto& rooms = control("combobox1");
    rooms.setItemIndex(rooms.items().indexOfIgnoringCase(remembered->room));
    return true;
}

} // namespace game
