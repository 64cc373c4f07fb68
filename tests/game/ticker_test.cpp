// The login prompt ticker and the first-run question.

#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gametest {
namespace {

using testing_support::Shown;

// Compared in full, so a change of wording in the client has to be made here too.
const char* const kFirstRun =
    "This appears to be the first time you have run Quizmint.  In order to login, you need to "
    "create an account (this is free of charge).  Would you like to show the new account dialog?";

// Drives the prompt by calling tick() directly, so no test waits for real time. The harness's
// recorder keeps the order of control changes and focus moves.
class Ticker : public ::testing::Test, public Harness {
protected:
    auto& timer() { return (*this)["Timer1"]; }
    // Ticks as the timer gives them: only while it runs.
    int tickUntilStopped()
    {
        int ticks = 0;
        // The limit of 100 ends the loop if the prompt never stops its timer, so the test fails
        // instead of hanging.
        while (timer().enabled() && ticks < 100) {
            form1->loginPrompt().tick();
            ++ticks;
        }
        return ticks;
    }
    // Gives the position of the first such change, or the list's length if there was none; a
    // change that never came therefore counts as later than any recorded one.
    std::ptrdiff_t firstChange(const std::string& what) const
    {
        const auto& c = recorder->changes;
        return std::find(c.begin(), c.end(), what) - c.begin();
    }
};

TEST_F(Ticker, RememberedLoginIsFilledBeforeTheFirstLetter)
{
    // User name, password and room, one per line; the room's text is found again as index 4 of the
    // list.
    writeBytes(exeFile("login.dat"), "alice\r\npw\r\n$11/$20\r\n");
    start();
    form1->loginPrompt().tick();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ((*this)["txtUserName"].text(), "alice");
    EXPECT_EQ((*this)["combobox1"].itemIndex(), 4);
    EXPECT_EQ((*this)["Label4"].caption(), "P");
    EXPECT_LT(firstChange("txtUserName.Text"), firstChange("Label4.Caption"));
    EXPECT_TRUE(timer().enabled());
    EXPECT_EQ(timer().tag(), 1);
}

TEST_F(Ticker, TypesThePromptThenFocusesOneTickLater)
{
    writeBytes(exeFile("login.dat"), "alice\r\npw\r\n$11/$20\r\n");
    start();
    // "Please login." has 13 characters, and tick n shows the first n: "P", "Pl" and so on. The
    // timer still runs after the last one, since focusing takes a fourteenth tick.
    for (int tick = 1; tick <= 13; ++tick) {
        form1->loginPrompt().tick();
        EXPECT_EQ((*this)["Label4"].caption(), std::string("Please login.").substr(0, tick));
        EXPECT_TRUE(timer().enabled()) << tick;
    }
    EXPECT_TRUE(recorder->focus.empty());
    form1->loginPrompt().tick();
    EXPECT_FALSE(timer().enabled());
    EXPECT_EQ(recorder->focus, std::vector<std::string>{"txtUserName"});
    EXPECT_EQ((*this)["Label4"].caption(), "Please login.");
    // The first-run question came at most once, and the remembered login only once.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Ticker, FirstRunOffersTheNewAccountWindowAndStallsWhileItIsOpen)
{
    start();
    // Both start with values the checks below reject, so the test also fails if the window never
    // opens.
    std::string promptWhileOpen = "?";
    bool timerWhileOpen = true;
    // Runs while the new account window is open, the only moment at which the stall can be seen.
    dialogs.onShow["Form4"] = [&] {
        promptWhileOpen = (*this)["Label4"].caption();
        timerWhileOpen = timer().enabled();
    };
    dialogs.answers.push_back(true);
    form1->loginPrompt().tick();
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{{Shown::Confirm, kFirstRun}, {Shown::Modal, "Form4"}}));
    EXPECT_EQ(promptWhileOpen, "");
    // With the timer off, no further tick can come while the window is open.
    EXPECT_FALSE(timerWhileOpen);
    // Goes on afterwards.
    EXPECT_EQ((*this)["Label4"].caption(), "P");
    EXPECT_TRUE(timer().enabled());
    // The first tick already typed "P", so 12 letters and the focusing tick remain.
    EXPECT_EQ(tickUntilStopped(), 13);
    EXPECT_EQ(dialogs.shown.size(), 2u);
}

TEST_F(Ticker, FirstRunNoGoesOn)
{
    start();
    // Declining leads to no second window, and the same tick still types the first letter.
    dialogs.answers.push_back(false);
    form1->loginPrompt().tick();
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Confirm, kFirstRun}}));
    EXPECT_EQ((*this)["Label4"].caption(), "P");
}

TEST_F(Ticker, UnreadableLoginCountsAsNone)
{
    // A directory in the file's place makes reading fail, and the user is asked as on a first run.
    std::filesystem::create_directory(exeFile("login.dat"));
    start();
    dialogs.answers.push_back(false);
    form1->loginPrompt().tick();
    EXPECT_EQ(dialogs.texts(Shown::Confirm), std::vector<std::string>{kFirstRun});
}

TEST_F(Ticker, EmptyLoginFileIsALoginAndAsksNothing)
{
    // The file's presence decides, not its content: an empty one already suppresses the question.
    writeBytes(exeFile("login.dat"), "");
    start();
    form1->loginPrompt().tick();
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Ticker, NoFocusOnceTheLoginPanelIsGone)
{
    writeBytes(exeFile("login.dat"), "alice\r\npw\r\n$11/$20\r\n");
    start();
    // Stops just before the focusing tick, with the whole prompt typed.
    for (int tick = 0; tick < 13; ++tick)
        form1->loginPrompt().tick();
    game::showMainPanel(form1->controls(), (*this)["pnlQuestion"]);
    form1->loginPrompt().tick();
    // The last tick still ends the timer; only the focus is left out.
    EXPECT_FALSE(timer().enabled());
    EXPECT_TRUE(recorder->focus.empty());
}

} // namespace
} // namespace gametest
