/*
 * Switches main panels by marking the wanted one through its tag, so the hiding loop passes over
 * it and clears up.
 */
#include "game/mainpanels.h"

namespace game {

void showMainPanel(forms::MainWindowControls& controls, common::Control& panel)
{
    constexpr int kMark = 10;
    panel.setTag(kMark);
    panel.setVisible(true);
    for (common::Control* main : {&controls.pnlLogin, &controls.pnlQuestion}) {
        if (main->tag() != kMark)
            main->setVisible(false);
    }
    panel.setTag(0);
}

} // namespace game
