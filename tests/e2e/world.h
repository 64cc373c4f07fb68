#pragma once

// The pieces of an end-to-end test: our game server's core on 127.0.0.1 with an ephemeral port
// and a fresh database, and whole clients (logic and real windows, offscreen) that talk to it
// over loopback TCP. Boxes are recorded and confirmations answered from a script; everything
// else is the product's own code.

#include "app/client.h"
#include "support/eventwait.h"
#include "support/fakes.h"
#include "support/gameworld.h"

#include "common/money.h"

#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

inline constexpr int kWaitMs = testing_support::kDeadlineMs;

// Turns the event loop until `done` holds (false after kWaitMs). No fixed sleeps anywhere.
// Whether a list of items holds this one exactly.
inline bool contains(const std::vector<std::string>& items, std::string_view item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

bool eventually(const std::function<bool()>& done, int timeoutMs = kWaitMs);

using testing_support::GameWorld;
using testing_support::spreadBank;

// One whole client as main() builds it, pointed at the world's port. Its boxes and modal
// windows are recorded (confirmations answered from `dialogs.answers`), or Qt's real ones.
class Player final {
public:
    enum class Boxes { Recorded, Real };
    explicit Player(quint16 port, Boxes boxes = Boxes::Recorded);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    app::Client& client() { return *m_client; }
    game::MainWindowLogic& form1() { return m_client->form1(); }
    common::Form& main() { return m_client->form1().form(); }
    common::Form& records() { return m_client->records().form(); }
    common::Form& cashier() { return m_client->cashier().form(); }
    common::Control& operator[](std::string_view name) { return main()[name]; }
    // A widget of the main window by its designed name.
    template <typename W = QWidget> W* widget(const char* name)
    {
        return m_client->mainWindow().findChild<W*>(QString::fromUtf8(name));
    }

    // Types the login into the panel, picks the room by its label and clicks Login.
    void clickLogin(const std::string& user, const std::string& password,
                    std::string_view roomLabel);
    // clickLogin, then waits for the question panel; false when it never came.
    bool logIn(const std::string& user, const std::string& password, std::string_view roomLabel);

    // The answer picture of a letter ('a' to 'd') lit and clicked with the left button.
    void clickAnswer(char letter);

    std::vector<std::string> boxes(testing_support::Shown::Kind kind) const
    {
        return dialogs.texts(kind);
    }
    std::vector<std::string> competing() { return main()["lstCompete"].items().toVector(); }
    std::vector<std::string> watching() { return main()["lstWatch"].items().toVector(); }

    testing_support::FakeDialogs dialogs;
    testing_support::RecordingShell shell;

private:
    QTemporaryDir m_exeFolder;
    QTemporaryDir m_configFolder;
    std::unique_ptr<app::Client> m_client;
};

} // namespace e2e
