/*
 * Wires the client together and takes it down again. The constructor picks its services, the
 * caller's where given, then builds the main window's logic and widget, then the logic of the
 * secondary windows, with a builder registered for each one's widget. Two small links and a window
 * opener join these parts through references alone. The destructor resets the pieces by hand,
 * because their order matters.
 */
#include "client.h"

#include "app/ownsecrets.h"

#include <stdexcept>

namespace app {

namespace {

common::Dialogs& chosen(common::Dialogs* given, common::Dialogs& own)
{
    return given ? *given : own;
}

} // namespace

// The lambdas look the main window up when called, since it does not exist yet here. m_dialogs may
// refer to m_qtDialogs, which is declared, and so constructed, before it.
Client::Client(Options options)
    : m_mainConnection(
          serverConnection(options.settings.ServerHost, options.port, options.executableFolder)),
      m_newAccountConnection(
          serverConnection(options.settings.ServerHost, options.port, options.executableFolder)),
      m_qtDialogs([this] { return mainWidget(); }), m_qtSaveDialog([this] { return mainWidget(); }),
      m_application([this] { return mainWidget(); }),
      m_dialogs(chosen(options.dialogs, m_qtDialogs))
{
    // A given store stays the caller's; otherwise m_ownSecrets owns a new one. That member is
    // declared before m_form1 and the destructor resets m_form1 first, so the store outlasts the
    // logic using it.
    game::SecretStore* secrets = options.secrets;
    if (!secrets) {
        m_ownSecrets =
            ownSecretStore(options.configFolder, options.keyring, options.executableFolder);
        secrets = m_ownSecrets.get();
    }
    common::Shell& shell = options.shell ? *options.shell : m_qtShell;

    m_form1 = std::make_unique<game::MainWindowLogic>(game::MainWindowLogic::Dependencies{
        *m_mainConnection, m_dialogs, shell, m_application, *secrets, options.settings,
        options.files.value_or(options.executableFolder)});
    m_form1->setReconnectTimer(m_reconnectTimer);
    if (options.claimLoginFile)
        m_form1->loginPanel().claimLoginFileWith(std::move(options.claimLoginFile));
    m_window1 = std::make_unique<view::MainWindow>(*m_form1, m_dialogs);
    // Owned by the window it calls the player back to.
    m_form1->setAttentionPort(*new view::QtAttention(*m_window1));
    m_mainWindowLink = std::make_unique<MainWindowLink>(*m_form1);

    m_records = std::make_unique<account::TransactionRecords>(*m_mainConnection, m_dialogs);
    m_qtDialogs.registerBuilder(m_records->form(), [this] { recordsWindow(); });
    m_recordsExport = std::make_unique<account::RecordsExport>(
        *m_records, *m_mainConnection, m_dialogs,
        options.saveDialog ? *options.saveDialog : m_qtSaveDialog);
    m_recordsLink = std::make_unique<RecordsLink>(*m_recordsExport);

    m_about = std::make_unique<account::AboutBox>();
    m_qtDialogs.registerBuilder(m_about->form(), [this] { aboutWindow(); });

    m_newAccount = std::make_unique<account::NewAccountForm>(
        *m_mainWindowLink, *m_mainConnection, *m_newAccountConnection, m_dialogs, options.settings);
    m_qtDialogs.registerBuilder(m_newAccount->form(), [this] { newAccountWindow(); });

    m_cashier = std::make_unique<account::Cashier>(*m_mainWindowLink, *m_mainConnection, m_dialogs,
                                                   shell, options.settings);
    m_qtDialogs.registerBuilder(m_cashier->form(), [this] { cashierWindow(); });

    // The opener binds references to the logic objects above, so it comes after them.
    m_windowOpener = std::make_unique<WindowOpener>(m_dialogs, *m_records, *m_recordsExport,
                                                    *m_cashier, *m_newAccount, *m_about);
    m_form1->connectWindows(*m_windowOpener, *m_recordsLink);
}

// The secondary windows are built with a pointer to the main window, so they go before it. The
// links and the opener own nothing and are left to ordinary member destruction.
Client::~Client()
{
    // Views before the logic they mirror; the logic before the connections it listens to.
    m_cashierWindow.reset();
    m_newAccountWindow.reset();
    m_aboutWindow.reset();
    m_recordsWindow.reset();
    m_window1.reset();
    m_cashier.reset();
    m_newAccount.reset();
    m_about.reset();
    m_recordsExport.reset();
    m_records.reset();
    m_form1.reset();
}

// The registered builder ignores the result: it needs only the window to exist afterwards.
view::RecordsWindow& Client::recordsWindow()
{
    return built(m_recordsWindow, *m_records);
}

view::AboutWindow& Client::aboutWindow()
{
    return built(m_aboutWindow, *m_about);
}

view::NewAccountWindow& Client::newAccountWindow()
{
    return built(m_newAccountWindow, *m_newAccount);
}

view::CashierWindow& Client::cashierWindow()
{
    return built(m_cashierWindow, *m_cashier);
}

// Null until the constructor has made the main window, and again once the destructor has reset it.
QWidget* Client::mainWidget()
{
    return m_window1.get();
}

void Client::show()
{
    m_window1->show();
    m_window1->centerOnScreen();
}

} // namespace app
