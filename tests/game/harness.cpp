/*
 * Puts the window under test on fakes and real temporary files, and drives it to the states that
 * tests begin from. start() has to come first, because it creates form1, which logIn() and buyIn()
 * work through. Both of those play the server's part with receive() and end in forget(), so that a
 * test then sees its own traffic and boxes.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace gametest {

std::string readBytes(const std::filesystem::path& path)
{
    // A path that cannot be opened gives an empty string, the same result as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string joinedItems(const common::Control& list)
{
    std::string out;
    for (int i = 0; i < list.items().count(); ++i) {
        if (i)
            out += "|";
        out += list.items().at(i);
    }
    return out;
}

Harness::Harness()
    : exeFolder(temp.path() / "bin"), configFolder(temp.path() / "config"), secrets(configFolder)
{
    std::filesystem::create_directories(exeFolder);
}

Harness::~Harness() = default;

game::MainWindowLogic& Harness::start()
{
    form1 = std::make_unique<game::MainWindowLogic>(game::MainWindowLogic::Dependencies{
        connection, dialogs, shell, application, secrets, settings,
        places.value_or(game::FilePlaces(exeFolder))});
    form1->connectWindows(windows, records);
    if (withReconnectTimer)
        form1->setReconnectTimer(reconnectTimer);
    recorder = std::make_unique<testing_support::FormRecorder>(form1->form());
    return *form1;
}

void Harness::logIn(std::string user, std::string password, int room)
{
    (*this)["txtUserName"].setText(std::move(user));
    (*this)["txtPassword"].setText(std::move(password));
    (*this)["combobox1"].setItemIndex(room);
    form1->loginPanel().logIn();
    connection.connect();
    receive("LOGIN_SUCCESSFUL***");
    // A failed ASSERT returns from this helper alone: forget() is skipped and the calling test
    // goes on.
    ASSERT_TRUE((*this)["pnlQuestion"].visible());
    forget();
}

void Harness::buyIn(std::string_view balance)
{
    receive("CURRENT_BALANCE " + std::string(balance) + "***Clear!!!***");
    // Queued before the click, so that the confirmation finds its answer.
    dialogs.answers.push_back(true);
    form1->round().buyIn();
    ASSERT_FALSE(form1->round().notCompeting());
    forget();
}

} // namespace gametest
