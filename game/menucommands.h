#pragma once

#include "common/dialogs.h"
#include "common/form.h"
#include "common/settings.h"
#include "forms/mainwindowcontrols.h"
#include "game/otherwindows.h"

#include <filesystem>
#include <string_view>

namespace game {

class Round;
class ServerSession;

// The menu bar, the login panel's help box, the add-money picture, and closing the window.
class MenuCommands final {
public:
    struct Dependencies {
        forms::MainWindowControls& controls;
        common::Dialogs& dialogs;
        common::Shell& shell;
        common::Application& application;
        const common::Settings& settings;
        std::filesystem::path helpFile;
        ServerSession& session;
        Round& round;
    };

    explicit MenuCommands(Dependencies deps);

    void setPeers(const WindowPeers& peers) { m_peers = peers; }
    const std::filesystem::path& helpFile() const { return m_deps.helpFile; }

    void exit();
    void addMoney();
    void withdrawMoney();
    void checkForUpdates();
    void viewHistory();
    void showHelp();
    void emailSupport();
    void showAbout();
    void openNewAccount();
    // True: the window may close.
    bool mayClose();

private:
    common::Form& peer(common::Form* form, std::string_view name);
    void showCashier(int page);

    Dependencies m_deps;
    WindowPeers m_peers;
};

} // namespace game
