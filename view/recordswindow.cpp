#include "recordswindow.h"

#include "account/tform2.h"
#include "ui_recordswindow.h"

namespace view {

RecordsWindow::RecordsWindow(account::TForm2& logic, QtDialogs& dialogs, QWidget* parent)
    : ModalWindow(logic.form(), dialogs, parent), m_ui(std::make_unique<Ui::Form2>())
{
    m_ui->setupUi(this);
    FormBinder& b = binder();
    b.onChange("cmbRecords", [&logic] { logic.cmbRecordsChange(); });
    b.onClick("Button1", [&logic] { logic.Button1Click(); });
    b.onClick("Button2", [&logic] { logic.Button2Click(); });
    b.onClick("Button3", [&logic] { logic.Button3Click(); });
    finishSetup([&logic] { logic.FormShow(); });
}

RecordsWindow::~RecordsWindow() = default;

} // namespace view
