#include "game/mainwindowlogic.h"

#include "game/loginfile.h"
#include "game/mainpanels.h"
#include "game/textfile.h"

namespace game {

MainWindowLogic::MainWindowLogic(Dependencies deps)
    : m_deps(std::move(deps)), m_players(m_controls),
      m_session(m_deps.connection, m_deps.dialogs, m_dispatcher, m_loginPanel),
      m_dispatcher(m_deps.dialogs, m_deps.application, m_loginPanel, m_players, m_round),
      m_round(m_controls, m_deps.dialogs, m_session, m_rooms, m_players),
      m_rooms(m_controls, m_deps.dialogs, m_session, m_round, m_players),
      m_menus({m_controls, m_deps.dialogs, m_deps.shell, m_deps.application, m_deps.settings,
               m_deps.files.helpFile, m_session, m_round}),
      m_loginPanel(m_controls, m_deps.dialogs, m_deps.secrets, m_deps.files.loginFile, m_session,
                   m_rooms, m_round, m_menus),
      m_loginPrompt(m_controls, m_deps.dialogs, m_loginPanel, m_menus)
{
    m_deps.connection.setHost(m_deps.settings.ServerHost);
    start();
}

void MainWindowLogic::connectWindows(OtherWindows& windows, LogReceiver& records)
{
    m_menus.setOtherWindows(&windows);
    m_dispatcher.setLogReceiver(&records);
}

void MainWindowLogic::start()
{
    // Start-up goes on without a word whatever fails here; a step that fails skips the rest.
    try {
        m_round.reset();
        readHostFile();
        m_controls.Label4.setCaption({});
        m_loginPanel.show();
    } catch (...) {
    }
}

void MainWindowLogic::readHostFile()
{
    // The first "ip.txt" that exists decides. One that cannot be read is ignored like a
    // missing one: it must not keep the login panel from coming up in its proper state.
    for (const auto& path : m_deps.files.hostFiles) {
        const TextFileRead file = readTextFile(path);
        if (file.status == TextFileRead::Missing)
            continue;
        if (file.status != TextFileRead::Read)
            return;
        // Taken as written, blanks included: the host is whatever the first line says.
        m_deps.connection.setHost(firstLines(file.text, 1).front());
        return;
    }
}

} // namespace game
