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
struct Form1Peers {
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
class TForm1 final : public net::ConnectionEvents {
public:
    struct Dependencies {
        net::Connection& fndTCPClient1;
        common::Dialogs& dialogs;
        common::Shell& shell;
        common::Application& application;
        SecretStore& secrets;
        common::Settings settings;
        // The folder of the running executable: "ip.txt", "login.dat", the help file.
        std::filesystem::path executableFolder;
    };

    // Builds the designed controls, takes the connection's events and runs FormCreate.
    explicit TForm1(Dependencies deps);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    common::Form& form() { return m_form; }
    const common::Form& form() const { return m_form; }
    void setPeers(const Form1Peers& peers) { m_peers = peers; }
    net::Connection& connection() { return m_deps.fndTCPClient1; }
    const std::filesystem::path& helpFile() const { return m_helpFile; }

    // Start-up and panels.
    void FormCreate();
    void MakeVisible(common::Control& panel);

    // The main connection's events (each one a handler boundary).
    void onConnected() override;
    void onConnectFailed() override;
    void onDataAvailable() override;
    void onClose() override;
    void fndTCPClient1Connected();
    void fndTCPClient1ConnectFailed();
    void fndTCPClient1DataAvailable();
    void fndTCPClient1Close();

    // Dispatch and player lists.
    void ProcessData(std::string_view text);
    int GetUserIndex(const common::Control& list, std::string_view name) const;

    // Login panel and the remembered login.
    void Button1Click();
    void RecordLogin();
    bool FillLogin();

    // Rooms.
    common::Money ExtractCost() const;
    common::Money ExtractPrize() const;
    void button2click(const common::Control& sender);
    void ComboBox2Change();
    void combobox1Change();

    // Buy-in.
    void Button3Click();

    // Question display and answers.
    void AddQuestion();
    void Image2MouseMove(common::Control& sender);
    void LightProc(common::Control& image);
    void Panel2MouseMove();
    void DarkProc();
    void imgLitButtonMouseDown(MouseButton button);
    void imgLitButtonMouseUp(MouseButton button);
    void ProcessAnswer(std::string_view answer);

    // Login prompt ticker.
    void Timer1Timer();

    // Menus, help box, closing.
    void Exit1Click();
    void AddMoney1Click();
    void WithdrawlMoney1Click();
    void AutoUpdate1Click();
    void Viewyourhistory1Click();
    void QuizmintHelp1Click();
    void EmailSupport1Click();
    void AboutQuizmint1Click();
    void btnWhatIsClick();
    void Button5Click();
    void Button6Click();
    void imgAddButGifClick();
    // True: the window may close (CanClose).
    bool FormCloseQuery();

    // Game state.
    const std::string& UserName() const { return m_UserName; }
    const std::string& Password() const { return m_Password; }
    const std::string& PendingData() const { return m_framer.pending(); }
    const std::string& SpecialMessage() const { return m_SpecialMessage; }
    bool QuestionActive() const { return m_QuestionActive; }
    bool NotCompeting() const { return m_NotCompeting; }
    const std::string& CurrentQuestion() const { return m_CurrentQuestion; }
    const std::string& CurrentRoom() const { return m_CurrentRoom; }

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
    Form1Peers m_peers;
    std::filesystem::path m_helpFile;

    std::string m_UserName;
    std::string m_Password;
    net::Framer m_framer; // holds PendingData
    std::string m_SpecialMessage;
    bool m_QuestionActive = false;
    bool m_NotCompeting = true;
    std::string m_CurrentQuestion;
    std::string m_CurrentRoom;
};

} // namespace game
