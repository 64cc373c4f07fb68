// Menu commands, the help box's buttons, the add-money picture, and closing the window.

#include "harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace gametest {
namespace {

using testing_support::Shown;

class Menu : public ::testing::Test, public Harness {
protected:
    void SetUp() override
    {
        settings.WebSiteHost = "web.example";
        settings.SupportEmail = "help@example.org";
        start();
    }
};

struct Command {
    const char* name;
    void (game::MenuCommands::*handler)();
    const char* modal;  // window shown modally, or nullptr
    int cashierPage;    // page of Form5 when it is shown
    const char* opened; // address handed to the shell, or nullptr
};

class Commands : public Menu, public ::testing::WithParamInterface<Command> {};

TEST_P(Commands, OpenWhatTheyName)
{
    const auto& c = GetParam();
    // The cashier was left on the other page last time.
    form5["PageControl1"].setItemIndex(c.cashierPage == 0 ? 1 : 0);
    int pageWhenShown = -1;
    dialogs.onShow["Form5"] = [&] { pageWhenShown = form5["PageControl1"].itemIndex(); };

    (form1->menus().*c.handler)();
    if (c.modal) {
        EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Modal, c.modal}}));
    } else {
        EXPECT_TRUE(dialogs.shown.empty());
    }
    if (std::string_view(c.modal ? c.modal : "") == "Form5") {
        EXPECT_EQ(pageWhenShown, c.cashierPage);
    }
    if (c.opened) {
        EXPECT_EQ(shell.opened, std::vector<std::string>{c.opened});
    } else {
        EXPECT_TRUE(shell.opened.empty());
    }
    EXPECT_TRUE(application.helpShown.empty());
}

using F = game::MenuCommands;
INSTANTIATE_TEST_SUITE_P(
    Handlers, Commands,
    ::testing::Values(
        Command{"AddMoney1", &F::addMoney, "Form5", 0, nullptr},
        Command{"WithdrawlMoney1", &F::withdrawMoney, "Form5", 1, nullptr},
        Command{"Button6", &F::addMoney, "Form5", 0, nullptr},
        Command{"imgAddButGif", &F::addMoney, "Form5", 0, nullptr},
        Command{"Button5", &F::openNewAccount, "Form4", 0, nullptr},
        Command{"AboutQuizmint1", &F::showAbout, "AboutBox", 0, nullptr},
        Command{"AutoUpdate1", &F::checkForUpdates, nullptr, 0, "http://web.example/updates.html"},
        Command{"EmailSupport1", &F::emailSupport, nullptr, 0, "mailto:help@example.org"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Menu, CashierPageIsChosenEveryTime)
{
    std::vector<int> pages;
    dialogs.onShow["Form5"] = [&] {
        pages.push_back(form5["PageControl1"].itemIndex());
        // The user turns to the other page before closing.
        form5["PageControl1"].setItemIndex(1 - form5["PageControl1"].itemIndex());
    };
    form1->menus().addMoney();
    form1->menus().addMoney();
    form1->menus().withdrawMoney();
    form1->menus().withdrawMoney();
    form1->menus().addMoney();
    EXPECT_EQ(pages, (std::vector<int>{0, 0, 1, 1, 0}));
}

TEST_F(Menu, HistoryStartsFromAnEmptyListEachTime)
{
    for (int showing = 0; showing < 2; ++showing) {
        auto& list = form2["cmbRecords"];
        list.setItems({"01/02/2007 10:00:00", "02/02/2007 11:00:00"});
        list.setItemIndex(1);
        list.setText("02/02/2007 11:00:00");
        form2["Button1"].setEnabled(false);
        form2["Button2"].setEnabled(false);
        bool emptyWhenShown = false;
        bool enabledWhenShown = false;
        dialogs.onShow["Form2"] = [&] {
            emptyWhenShown = list.items().empty() && list.text().empty() && list.itemIndex() == -1;
            enabledWhenShown = form2["Button1"].enabled() && form2["Button2"].enabled();
        };
        form1->menus().viewHistory();
        EXPECT_TRUE(emptyWhenShown);
        EXPECT_TRUE(enabledWhenShown);
    }
    EXPECT_EQ(dialogs.texts(Shown::Modal), (std::vector<std::string>{"Form2", "Form2"}));
}

TEST_F(Menu, HelpShowsTheHelpFileContents)
{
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
    struct NoViewer final : common::Application {
        void requestTerminate() override {}
        bool showHelpContents(std::string_view) override { return false; }
    } noViewer;
    writeBytes(exeFile("QUIZMINTHELPFILE.HLP"), "not a help file");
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
    EXPECT_FALSE(connection.active());
}

TEST_F(Menu, ClosingAfterTheServerEndedTheBuyInAsksNothing)
{
    logIn();
    buyIn();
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
    dialogs.answers = {false, true};
    EXPECT_FALSE(form1->menus().mayClose());
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Confirm, question}}));
    // No keeps everything as it was.
    EXPECT_TRUE(connection.active());
    EXPECT_FALSE(form1->round().notCompeting());
    EXPECT_TRUE(connection.sent.empty());

    EXPECT_TRUE(form1->menus().mayClose());
    EXPECT_FALSE(connection.active());
}

} // namespace
} // namespace gametest
