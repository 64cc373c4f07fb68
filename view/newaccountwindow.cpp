#include "newaccountwindow.h"

#include "account/tform4.h"
#include "ui_newaccountwindow.h"

namespace view {

NewAccountWindow::NewAccountWindow(account::TForm4& logic, QtDialogs& dialogs, QWidget* parent)
    : ModalWindow(logic.form(), dialogs, parent), m_ui(std::make_unique<Ui::Form4>())
{
    m_ui->setupUi(this);
    FormBinder& b = binder();
    b.onClick("btnSubmit", [&logic] { logic.btnSubmitClick(); });
    b.onClick("Button2", [&logic] { logic.Button2Click(); });
    onClosing([&logic] { logic.FormClose(); });
    finishSetup([&logic] { logic.FormShow(); });
}

NewAccountWindow::~NewAccountWindow() = default;

} // namespace view
