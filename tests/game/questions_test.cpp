// The question view, the lit answer button and sending answers.

#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gametest {
namespace {

using game::MouseButton;
using testing_support::Shown;

// Feeds server messages to a logged-in window and checks the memo, the panels, the lit button and
// what goes out. A message ends in "***", and several may come in one receive() call, handled in
// order. The player lists decide two things separately: whether the memo carries the waiting note,
// and whether an answer may be sent. A clicked answer passes through lightAnswer(), pressAnswer()
// and releaseAnswer(), in that order; the left button's release sends it, after a confirmation if
// radYes is checked.
const std::string kWaitNote = "You must wait until the next question to compete. You will be "
                              "prompted to do so when time for this question expires.";
const char* const kNotCompeting = "You cannot send an answer to the question unless you are "
                                  "competing in this room.  You have either already won or lost.";

class Question : public ::testing::Test, public Harness {
protected:
    void SetUp() override
    {
        start();
        logIn(); // alice
    }
    // Light an answer and click it with the given button.
    void click(const char* image, MouseButton button = MouseButton::Left)
    {
        // The press names a mouse button but no answer, so the image must be lit first: that fixes
        // what the release will send.
        form1->round().lightAnswer((*this)[image]);
        form1->round().pressAnswer(button);
        form1->round().releaseAnswer(button);
    }
    // Counts the recorder's entries that equal the given text, written as control and property,
    // such as "Memo1.Text".
    int changes(const std::string& what) const
    {
        return static_cast<int>(
            std::count(recorder->changes.begin(), recorder->changes.end(), what));
    }
};

TEST_F(Question, NonCompetitorSeesTheWaitingNote)
{
    receive("CURRENT_QUESTION Who wrote Hamlet?***");
    EXPECT_EQ((*this)["Memo1"].text(), kWaitNote + "\r\n\r\nWho wrote Hamlet?");
    EXPECT_TRUE((*this)["Panel4"].visible());
    EXPECT_TRUE((*this)["Label1"].visible());
    EXPECT_FALSE((*this)["Panel2"].visible());
}

TEST_F(Question, CompetitorArrivingRedrawsWithoutTheNote)
{
    // The first message draws the memo with the note; the second puts alice among the competitors
    // while the question is open, which draws it again without.
    receive("CURRENT_QUESTION Who wrote Hamlet?***COMPETITOR alice***");
    EXPECT_EQ((*this)["Memo1"].text(), "Who wrote Hamlet?");
}

TEST_F(Question, NamePartDecidesTheNoteButTheWholeEntryDecidesAnswering)
{
    // UPDATE_WINNER makes the entry "alice +$20". Its name part is still alice, so no note
    // appears, even after the further list change for bob; the whole entry no longer equals
    // "alice", so the answer is refused.
    receive("COMPETITOR alice***CURRENT_QUESTION Q?***UPDATE_WINNER alice +$20***WATCHER bob***");
    EXPECT_EQ((*this)["Memo1"].text(), "Q?");
    forget();
    click("Image6");
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, kNotCompeting}}));
    EXPECT_TRUE(connection.sent.empty());
}

TEST_F(Question, CaseDiffersBetweenTheTwoLookups)
{
    // "Alice" is not alice by name part (the note shows) but is by whole entry (may answer).
    receive("COMPETITOR Alice***CURRENT_QUESTION Q?***");
    EXPECT_EQ((*this)["Memo1"].text(), kWaitNote + "\r\n\r\nQ?");
    click("Image7");
    EXPECT_EQ(connection.sent, std::vector<std::string>{"answer:c***"});
}

TEST_F(Question, ListChangesOutsideAQuestionLeaveTheMemo)
{
    receive("Clear!!!***");
    // Keeps the text shown once the question has ended, to tell that later list changes leave it
    // alone.
    const std::string timeUp = (*this)["Memo1"].text();
    receive("COMPETITOR alice***WATCHER bob***ODD_MAN_OUT***");
    EXPECT_EQ((*this)["Memo1"].text(), timeUp);
    EXPECT_TRUE((*this)["Panel2"].visible());
    EXPECT_FALSE((*this)["Panel4"].visible());
}

TEST_F(Question, MemoIsSetOnceAndNotRedrawnForNothing)
{
    receive("CURRENT_QUESTION Q?***");
    EXPECT_EQ(changes("Memo1.Text"), 1);
    // Player changes that leave the text as it was do not redraw it.
    receive("WATCHER bob***WATCHER carol***COMPETITOR dave***");
    EXPECT_EQ(changes("Memo1.Text"), 1);
    receive("COMPETITOR alice***");
    // Here the text does change, as the note goes: one more entry, 2 in total.
    EXPECT_EQ(changes("Memo1.Text"), 2);
}

