#pragma once

#include "view/modalwindow.h"

#include <memory>

namespace Ui {
class Form2;
}

namespace account {
class TransactionRecords;
}

namespace view {

// The transaction records window, "Transaction Records" (recordswindow.ui over TransactionRecords).
class RecordsWindow final : public ModalWindow {
    Q_OBJECT

public:
    RecordsWindow(account::TransactionRecords& logic, QtDialogs& dialogs,
                  QWidget* parent = nullptr);
    ~RecordsWindow() override;

private:
    std::unique_ptr<Ui::Form2> m_ui;
};

} // namespace view
