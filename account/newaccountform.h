#pragma once

#include "account/loginhandover.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "common/settings.h"
#include "forms/newaccountwindowcontrols.h"
#include "net/connection.h"

#include <string>
#include <string_view>

namespace account {

// How the server answered a new-account request, judged from the text of its reply.
enum class NewAccountReply {
    None,    // nothing but blanks: keep waiting
    Created, // "ACCOUNT_CREATED" anywhere in it
    Refused, // anything else: the user name is taken
};

NewAccountReply judgeNewAccountReply(std::string_view received);

// The new-account window ("Establish New Account") with its own connection for one request.
class NewAccountForm final : public net::ConnectionEvents {
public:
    // `ownConnection` is this window's own connection; its host is always ServerHost (the
    // port is left as the connection came). The window registers itself for the connection's
    // events until it is destroyed. The window starts ready for entry.
    // `mainConnection` is the main window's: it goes off while a new account is set up.
    NewAccountForm(LoginHandOver& login, net::Connection& mainConnection,
                   net::Connection& ownConnection, common::Dialogs& dialogs,
                   const common::Settings& settings);
    ~NewAccountForm() override;
    NewAccountForm(const NewAccountForm&) = delete;
    NewAccountForm& operator=(const NewAccountForm&) = delete;

    common::Form& form() { return m_controls.form(); }

    // The entry fields, ready for a new attempt (when created and at every showing).
    void resetToForm();
    void submit();
    void cancel();
    void windowClosed();

    // Each one a handler boundary.
    void onConnected() override;
    void onConnectFailed() override;
    void onDataAvailable() override;
    void onClose() override;
    void sendRequest();
    void reportServerUnavailable();
    void judgeReply();
    void connectionClosed();

private:
    void judgeWholeReply();

    LoginHandOver& m_login;
    net::Connection& m_mainConnection;
    net::Connection& m_connection;
    common::Dialogs& m_dialogs;
    forms::NewAccountWindowControls m_controls;
    // What has come of the reply so far: it is judged once it is whole (its terminator has
    // come, or the server has closed after it), not piece by piece.
    std::string m_reply;
    bool m_waitingForReply = false;
};

} // namespace account
