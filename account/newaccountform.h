#pragma once

#include "account/loginhandover.h"
#include "account/newaccountexchange.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "common/settings.h"
#include "forms/newaccountwindowcontrols.h"
#include "net/connection.h"

namespace account {

// The new-account window ("Establish New Account"): checks what was typed, hands the request
// to its exchange on a connection of its own and shows how it went.
class NewAccountForm final : private NewAccountOutcome {
public:
    // `ownConnection` is this window's own connection; its host is always ServerHost (the
    // port is left as the connection came). `mainConnection` is the main window's: it goes off
    // while a new account is set up. The window starts ready for entry.
    NewAccountForm(LoginHandOver& login, net::Connection& mainConnection,
                   net::Connection& ownConnection, common::Dialogs& dialogs,
                   const common::Settings& settings);
    NewAccountForm(const NewAccountForm&) = delete;
    NewAccountForm& operator=(const NewAccountForm&) = delete;

    common::Form& form() { return m_controls.form(); }
    NewAccountExchange& exchange() { return m_exchange; }

    // The entry fields, ready for a new attempt (when created and at every showing).
    void resetToForm();
    void submit();
    void cancel();
    // Every way of closing ends here.
    void windowClosed();

private:
    void sending() override;
    void serverUnavailable() override;
    void created() override;
    void refused() override;

    LoginHandOver& m_login;
    net::Connection& m_mainConnection;
    common::Dialogs& m_dialogs;
    forms::NewAccountWindowControls m_controls;
    NewAccountExchange m_exchange;
};

} // namespace account
