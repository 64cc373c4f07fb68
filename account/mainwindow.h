#pragma once

#include "common/form.h"
#include "net/connection.h"

namespace account {

// What the account windows use of the main window: its model (the balance label, the login
// panel's edits), its connection, and the switch to the login panel.
class MainWindow {
public:
    virtual ~MainWindow() = default;
    virtual common::Form& form() = 0;
    virtual net::Connection& connection() = 0;
    // MakeVisible(pnlLogin).
    virtual void showLoginPanel() = 0;
};

} // namespace account
