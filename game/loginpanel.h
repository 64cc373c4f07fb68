#pragma once

#include "common/dialogs.h"
#include "common/form.h"
#include "forms/mainwindowcontrols.h"
#include "game/secretstore.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace game {

class MenuCommands;
class Rooms;
class Round;
class ServerSession;

// The login panel: the Login button, the remembered login in "login.dat", and what each
// outcome of a login does to the window.
class LoginPanel final {
public:
    LoginPanel(forms::MainWindowControls& controls, common::Dialogs& dialogs, SecretStore& secrets,
               std::filesystem::path loginFile, ServerSession& session, Rooms& rooms, Round& round,
               MenuCommands& menus);

    // From now on the login file is the one `claim` names, asked for when the login is first
    // read or written: a running client's own file, claimed then rather than at start.
    void claimLoginFileWith(std::function<std::filesystem::path()> claim);

    // The login panel in front of the question panel.
    void show();

    void logIn();
    // Writes the typed login to "login.dat"; the password only protected, or not at all.
    void rememberLogin();
    // Fills the panel from "login.dat"; false when there is none.
    bool fillRememberedLogin();
    // Fills the panel with a login made elsewhere (a new account's), ready to press Login.
    void fillLogin(std::string_view userName, std::string_view password);

    void serverUnavailable();
    void loginSucceeded();
    void loginRejected();
    void notLoggedIn();

    // The main connection is gone: the player takes no part in the round any more, and the
    // login panel is in front and usable, with `status` saying why.
    void connectionLost(std::string status);
    void showStatus(std::string status);
    // Before a login of the session's own: the login enters the room the player was in.
    void prepareRejoin();
    // ALREADY_LOGGED_IN: true when it answered the session's own login after a drop, which
    // then tries again later; false for a login of the player's.
    bool reconnectRefusedAsLoggedIn();

private:
    const std::filesystem::path& loginFile();

    forms::MainWindowControls& m_controls;
    common::Dialogs& m_dialogs;
    SecretStore& m_secrets;
    std::filesystem::path m_loginFile;
    std::function<std::filesystem::path()> m_claim;
    ServerSession& m_session;
    Rooms& m_rooms;
    Round& m_round;
    MenuCommands& m_menus;
};

} // namespace game
