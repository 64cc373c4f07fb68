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
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

namespace {

struct Designed {
    const char* name;
    const char* caption;
};

constexpr Designed kCaptions[] = {
    {"TabSheet2", "Deposit Money"},
    {"TabSheet1", "Withdrawal Money"},
    // Deposit page.
    {"Label5", "Your current balance is:"},
    {"Label6", "$0"},
    {"Label7", "How much would you like to deposit? $"},
    {"Button2", "&Begin PayPal Process"},
    {"Label8", "If you would like to deposit an amount greater than $2,000, we will accept a "
               "bank-to-bank wire transfer from you.  If you would like to find out more "
               "information, please click here to email us."},
    {"Label9", "All credit card and eCheck transactions processed through PayPal."},
    // Withdrawal page.
    {"Label1", "Your current balance is:"},
    {"lblBalance", "$0"},
    {"Label2", "How much would you like to withdraw? $"},
    {"Label3", "How would you like to recieve your money?"},
    {"Button1", "Submit Withdrawal Request"},
    {"Label4", "Most withdrawls are processed within 24 hours."},
};

} // namespace

Cashier::Cashier(const BalanceSource& balance, net::Connection& mainConnection,
                 common::Dialogs& dialogs, common::Shell& shell, common::Settings settings)
    : m_balance(balance), m_mainConnection(mainConnection), m_dialogs(dialogs), m_shell(shell),
      m_settings(std::move(settings)), m_form("Form5")
{
    m_form.self().setCaption("Cashier");
    m_form.self().setVisible(false);

    auto& pages = m_form.add("PageControl1");
    pages.setItems({"Deposit Money", "Withdrawal Money"});
    pages.setItemIndex(0);
    for (const auto& d : kCaptions)
        m_form.add(d.name).setCaption(d.caption);
    m_form.add("Edit1");
    m_form.add("Edit2").setText("0");
    auto& method = m_form.add("ComboBox1");
    method.setItems({"PayPal", "Bank Wire Transfer"});
    method.setItemIndex(0);
    for (const char* picture : {"Image1", "Image2", "Image3"})
        m_form.add(picture);
}

void Cashier::turnTo(Page page)
{
    m_form["PageControl1"].setItemIndex(static_cast<int>(page));
}

void Cashier::showBalance()
{
    m_form["lblBalance"].setCaption(m_balance.balanceText());
    m_form["Label6"].setCaption(m_balance.balanceText());
}

void Cashier::requestWithdrawal()
{
    auto& connection = m_mainConnection;
    if (!connection.active()) {
        m_dialogs.information("You must be connected to utilize this function!");
        return;
    }
    auto& amount = m_form["Edit1"];
    if (!common::parseAmount(amount.text())) {
        m_dialogs.information("You must enter a valid amount.");
        amount.setFocus();
        return;
    }
    auto& method = m_form["ComboBox1"];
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
    m_dialogs.information("You will recieve an email in the next 24 hours confirming payment, "
                          "unless you have insufficient funds remaining at the time we process "
                          "your request.  This money will not be withdrawn from your balance "
                          "until we actually send it to you.");
    m_form.close();
}

void Cashier::startDeposit()
{
    auto& amount = m_form["Edit2"];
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
    m_form.close();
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
    address += encodeQueryValue(amountText);
    address += "&return=";
    address += "http%3A//";
    address += m_settings.WebSiteHost;
    address += "/success.html";
    address += "&no_note=1&currency_code=USD";
    return address;
}

} // namespace account
