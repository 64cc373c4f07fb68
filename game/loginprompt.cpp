#include "game/loginprompt.h"

#include "game/loginpanel.h"
#include "game/menucommands.h"

#include <string_view>

namespace game {

LoginPrompt::LoginPrompt(forms::MainWindowControls& controls, common::Dialogs& dialogs,
                         LoginPanel& loginPanel, MenuCommands& menus)
    : m_controls(controls), m_dialogs(dialogs), m_loginPanel(loginPanel), m_menus(menus)
{
}

void LoginPrompt::tick()
{
    static constexpr std::string_view kPrompt = "Please login.";
    auto& timer = m_controls.Timer1;
    // Stopped first: no tick may arrive while this one, or a window it opens, is running.
    timer.setEnabled(false);
    const int typed = timer.tag();
    if (typed == 0 && !m_loginPanel.fillRememberedLogin() &&
        m_dialogs.confirm("This appears to be the first time you have run Quizmint.  In "
                          "order to login, you need to create an account (this is free of "
                          "charge).  Would you like to show the new account dialog?"))
        m_menus.openNewAccount();
    if (typed < static_cast<int>(kPrompt.size())) {
        auto& prompt = m_controls.Label4;
        prompt.setCaption(prompt.caption() + kPrompt[static_cast<std::size_t>(typed)]);
        timer.setTag(typed + 1);
        timer.setEnabled(true);
        return;
    }
    // A login that succeeded before the prompt was complete has hidden the panel already.
    if (m_controls.pnlLogin.visible())
        m_controls.txtUserName.setFocus();
}

} // namespace game
