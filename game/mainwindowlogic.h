#pragma once

#include "common/dialogs.h"
#include "common/form.h"
#include "common/money.h"
#include "common/settings.h"
#include "game/secretstore.h"
#include "net/connection.h"
#include "net/framing.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace game {

// Where a LOG_FILE payload goes: the records window stores it as its log text and parses it.
class LogReceiver {
public:
    virtual ~LogReceiver() = default;
    virtual void receiveLog(std::string payload) = 0;
};

// The windows created after the main window, handed over once they exist.
struct WindowPeers {
    common::Form* Form2 = nullptr; // records: cmbRecords, Button1, Button2
    LogReceiver* records = nullptr;
    common::Form* AboutBox = nullptr;
    common::Form* Form4 = nullptr; // new account
    common::Form* Form5 = nullptr; // cashier: PageControl1
};

enum class MouseButton { Left, Right, Middle };

// The main window's logic: start-up, the server link's handlers, the dispatcher and player
// lists, login and the remembered login, rooms, buy-in, questions and answers, the login
// ticker, menus and closing. Its view is the model `form()`, whose controls carry the designed
// names; the window layer mirrors it into widgets and calls the handlers below.
class MainWindowLogic final : public net::ConnectionEvents {
public:
    struct Dependencies {
        net::Connection& connection;
        common::Dialogs& dialogs;
        common::Shell& shell;
        common::Application& application;
        SecretStore& secrets;
        common::Settings settings;
        // The folder of the running executable: "ip.txt", "login.dat", the help file.
        std::filesystem::path executableFolder;
    };

    // Builds the designed controls, takes the connection's events and runs start().
    explicit MainWindowLogic(Dependencies deps);
    ~MainWindowLogic() override;
    MainWindowLogic(const MainWindowLogic&) = delete;
    MainWindowLogic& operator=(const MainWindowLogic&) = delete;

    common::Form& form() { return m_form; }
    const common::Form& form() const { return m_form; }
    void setPeers(const WindowPeers& peers) { m_peers = peers; }
    net::Connection& connection() { return m_deps.connection; }
    const std::filesystem::path& helpFile() const { return m_helpFile; }

    // Start-up and panels.
    void start();
    void showMainPanel(common::Control& panel);

    // The main connection's events (each one a handler boundary).
    void onConnected() override;
    void onConnectFailed() override;
    void onDataAvailable() override;
    void onClose() override;
    void sendLogin();
    void reportServerUnavailable();
    void receiveAvailable();
    void connectionClosed();

    // Dispatch and player lists.
    void receive(std::string_view text);
    int playerIndex(const common::Control& list, std::string_view name) const;

    // Login panel and the remembered login.
    void logIn();
    void rememberLogin();
    bool fillRememberedLogin();

    // Rooms.
    common::Money roomCost() const;
    common::Money roomPrize() const;
    void changeRoom(const common::Control& sender);
    void roomRowPicked();
    void loginRoomPicked();

    // Buy-in.
    void buyIn();

    // Question display and answers.
    void showQuestion();
    void lightAnswer(common::Control& sender);
    void lightUp(common::Control& image);
    void darkenAnswer();
    void darken();
    void pressAnswer(MouseButton button);
    void releaseAnswer(MouseButton button);
    void sendAnswer(std::string_view answer);

    // Login prompt ticker.
    void tickLoginPrompt();

    // Menus, help box, closing.
    void exit();
    void addMoney();
    void withdrawMoney();
    void checkForUpdates();
    void viewHistory();
    void showHelp();
    void emailSupport();
    void showAbout();
    void explainQuizmint();
    void openNewAccount();
    void addMoneyFromHelpBox();
    void addMoneyFromPicture();
    // True: the window may close (CanClose).
    bool mayClose();

    // Game state.
    const std::string& userName() const { return m_userName; }
    const std::string& password() const { return m_password; }
    const std::string& pendingData() const { return m_framer.pending(); }
    const std::string& specialMessage() const { return m_specialMessage; }
    bool questionActive() const { return m_questionActive; }
    bool notCompeting() const { return m_notCompeting; }
    const std::string& currentQuestion() const { return m_currentQuestion; }
    const std::string& currentRoom() const { return m_currentRoom; }

private:
    common::Control& control(std::string_view name) { return m_form[name]; }
    // form1controls.cpp
    void buildControls();
    // startup.cpp
    void readHostFile();
    // dispatch.cpp: false ends the batch.
    bool handleMessage(std::string_view message);
    void loginSuccessful();
    void invalidLogin();
    void updatePlayerEntry(std::string_view payload);
    void timeUp();
    // menu.cpp
    common::Form& peer(common::Form* form, std::string_view name);
    void showCashier(int page);
    void showHelpContents();
    void showNewAccount();

    Dependencies m_deps;
    common::Form m_form;
    WindowPeers m_peers;
    std::filesystem::path m_helpFile;

    std::string m_userName;
    std::string m_password;
    net::Framer m_framer; // holds PendingData
    std::string m_specialMessage;
    bool m_questionActive = false;
    bool m_notCompeting = true;
    std::string m_currentQuestion;
    std::string m_currentRoom;
};

} // namespace game
