#include "cashierwindow.h"

#include "account/cashier.h"
#include "ui_cashierwindow.h"

namespace view {

CashierWindow::CashierWindow(account::Cashier& logic, QtDialogs& dialogs, QWidget* parent)
    : ModalWindow(logic.form(), dialogs, parent), m_ui(std::make_unique<Ui::Form5>())
{
    m_ui->setupUi(this);
    // The wire-transfer note reads as a link: it opens a mail to the wire-transfer contact.
    m_ui->Label8->setCursor(Qt::PointingHandCursor);
    FormBinder& b = binder();
    b.onClick("Button1", [&logic] { logic.requestWithdrawal(); });
    b.onClick("Button2", [&logic] { logic.startDeposit(); });
    b.onClick("Label8", [&logic] { logic.emailWireTransferContact(); });
    finishSetup([&logic] { logic.showBalance(); });
}

CashierWindow::~CashierWindow() = default;

} // namespace view
