// Creation of the main window: the game state's start values, the help file, the server host
// from "ip.txt", the login panel in front.

#include "game/mainwindowlogic.h"

#include "game/textfile.h"

namespace game {

MainWindowLogic::MainWindowLogic(Dependencies deps) : m_deps(std::move(deps)), m_form("Form1")
{
    buildControls();
    m_deps.connection.setHost(m_deps.settings.ServerHost);
    m_deps.connection.setEvents(this);
    start();
}

MainWindowLogic::~MainWindowLogic()
{
    m_deps.connection.setEvents(nullptr);
}

void MainWindowLogic::start()
{
    // Start-up goes on without a word whatever fails here; a step that fails skips the rest.
    try {
        m_notCompeting = true;
        m_specialMessage.clear();
        m_questionActive = false;
        m_helpFile = m_deps.executableFolder / "QUIZMINTHELPFILE.HLP";
        readHostFile();
        control("Label4").setCaption({});
        showMainPanel(control("pnlLogin"));
    } catch (...) {
    }
}

void MainWindowLogic::readHostFile()
{
    // An "ip.txt" that exists but cannot be read is ignored like a missing one: it must not
    // keep the login panel from coming up in its proper state.
    const TextFileRead file = readTextFile(m_deps.executableFolder / "ip.txt");
    if (file.status != TextFileRead::Read)
        return;
    // Taken as written, blanks included: the host is whatever the first line says.
    m_deps.connection.setHost(firstLines(file.text, 1).front());
}

void MainWindowLogic::showMainPanel(common::Control& panel)
{
    constexpr int kMark = 10;
    panel.setTag(kMark);
    panel.setVisible(true);
    for (const char* name : {"pnlLogin", "pnlQuestion"}) {
        auto& main = control(name);
        if (main.tag() != kMark)
            main.setVisible(false);
    }
    panel.setTag(0);
}

} // namespace game
