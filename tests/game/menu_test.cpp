// Menu commands, the help box's buttons, the add-money picture, and closing the window.

#include "harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace gametest {
namespace {

using testing_support::Shown;

// Calls the menu handlers directly and checks what they pass on to the recording dialogs, shell,
// help viewer and window layer. The simple commands run from one table through Commands; those
// that depend on earlier calls, on a file or on the player's answer have tests of their own.
// Settings go in before start(), as the web and mail addresses in that table are built from them.
// Closing is tested through mayClose(), whose result depends on whether the round still counts the
// player as competing, and which ends the connection when it allows the close.
class Menu : public ::testing::Test, public Harness {
protected:
    void SetUp() override
    {
        settings.WebSiteHost = "web.example";
        settings.SupportEmail = "help@example.org";
        start();
    }
};

// One row of the table: the handler to call and the traces it must leave. A nullptr in modal or
// opened is checked as well: then no box, or no address, may appear.
struct Command {
    const char* name;
    void (game::MenuCommands::*handler)();
    const char* modal;             // window shown modally, or nullptr
    game::CashierPage cashierPage; // the page the cashier is asked for, when it is shown
    const char* opened;            // address handed to the shell, or nullptr
};

class Commands : public Menu, public ::testing::WithParamInterface<Command> {};

TEST_P(Commands, OpenWhatTheyName)
{
    const auto& c = GetParam();
    // Stays empty if Form5 does not open, so the comparison below cannot pass on a default page.
    std::optional<game::CashierPage> pageWhenShown;
    // Looks at the page at the moment the window opens, so a page chosen only after showing it is
    // not accepted. back() needs at least one entry, which is why the choice has to come first.
    dialogs.onShow["Form5"] = [&] { pageWhenShown = windows.cashierPages.back(); };

    (form1->menus().*c.handler)();
    if (c.modal) {
        EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Modal, c.modal}}));
    } else {
        EXPECT_TRUE(dialogs.shown.empty());
    }
    // A string_view cannot be made from nullptr, hence the empty text; the view also compares
    // characters, not pointers.
    if (std::string_view(c.modal ? c.modal : "") == "Form5") {
        EXPECT_EQ(pageWhenShown, c.cashierPage);
        EXPECT_EQ(windows.cashierPages.size(), 1u);
    }
    if (c.opened) {
        EXPECT_EQ(shell.opened, std::vector<std::string>{c.opened});
    } else {
        EXPECT_TRUE(shell.opened.empty());
    }
    EXPECT_TRUE(application.helpShown.empty());
}

using F = game::MenuCommands;
constexpr auto kDeposit = game::CashierPage::Deposit;
constexpr auto kWithdrawal = game::CashierPage::Withdrawal;
// Several names share a handler: AddMoney1, Button6 and imgAddButGif lead to addMoney. Rows that
// do not open Form5 still give kDeposit, which is not compared for them.
INSTANTIATE_TEST_SUITE_P(
    Handlers, Commands,
    ::testing::Values(Command{"AddMoney1", &F::addMoney, "Form5", kDeposit, nullptr},
                      Command{"WithdrawlMoney1", &F::withdrawMoney, "Form5", kWithdrawal, nullptr},
                      Command{"Button6", &F::addMoney, "Form5", kDeposit, nullptr},
                      Command{"imgAddButGif", &F::addMoney, "Form5", kDeposit, nullptr},
                      Command{"Button5", &F::openNewAccount, "Form4", kDeposit, nullptr},
                      Command{"AboutQuizmint1", &F::showAbout, "AboutBox", kDeposit, nullptr},
                      Command{"AutoUpdate1", &F::checkForUpdates, nullptr, kDeposit,
                              "http://web.example/updates.html"},
                      Command{"EmailSupport1", &F::emailSupport, nullptr, kDeposit,
                              "mailto:help@example.org"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Menu, CashierPageIsChosenEveryTime)
{
    // Five calls must give five entries in this order. The repeats show that the page is asked for
    // again even when it is unchanged, and the last call that a withdrawal does not stick.
    std::vector<game::CashierPage> pagesWhenShown;
    dialogs.onShow["Form5"] = [&] { pagesWhenShown.push_back(windows.cashierPages.back()); };
    form1->menus().addMoney();
    form1->menus().addMoney();
    form1->menus().withdrawMoney();
    form1->menus().withdrawMoney();
    form1->menus().addMoney();
    EXPECT_EQ(pagesWhenShown, (std::vector<game::CashierPage>{kDeposit, kDeposit, kWithdrawal,
                                                              kWithdrawal, kDeposit}));
}

TEST_F(Menu, HistoryIsShownEachTime)
{
    form1->menus().viewHistory();
    form1->menus().viewHistory();
    EXPECT_EQ(dialogs.texts(Shown::Modal), (std::vector<std::string>{"Form2", "Form2"}));
}

TEST_F(Menu, HelpShowsTheHelpFileContents)
{
    // The file has to exist for the viewer to be asked; its content does not matter, as the fake
    // only records the path.
    writeBytes(exeFile("QUIZMINTHELPFILE.HLP"), "help");
    form1->menus().showHelp();
    form1->menus().showHelp();
    const std::string path = (exeFolder / "QUIZMINTHELPFILE.HLP").string();
    EXPECT_EQ(application.helpShown, (std::vector<std::string>{path, path}));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Menu, MissingHelpFileIsNamed)
{
    form1->menus().showHelp();
    form1->menus().showHelp();
    const std::string text =
        "The help file QUIZMINTHELPFILE.HLP could not be found in " + exeFolder.string() + ".";
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{{Shown::Information, text}, {Shown::Information, text}}));
    EXPECT_TRUE(application.helpShown.empty());
}

