#include "recordswindow.h"

#include "account/transactionrecords.h"
#include "ui_recordswindow.h"

namespace view {

namespace {

using account::TransactionRecords;

// What each designed control does, by its designed handler.
const Wire<TransactionRecords> kWiring[] = {
    {"cmbRecords", On::Change, &TransactionRecords::showChosenRecord}, // cmbRecordsChange
    {"Button1", On::Click, &TransactionRecords::showNext},             // Button1Click
    {"Button2", On::Click, &TransactionRecords::showPrevious},         // Button2Click
    {"Button3", On::Click, &TransactionRecords::close},                // Button3Click
    {"Form2", On::Show, &TransactionRecords::requestLog},              // FormShow
    // FormCreate: the logic starts with an empty list.
};

} // namespace

RecordsWindow::RecordsWindow(account::TransactionRecords& logic, QtDialogs& dialogs,
                             QWidget* parent)
    : ModalWindow(logic.form(), dialogs, parent), m_ui(std::make_unique<Ui::Form2>())
{
    m_ui->setupUi(this);
    finishSetup<account::TransactionRecords>(logic, kWiring);
}

RecordsWindow::~RecordsWindow() = default;

} // namespace view
