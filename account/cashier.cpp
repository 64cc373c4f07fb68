/*
 * Backs the cashier window: it shows the balance, sends withdrawal requests over the main window's
 * connection, and hands deposits and wire-transfer mail to the shell as addresses to open. Both
 * money paths parse the typed amount only to check it and pass the text itself on. A check that
 * fails returns with the window still open; the form closes only once the request has been sent or
 * the payment address handed over.
 */
#include "cashier.h"

#include "common/money.h"
#include "net/requests.h"

namespace account {

std::string encodeQueryValue(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Through unsigned char, because a byte from 0x80 up may be negative as a plain char, and
        // the shift below would then index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            out += c;
        } else {
            // High half first: "+" is 0x2B, so it goes out as "%2B".
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

Cashier::Cashier(const BalanceSource& balance, net::Connection& mainConnection,
                 common::Dialogs& dialogs, common::Shell& shell, common::Settings settings)
    : m_balance(balance), m_mainConnection(mainConnection), m_dialogs(dialogs), m_shell(shell),
      m_settings(std::move(settings))
{
}

void Cashier::turnTo(Page page)
{
    // The enumerators' values are the page indexes, so the pages and Page must keep the same
    // order.
    m_controls.PageControl1.setItemIndex(static_cast<int>(page));
}

void Cashier::showBalance()
{
    // A snapshot for both labels: a later change of the balance shows only after another call.
    m_controls.lblBalance.setCaption(m_balance.balanceText());
    m_controls.Label6.setCaption(m_balance.balanceText());
}

void Cashier::requestWithdrawal()
{
    auto& connection = m_mainConnection;
    if (!connection.active()) {
        m_dialogs.information("You must be connected to utilize this function!");
        return;
    }
    auto& amount = m_controls.Edit1;
    if (!common::parseAmount(amount.text())) {
        m_dialogs.information("You must enter a valid amount.");
        amount.setFocus();
        return;
    }
    auto& method = m_controls.ComboBox1;
    // Only the item at index 1 needs this confirmation; declining sends nothing and leaves the
    // cashier open.
    if (method.itemIndex() == 1 &&
        !m_dialogs.confirm("You may only withdraw via wire transfer unless you have deposited "
                           "with us via wire transfer. For security reasons, we will "
                           "automatically send the money to the last bank account from which "
                           "you sent us money.  Would you like to continue with your wire "
                           "transfer request?"))
        return;
    // A connection that is on but not connected (an attempt that failed, or one that has
    // just dropped) refuses the send: the same notice as for one that is off, and the cashier
    // stays open.
    try {
        connection.sendText(net::WithdrawRequest(amount.text(), method.selectedItem()));
    } catch (const net::NotConnectedError&) {
        m_dialogs.information("You must be connected to utilize this function!");
        return;
    }
    // Reached only when sendText has not thrown NotConnectedError, so the promise of an email
    // never follows a refused send.
    m_dialogs.information("You will recieve an email in the next 24 hours confirming payment, "
                          "unless you have insufficient funds remaining at the time we process "
                          "your request.  This money will not be withdrawn from your balance "
                          "until we actually send it to you.");
    m_controls.form().close();
}

void Cashier::startDeposit()
{
    auto& amount = m_controls.Edit2;
    const auto value = common::parseAmount(amount.text());
    if (!value) {
        m_dialogs.information("You must enter a valid amount.");
        amount.setFocus();
        return;
    }
    if (*value <= common::Money()) {
        m_dialogs.information("You must enter an amount greater than $0.");
        return;
    }
    m_shell.open(depositAddress(amount.text()));
    m_controls.form().close();
}

void Cashier::emailWireTransferContact()
{
    m_shell.open("mailto:" + m_settings.WireInfoEmail);
}

std::string Cashier::depositAddress(std::string_view amountText) const
{
    std::string address = m_settings.PayPalBaseAddress;
    address += "/xclick/business=";
    address += m_settings.DepositAccountEmail;
    address += "&item_name=Deposit&amount=";
    // The amount is the one part typed by the user, hence the encoding: "1,000" would go in as
    // "1%2C000".
    address += encodeQueryValue(amountText);
    address += "&return=";
    // This address is itself a value inside the query, so its colon is written already encoded.
    address += "http%3A//";
    address += m_settings.WebSiteHost;
    address += "/success.html";
    address += "&no_note=1&currency_code=USD";
    return address;
}

} // namespace account
