#include "newaccountform.h"

#include "common/handlerguard.h"
#include "common/text.h"
#include "net/framing.h"
#include "net/messages.h"
#include "net/requests.h"

#include <algorithm>
#include <utility>

namespace account {

NewAccountReply judgeNewAccountReply(std::string_view received)
{
    const std::string_view reply = common::trimmed(received);
    if (reply.empty())
        return NewAccountReply::None;
    if (common::contains(reply, net::kAccountCreated))
        return NewAccountReply::Created;
    return NewAccountReply::Refused;
}

namespace {

bool mayGoOn(std::string_view received)
{
    const std::string_view reply = common::trimmed(received);
    if (reply.empty() || common::contains(reply, net::kAccountCreated) ||
        common::contains(reply, net::kTerminator))
        return false;
    for (std::size_t length = std::min(reply.size(), net::kAccountCreated.size() - 1); length > 0;
         --length)
        if (reply.substr(reply.size() - length) == net::kAccountCreated.substr(0, length))
            return true;
    return false;
}

} // namespace

NewAccountForm::NewAccountForm(LoginHandOver& login, net::Connection& mainConnection,
                               net::Connection& ownConnection, common::Dialogs& dialogs,
                               const common::Settings& settings)
    : m_login(login), m_mainConnection(mainConnection), m_connection(ownConnection),
      m_dialogs(dialogs)
{
    // Never the main connection's "ip.txt" host: registration always goes to ServerHost.
    m_connection.setHost(settings.ServerHost);
    m_connection.setEvents(this);
    resetToForm();
}

NewAccountForm::~NewAccountForm()
{
    m_connection.setEvents(nullptr);
}

void NewAccountForm::resetToForm()
{
    m_controls.btnSubmit.setEnabled(true);
    m_controls.GroupBox1.setVisible(true);
    m_controls.GroupBox2.setVisible(false);
    m_controls.lblStatus.setCaption("Idle");
}

void NewAccountForm::submit()
{
    if (m_controls.pword1.text() != m_controls.pword2.text()) {
        m_dialogs.information("The re-typed password does not match the original.");
        m_controls.pword1.setFocus();
        return;
    }
    if (!common::contains(m_controls.email.text(), "@")) {
        m_dialogs.information("You have not entered a valid email address.");
        m_controls.email.setFocus();
        return;
    }
    // Off first: whatever an earlier attempt left open goes, and the attempt starts afresh.
    m_connection.setActive(false);
    m_reply.clear();
    m_waitingForReply = true;
    m_controls.btnSubmit.setEnabled(false);
    m_connection.setActive(true);
    m_mainConnection.setActive(false);
    m_login.showLoginPanel();
    m_controls.GroupBox1.setVisible(false);
    m_controls.GroupBox2.setVisible(true);
    m_controls.lblStatus.setCaption("Connecting...");
}

void NewAccountForm::cancel()
{
    m_waitingForReply = false;
    m_connection.setActive(false);
    m_controls.form().close();
}

void NewAccountForm::windowClosed()
{
    m_waitingForReply = false;
    m_connection.setActive(false);
}

void NewAccountForm::sendRequest()
{
    m_controls.lblStatus.setCaption("Sending...");
    try {
        m_connection.sendText(net::NewAccountRequest(m_controls.fname.text(),
                                                     m_controls.lname.text(), m_controls.email.text(),
                                                     m_controls.uname.text(),
                                                     m_controls.pword1.text()));
    } catch (const net::NotConnectedError&) {
        // Dropped between connecting and sending: as if it had never connected.
        m_connection.setActive(false);
        reportServerUnavailable();
    }
}

void NewAccountForm::reportServerUnavailable()
{
    m_waitingForReply = false;
    m_reply.clear();
    m_dialogs.information("The server is currently unavailable.  You are either not connected to "
                          "the Internet or the server is busy.  Please try again.");
    resetToForm();
    m_controls.uname.setFocus();
}

void NewAccountForm::judgeReply()
{
    const std::string received = m_connection.readAvailable();
    // One request, one verdict: what follows it until the next request is not judged again.
    if (!m_waitingForReply)
        return;
    m_reply += received;
    // A reply may come in pieces ("ACCOUNT_CRE", then "ATED***"): one that ends in the start
    // of the success word, and has not been terminated, waits for the rest.
    if (mayGoOn(m_reply))
        return;
    judgeWholeReply();
}

void NewAccountForm::judgeWholeReply()
{
    const std::string reply = std::exchange(m_reply, std::string());
    const NewAccountReply verdict = judgeNewAccountReply(reply);
    if (verdict != NewAccountReply::None)
        m_waitingForReply = false;
    switch (verdict) {
    case NewAccountReply::None:
        return;
    case NewAccountReply::Created:
        m_dialogs.information("Account successfully created!");
        m_controls.lblStatus.setCaption("Successful!");
        m_login.fillLogin(m_controls.uname.text(), m_controls.pword1.text());
        m_login.showLoginPanel();
        // The close handler (windowClosed) switches the connection off.
        m_controls.form().close();
        return;
    case NewAccountReply::Refused:
        m_dialogs.information("This username is already taken, please choose another.");
        resetToForm();
        m_controls.uname.setFocus();
        return;
    }
}

void NewAccountForm::connectionClosed()
{
    m_connection.setActive(false);
    if (!m_waitingForReply)
        return;
    // The server's last words count even without their terminator; closed with nothing said,
    // the request is lost, and the window must not wait for it for good.
    if (judgeNewAccountReply(m_reply) != NewAccountReply::None) {
        judgeWholeReply();
        return;
    }
    reportServerUnavailable();
}

void NewAccountForm::onConnected()
{
    common::runHandler(m_dialogs, [this] { sendRequest(); });
}

void NewAccountForm::onConnectFailed()
{
    common::runHandler(m_dialogs, [this] { reportServerUnavailable(); });
}

void NewAccountForm::onDataAvailable()
{
    common::runHandler(m_dialogs, [this] { judgeReply(); });
}

void NewAccountForm::onClose()
{
    common::runHandler(m_dialogs, [this] { connectionClosed(); });
}

} // namespace account
