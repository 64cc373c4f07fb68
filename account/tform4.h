#pragma once

#include "account/mainwindow.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "common/settings.h"
#include "net/connection.h"

namespace account {

// The new-account window ("Establish New Account") with its own connection for one request.
class TForm4 final : public net::ConnectionEvents {
public:
    // `fndTCPClient1` is this window's own connection; its host is always ServerHost.
    TForm4(MainWindow& form1, net::Connection& fndTCPClient1, common::Dialogs& dialogs,
           const common::Settings& settings);

    common::Form& form() { return m_form; }

    void FormCreate();
    void FormShow();
    void ResetProc();
    void btnSubmitClick();
    void Button2Click();
    void FormClose();

    void onConnected() override;
    void onConnectFailed() override;
    void onDataAvailable() override;
    void onClose() override;
    void fndTCPClient1Connected();
    void fndTCPClient1ConnectFailed();
    void fndTCPClient1DataAvailable();
    void fndTCPClient1Close();

private:
    MainWindow& m_form1;
    net::Connection& m_connection;
    common::Dialogs& m_dialogs;
    common::Form m_form;
};

} // namespace account
