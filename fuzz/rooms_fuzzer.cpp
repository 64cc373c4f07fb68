// Room labels: any label text gives a code, a fee and a prize without failing, each exactly as
// the label rules read it (the code from the two halves at the first "/", each with ".00"
// when it has no point; the fee from the second character to the "/"; the prize from the
// second character after it, "1,000" read as 1000). The main window agrees: a room entered
// with "Go!" under that label is joined with that code, and its room cost and prize
// are that fee and prize.
#include "support.h"

#include "common/money.h"
#include "game/mainwindowlogic.h"
#include "net/rooms.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

using common::Money;
using fuzzing::require;

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

std::string expectedCode(std::string_view label)
{
    if (contains(label, "Free"))
        return "$0.00/$0.00";
    const auto slash = label.find('/');
    std::string left(label.substr(0, slash));
    std::string right = slash == std::string_view::npos ? "" : std::string(label.substr(slash + 1));
    if (!contains(left, "."))
        left += ".00";
    if (!contains(right, "."))
        right += ".00";
    return left + "/" + right;
}

Money expectedFee(std::string_view label)
{
    if (contains(label, "Free"))
        return {};
    const auto slash = label.find('/');
    const std::size_t end = slash == std::string_view::npos ? label.size() : slash;
    const std::string_view fee = end > 1 ? label.substr(1, end - 1) : std::string_view();
    return common::parseAmount(fee).value_or(Money{});
}

Money expectedPrize(std::string_view label)
{
    const auto slash = label.find('/');
    if (slash == std::string_view::npos)
        return {};
    std::string_view prize = slash + 2 <= label.size() ? label.substr(slash + 2) : "";
    if (prize == "1,000")
        prize = "1000";
    return common::parseAmount(prize).value_or(Money{});
}

class NoSecrets final : public game::SecretStore {
public:
    std::optional<std::string> protect(std::string_view) override { return std::nullopt; }
    bool isProtected(std::string_view) const override { return false; }
    std::optional<std::string> unprotect(std::string_view) override { return std::nullopt; }
};

// One main window, logged in and connected, for the whole run: each input only renames the
// room it enters.
struct MainWindow {
    MainWindow()
        : dialogs(noInput),
          form1(game::MainWindowLogic::Dependencies{connection, dialogs, shell, application,
                                                    secrets, common::Settings{}, folder.path()})
    {
        connection.setActive(true);
        connection.raiseConnected();
    }
    FuzzedDataProvider noInput{nullptr, 0};
    fuzzing::TempFolder folder;
    fuzzing::ScriptedConnection connection;
    fuzzing::ScriptedDialogs dialogs;
    testing_support::RecordingShell shell;
    testing_support::FakeApplication application;
    NoSecrets secrets;
    game::MainWindowLogic form1;
};

void enterRoom(std::string_view label)
{
    static MainWindow window;
    auto& rooms = window.form1.form()["ComboBox2"];
    rooms.setItems({"<Select Room>", std::string(label)});
    rooms.setItemIndex(1);
    window.connection.sent.clear();
    window.form1.rooms().changeRoom(game::RoomPicker::RoomRow);
    require(window.dialogs.informations.empty(), "the room change was refused");
    require(window.form1.rooms().current() == label, "CurrentRoom is the label entered");
    require(window.connection.sent.size() == 1 &&
                window.connection.sent[0] == "JOIN_ROOM:" + expectedCode(label) + "***",
            "the join request");
    require(window.form1.rooms().cost() == expectedFee(label), "roomCost");
    require(window.form1.rooms().prize() == expectedPrize(label), "roomPrize");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view label(reinterpret_cast<const char*>(data), size);
    const std::string code = net::FormatRoomName(label);
    require(code == expectedCode(label),
            [&] { return "FormatRoomName('" + fuzzing::printable(label) + "') gave " + code; });
    require(net::roomCost(label) == expectedFee(label), "roomCost");
    require(net::roomPrize(label) == expectedPrize(label), "roomPrize");
    if (!net::isFreeRoom(label) && code.find('/') == std::string::npos)
        fuzzing::fail("a money room's code without '/'");
    enterRoom(label);
    return 0;
}
