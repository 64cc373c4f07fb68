#include "game/rooms.h"

#include "game/playerlists.h"
#include "game/round.h"
#include "game/serversession.h"
#include "net/requests.h"
#include "net/rooms.h"

#include <vector>

namespace game {

Rooms::Rooms(forms::MainWindowControls& controls, common::Dialogs& dialogs, ServerSession& session,
             Round& round, PlayerLists& players)
    : m_controls(controls), m_dialogs(dialogs), m_session(session), m_round(round),
      m_players(players)
{
    // The rooms are the protocol's; the form leaves the lists empty.
    const std::vector<std::string> labels(net::kRoomLabels.begin(), net::kRoomLabels.end());
    for (common::Control* list : {&m_controls.combobox1, &m_controls.ComboBox2}) {
        list->setItems(labels);
        list->setItemIndex(0);
    }
}

void Rooms::enterFromLogin()
{
    auto& loginRooms = m_controls.combobox1;
    m_controls.ComboBox2.setItemIndex(loginRooms.itemIndex());
    m_current = loginRooms.selectedItem();
}

common::Money Rooms::cost() const
{
    return net::roomCost(m_current);
}

common::Money Rooms::prize() const
{
    return net::roomPrize(m_current);
}

void Rooms::changeRoom(RoomPicker picker)
{
    auto& rooms = m_controls.ComboBox2;
    auto& loginRooms = m_controls.combobox1;
    // A click can still be on its way to a row that has just been held.
    if (picker == RoomPicker::RoomRow && !m_controls.Button1.enabled())
        return;
    if (rooms.itemIndex() <= 0) {
        m_dialogs.information("Select a room.");
        rooms.setFocus();
        return;
    }
    // A user whose entry the server has rewritten (winner, loser) no longer matches as a whole
    // item; the buy-in flag still holds them here.
    const std::string& user = m_session.userName();
    if (m_players.listsCompetitor(user) || m_round.competing()) {
        m_dialogs.information("You cannot change rooms while you are competing.");
        if (const int current = rooms.items().indexOfIgnoringCase(m_current); current >= 0)
            rooms.setItemIndex(current);
        return;
    }
    // Rejoining the room it was in (a login after a drop) goes on with the round it left.
    if (rooms.selectedItem() != m_current)
        m_round.roomChanged();
    m_current = rooms.selectedItem();
    loginRooms.setItemIndex(rooms.itemIndex());
    m_controls.lblCurrentRoom.setCaption("Current Room: " + m_current);
    m_controls.form().self().setCaption("Quizmint - Welcome User " + user +
                                        "/Current Room: " + loginRooms.selectedItem());
    m_players.clear();
    const std::string label =
        picker == RoomPicker::RoomRow ? rooms.selectedItem() : loginRooms.selectedItem();
    m_session.send(net::JoinRoomRequest(net::FormatRoomName(label)));
}

void Rooms::setRoomRowUsable(bool usable)
{
    for (common::Control* control : {&m_controls.ComboBox2, &m_controls.Button1, &m_controls.Label17})
        control->setEnabled(usable);
}

void Rooms::roomRowPicked()
{
    m_controls.combobox1.setItemIndex(m_controls.ComboBox2.itemIndex());
}

void Rooms::loginRoomPicked()
{
    m_controls.ComboBox2.setItemIndex(m_controls.combobox1.itemIndex());
}

void Rooms::showCurrentInLists()
{
    auto& loginRooms = m_controls.combobox1;
    const int index = loginRooms.items().indexOfIgnoringCase(m_current);
    if (index <= 0)
        return;
    loginRooms.setItemIndex(index);
    m_controls.ComboBox2.setItemIndex(index);
}

} // namespace game
