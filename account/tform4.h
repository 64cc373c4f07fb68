#pragma once

#include "account/mainwindow.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "common/settings.h"
#include "net/connection.h"

#include <string_view>

namespace account {

// How the server answered a new-account request, judged from the text of one receive.
enum class NewAccountReply {
    None,    // nothing but blanks: keep waiting
    Created, // "ACCOUNT_CREATED" anywhere in it
    Refused, // anything else: the user name is taken
};

NewAccountReply JudgeNewAccountReply(std::string_view received);

// The new-account window ("Establish New Account") with its own connection for one request.
class TForm4 final : public net::ConnectionEvents {
public:
    // `fndTCPClient1` is this window's own connection; its host is always ServerHost (the
    // port is left as the connection came). The window registers itself for the connection's
    // events until it is destroyed. Builds the designed controls and runs FormCreate.
    TForm4(MainWindow& form1, net::Connection& fndTCPClient1, common::Dialogs& dialogs,
           const common::Settings& settings);
    ~TForm4() override;
    TForm4(const TForm4&) = delete;
    TForm4& operator=(const TForm4&) = delete;

    common::Form& form() { return m_form; }

    void FormCreate();
    void FormShow();
    void ResetProc();
    void btnSubmitClick();
    void Button2Click();
    void FormClose();

    // Each one a handler boundary.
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
