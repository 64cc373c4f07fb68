#pragma once

#include "account/balancesource.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "common/settings.h"
#include "forms/cashierwindowcontrols.h"
#include "net/connection.h"

#include <string>
#include <string_view>

namespace account {

// Percent-encodes every byte that may not stand as it is in a URL's query value: all but
// letters, digits and "-", ".", "_", "~". A "+" would otherwise read as a blank.
std::string encodeQueryValue(std::string_view text);

// The cashier ("Cashier"): deposit through the payment page, withdrawal requests.
class Cashier final {
public:
    // Withdrawal requests go out on `mainConnection`, the main
    // window's connection; the balance shown is the main window's.
    Cashier(const BalanceSource& balance, net::Connection& mainConnection, common::Dialogs& dialogs,
            common::Shell& shell, common::Settings settings);

    common::Form& form() { return m_controls.form(); }

    enum class Page { Deposit = 0, Withdrawal = 1 };
    // The page the cashier opens at; it keeps whichever page it was left on otherwise.
    void turnTo(Page page);

    void showBalance();
    void requestWithdrawal();
    void startDeposit();
    void emailWireTransferContact();

    // The payment address for a deposit amount text as typed (its bytes percent-encoded where
    // a URL needs it).
    std::string depositAddress(std::string_view amountText) const;

private:
    const BalanceSource& m_balance;
    net::Connection& m_mainConnection;
    common::Dialogs& m_dialogs;
    common::Shell& m_shell;
    common::Settings m_settings;
    forms::CashierWindowControls m_controls;
};

} // namespace account
