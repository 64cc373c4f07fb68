#pragma once

#include "account/aboutbox.h"
#include "account/cashier.h"
#include "account/newaccountform.h"
#include "account/recordsexport.h"
#include "account/transactionrecords.h"
#include "app/serverconnection.h"
#include "common/settings.h"
#include "game/keyvault.h"
#include "game/mainwindowlogic.h"
#include "game/secretstore.h"
#include "view/aboutwindow.h"
#include "view/cashierwindow.h"
#include "view/mainwindow.h"
#include "view/newaccountwindow.h"
#include "view/qtapplication.h"
#include "view/qtattention.h"
#include "view/qtdialogs.h"
#include "view/qtsavefiledialog.h"
#include "view/qtshell.h"
#include "view/qttimer.h"
#include "view/recordswindow.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace app {

// What the account windows may ask of the main window: its balance as shown, and its login
// panel brought up and filled with a new account's login.
class MainWindowLink final : public account::BalanceSource, public account::LoginHandOver {
public:
    explicit MainWindowLink(game::MainWindowLogic& form1) : m_form1(form1) {}
    std::string balanceText() const override { return m_form1.round().balanceText(); }
    void showLoginPanel() override { m_form1.loginPanel().show(); }
    void fillLogin(std::string_view userName, std::string_view password) override
    {
        m_form1.loginPanel().fillLogin(userName, password);
    }

private:
    game::MainWindowLogic& m_form1;
};

// Where the dispatcher's LOG_FILE payload goes: the records window, through the export, which
// may be waiting for it.
class RecordsLink final : public game::LogReceiver {
public:
    explicit RecordsLink(account::RecordsExport& records) : m_records(records) {}
    void receiveLog(std::string payload) override { m_records.receiveLog(std::move(payload)); }

private:
    account::RecordsExport& m_records;
};

// The windows the main window opens, each prepared by its own logic and shown modally.
class WindowOpener final : public game::OtherWindows {
public:
    WindowOpener(common::Dialogs& dialogs, account::TransactionRecords& records,
                 account::RecordsExport& recordsExport, account::Cashier& cashier,
                 account::NewAccountForm& newAccount, account::AboutBox& about)
        : m_dialogs(dialogs), m_records(records), m_export(recordsExport), m_cashier(cashier),
          m_newAccount(newAccount), m_about(about)
    {
    }
    void showTransactionRecords() override
    {
        m_export.historyShown();
        m_records.prepareForShowing();
        m_dialogs.showModal(m_records.form());
    }
    void exportTransactionRecords() override { m_export.exportRecords(); }
    void showCashier(game::CashierPage page) override
    {
        m_cashier.turnTo(page == game::CashierPage::Deposit ? account::Cashier::Page::Deposit
                                                            : account::Cashier::Page::Withdrawal);
        m_dialogs.showModal(m_cashier.form());
    }
    void showNewAccount() override { m_dialogs.showModal(m_newAccount.form()); }
    void showAbout() override { m_dialogs.showModal(m_about.form()); }

private:
    common::Dialogs& m_dialogs;
    account::TransactionRecords& m_records;
    account::RecordsExport& m_export;
    account::Cashier& m_cashier;
    account::NewAccountForm& m_newAccount;
    account::AboutBox& m_about;
};

// The whole client, created in the designed order: the main window first (its start-up runs
// while it is created, before any other window exists), then the logic of the records window,
// the About box, the new-account window and the cashier; then the main window learns of them.
// The secondary windows' widgets are built when each is first shown, so that the main window
// opens without waiting for four windows nobody may open.
class Client final {
public:
    struct Options {
        common::Settings settings;
        std::uint16_t port = common::kServerPort;
        // The folder of the running executable: "ip.txt", "login.dat", the help file, unless
        // `files` places them elsewhere.
        std::filesystem::path executableFolder;
        std::optional<game::FilePlaces> files;
        // When given, the login file is the one this names, asked for when the login is first
        // read or written (main() claims the running client's own file then).
        std::function<std::filesystem::path()> claimLoginFile;
        // The secret store's key, when none is given (see ownsecrets.h): the user's
        // configuration folder.
        game::SecretStore* secrets = nullptr;
        std::filesystem::path configFolder;
        // Where that store keeps its key first; none: the desktop's keyring in the program,
        // the key file alone in what builds the client from the library.
        game::KeyVault* keyring = nullptr;
        // The boxes and modal windows; when none is given, Qt's own.
        common::Dialogs* dialogs = nullptr;
        common::Shell* shell = nullptr;
        // Where an export of the records goes; when none is given, Qt's save dialog.
        common::SaveFileDialog* saveDialog = nullptr;
    };

    explicit Client(Options options);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    game::MainWindowLogic& form1() { return *m_form1; }
    account::TransactionRecords& records() { return *m_records; }
    account::RecordsExport& recordsExport() { return *m_recordsExport; }
    account::AboutBox& about() { return *m_about; }
    account::NewAccountForm& newAccount() { return *m_newAccount; }
    account::Cashier& cashier() { return *m_cashier; }

    view::MainWindow& mainWindow() { return *m_window1; }
    // The secondary windows are built when first shown (or first asked for here).
    view::RecordsWindow& recordsWindow();
    view::AboutWindow& aboutWindow();
    view::NewAccountWindow& newAccountWindow();
    view::CashierWindow& cashierWindow();

    net::Connection& mainConnection() { return *m_mainConnection; }
    net::Connection& newAccountConnection() { return *m_newAccountConnection; }
    view::QtApplication& application() { return m_application; }
    view::QtDialogs& qtDialogs() { return m_qtDialogs; }

    // Shows the main window, centred.
    void show();

private:
    QWidget* mainWidget();
    // `window` over `logic`, built now if it has not been yet.
    template <class Window, class Logic> Window& built(std::unique_ptr<Window>& window, Logic& logic)
    {
        if (!window)
            window = std::make_unique<Window>(logic, m_qtDialogs, m_window1.get());
        return *window;
    }

    std::unique_ptr<net::Connection> m_mainConnection;
    std::unique_ptr<net::Connection> m_newAccountConnection;
    view::QtDialogs m_qtDialogs;
    view::QtShell m_qtShell;
    view::QtSaveFileDialog m_qtSaveDialog;
    view::QtApplication m_application;
    view::QtTimer m_reconnectTimer;
    std::unique_ptr<game::SecretStore> m_ownSecrets;
    common::Dialogs& m_dialogs;

    std::unique_ptr<game::MainWindowLogic> m_form1;
    std::unique_ptr<view::MainWindow> m_window1;
    std::unique_ptr<MainWindowLink> m_mainWindowLink;
    std::unique_ptr<account::TransactionRecords> m_records;
    std::unique_ptr<view::RecordsWindow> m_recordsWindow;
    std::unique_ptr<account::RecordsExport> m_recordsExport;
    std::unique_ptr<RecordsLink> m_recordsLink;
    std::unique_ptr<WindowOpener> m_windowOpener;
    std::unique_ptr<account::AboutBox> m_about;
    std::unique_ptr<view::AboutWindow> m_aboutWindow;
    std::unique_ptr<account::NewAccountForm> m_newAccount;
    std::unique_ptr<view::NewAccountWindow> m_newAccountWindow;
    std::unique_ptr<account::Cashier> m_cashier;
    std::unique_ptr<view::CashierWindow> m_cashierWindow;
};

} // namespace app