TEST_F(Menu, HelpViewerThatCannotShowTheFileIsReported)
{
    // Refuses every request, which takes showHelp() past its check for the file: the file is
    // there, yet showing it fails, and that has a message of its own.
    struct NoViewer final : common::Application {
        void requestTerminate() override {}
        bool showHelpContents(std::string_view) override { return false; }
    } noViewer;
    writeBytes(exeFile("QUIZMINTHELPFILE.HLP"), "not a help file");
    // The harness's window goes first, so that two do not work on the same connection and dialogs
    // at once.
    form1.reset();
    game::MainWindowLogic window(
        {connection, dialogs, shell, noViewer, secrets, settings, exeFolder});
    window.menus().showHelp();
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{
                  {Shown::Information, "The help file " + exeFile("QUIZMINTHELPFILE.HLP").string() +
                                           " could not be shown."}}));
}

TEST_F(Menu, ExitAsksTheWindowLayerToClose)
{
    form1->menus().exit();
    EXPECT_EQ(recorder->closed, std::vector<std::string>{"Form1"});
    // The question is the close query's, not Exit's.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Menu, ClosingWithoutABuyInAsksNothing)
{
    logIn();
    EXPECT_TRUE(form1->menus().mayClose());
    EXPECT_TRUE(dialogs.shown.empty());
    // mayClose() does more than answer: when it allows the close, it has also ended the
    // connection.
    EXPECT_FALSE(connection.active());
}

TEST_F(Menu, ClosingAfterTheServerEndedTheBuyInAsksNothing)
{
    logIn();
    buyIn();
    // This verdict takes the player out of the round while the login stays, so there is no longer
    // a prize to lose by closing.
    receive("WRONG_ANSWER:No.***");
    forget();
    EXPECT_TRUE(form1->menus().mayClose());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Menu, ClosingWhileCompetingAsks)
{
    logIn();
    buyIn();
    const char* question = "You are currently competing.  If you quit now, you will not win a "
                           "prize.  Are you sure you want to quit?";
    // Used in order: No for the first mayClose(), Yes for the second.
    dialogs.answers = {false, true};
    EXPECT_FALSE(form1->menus().mayClose());
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Confirm, question}}));
    // No keeps everything as it was.
    EXPECT_TRUE(connection.active());
    EXPECT_FALSE(form1->round().notCompeting());
    EXPECT_TRUE(connection.sent.empty());

    // The earlier No is not remembered: the same call asks again, takes the Yes and now ends the
    // connection.
    EXPECT_TRUE(form1->menus().mayClose());
    EXPECT_FALSE(connection.active());
}

} // namespace
} // namespace gametest
