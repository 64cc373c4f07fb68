// Rooms: fee and prize of the current room, the room change, the two mirrored room lists.

#include "game/tform1.h"

#include "net/requests.h"
#include "net/rooms.h"

namespace game {

common::Money TForm1::ExtractCost() const
{
    return net::roomCost(m_CurrentRoom);
}

common::Money TForm1::ExtractPrize() const
{
    return net::roomPrize(m_CurrentRoom);
}

void TForm1::button2click(const common::Control& sender)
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
    if (lstCompete.items().indexOfIgnoringCase(m_UserName) >= 0 || !m_NotCompeting) {
        m_deps.dialogs.information("You cannot change rooms while you are competing.");
        if (const int current = rooms.items().indexOfIgnoringCase(m_CurrentRoom); current >= 0)
            rooms.setItemIndex(current);
        return;
    }
    m_CurrentRoom = rooms.selectedItem();
    loginRooms.setItemIndex(rooms.itemIndex());
    control("lblCurrentRoom").setCaption("Current Room: " + m_CurrentRoom);
    m_form.self().setCaption("Quizmint - Welcome User " + m_UserName +
                             "/Current Room: " + loginRooms.selectedItem());
    lstCompete.clearItems();
    control("lstWatch").clearItems();
    const std::string label =
        &sender == &control("Button1") ? rooms.selectedItem() : loginRooms.selectedItem();
    m_deps.fndTCPClient1.sendText(net::JoinRoomRequest(net::FormatRoomName(label)));
}

void TForm1::ComboBox2Change()
{
    control("combobox1").setItemIndex(control("ComboBox2").itemIndex());
}

void TForm1::combobox1Change()
{
    control("ComboBox2").setItemIndex(control("combobox1").itemIndex());
}

} // namespace game
