#pragma once

#include "common/dialogs.h"
#include "common/form.h"
#include "game/otherwindows.h"

#include <vector>

namespace testing_support {

// The windows the main window opens, as bare forms shown modally under their designed names,
// so that showings and boxes stay in one record; the cashier's pages are kept as asked for.
class ModalWindows final : public game::OtherWindows {
public:
    explicit ModalWindows(common::Dialogs& dialogs) : m_dialogs(dialogs) {}

    void showTransactionRecords() override { m_dialogs.showModal(records); }
    void showCashier(game::CashierPage page) override
    {
        cashierPages.push_back(page);
        m_dialogs.showModal(cashier);
    }
    void showNewAccount() override { m_dialogs.showModal(newAccount); }
    void showAbout() override { m_dialogs.showModal(about); }
    void exportTransactionRecords() override { ++exports; }

    common::Form records{"Form2"};
    common::Form cashier{"Form5"};
    common::Form newAccount{"Form4"};
    common::Form about{"AboutBox"};
    std::vector<game::CashierPage> cashierPages;
    int exports = 0;

private:
    common::Dialogs& m_dialogs;
};

} // namespace testing_support
