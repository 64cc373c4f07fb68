#include "newaccountwindow.h"

#include "account/newaccountform.h"
#include "ui_newaccountwindow.h"

namespace view {

namespace {

using account::NewAccountForm;

// What each designed control does, by its designed handler.
const Wire<NewAccountForm> kWiring[] = {
    {"btnSubmit", On::Click, &NewAccountForm::submit},   // btnSubmitClick
    {"Button2", On::Click, &NewAccountForm::cancel},     // Button2Click
    {"Form4", On::Show, &NewAccountForm::resetToForm},   // FormShow
    {"Form4", On::Close, &NewAccountForm::windowClosed}, // FormClose
    // FormCreate: the logic starts ready for entry. Its own connection's events are wired
    // in account::NewAccountExchange.
};

} // namespace

NewAccountWindow::NewAccountWindow(account::NewAccountForm& logic, QtDialogs& dialogs,
                                   QWidget* parent)
    : ModalWindow(logic.form(), dialogs, parent), m_ui(std::make_unique<Ui::Form4>())
{
    m_ui->setupUi(this);
    finishSetup<account::NewAccountForm>(logic, kWiring);
}

NewAccountWindow::~NewAccountWindow() = default;

} // namespace view
