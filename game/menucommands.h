/*
 * Declares one object that reaches the window's other parts through references handed over at
 * construction, while the windows it opens are connected later by a separate call.
 */
#pragma once

#include "common/dialogs.h"
#include "common/form.h"
#include "common/settings.h"
#include "forms/mainwindowcontrols.h"
#include "game/otherwindows.h"

#include <filesystem>

namespace game {

// Declared only: references need no full type, so the headers are included in the source file.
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
        // Held by reference like its neighbours, so the settings must outlive this object;
        // helpFile is its own copy.
        const common::Settings& settings;
        std::filesystem::path helpFile;
        ServerSession& session;
        Round& round;
    };

    explicit MenuCommands(Dependencies deps);

    void setOtherWindows(OtherWindows* windows) { m_windows = windows; }
    const std::filesystem::path& helpFile() const { return m_deps.helpFile; }

    void exit();
    void addMoney();
    void withdrawMoney();
    void checkForUpdates();
    void viewHistory();
    void exportHistory();
    void showHelp();
    void emailSupport();
    void showAbout();
    void openNewAccount();
    // True: the window may close.
    bool mayClose();

private:
    OtherWindows& windows();

    Dependencies m_deps;
    // Not owned, and null until setOtherWindows is called; windows() checks it at each use.
    OtherWindows* m_windows = nullptr;
};

} // namespace game
