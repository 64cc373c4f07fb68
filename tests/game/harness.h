#pragma once

#include "game/mainpanels.h"
#include "game/mainwindowlogic.h"
#include "game/sodiumsecretstore.h"
#include "support/fakes.h"
#include "support/tempfolder.h"
#include "support/modalwindows.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gametest {

using testing_support::TempFolder;

class RecordingLog final : public game::LogReceiver {
public:
    void receiveLog(std::string payload) override { logs.push_back(std::move(payload)); }
    std::vector<std::string> logs;
};

std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, std::string_view bytes);
// Items of a list joined by "|".
std::string joinedItems(const common::Control& list);

// The main window's logic with its real control model, real files in a temporary folder and
// a real secret store, and doubles for the boxes, the shell, the application and the
// connection (whose timing the tests script).
class Harness {
public:
    Harness();
    virtual ~Harness();

    // Creates the window (its start-up reads "ip.txt" now) and hands it the other windows.
    game::MainWindowLogic& start();

    common::Control& operator[](std::string_view name) { return form1->form()[name]; }
    std::filesystem::path exeFile(std::string_view name) const { return exeFolder / name; }

    // Login as far as the server's LOGIN_SUCCESSFUL, in the room of that index; afterwards
    // nothing sent and no box shown is left on record.
    void logIn(std::string user = "alice", std::string password = "pw", int room = 4);
    // After a time-up with this balance, a confirmed buy-in (NotCompeting false).
    void buyIn(std::string_view balance = "100");
    void receive(std::string_view bytes) { connection.receive(bytes); }
    void forget()
    {
        connection.sent.clear();
        dialogs.shown.clear();
    }

    TempFolder temp;
    std::filesystem::path exeFolder;
    std::filesystem::path configFolder;
    testing_support::FakeConnection connection;
    testing_support::FakeDialogs dialogs;
    testing_support::RecordingShell shell;
    testing_support::FakeApplication application;
    testing_support::ScriptedTimer reconnectTimer;
    // False before start(): a window without a reconnect timer.
    bool withReconnectTimer = true;
    game::SodiumSecretStore secrets;
    common::Settings settings;
    // Where the window keeps its files; when unset, everything in exeFolder.
    std::optional<game::FilePlaces> places;
    testing_support::ModalWindows windows{dialogs};
    RecordingLog records;
    std::unique_ptr<game::MainWindowLogic> form1;
    std::unique_ptr<testing_support::FormRecorder> recorder;
};

} // namespace gametest
