#pragma once

#include "forms/mainwindowcontrols.h"

namespace game {

// Shows one of the main window's two main panels (the login panel, the question panel) and
// hides the other; a panel that is not one of them is shown and both main panels are hidden.
void showMainPanel(forms::MainWindowControls& controls, common::Control& panel);

} // namespace game
