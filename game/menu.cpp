// The menu bar, the help box's buttons, the add-money picture, and closing the window.

#include "game/tform1.h"

#include <stdexcept>
#include <string>
#include <system_error>

namespace game {

common::Form& TForm1::peer(common::Form* form, std::string_view name)
{
    if (!form)
        throw std::logic_error("The window " + std::string(name) + " has not been created.");
    return *form;
}

void TForm1::showNewAccount()
{
    m_deps.dialogs.showModal(peer(m_peers.Form4, "Form4"));
}

void TForm1::showCashier(int page)
{
    // The page is chosen every time: the cashier keeps whichever page it was left on.
    auto& cashier = peer(m_peers.Form5, "Form5");
    cashier["PageControl1"].setItemIndex(page);
    m_deps.dialogs.showModal(cashier);
}

void TForm1::showHelpContents()
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_helpFile, ec)) {
        m_deps.dialogs.information("The help file " + m_helpFile.filename().string() +
                                   " could not be found in " + m_helpFile.parent_path().string() +
                                   ".");
        return;
    }
    if (!m_deps.application.showHelpContents(m_helpFile.string()))
        m_deps.dialogs.information("The help file " + m_helpFile.string() + " could not be shown.");
}

void TForm1::Exit1Click()
{
    // Through the window layer, which asks FormCloseQuery as for every other way of closing.
    m_form.close();
}

void TForm1::AddMoney1Click()
{
    showCashier(0);
}

void TForm1::WithdrawlMoney1Click()
{
    showCashier(1);
}

void TForm1::AutoUpdate1Click()
{
    m_deps.shell.open("http://" + m_deps.settings.WebSiteHost + "/updates.html");
}

void TForm1::Viewyourhistory1Click()
{
    auto& records = peer(m_peers.Form2, "Form2");
    auto& list = records["cmbRecords"];
    list.clearItems();
    list.setText({});
    records["Button1"].setEnabled(true);
    records["Button2"].setEnabled(true);
    m_deps.dialogs.showModal(records);
}

void TForm1::QuizmintHelp1Click()
{
    showHelpContents();
}

void TForm1::EmailSupport1Click()
{
    m_deps.shell.open("mailto:" + m_deps.settings.SupportEmail);
}

void TForm1::AboutQuizmint1Click()
{
    m_deps.dialogs.showModal(peer(m_peers.AboutBox, "AboutBox"));
}

void TForm1::btnWhatIsClick()
{
    showHelpContents();
}

void TForm1::Button5Click()
{
    showNewAccount();
}

void TForm1::Button6Click()
{
    showCashier(0);
}

void TForm1::imgAddButGifClick()
{
    showCashier(0);
}

bool TForm1::FormCloseQuery()
{
    if (!m_NotCompeting &&
        !m_deps.dialogs.confirm("You are currently competing.  If you quit now, you will not win "
                                "a prize.  Are you sure you want to quit?"))
        return false;
    m_deps.fndTCPClient1.setActive(false);
    return true;
}

} // namespace game
