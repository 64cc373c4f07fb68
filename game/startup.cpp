// Creation of the main window: the game state's start values, the help file, the server host
// from "ip.txt", the login panel in front.

#include "game/tform1.h"

#include "game/textfile.h"

namespace game {

TForm1::TForm1(Dependencies deps) : m_deps(std::move(deps)), m_form("Form1")
{
    buildControls();
    m_deps.fndTCPClient1.setHost(m_deps.settings.ServerHost);
    m_deps.fndTCPClient1.setEvents(this);
    FormCreate();
}

TForm1::~TForm1()
{
    m_deps.fndTCPClient1.setEvents(nullptr);
}

void TForm1::FormCreate()
{
    // Start-up goes on without a word whatever fails here; a step that fails skips the rest.
    try {
        m_NotCompeting = true;
        m_SpecialMessage.clear();
        m_QuestionActive = false;
        m_helpFile = m_deps.executableFolder / "QUIZMINTHELPFILE.HLP";
        readHostFile();
        control("Label4").setCaption({});
        MakeVisible(control("pnlLogin"));
    } catch (...) {
    }
}

void TForm1::readHostFile()
{
    // An "ip.txt" that exists but cannot be read is ignored like a missing one: it must not
    // keep the login panel from coming up in its proper state.
    const TextFileRead file = readTextFile(m_deps.executableFolder / "ip.txt");
    if (file.status != TextFileRead::Read)
        return;
    // Taken as written, blanks included: the host is whatever the first line says.
    m_deps.fndTCPClient1.setHost(firstLines(file.text, 1).front());
}

void TForm1::MakeVisible(common::Control& panel)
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
