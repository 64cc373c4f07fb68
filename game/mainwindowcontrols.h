#pragma once

#include "common/form.h"

namespace game {

// Adds the main window's designed controls to its model, in their state as the window is
// created.
void addMainWindowControls(common::Form& form);

} // namespace game
