// The buy-in between two questions.

#include "game/mainwindowlogic.h"

#include "common/text.h"
#include "net/requests.h"
#include "net/rooms.h"

namespace game {

// Each early return leaves m_notCompeting as it was and sends nothing. A free room needs only the
// confirmation, while a money room also needs a readable balance that covers the cost.
void MainWindowLogic::buyIn()
{
    auto& dialogs = m_deps.dialogs;
    if (!m_notCompeting) {
        dialogs.information("You have already bought in.");
        return;
    }
    if (net::isFreeRoom(m_currentRoom)) {
        if (!dialogs.confirm("You will not be charged for this entry. In money rooms, a "
                             "confirmation dialog such as this will appear before we charge your "
                             "account, informing you of both the cost and potential charge for "
                             "each question.  Would you like to continue with the free "
                             "tournament?"))
            return;
    } else {
        // The caption is "$" and the amount; "N/A" before the first balance does not convert,
        // and the click then does nothing at all.
        const std::string_view caption = control("lblBalance").caption();
        // substr(1) on an empty view would throw, so an empty caption is passed on as it is. A
        // caption of "$12.50" gives "12.50" to parse.
        const auto balance = common::parseAmount(caption.empty() ? caption : caption.substr(1));
        if (!balance)
            return;
        const common::Money cost = roomCost();
        // A balance equal to the cost is enough.
        if (*balance < cost) {
            dialogs.information("You do not have enough money to process this transaction.  "
                                "Please add some more.");
            return;
        }
        std::string fee = common::printAmount(cost);
        if (common::contains(fee, "."))
            fee += "0";
        const std::string prize = common::printAmount(roomPrize());
        if (!dialogs.confirm("Your account will be charged $" + fee +
                             " for this entry.  If you win (by answering the question correctly "
                             "before of the prizes in the room are taken), you will be awarded $" +
                             prize + ".  Would you like to continue?"))
            return;
    }
    // The player counts as competing from here, before the server has answered, so a second click
    // only gets the notice above. A refusal such as TooLate, NotEnoughCash or OddManOut sets the
    // flag back to true in handleMessage.
    m_notCompeting = false;
    m_deps.connection.sendText(net::OptInRequest());
}

} // namespace game
