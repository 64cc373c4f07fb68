#include "recordswindow.h"

#include "account/transactionrecords.h"
#include "ui_recordswindow.h"

namespace view {

RecordsWindow::RecordsWindow(account::TransactionRecords& logic, QtDialogs& dialogs,
                             QWidget* parent)
    : ModalWindow(logic.form(), dialogs, parent), m_ui(std::make_unique<Ui::Form2>())
{
    m_ui->setupUi(this);
    FormBinder& b = binder();
    b.onChange("cmbRecords", [&logic] { logic.showChosenRecord(); });
    b.onClick("Button1", [&logic] { logic.showNext(); });
    b.onClick("Button2", [&logic] { logic.showPrevious(); });
    b.onClick("Button3", [&logic] { logic.close(); });
    finishSetup([&logic] { logic.requestLog(); });
}

RecordsWindow::~RecordsWindow() = default;

} // namespace view
