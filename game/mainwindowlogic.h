#pragma once

#include "common/dialogs.h"
#include "common/form.h"
#include "common/settings.h"
#include "forms/mainwindowcontrols.h"
#include "game/dispatcher.h"
#include "game/fileplaces.h"
#include "game/loginpanel.h"
#include "game/loginprompt.h"
#include "game/menucommands.h"
#include "game/otherwindows.h"
#include "game/playerlists.h"
#include "game/rooms.h"
#include "game/round.h"
#include "game/secretstore.h"
#include "game/serversession.h"
#include "net/connection.h"

#include <filesystem>

namespace game {

// The main window's logic, composed of the parts that each own one concern of it. Its view is
// the model `form()`, whose controls carry the designed names; the window layer mirrors it into
// widgets and calls the parts' methods through its wiring table.
class MainWindowLogic final {
public:
    struct Dependencies {
        net::Connection& connection;
        common::Dialogs& dialogs;
        common::Shell& shell;
        common::Application& application;
        SecretStore& secrets;
        common::Settings settings;
        // "login.dat", "ip.txt" and the help file.
        FilePlaces files;
    };

    // Builds the controls as the window's form designs them, takes the connection's events and
    // starts the window: the server host from "ip.txt", the login panel in front.
    explicit MainWindowLogic(Dependencies deps);
    MainWindowLogic(const MainWindowLogic&) = delete;
    MainWindowLogic& operator=(const MainWindowLogic&) = delete;

    common::Form& form() { return m_controls.form(); }
    const common::Form& form() const { return m_controls.form(); }
    forms::MainWindowControls& controls() { return m_controls; }
    // The windows created after this one: those it opens, and the records window, which
    // takes the transaction log.
    void connectWindows(OtherWindows& windows, LogReceiver& records);
    // The timer of the session's own reconnecting after a drop; without one a drop only ends
    // the session.
    void setReconnectTimer(common::Timer& timer) { m_session.setRetryTimer(&timer); }
    // The desktop's ways of calling the player back; without them the window never asks.
    void setAttentionPort(AttentionPort& port) { m_round.attention().setPort(&port); }

    ServerSession& session() { return m_session; }
    const ServerSession& session() const { return m_session; }
    Dispatcher& dispatcher() { return m_dispatcher; }
    const Dispatcher& dispatcher() const { return m_dispatcher; }
    PlayerLists& players() { return m_players; }
    Rooms& rooms() { return m_rooms; }
    const Rooms& rooms() const { return m_rooms; }
    Round& round() { return m_round; }
    const Round& round() const { return m_round; }
    LoginPanel& loginPanel() { return m_loginPanel; }
    LoginPrompt& loginPrompt() { return m_loginPrompt; }
    MenuCommands& menus() { return m_menus; }
    const MenuCommands& menus() const { return m_menus; }

private:
    void start();
    void readHostFile();

    Dependencies m_deps;
    forms::MainWindowControls m_controls;
    PlayerLists m_players;
    ServerSession m_session;
    Dispatcher m_dispatcher;
    Round m_round;
    Rooms m_rooms;
    MenuCommands m_menus;
    LoginPanel m_loginPanel;
    LoginPrompt m_loginPrompt;
};

} // namespace game
