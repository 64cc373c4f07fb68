#pragma once

#include "view/modalwindow.h"

#include <memory>

namespace Ui {
class AboutBox;
}

namespace account {
class AboutBox;
}

namespace view {

// The About box, "About Quizmint" (aboutwindow.ui over AboutBox).
class AboutWindow final : public ModalWindow {
    Q_OBJECT

public:
    AboutWindow(account::AboutBox& logic, QtDialogs& dialogs, QWidget* parent = nullptr);
    ~AboutWindow() override;

private:
    std::unique_ptr<Ui::AboutBox> m_ui;
};

} // namespace view
