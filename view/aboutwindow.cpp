#include "aboutwindow.h"

#include "account/aboutbox.h"
#include "ui_aboutwindow.h"

#include <QPushButton>

namespace view {

AboutWindow::AboutWindow(account::AboutBox& logic, QtDialogs& dialogs, QWidget* parent)
    : ModalWindow(logic.form(), dialogs, parent), m_ui(std::make_unique<Ui::AboutBox>())
{
    m_ui->setupUi(this);
    // Enter presses OK.
    m_ui->OKButton->setDefault(true);
    binder().onClick("OKButton", [&logic] { logic.close(); });
    finishSetup({});
}

AboutWindow::~AboutWindow() = default;

} // namespace view
