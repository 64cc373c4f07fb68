#pragma once

#include "view/modalwindow.h"

#include <memory>

namespace Ui {
class Form4;
}

namespace account {
class NewAccountForm;
}

namespace view {

// The new-account window, "Establish New Account" (newaccountwindow.ui over NewAccountForm).
class NewAccountWindow final : public ModalWindow {
    Q_OBJECT

public:
    NewAccountWindow(account::NewAccountForm& logic, QtDialogs& dialogs, QWidget* parent = nullptr);
    ~NewAccountWindow() override;

private:
    std::unique_ptr<Ui::Form4> m_ui;
};

} // namespace view
