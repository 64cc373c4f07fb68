#pragma once

#include <string>

namespace account {

// Where the cashier reads the balance it shows: the main window's balance, as it stands there.
class BalanceSource {
public:
    virtual ~BalanceSource() = default;
    virtual std::string balanceText() const = 0;
};

} // namespace account
