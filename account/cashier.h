#pragma once

#include "account/mainwindow.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "common/settings.h"

#include <string>
#include <string_view>

namespace account {

// Percent-encodes every byte that may not stand as it is in a URL's query value: all but
// letters, digits and "-", ".", "_", "~". A "+" would otherwise read as a blank.
std::string encodeQueryValue(std::string_view text);

// The cashier ("Cashier"): deposit through the payment page, withdrawal requests.
class Cashier final {
public:
    // Builds the designed controls.
    Cashier(MainWindow& form1, common::Dialogs& dialogs, common::Shell& shell,
            common::Settings settings);

    common::Form& form() { return m_form; }

    void showBalance();
    void requestWithdrawal();
    void startDeposit();
    void emailWireTransferContact();

    // The payment address for a deposit amount text as typed (its bytes percent-encoded where
    // a URL needs it).
    std::string depositAddress(std::string_view amountText) const;

private:
    MainWindow& m_form1;
    common::Dialogs& m_dialogs;
    common::Shell& m_shell;
    common::Settings m_settings;
    common::Form m_form;
};

} // namespace account
