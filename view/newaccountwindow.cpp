#include "newaccountwindow.h"

#include "account/newaccountform.h"
#include "ui_newaccountwindow.h"

namespace view {

NewAccountWindow::NewAccountWindow(account::NewAccountForm& logic, QtDialogs& dialogs,
                                   QWidget* parent)
    : ModalWindow(logic.form(), dialogs, parent), m_ui(std::make_unique<Ui::Form4>())
{
    m_ui->setupUi(this);
    FormBinder& b = binder();
    b.onClick("btnSubmit", [&logic] { logic.submit(); });
    b.onClick("Button2", [&logic] { logic.cancel(); });
    onClosing([&logic] { logic.windowClosed(); });
    finishSetup([&logic] { logic.resetToForm(); });
}

NewAccountWindow::~NewAccountWindow() = default;

} // namespace view
