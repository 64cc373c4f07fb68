#pragma once

#include "account/mainwindow.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "common/settings.h"

namespace account {

// The cashier ("Cashier"): deposit through the payment page, withdrawal requests.
class TForm5 final {
public:
    TForm5(MainWindow& form1, common::Dialogs& dialogs, common::Shell& shell,
           common::Settings settings);

    common::Form& form() { return m_form; }

    void FormShow();
    void Button1Click();
    void Button2Click();
    void Label8Click();

    // The payment address for a deposit amount text, exactly as typed.
    std::string PaymentAddress(std::string_view amountText) const;

private:
    MainWindow& m_form1;
    common::Dialogs& m_dialogs;
    common::Shell& m_shell;
    common::Settings m_settings;
    common::Form m_form;
};

} // namespace account
