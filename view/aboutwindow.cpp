#include "aboutwindow.h"

#include "account/aboutbox.h"
#include "ui_aboutwindow.h"

#include <QPushButton>

namespace view {

namespace {

using account::AboutBox;

// What each designed control does, by its designed handler.
const Wire<AboutBox> kWiring[] = {
    {"OKButton", On::Click, &AboutBox::close}, // OKButtonClick
};

} // namespace

AboutWindow::AboutWindow(account::AboutBox& logic, QtDialogs& dialogs, QWidget* parent)
    : ModalWindow(logic.form(), dialogs, parent), m_ui(std::make_unique<Ui::AboutBox>())
{
    m_ui->setupUi(this);
    // Enter presses OK.
    m_ui->OKButton->setDefault(true);
    finishSetup<account::AboutBox>(logic, kWiring);
}

AboutWindow::~AboutWindow() = default;

} // namespace view
