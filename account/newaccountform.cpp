/*
 * Runs the new-account window: submit() checks the entries, starts the exchange on the window's
 * own connection and switches from GroupBox1 to GroupBox2. The exchange reports back through the
 * private overrides. Failure or refusal brings the entry fields back for another try; success
 * fills in the main window's login and closes.
 */
#include "newaccountform.h"

#include "common/text.h"
#include "net/requests.h"

namespace account {

// The exchange only stores the reference to *this while the window is being built. As the last
// member it is destroyed first, and so detaches from the connection's events while the controls
// still exist.
NewAccountForm::NewAccountForm(LoginHandOver& login, net::Connection& mainConnection,
                               net::Connection& ownConnection, common::Dialogs& dialogs,
                               const common::Settings& settings)
    : m_login(login), m_mainConnection(mainConnection), m_dialogs(dialogs),
      m_exchange(ownConnection, settings.ServerHost, dialogs, *this)
{
    resetToForm();
}

// The typed texts are left alone, so after a refusal only the user name needs changing.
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
    m_exchange.stop();
    // Bars a second submit until resetToForm() enables the button again.
    m_controls.btnSubmit.setEnabled(false);
    m_exchange.start(net::NewAccountRequest(m_controls.fname.text(), m_controls.lname.text(),
                                            m_controls.email.text(), m_controls.uname.text(),
                                            m_controls.pword1.text()));
    m_mainConnection.setActive(false);
    m_login.showLoginPanel();
    m_controls.GroupBox1.setVisible(false);
    m_controls.GroupBox2.setVisible(true);
    m_controls.lblStatus.setCaption("Connecting...");
}

void NewAccountForm::cancel()
{
    m_exchange.stop();
    m_controls.form().close();
}

void NewAccountForm::windowClosed()
{
    // Clears the exchange's waiting flag, so a late reply is read but not judged.
    m_exchange.stop();
}

void NewAccountForm::sending()
{
    m_controls.lblStatus.setCaption("Sending...");
}

void NewAccountForm::serverUnavailable()
{
    m_dialogs.information("The server is currently unavailable.  You are either not connected to "
                          "the Internet or the server is busy.  Please try again.");
    // Reset first, so that the entry fields are back before one takes the focus.
    resetToForm();
    m_controls.uname.setFocus();
}

void NewAccountForm::created()
{
    m_dialogs.information("Account successfully created!");
    m_controls.lblStatus.setCaption("Successful!");
    m_login.fillLogin(m_controls.uname.text(), m_controls.pword1.text());
    m_login.showLoginPanel();
    // The close handler (windowClosed) switches the connection off.
    m_controls.form().close();
}

void NewAccountForm::refused()
{
    m_dialogs.information("This username is already taken, please choose another.");
    resetToForm();
    m_controls.uname.setFocus();
}

} // namespace account
