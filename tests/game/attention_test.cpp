// When the window calls the player back: a question opening or the buy-in beginning while the
// window is not in front, once per turn of the round.

#include "harness.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace gametest {
namespace {

class RecordingAttention final : public game::AttentionPort {
public:
    bool windowActive() const override { return active; }
    void requestAttention() override { ++requests; }
    void notify(std::string_view summary) override { notes.emplace_back(summary); }

    bool active = false;
    int requests = 0;
    std::vector<std::string> notes;
};

// What the server sends, and whether the player is at the window meanwhile.
struct Step {
    bool active;
    const char* received;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
    // The notifications, in order; "Q" and "B" stand for the question's and the buy-in's
    // text naming the room.
    std::vector<std::string> expected;
};

std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.what;
}

// The window logged in to "$11/$20", its calls for attention recorded.
class LoggedInWindow : public Harness {
protected:
    void startLoggedIn()
    {
        start();
        form1->setAttentionPort(port);
        logIn("alice", "pw", 4);
    }
    RecordingAttention port;
};

class AttentionTest : public ::testing::TestWithParam<Case>, public LoggedInWindow {
protected:
    void SetUp() override { startLoggedIn(); }
};

const std::string kQuestion = "New question in $11/$20";
const std::string kBuyIn = "Buy-in open in $11/$20";

TEST_P(AttentionTest, CallsOncePerTurnWhileThePlayerIsElsewhere)
{
    for (const Step& step : GetParam().steps) {
        port.active = step.active;
        receive(step.received);
    }
    std::vector<std::string> expected;
    for (const std::string& e : GetParam().expected)
        expected.push_back(e == "Q" ? kQuestion : kBuyIn);
    EXPECT_EQ(port.notes, expected);
    // The platform's request and the notification go together.
    EXPECT_EQ(port.requests, static_cast<int>(port.notes.size()));
    EXPECT_TRUE(dialogs.shown.empty()) << "never a box";
}

INSTANTIATE_TEST_SUITE_P(
    Turns, AttentionTest,
    ::testing::Values(
        Case{"question while away", {{false, "CURRENT_QUESTION Q1?***"}}, {"Q"}},
        Case{"question at the window", {{true, "CURRENT_QUESTION Q1?***"}}, {}},
        Case{"buy-in while away", {{false, "Clear!!!***"}}, {"B"}},
        Case{"buy-in at the window", {{true, "Clear!!!***"}}, {}},
        // The login's query and the room's join both bring the open question.
        Case{"the question repeated",
             {{false, "CURRENT_QUESTION Q1?***CURRENT_QUESTION Q1?***"}},
             {"Q"}},
        Case{"ticks, players and prizes during the question",
             {{false, "CURRENT_QUESTION Q1?***Time:10***"},
              {false, "Time:9***COMPETITOR bob***WATCHER carol***PRIZE_COUNT 3***"},
              {false, "UPDATE_WINNER bob +$20***Time:8***"}},
             {"Q"}},
        Case{"two time-ups in a row",
             {{false, "Clear!!!***Time:30***"}, {false, "Clear!!!***"}},
             {"B"}},
        Case{"whole rounds while away",
             {{false, "CURRENT_QUESTION Q1?***Time:1***"},
              {false, "Clear!!!***Time:30***"},
              {false, "CURRENT_QUESTION Q2?***"},
              {false, "Clear!!!***"}},
             {"Q", "B", "Q", "B"}},
        // The bank may ask the same question again a round later: a new turn all the same.
        Case{"the same question in the next round",
             {{false, "CURRENT_QUESTION Q1?***Clear!!!***CURRENT_QUESTION Q1?***"}},
             {"Q", "B", "Q"}},
        // A turn that began at the window was seen: leaving it afterwards brings no late call.
        Case{"seen, then away",
             {{true, "CURRENT_QUESTION Q1?***"}, {false, "Time:5***CURRENT_QUESTION Q1?***"}},
             {}},
        Case{"away for the question only",
             {{false, "CURRENT_QUESTION Q1?***"},
              {true, "Clear!!!***"},
              {false, "CURRENT_QUESTION Q2?***"}},
             {"Q", "Q"}}));

class AttentionAcrossRooms : public ::testing::Test, public LoggedInWindow {
protected:
    void SetUp() override { startLoggedIn(); }
};

// Another room's turn is new to the player, even where it stands where the last one did.
TEST_F(AttentionAcrossRooms, AnotherRoomStartsAfresh)
{
    receive("Clear!!!***");
    port.active = true;
    (*this)["ComboBox2"].setItemIndex(2);
    form1->rooms().changeRoom(game::RoomPicker::RoomRow);
    ASSERT_EQ(connection.sent.back(), "JOIN_ROOM:" + std::string("$2.20/$4.00") + "***")
        << "the test expects the room row's item 2";
    port.active = false;
    receive("Clear!!!***");
    EXPECT_EQ(port.notes, (std::vector<std::string>{kBuyIn, "Buy-in open in $2.20/$4.00"}));
}

// After a drop the session logs in again and rejoins its room, where the question it left is
// still open: that question has been announced already.
TEST_F(AttentionAcrossRooms, BackAfterADropTheOpenQuestionIsNotAnnouncedAgain)
{
    receive("CURRENT_QUESTION Q1?***");
    connection.peerClose();
    ASSERT_TRUE(reconnectTimer.fire());
    connection.connect();
    receive("LOGIN_SUCCESSFUL***CURRENT_QUESTION Q1?***Time:7***");
    ASSERT_EQ(form1->rooms().current(), "$11/$20");
    receive("Clear!!!***");
    EXPECT_EQ(port.notes, (std::vector<std::string>{kQuestion, kBuyIn}));
    EXPECT_EQ(port.requests, 2);
}

} // namespace
} // namespace gametest
