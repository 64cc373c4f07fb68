#pragma once

#include "common/dialogs.h"
#include "common/form.h"
#include "forms/mainwindowcontrols.h"

namespace game {

class LoginPanel;
class MenuCommands;

// "Please login." typed out letter by letter after start, one letter a tick of Timer1 (enabled
// = running; its tag counts the letters typed); the first tick fills the panel from the
// remembered login or, on a first run, offers a new account.
class LoginPrompt final {
public:
    LoginPrompt(forms::MainWindowControls& controls, common::Dialogs& dialogs,
                LoginPanel& loginPanel, MenuCommands& menus);

    void tick();

private:
    forms::MainWindowControls& m_controls;
    common::Dialogs& m_dialogs;
    LoginPanel& m_loginPanel;
    MenuCommands& m_menus;
};

} // namespace game
