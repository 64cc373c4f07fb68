#include "game/menucommands.h"

#include "game/round.h"
#include "game/serversession.h"

#include <stdexcept>
#include <string>
#include <system_error>

namespace game {

MenuCommands::MenuCommands(Dependencies deps) : m_deps(std::move(deps)) {}

common::Form& MenuCommands::peer(common::Form* form, std::string_view name)
{
    if (!form)
        throw std::logic_error("The window " + std::string(name) + " has not been created.");
    return *form;
}

void MenuCommands::openNewAccount()
{
    m_deps.dialogs.showModal(peer(m_peers.Form4, "Form4"));
}

void MenuCommands::showCashier(int page)
{
    // The page is chosen every time: the cashier keeps whichever page it was left on.
    auto& cashier = peer(m_peers.Form5, "Form5");
    cashier["PageControl1"].setItemIndex(page);
    m_deps.dialogs.showModal(cashier);
}

void MenuCommands::showHelp()
{
    const auto& helpFile = m_deps.helpFile;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(helpFile, ec)) {
        m_deps.dialogs.information("The help file " + helpFile.filename().string() +
                                   " could not be found in " + helpFile.parent_path().string() +
                                   ".");
        return;
    }
    if (!m_deps.application.showHelpContents(helpFile.string()))
        m_deps.dialogs.information("The help file " + helpFile.string() + " could not be shown.");
}

void MenuCommands::exit()
{
    // Through the window layer, which asks mayClose as for every other way of closing.
    m_deps.controls.form().close();
}

void MenuCommands::addMoney()
{
    showCashier(0);
}

void MenuCommands::withdrawMoney()
{
    showCashier(1);
}

void MenuCommands::checkForUpdates()
{
    m_deps.shell.open("http://" + m_deps.settings.WebSiteHost + "/updates.html");
}

void MenuCommands::viewHistory()
{
    auto& records = peer(m_peers.Form2, "Form2");
    auto& list = records["cmbRecords"];
    list.clearItems();
    list.setText({});
    records["Button1"].setEnabled(true);
    records["Button2"].setEnabled(true);
    m_deps.dialogs.showModal(records);
}

void MenuCommands::emailSupport()
{
    m_deps.shell.open("mailto:" + m_deps.settings.SupportEmail);
}

void MenuCommands::showAbout()
{
    m_deps.dialogs.showModal(peer(m_peers.AboutBox, "AboutBox"));
}

bool MenuCommands::mayClose()
{
    if (m_deps.round.competing() &&
        !m_deps.dialogs.confirm("You are currently competing.  If you quit now, you will not "
                                "win a prize.  Are you sure you want to quit?"))
        return false;
    m_deps.session.close();
    return true;
}

} // namespace game
