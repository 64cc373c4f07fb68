// Rooms: fee and prize of the current room, the room change, the two mirrored room lists.

#include "game/mainwindowlogic.h"

#include "net/requests.h"
#include "net/rooms.h"

namespace game {

common::Money MainWindowLogic::roomCost() const
{
    return net::roomCost(m_currentRoom);
}

common::Money MainWindowLogic::roomPrize() const
{
    return net::roomPrize(m_currentRoom);
}

void MainWindowLogic::changeRoom(const common::Control& sender)
{
    auto& rooms = control("ComboBox2");
    auto& loginRooms = control("combobox1");
    if (rooms.itemIndex() <= 0) {
        m_deps.dialogs.information("Select a room.");
        rooms.setFocus();
        return;
    }
    // A user whose entry the server has rewritten (winner, loser) no longer matches as a whole
    // item; the buy-in flag still holds them here.
    auto& lstCompete = control("lstCompete");
    if (lstCompete.items().indexOfIgnoringCase(m_userName) >= 0 || !m_notCompeting) {
        m_deps.dialogs.information("You cannot change rooms while you are competing.");
        if (const int current = rooms.items().indexOfIgnoringCase(m_currentRoom); current >= 0)
            rooms.setItemIndex(current);
        return;
    }
    m_currentRoom = rooms.selectedItem();
    loginRooms.setItemIndex(rooms.itemIndex());
    control("lblCurrentRoom").setCaption("Current Room: " + m_currentRoom);
    m_form.self().setCaption("Quizmint - Welcome User " + m_userName +
                             "/Current Room: " + loginRooms.selectedItem());
    lstCompete.clearItems();
    control("lstWatch").clearItems();
    const std::string label =
        &sender == &control("Button1") ? rooms.selectedItem() : loginRooms.selectedItem();
    m_deps.connection.sendText(net::JoinRoomRequest(net::FormatRoomName(label)));
}

void MainWindowLogic::roomRowPicked()
{
    control("combobox1").setItemIndex(control("ComboBox2").itemIndex());
}

void MainWindowLogic::loginRoomPicked()
{
    control("ComboBox2").setItemIndex(control("combobox1").itemIndex());
}

} // namespace game
