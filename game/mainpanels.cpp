#include "game/mainpanels.h"

namespace game {

void showMainPanel(common::Form& mainWindow, common::Control& panel)
{
    constexpr int kMark = 10;
    panel.setTag(kMark);
    panel.setVisible(true);
    for (const char* name : {"pnlLogin", "pnlQuestion"}) {
        auto& main = mainWindow[name];
        if (main.tag() != kMark)
            main.setVisible(false);
    }
    panel.setTag(0);
}

} // namespace game
