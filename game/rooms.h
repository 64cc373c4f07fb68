#pragma once

#include "common/dialogs.h"
#include "common/form.h"
#include "common/money.h"
#include "forms/mainwindowcontrols.h"

#include <string>

namespace game {

class PlayerLists;
class Round;
class ServerSession;

// Where a room change was asked for: the room row's "Go!" button, or the login, which enters
// the room picked on the login panel.
enum class RoomPicker { RoomRow, LoginPanel };

// The room the player is in, its fee and prize, and the two room lists (the login panel's
// and the room row's), which always show the same room.
class Rooms final {
public:
    Rooms(forms::MainWindowControls& controls, common::Dialogs& dialogs, ServerSession& session,
          Round& round, PlayerLists& players);

    const std::string& current() const { return m_current; }
    // The room the login enters, as picked on the login panel.
    void enterFromLogin();
    // The buy-in fee and the prize of the current room.
    common::Money cost() const;
    common::Money prize() const;

    // Joins the room the room row shows, unless the player is competing where they are or the
    // room row is held (below).
    void changeRoom(RoomPicker picker);
    // The room row takes a change only while a login holds. While the session is down (and
    // while it wins itself back) a change could not reach the server, and the room it would
    // leave behind for the login back is the one where the server may be keeping the player's
    // buy-in through the drop.
    void setRoomRowUsable(bool usable);
    // A room picked in one list shows in the other.
    void roomRowPicked();
    void loginRoomPicked();
    // Both lists back on the room the player is in (a pick made meanwhile is dropped).
    void showCurrentInLists();

private:
    forms::MainWindowControls& m_controls;
    common::Dialogs& m_dialogs;
    ServerSession& m_session;
    Round& m_round;
    PlayerLists& m_players;
    std::string m_current;
};

} // namespace game
