/*
 * Joins the cashier logic to its designed widgets, wiring both during construction.
 */
#pragma once

#include "view/modalwindow.h"

#include <memory>

namespace Ui {
class Form5;
}

namespace account {
class Cashier;
}

namespace view {

// The cashier, "Cashier" (cashierwindow.ui over Cashier).
class CashierWindow final : public ModalWindow {
    Q_OBJECT

public:
    CashierWindow(account::Cashier& logic, QtDialogs& dialogs, QWidget* parent = nullptr);
    // Defined in the .cpp, since deleting m_ui needs Ui::Form5 complete.
    ~CashierWindow() override;

private:
    std::unique_ptr<Ui::Form5> m_ui;
};

} // namespace view
