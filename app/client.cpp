#include "client.h"

#include "game/sodiumsecretstore.h"

#include <stdexcept>

namespace app {

namespace {

common::Dialogs& chosen(common::Dialogs* given, common::Dialogs& own)
{
    return given ? *given : own;
}

} // namespace

Client::Client(Options options)
    : m_mainConnection(options.settings.ServerHost, options.port),
      m_newAccountConnection(options.settings.ServerHost, options.port),
      m_qtDialogs([this] { return mainWidget(); }), m_application([this] { return mainWidget(); }),
      m_dialogs(chosen(options.dialogs, m_qtDialogs))
{
    game::SecretStore* secrets = options.secrets;
    if (!secrets) {
        m_ownSecrets = std::make_unique<game::SodiumSecretStore>(options.configFolder);
        secrets = m_ownSecrets.get();
    }
    common::Shell& shell = options.shell ? *options.shell : m_qtShell;

    m_form1 = std::make_unique<game::TForm1>(
        game::TForm1::Dependencies{m_mainConnection, m_dialogs, shell, m_application, *secrets,
                                   options.settings, options.executableFolder});
    m_window1 = std::make_unique<view::MainWindow>(*m_form1, m_dialogs);
    m_form1Link = std::make_unique<Form1Link>(*m_form1);

    m_form2 = std::make_unique<account::TForm2>(m_mainConnection, m_dialogs);
    m_window2 = std::make_unique<view::RecordsWindow>(*m_form2, m_qtDialogs, m_window1.get());
    m_recordsLink = std::make_unique<RecordsLink>(*m_form2);

    m_aboutBox = std::make_unique<account::TAboutBox>();
    m_aboutWindow = std::make_unique<view::AboutWindow>(*m_aboutBox, m_qtDialogs, m_window1.get());

    m_form4 = std::make_unique<account::TForm4>(*m_form1Link, m_newAccountConnection, m_dialogs,
                                                options.settings);
    m_window4 = std::make_unique<view::NewAccountWindow>(*m_form4, m_qtDialogs, m_window1.get());

    m_form5 = std::make_unique<account::TForm5>(*m_form1Link, m_dialogs, shell, options.settings);
    m_window5 = std::make_unique<view::CashierWindow>(*m_form5, m_qtDialogs, m_window1.get());

    m_form1->setPeers(game::Form1Peers{&m_form2->form(), m_recordsLink.get(), &m_aboutBox->form(),
                                       &m_form4->form(), &m_form5->form()});
}

Client::~Client()
{
    // Views before the logic they mirror; the logic before the connections it listens to.
    m_window5.reset();
    m_window4.reset();
    m_aboutWindow.reset();
    m_window2.reset();
    m_window1.reset();
    m_form5.reset();
    m_form4.reset();
    m_aboutBox.reset();
    m_form2.reset();
    m_form1.reset();
}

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
