// The menu bar, the help box's buttons, the add-money picture, and closing the window.

#include "game/mainwindowlogic.h"

#include <stdexcept>
#include <string>
#include <system_error>

namespace game {

// Turns a window pointer that may still be null into a reference, or throws std::logic_error
// naming the window, so a null never reaches showModal.
common::Form& MainWindowLogic::peer(common::Form* form, std::string_view name)
{
    if (!form)
        throw std::logic_error("The window " + std::string(name) + " has not been created.");
    return *form;
}

void MainWindowLogic::showNewAccount()
{
    m_deps.dialogs.showModal(peer(m_peers.Form4, "Form4"));
}

// Page 0 is for adding money and page 1 for withdrawing it, as addMoney and withdrawMoney pass
// them.
void MainWindowLogic::showCashier(int page)
{
    // The page is chosen every time: the cashier keeps whichever page it was left on.
    auto& cashier = peer(m_peers.Form5, "Form5");
    cashier["PageControl1"].setItemIndex(page);
    m_deps.dialogs.showModal(cashier);
}

void MainWindowLogic::showHelpContents()
{
    std::error_code ec;
    // With an error code the check returns false instead of throwing, so a path that cannot be
    // examined ends in the same message as a missing file or a directory.
    if (!std::filesystem::is_regular_file(m_helpFile, ec)) {
        m_deps.dialogs.information("The help file " + m_helpFile.filename().string() +
                                   " could not be found in " + m_helpFile.parent_path().string() +
                                   ".");
        return;
    }
    if (!m_deps.application.showHelpContents(m_helpFile.string()))
        m_deps.dialogs.information("The help file " + m_helpFile.string() + " could not be shown.");
}

void MainWindowLogic::exit()
{
    // Through the window layer, which asks mayClose as for every other way of closing.
    m_form.close();
}

void MainWindowLogic::addMoney()
{
    showCashier(0);
}

void MainWindowLogic::withdrawMoney()
{
    showCashier(1);
}

void MainWindowLogic::checkForUpdates()
{
    m_deps.shell.open("http://" + m_deps.settings.WebSiteHost + "/updates.html");
}

void MainWindowLogic::viewHistory()
{
    auto& records = peer(m_peers.Form2, "Form2");
    auto& list = records["cmbRecords"];
    // The list is emptied and both buttons are enabled before the window is shown, so nothing left
    // from an earlier showing carries over.
    list.clearItems();
    list.setText({});
    records["Button1"].setEnabled(true);
    records["Button2"].setEnabled(true);
    m_deps.dialogs.showModal(records);
}

void MainWindowLogic::showHelp()
{
    showHelpContents();
}

void MainWindowLogic::emailSupport()
{
    m_deps.shell.open("mailto:" + m_deps.settings.SupportEmail);
}

void MainWindowLogic::showAbout()
{
    m_deps.dialogs.showModal(peer(m_peers.AboutBox, "AboutBox"));
}

void MainWindowLogic::explainQuizmint()
{
    showHelpContents();
}

void MainWindowLogic::openNewAccount()
{
    showNewAccount();
}

void MainWindowLogic::addMoneyFromHelpBox()
{
    showCashier(0);
}

void MainWindowLogic::addMoneyFromPicture()
{
    showCashier(0);
}

bool MainWindowLogic::mayClose()
{
    // The question comes up only while competing; a no keeps the window open and leaves the
    // connection alone.
    if (!m_notCompeting &&
        !m_deps.dialogs.confirm("You are currently competing.  If you quit now, you will not win "
                                "a prize.  Are you sure you want to quit?"))
        return false;
    // Comes after the last chance to refuse. A true result therefore has a side effect: the
    // connection has already been made inactive, so this is no harmless query.
    m_deps.connection.setActive(false);
    return true;
}

} // namespace game
