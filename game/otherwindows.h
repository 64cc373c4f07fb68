#pragma once

#include <string>

namespace game {

// Where a LOG_FILE payload goes: the records window stores it as its log text and parses it.
class LogReceiver {
public:
    virtual ~LogReceiver() = default;
    virtual void receiveLog(std::string payload) = 0;
};

enum class CashierPage { Deposit, Withdrawal };

// The windows the main window opens, each shown modally: how a window prepares itself for a
// showing is its own business.
class OtherWindows {
public:
    virtual ~OtherWindows() = default;
    // The transaction records, from an empty list.
    virtual void showTransactionRecords() = 0;
    // The cashier, turned to the page asked for whichever it was left on.
    virtual void showCashier(CashierPage page) = 0;
    virtual void showNewAccount() = 0;
    virtual void showAbout() = 0;
    // The history written to a file the user picks.
    virtual void exportTransactionRecords() = 0;
};

} // namespace game
