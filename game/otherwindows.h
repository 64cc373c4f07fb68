#pragma once

#include "common/form.h"

#include <string>

namespace game {

// Where a LOG_FILE payload goes: the records window stores it as its log text and parses it.
class LogReceiver {
public:
    virtual ~LogReceiver() = default;
    virtual void receiveLog(std::string payload) = 0;
};

// The windows created after the main window, handed over once they exist.
struct WindowPeers {
    common::Form* Form2 = nullptr; // records: cmbRecords, Button1, Button2
    LogReceiver* records = nullptr;
    common::Form* AboutBox = nullptr;
    common::Form* Form4 = nullptr; // new account
    common::Form* Form5 = nullptr; // cashier: PageControl1
};

} // namespace game
