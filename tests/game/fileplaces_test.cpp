// Where the client keeps "login.dat" and finds "ip.txt" and the help file: beside a
// executable in a folder of the user's own, per user for an installed one.

#include "harness.h"

#include "game/fileplaces.h"

#include <gtest/gtest.h>

namespace gametest {
namespace {

using game::FilePlaces;
using game::UserFolders;
namespace fs = std::filesystem;

// A package tree as it is unpacked: usr/games/quizmint and usr/share/quizmint/the help file.
class Places : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path exe = temp.path() / "usr" / "games";
    fs::path installedHelp = temp.path() / "usr" / "share" / "quizmint" / "QUIZMINTHELPFILE.HLP";
    UserFolders user{temp.path() / "home" / "data" / "quizmint",
                     temp.path() / "home" / "config" / "quizmint"};

    void SetUp() override { fs::create_directories(exe); }
    void ship(const fs::path& file)
    {
        fs::create_directories(file.parent_path());
        writeBytes(file, "help");
    }
};

TEST_F(Places, AFolderOfTheUsersOwnKeepsEverythingBesideTheExecutable)
{
    const FilePlaces places = game::locateFilePlaces(exe, true, user);
    EXPECT_EQ(places.loginFile, exe / "login.dat");
    EXPECT_EQ(places.hostFiles, std::vector<fs::path>{exe / "ip.txt"});
    EXPECT_EQ(places.helpFile, exe / "QUIZMINTHELPFILE.HLP");
    // Exactly what a client given only its folder has.
    const FilePlaces plain(exe);
    EXPECT_EQ(plain.loginFile, places.loginFile);
    EXPECT_EQ(plain.hostFiles, places.hostFiles);
    EXPECT_EQ(plain.helpFile, places.helpFile);
}

TEST_F(Places, AnInstalledClientKeepsTheLoginPerUserAndLooksBesideItselfFirst)
{
    const FilePlaces places = game::locateFilePlaces(exe, false, user);
    EXPECT_EQ(places.loginFile, user.data / "login.dat");
    EXPECT_EQ(places.hostFiles, (std::vector<fs::path>{exe / "ip.txt", user.config / "ip.txt"}));
}

TEST_F(Places, WithoutAHomeTheLoginIsNotKept)
{
    const FilePlaces places = game::locateFilePlaces(exe, false, UserFolders{});
    EXPECT_TRUE(places.loginFile.empty());
    EXPECT_EQ(places.hostFiles, std::vector<fs::path>{exe / "ip.txt"});
}

struct HelpCase {
    const char* name;
    bool beside;
    bool installed;
    bool expectInstalled;
};

class HelpFile : public Places, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpFile, BesideTheExecutableElseWhereThePackagePutsIt)
{
    if (GetParam().beside)
        ship(exe / "QUIZMINTHELPFILE.HLP");
    if (GetParam().installed)
        ship(installedHelp);
    for (const bool own : {true, false}) {
        const fs::path help = game::locateFilePlaces(exe, own, user).helpFile;
        // Compared as files: the installed one is reached from the executable's folder.
        if (GetParam().expectInstalled)
            EXPECT_TRUE(fs::equivalent(help, installedHelp)) << help;
        else
            EXPECT_EQ(help, exe / "QUIZMINTHELPFILE.HLP");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpFile,
    ::testing::Values(HelpCase{"OnlyInstalled", false, true, true},
                      HelpCase{"BesideWins", true, true, false},
                      // Missing everywhere: the box names the folder of the executable.
                      HelpCase{"Nowhere", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Places, ThisProcessOwnsAWritableFolderButNotTheInstalledOne)
{
    EXPECT_EQ(game::locateFilePlaces(exe, fs::path()).loginFile, exe / "login.dat");
    EXPECT_EQ(game::locateFilePlaces(exe, temp.path() / "elsewhere").loginFile, exe / "login.dat");
    // Named another way, it is still the installed folder.
    const auto installed = game::locateFilePlaces(exe, exe / ".." / "games");
    EXPECT_NE(installed.loginFile, exe / "login.dat");
    EXPECT_EQ(installed.loginFile.filename(), "login.dat");
    EXPECT_EQ(installed.hostFiles.front(), exe / "ip.txt");
}

// The main window's logic with an installed client's places.
class PerUser : public ::testing::Test, public Harness {
protected:
    UserFolders user{temp.path() / "data" / "quizmint", temp.path() / "config" / "quizmint"};
    void SetUp() override { places = game::locateFilePlaces(exeFolder, false, user); }
    // A Login click as far as the connection being opened.
    void clickLogin(std::string user, std::string password, int room)
    {
        (*this)["txtUserName"].setText(std::move(user));
        (*this)["txtPassword"].setText(std::move(password));
        (*this)["combobox1"].setItemIndex(room);
        form1->loginPanel().logIn();
    }
};

TEST_F(PerUser, HostFileBesideTheExecutableWins)
{
    fs::create_directories(user.config);
    writeBytes(user.config / "ip.txt", "config.example\r\n");
    start();
    EXPECT_EQ(connection.host(), "config.example");

    form1.reset();
    writeBytes(exeFile("ip.txt"), "beside.example\r\n");
    start();
    EXPECT_EQ(connection.host(), "beside.example");
}

TEST_F(PerUser, UnreadableHostFileBesideTheExecutableIsNotPassedOver)
{
    fs::create_directories(user.config);
    writeBytes(user.config / "ip.txt", "config.example\r\n");
    fs::create_directory(exeFile("ip.txt"));
    start();
    EXPECT_EQ(connection.host(), settings.ServerHost);
}

TEST_F(PerUser, LoginIsKeptInTheDataFolderMadeForThisUserAlone)
{
    // Not a word that the sealed line's random base64 could spell by chance (two letters
    // did, about once a hundred runs): it holds characters base64 never uses.
    const std::string password = "plain text-pw";
    start();
    clickLogin("alice", password, 4);
    EXPECT_FALSE(fs::exists(exeFile("login.dat")));
    ASSERT_TRUE(fs::exists(user.data / "login.dat"));
    const auto others = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(fs::status(user.data).permissions() & others, fs::perms::none);
    EXPECT_EQ(fs::status(user.data / "login.dat").permissions() & others, fs::perms::none);
    EXPECT_EQ(readBytes(user.data / "login.dat").find(password), std::string::npos);

    // The next start fills the panel from there.
    form1.reset();
    start();
    EXPECT_TRUE(form1->loginPanel().fillRememberedLogin());
    EXPECT_EQ((*this)["txtUserName"].text(), "alice");
    EXPECT_EQ((*this)["txtPassword"].text(), password);
    EXPECT_EQ((*this)["combobox1"].itemIndex(), 4);
}

TEST_F(PerUser, ADataFolderThatCannotBeMadeCostsOnlyTheRememberedLogin)
{
    // A file where the data folder's parent should be.
    writeBytes(temp.path() / "data", "in the way");
    start();
    clickLogin("alice", "pw", 4);
    EXPECT_TRUE(connection.active());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(fs::exists(user.data));
    EXPECT_EQ(readBytes(temp.path() / "data"), "in the way");
    form1.reset();
    start();
    EXPECT_FALSE(form1->loginPanel().fillRememberedLogin());
}

} // namespace
} // namespace gametest
