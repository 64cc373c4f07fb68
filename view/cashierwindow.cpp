#include "cashierwindow.h"

#include "account/cashier.h"
#include "ui_cashierwindow.h"

namespace view {

namespace {

using account::Cashier;

// What each designed control does, by its designed handler.
const Wire<Cashier> kWiring[] = {
    {"Button1", On::Click, &Cashier::requestWithdrawal},       // Button1Click
    {"Button2", On::Click, &Cashier::startDeposit},            // Button2Click
    {"Label8", On::Click, &Cashier::emailWireTransferContact}, // Label8Click
    {"Form5", On::Show, &Cashier::showBalance},                // FormShow
};

} // namespace

CashierWindow::CashierWindow(account::Cashier& logic, QtDialogs& dialogs, QWidget* parent)
    : ModalWindow(logic.form(), dialogs, parent), m_ui(std::make_unique<Ui::Form5>())
{
    m_ui->setupUi(this);
    // The wire-transfer note reads as a link: it opens a mail to the wire-transfer contact.
    m_ui->Label8->setCursor(Qt::PointingHandCursor);
    finishSetup<account::Cashier>(logic, kWiring);
}

CashierWindow::~CashierWindow() = default;

} // namespace view
