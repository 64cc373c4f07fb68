// The login prompt typed out after start, and the first-run question on its first tick.

#include "game/mainwindowlogic.h"

namespace game {

void MainWindowLogic::tickLoginPrompt()
{
    static constexpr std::string_view kPrompt = "Please login.";
    auto& timer = control("Timer1");
    // Stopped first: no tick may arrive while this one, or a window it opens, is running.
    timer.setEnabled(false);
    const int typed = timer.tag();
    if (typed == 0 && !fillRememberedLogin() &&
        m_deps.dialogs.confirm("This appears to be the first time you have run Quizmint.  In "
                               "order to login, you need to create an account (this is free of "
                               "charge).  Would you like to show the new account dialog?"))
        showNewAccount();
    if (typed < static_cast<int>(kPrompt.size())) {
        auto& prompt = control("Label4");
        prompt.setCaption(prompt.caption() + kPrompt[static_cast<std::size_t>(typed)]);
        timer.setTag(typed + 1);
        timer.setEnabled(true);
        return;
    }
    // A login that succeeded before the prompt was complete has hidden the panel already.
    if (control("pnlLogin").visible())
        control("txtUserName").setFocus();
}

} // namespace game