TEST_F(Question, LightFollowsTheMouse)
{
    auto& lit = (*this)["imgLitButton"];
    form1->round().lightAnswer((*this)["Image7"]);
    EXPECT_TRUE(lit.visible());
    EXPECT_EQ(lit.left(), 240);
    EXPECT_EQ(lit.top(), 9);
    // The hint carries the answer that a click sends, with "***" added: Image7 gives "answer:c"
    // and so "answer:c***".
    EXPECT_EQ(lit.hint(), "answer:c");
    // Straight on to the next image, without touching the background.
    form1->round().lightAnswer((*this)["Image8"]);
    EXPECT_TRUE(lit.visible());
    EXPECT_EQ(lit.left(), 354);
    EXPECT_EQ(lit.hint(), "answer:d");

    form1->round().darkenAnswer();
    EXPECT_FALSE(lit.visible());
    // Already out: nothing to redraw.
    const auto before = recorder->changes.size();
    form1->round().darkenAnswer();
    EXPECT_EQ(recorder->changes.size(), before);
}

TEST_F(Question, LeftClickSendsTheLitAnswer)
{
    receive("COMPETITOR alice***CURRENT_QUESTION Q?***");
    auto& lit = (*this)["imgLitButton"];
    form1->round().lightAnswer((*this)["imgNeon1d"]);
    form1->round().pressAnswer(MouseButton::Left);
    EXPECT_FALSE(lit.visible()); // the pressed look
    EXPECT_TRUE(connection.sent.empty());
    // Released wherever the pointer is: the capture brings it here.
    form1->round().releaseAnswer(MouseButton::Left);
    EXPECT_TRUE(lit.visible());
    EXPECT_EQ(connection.sent, std::vector<std::string>{"answer:a***"});
    EXPECT_TRUE(dialogs.shown.empty());

    click("Image6");
    // An answer without a verdict yet does not block the next: alice is still competing, so b goes
    // out after a.
    EXPECT_EQ(connection.sent, (std::vector<std::string>{"answer:a***", "answer:b***"}));
}

TEST_F(Question, OtherButtonsOnlyPutTheLightOut)
{
    receive("COMPETITOR alice***CURRENT_QUESTION Q?***");
    auto& lit = (*this)["imgLitButton"];
    for (MouseButton button : {MouseButton::Right, MouseButton::Middle}) {
        click("Image8", button);
        EXPECT_FALSE(lit.visible());
        // Lighting works again after each of the two buttons, so the press leaves nothing behind
        // that keeps the light out.
        form1->round().lightAnswer((*this)["Image8"]);
        EXPECT_TRUE(lit.visible());
    }
    EXPECT_TRUE(connection.sent.empty());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Question, ConfirmationWhenAsked)
{
    receive("COMPETITOR alice***CURRENT_QUESTION Q?***");
    (*this)["radNo"].setChecked(false);
    (*this)["radYes"].setChecked(true);
    // No for the first click, Yes for the second. A No drops only that click: the next one asks
    // again before it sends.
    dialogs.answers = {false, true};
    click("Image6");
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{{Shown::Confirm, "You have answered answer:b.  Are you sure this "
                                                   "is the answer you want to submit?"}}));
    EXPECT_TRUE(connection.sent.empty());
    click("Image6");
    EXPECT_EQ(connection.sent, std::vector<std::string>{"answer:b***"});
}

TEST_F(Question, YesAfterTimeRanOutStillSends)
{
    receive("COMPETITOR alice***CURRENT_QUESTION Q?***");
    (*this)["radYes"].setChecked(true);
    // Time runs out, and the mouse leaves the panel, while the question is open.
    dialogs.whileOpen = [this] {
        // Ends the question while the box is open, and the next line puts the light out. The
        // answer must have been taken before asking: read from the button afterwards, or checked
        // against the open question, it would be lost.
        receive("Clear!!!***");
        form1->round().darkenAnswer();
    };
    dialogs.answers = {true};
    click("Image7");
    // Shows that the time really ran out inside the box, so the answer went out after the question
    // had ended.
    EXPECT_FALSE(form1->round().questionActive());
    EXPECT_EQ(connection.sent, std::vector<std::string>{"answer:c***"});
}

TEST_F(Question, NotCompetingIsRefused)
{
    // A competitor in the list is not enough; it has to be the logged-in user, and bob is not.
    receive("CURRENT_QUESTION Q?***COMPETITOR bob***");
    click("Image8");
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, kNotCompeting}}));
    EXPECT_TRUE(connection.sent.empty());
}

TEST_F(Question, EmptyAnswerDoesNothing)
{
    // With alice competing, the refusal box is ruled out from the start, so it is the empty text
    // itself that ends the call without a box or a message.
    receive("COMPETITOR alice***");
    form1->round().sendAnswer("");
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(connection.sent.empty());
}

} // namespace
} // namespace gametest
