#pragma once

#include "view/modalwindow.h"

#include <memory>

namespace Ui {
class Form5;
}

namespace account {
class TForm5;
}

namespace view {

// The cashier, "Cashier" (cashierwindow.ui over TForm5).
class CashierWindow final : public ModalWindow {
    Q_OBJECT

public:
    CashierWindow(account::TForm5& logic, QtDialogs& dialogs, QWidget* parent = nullptr);
    ~CashierWindow() override;

private:
    std::unique_ptr<Ui::Form5> m_ui;
};

} // namespace view
