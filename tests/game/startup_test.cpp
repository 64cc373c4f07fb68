// Creation of the main window: its designed controls, start, "ip.txt", showing one main panel.

#include "harness.h"

#include <gtest/gtest.h>

namespace gametest {
namespace {

// Starts the main window through the shared harness and compares its controls, its game state and
// the connection's host with fixed expectations. What a start reads, such as the "ip.txt" beside
// the program or the configured host, has to be in place before start() is called, because the
// checks look at the result straight afterwards. Controls are looked up by their designed names,
// so renaming one breaks these tests. GoogleTest builds a new fixture for each test, so nothing
// set in one reaches the next. The last test swaps the two main panels by hand on a started
// window.
class Startup : public ::testing::Test, public Harness {};

// Captions are compared character by character. An "&" marks a menu or button's access key, so
// moving it to another letter fails here just as a changed word does.
TEST_F(Startup, DesignedTextsAreTheSystemsOwn)
{
    start();
    struct Text {
        const char* control;
        const char* caption;
    };
    // Typos and double blanks included: users and the help file know these words.
    const Text captions[] = {
        {"lblStatus", "Idle."},
        {"lblBalance", "N/A"},
        {"Label7", "0"},
        {"Label16", "0"},
        {"lblCurrentRoom", "Current Room:"},
        {"Label2", "Uesr Name:"},
        {"Label3", "Password:"},
        {"Label6", "Initial Room:"},
        {"Label10", "Buy-In Fee/Prize"},
        {"Label11", "Balance:"},
        {"Label8", "Time:"},
        {"Label5", "Prizes Left"},
        {"Label17", "To Change Rooms, Select Above"},
        {"Label19", "Potential Players"},
        {"Label20", "Players Competing"},
        {"Label22", "Confirm Answer Before Sending?"},
        {"Label1", "Please select your answer by pressing the appropriate button"},
        {"Label12", "A"},
        {"Label13", "B"},
        {"Label14", "C"},
        {"Label15", "D"},
        {"Label18", "Don't worry!  If you are the first to buy in, and no one else comes in, then "
                    "you will be refunded your question fee. "},
        {"Label9", "*There is no charge to enter any room.  You may enter and watch other players "
                   "as much as you wish for free.  You will only be charged if, once you are in "
                   "the room, you choose the \"Buy-In\" button. "},
        {"Label21", "If you have any questions, please select one of the buttons below, or select "
                    "\"Quizmint Help\" from the Help menu.from the Help menu."},
        {"GroupBox1", "Help"},
        {"GroupBox2", "Status"},
        {"Button1", "Go!"},
        {"Button3", "Buy-In!"},
        {"Button4", "Login"},
        {"btnWhatIs", "&What is Quizmint?"},
        {"Button5", "&Establish New Account"},
        {"Button6", "&Add Money"},
        {"radYes", "Yes"},
        {"radNo", "No"},
        {"File1", "&File"},
        {"Exit1", "E&xit"},
        {"Cashier1", "&Cashier"},
        {"AddMoney1", "&Add Money..."},
        {"WithdrawlMoney1", "&Withdraw Money..."},
        {"Updates1", "&Updates"},
        {"AutoUpdate1", "&Check For Updates"},
        {"ransactionRecords1", "Transaction Records"},
        {"Viewyourhistory1", "View your history"},
        {"Export1", "Export..."},
        {"Help1", "Help"},
        {"QuizmintHelp1", "Quizmint &Help"},
        {"EmailSupport1", "Email &Support"},
        {"N1", "-"},
        {"AboutQuizmint1", "&About Quizmint"},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the control's name in
    // the message tells which row failed.
    for (const auto& t : captions)
        EXPECT_EQ((*this)[t.control].caption(), t.caption) << t.control;

    // The same struct serves again; here its caption member holds the expected hint.
    const Text hints[] = {
        {"txtUserName", "Please enter your username here"},
        {"txtPassword", "Please enter your password here"},
        {"combobox1", "Please select a room to enter initially.  There is no charge to enter a "
                      "room from the list"},
        {"Button4", "Click here to login and start"},
        {"btnWhatIs", "Find out more about Quizmint"},
        {"Button5", "Click here to go to our Web site and open a new account"},
        {"Button6", "Click here to go to our website and add funds to your account"},
    };
    for (const auto& t : hints)
        EXPECT_EQ((*this)[t.control].hint(), t.caption) << t.control;

    // The window's own caption is read from the form itself, not from one of its named controls.
    EXPECT_EQ(form1->form().self().caption(), "Welcome to Quizmint!");
    // The blanks before the CR LF pairs belong to the text, so trimming the lines would fail.
    EXPECT_EQ((*this)["Memo1"].text(), "Welcome to Quizmint!  All questions will \r\n"
                                       "appear in this window.  To start, select an \r\n"
                                       "available room above.");
}

TEST_F(Startup, ControlsStartInTheirDesignedState)
{
    start();
    // Naming the control in the output matters here, since a bare "expected false" would not tell
    // which of the five was visible.
    for (const char* hidden : {"ComboBox2", "Button1", "Label17", "imgLitButton", "pnlQuestion"})
        EXPECT_FALSE((*this)[hidden].visible()) << hidden;
    for (const char* shown : {"pnlLogin", "Panel2", "Panel4", "Label1", "Memo1", "lstCompete",
                              "lstWatch", "imgAddButGif", "imgLogoGif", "imgWelcome"})
        EXPECT_TRUE((*this)[shown].visible()) << shown;
    // The game cycle test leaves these two as they are, and its answer goes out without a
    // confirmation box.
    EXPECT_TRUE((*this)["radNo"].checked());
    EXPECT_FALSE((*this)["radYes"].checked());
    EXPECT_TRUE((*this)["Button4"].enabled());
    EXPECT_TRUE((*this)["Timer1"].enabled());
    // Tag 0 is the state before the first tick; the ticker tests find 1 after it.
    EXPECT_EQ((*this)["Timer1"].tag(), 0);
    EXPECT_TRUE((*this)["lstCompete"].items().empty());
    EXPECT_TRUE((*this)["lstWatch"].items().empty());
    // Starting opens no connection; that is left to the login.
    EXPECT_FALSE(connection.active());

    // The order counts as much as the texts, because rooms are chosen by index: 0 is the
    // placeholder, 1 the free room and 4 is "$11/$20", which other tests select by that number.
    const std::vector<std::string> rooms = {
        "<Select Room>", "Free (Practice)", "$2.20/$4.00", "$5.50/$10.00", "$11/$20",
        "$17/$30",       "$22/$40",         "$28/$50",     "$55/$100",     "$83/$150",
        "$110/$200",     "$165/$300",       "$220/$400",   "$275/$500",    "$330/$600",
        "$385/$700",     "$440/$800",       "$495/$900",   "$550/$1,000"};
    // Both lists must hold the same rows, so that an index means the same room in either.
    for (const char* list : {"combobox1", "ComboBox2"}) {
        EXPECT_EQ((*this)[list].items().toVector(), rooms) << list;
        EXPECT_EQ((*this)[list].itemIndex(), 0) << list;
    }

    // The hint is more than a tooltip text: in the game cycle test, choosing Image7 sends
    // "answer:c***", which is this hint plus the terminator.
    struct Answer {
        const char* image;
        const char* hint;
        int left;
    };
    // The steps between the images are 113, 113 and 114 pixels, so the positions are listed one by
    // one instead of being computed from a fixed distance.
    for (const Answer& a : {Answer{"imgNeon1d", "answer:a", 14}, Answer{"Image6", "answer:b", 127},
                            Answer{"Image7", "answer:c", 240}, Answer{"Image8", "answer:d", 354}}) {
        EXPECT_EQ((*this)[a.image].hint(), a.hint);
        EXPECT_EQ((*this)[a.image].left(), a.left) << a.image;
        EXPECT_EQ((*this)[a.image].top(), 9) << a.image;
    }
}

// Checks the state before any tick or message: no user, no room, no question and no half-received
// data.
TEST_F(Startup, StartPreparesTheLoginPanelAndTheGameState)
{
    auto& f = start();
    // The prompt starts empty; the ticker types it letter by letter later.
    EXPECT_EQ((*this)["Label4"].caption(), "");
    EXPECT_TRUE((*this)["pnlLogin"].visible());
    EXPECT_FALSE((*this)["pnlQuestion"].visible());
    EXPECT_EQ((*this)["pnlLogin"].tag(), 0);
    // The help file is expected in the program's own folder, whatever the current directory is.
    EXPECT_EQ(f.menus().helpFile(), exeFolder / "QUIZMINTHELPFILE.HLP");
    EXPECT_TRUE(f.round().notCompeting());
    EXPECT_FALSE(f.round().questionActive());
    EXPECT_EQ(f.round().specialMessage(), "");
    EXPECT_EQ(f.session().userName(), "");
    EXPECT_EQ(f.rooms().current(), "");
    EXPECT_EQ(f.dispatcher().pendingData(), "");
    // The other windows do not exist yet while it runs: nothing was shown.
    EXPECT_TRUE(dialogs.shown.empty());
}

// One "ip.txt" and the host it must lead to. A null ipTxt and an empty one are different cases:
// without a file the configured host stays, while an empty file makes the host empty.
struct HostCase {
    // Becomes the end of the test's name, so it must be unique and made of letters and digits
    // only.
    const char* name;
    const char* ipTxt; // nullptr: no file
    const char* host;
};

// Startup already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HostFile : public Startup, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostFile, FirstLineBecomesTheHostUnchanged)
{
    // A configured host that differs from the hosts in the files shows which of the two sources
    // won.
    settings.ServerHost = "quiz.example";
    if (GetParam().ipTxt)
        writeBytes(exeFile("ip.txt"), GetParam().ipTxt);
    start();
    EXPECT_EQ(connection.host(), GetParam().host);
    EXPECT_EQ((*this)["Label4"].caption(), "");
    EXPECT_FALSE((*this)["pnlQuestion"].visible());
}

INSTANTIATE_TEST_SUITE_P(IpTxt, HostFile,
                         ::testing::Values(HostCase{"NoFile", nullptr, "quiz.example"},
                                           HostCase{"OneLine", "10.0.0.7", "10.0.0.7"},
                                           HostCase{"BlanksKept", "  host.example \t\r\nsecond\r\n",
                                                    "  host.example \t"},
                                           HostCase{"LfBreak", "first\nsecond", "first"},
                                           HostCase{"CrBreak", "first\rsecond", "first"},
                                           HostCase{"Empty", "", ""},
                                           HostCase{"EmptyFirstLine", "\r\nlater.example", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Startup, UnreadableHostFileIsIgnoredAndStartUpGoesOn)
{
    settings.ServerHost = "quiz.example";
    // A directory of that name is there but can't be read as a file, which forces the read error
    // without touching permissions.
    std::filesystem::create_directory(exeFile("ip.txt"));
    start();
    // Unlike an empty file, a failed read leaves the configured host in place.
    EXPECT_EQ(connection.host(), "quiz.example");
    EXPECT_EQ((*this)["Label4"].caption(), "");
    EXPECT_TRUE((*this)["pnlLogin"].visible());
    EXPECT_FALSE((*this)["pnlQuestion"].visible());
}

// Covers the switch from login to question, a repeated call for the panel already shown, and a
// start with both visible.
TEST_F(Startup, ShowingAMainPanelLeavesExactlyOne)
{
    auto& f = start();
    auto& login = (*this)["pnlLogin"];
    auto& question = (*this)["pnlQuestion"];

    game::showMainPanel(f.controls(), question);
    EXPECT_TRUE(question.visible());
    EXPECT_FALSE(login.visible());
    // Again while it is already shown: still the only one.
    game::showMainPanel(f.controls(), question);
    EXPECT_TRUE(question.visible());
    EXPECT_FALSE(login.visible());

    // Both shown (the way NOT_LOGGED_IN leaves them): the login panel alone stays.
    login.setVisible(true);
    // The panel to show is already visible, so the call must still hide the other one and not
    // return early.
    game::showMainPanel(f.controls(), login);
    EXPECT_TRUE(login.visible());
    EXPECT_FALSE(question.visible());
    // Switching panels leaves both tags at 0.
    EXPECT_EQ(login.tag(), 0);
    EXPECT_EQ(question.tag(), 0);
}

} // namespace
} // namespace gametest
