/*
 * Carries out the menu and button commands by passing each on: windows go through OtherWindows,
 * web and mail addresses through the shell, help through the application. setOtherWindows has to
 * come before a command that needs one of those windows, because windows() throws std::logic_error
 * while the pointer is null; help, exit and the shell commands work without it. Closing is decided
 * in mayClose, which asks the round and then ends the session.
 */
#include "game/menucommands.h"

#include "game/round.h"
#include "game/serversession.h"

#include <stdexcept>
#include <system_error>

namespace game {

MenuCommands::MenuCommands(Dependencies deps) : m_deps(std::move(deps)) {}

OtherWindows& MenuCommands::windows()
{
    if (!m_windows)
        throw std::logic_error("The other windows have not been created.");
    return *m_windows;
}

void MenuCommands::openNewAccount()
{
    windows().showNewAccount();
}

void MenuCommands::showHelp()
{
    const auto& helpFile = m_deps.helpFile;
    // A path that cannot be examined counts as no file, so the player gets the message instead of
    // an exception from the check.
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
    windows().showCashier(CashierPage::Deposit);
}

void MenuCommands::withdrawMoney()
{
    windows().showCashier(CashierPage::Withdrawal);
}

void MenuCommands::checkForUpdates()
{
    m_deps.shell.open("http://" + m_deps.settings.WebSiteHost + "/updates.html");
}

void MenuCommands::viewHistory()
{
    windows().showTransactionRecords();
}

void MenuCommands::exportHistory()
{
    windows().exportTransactionRecords();
}

void MenuCommands::emailSupport()
{
    m_deps.shell.open("mailto:" + m_deps.settings.SupportEmail);
}

void MenuCommands::showAbout()
{
    windows().showAbout();
}

bool MenuCommands::mayClose()
{
    if (m_deps.round.competing() &&
        !m_deps.dialogs.confirm("You are currently competing.  If you quit now, you will not "
                                "win a prize.  Are you sure you want to quit?"))
        return false;
    // Reached only when the player is not competing or has agreed to quit; a refusal leaves the
    // session open.
    m_deps.session.close();
    return true;
}

} // namespace game
