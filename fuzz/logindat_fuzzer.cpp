// The remembered login: "login.dat" as the main window reads it (fillRememberedLogin), with a real
// SodiumSecretStore over a key folder of its own. Any bytes: protected and plain password
// lines, damaged prefixes, stray bytes, CR LF, LF and lone CR. What must hold:
// - the three lines are read as the rules split them; a second line in protected form gives
//   its secret or nothing, any other is the password itself; the room is the first entry equal
//   to the third line ignoring letter case, or none;
// - what a login remembers (for a user name on one line) is read back exactly, and
//   the password line on disk is protected;
// - a protected line that was tampered with gives the original password or none, never
//   another text.
#include "support.h"

#include "common/text.h"
#include "game/loginfile.h"
#include "game/mainwindowlogic.h"
#include "game/sodiumsecretstore.h"
#include "game/textfile.h"
#include "net/rooms.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzing::require;

std::vector<std::string> expectedLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (lines.size() < 3 && i < text.size()) {
        const char c = text[i++];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i < text.size() && text[i] == '\n')
                ++i;
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (lines.size() < 3 && !line.empty())
        lines.push_back(std::move(line));
    lines.resize(3);
    return lines;
}

int expectedRoom(std::string_view label)
{
    for (std::size_t i = 0; i < net::kRoomLabels.size(); ++i)
        if (common::equalsIgnoringCase(net::kRoomLabels[i], label))
            return static_cast<int>(i);
    return -1;
}

void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One main window over a folder of its own and one key for the whole run.
struct World {
    World()
        : exe(folder.path() / "bin"), config(folder.path() / "config"), secrets(config),
          dialogs(noInput),
          form1(game::MainWindowLogic::Dependencies{connection, dialogs, shell, application,
                                                    secrets, common::Settings{}, makeFolder(exe)})
    {
    }
    static std::filesystem::path makeFolder(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path);
        return path;
    }
    std::filesystem::path file() const { return exe / game::kLoginFileName; }
    common::Control& operator[](std::string_view name) { return form1.form()[name]; }

    fuzzing::TempFolder folder;
    std::filesystem::path exe;
    std::filesystem::path config;
    game::SodiumSecretStore secrets;
    FuzzedDataProvider noInput{nullptr, 0};
    fuzzing::ScriptedConnection connection;
    fuzzing::ScriptedDialogs dialogs;
    testing_support::RecordingShell shell;
    testing_support::FakeApplication application;
    game::MainWindowLogic form1;
};

World& world()
{
    static World w;
    return w;
}

void readAnyFile(std::string_view bytes)
{
    World& w = world();
    writeFile(w.file(), bytes);
    require(w.form1.loginPanel().fillRememberedLogin(), "an existing login.dat reads");
    const auto lines = expectedLines(bytes);
    require(game::firstLines(bytes, 3) == lines, "the lines as the file reader splits them");
    require(w["txtUserName"].text() == lines[0], "user name line");
    const std::string& passwordLine = lines[1];
    std::string password = passwordLine;
    if (passwordLine.starts_with(game::SodiumSecretStore::kPrefix))
        password = w.secrets.unprotect(passwordLine).value_or("");
    require(w["txtPassword"].text() == password, [&] {
        return "password '" + fuzzing::printable(w["txtPassword"].text()) + "', expected '" +
               fuzzing::printable(password) + "'";
    });
    require(w["combobox1"].itemIndex() == expectedRoom(lines[2]), "room line");
    const auto remembered = game::readLoginFile(w.file());
    require(remembered && remembered->userName == lines[0] &&
                remembered->passwordLine == lines[1] && remembered->room == lines[2],
            "readLoginFile splits as filling the panel reads");
}

void roundTrip(FuzzedDataProvider& input)
{
    World& w = world();
    std::string user = input.ConsumeRandomLengthString(40);
    std::erase_if(user, [](char c) { return c == '\r' || c == '\n'; });
    const std::string password = input.ConsumeRandomLengthString(160);
    const int room = input.ConsumeIntegralInRange<int>(1, 18);
    w["txtUserName"].setText(user);
    w["txtPassword"].setText(password);
    w["combobox1"].setItemIndex(room);
    w.form1.loginPanel().logIn();
    require(w.form1.rooms().current() == net::kRoomLabels[static_cast<std::size_t>(room)],
            "the login took the room");

    const std::string written = readFile(w.file());
    const auto lines = expectedLines(written);
    require(lines[1].starts_with(game::SodiumSecretStore::kPrefix),
            "the password line is protected");
    require(written == lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n",
            "three lines, each ended by CR LF");

    w["txtUserName"].setText("someone else");
    w["txtPassword"].setText("another password");
    w["combobox1"].setItemIndex(0);
    require(w.form1.loginPanel().fillRememberedLogin(), "the written file reads");
    require(w["txtUserName"].text() == user, "user name read back");
    require(w["txtPassword"].text() == password, "password read back");
    require(w["combobox1"].itemIndex() == room, "room read back");

    // Damage the protected line: flip, drop or insert bytes after the prefix.
    std::string damaged = lines[1];
    const std::size_t prefix = game::SodiumSecretStore::kPrefix.size();
    const int edits = input.ConsumeIntegralInRange<int>(0, 3);
    for (int e = 0; e < edits && damaged.size() > prefix; ++e) {
        const std::size_t at =
            prefix + input.ConsumeIntegralInRange<std::size_t>(0, damaged.size() - prefix - 1);
        switch (input.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            damaged[at] =
                static_cast<char>(damaged[at] ^ (1 + input.ConsumeIntegral<std::uint8_t>() % 255));
            break;
        case 1:
            damaged.erase(at, 1 + input.ConsumeIntegralInRange<std::size_t>(0, 7));
            break;
        case 2:
            damaged.insert(at, input.ConsumeRandomLengthString(4));
            break;
        }
    }
    std::erase_if(damaged, [](char c) { return c == '\r' || c == '\n'; });
    writeFile(w.file(), lines[0] + "\r\n" + damaged + "\r\n" + lines[2] + "\r\n");
    require(w.form1.loginPanel().fillRememberedLogin(), "the damaged file reads");
    const std::string& read = w["txtPassword"].text();
    if (damaged.starts_with(game::SodiumSecretStore::kPrefix))
        require(read == password || read.empty(),
                [&] { return "a damaged line opened to '" + fuzzing::printable(read) + "'"; });
    else
        require(read == damaged, "a line without the prefix is the password itself");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool())
        roundTrip(input);
    else
        readAnyFile(input.ConsumeRemainingBytesAsString());
    return 0;
}
