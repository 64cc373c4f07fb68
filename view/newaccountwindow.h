#pragma once

#include "view/modalwindow.h"

#include <memory>

namespace Ui {
class Form4;
}

namespace account {
class TForm4;
}

namespace view {

// The new-account window, "Establish New Account" (newaccountwindow.ui over TForm4).
class NewAccountWindow final : public ModalWindow {
    Q_OBJECT

public:
    NewAccountWindow(account::TForm4& logic, QtDialogs& dialogs, QWidget* parent = nullptr);
    ~NewAccountWindow() override;

private:
    std::unique_ptr<Ui::Form4> m_ui;
};

} // namespace view
