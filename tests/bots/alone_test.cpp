// A newcomer alone on the demo server: the whole client, as a person uses it, against the two
// opponents the run script starts, in real time.

#include "demoserver.h"
#include "testapplication.h"
#include "world.h"

#include "bots/answerbook.h"
#include "bots/fleet.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using e2e::contains;
using e2e::eventually;
using e2e::Player;
using testing_support::kDeadlineMs;
using testing_support::Shown;

constexpr std::string_view kRoom = "$2.20/$4.00";

TEST(Alone, ANewcomerWhoBuysInPlaysTheNextQuestionAgainstTheBots)
{
    testing_support::testApplication();
    bots_tests::DemoServer::Options options;
    options.buyIn = 3s;
    options.answer = 3s;
    options.tick = 1s;
    bots_tests::DemoServer server(options);
    const bots::AnswerBook answers(server.bank());

    bots::FleetSettings settings;
    settings.common.port = server.port();
    settings.common.key = server.roster().key;
    settings.common.accuracy = 0.0; // the bots always miss: the newcomer's right answer wins
    settings.common.thinkMin = 50ms;
    settings.common.thinkMax = 300ms;
    settings.names = {server.roster().names.at(0), server.roster().names.at(1)};
    settings.roomCodes = {std::string(kRoom)};
    bots::Fleet fleet(settings, answers);
    fleet.start();

    Player alice(server.port());
    ASSERT_TRUE(alice.logIn("alice", "alice", kRoom));
    ASSERT_TRUE(eventually([&] { return contains(alice.watching(), "bot1"); }, kDeadlineMs))
        << testing::PrintToString(alice.watching());

    // "Buy-In!" in the first second of a buy-in phase (the panel in front, the time told at its
    // start still shown), and Yes to its question. Any moment the panel is in front could be
    // its last, and a buy-in sent then, on a loaded machine, would come after the phase.
    ASSERT_TRUE(eventually(
        [&] {
            return alice["Panel2"].visible() && !alice["Panel4"].visible() &&
                   alice["Label7"].caption() == "3";
        },
        kDeadlineMs))
        << alice["Label7"].caption();
    alice.dialogs.answers.push_back(true);
    alice.form1().round().buyIn();
    EXPECT_TRUE(eventually([&] { return alice["lblBalance"].caption() == "$97.80"; }))
        << alice["lblBalance"].caption();

    // Within this cycle the question shows, with the answer buttons.
    ASSERT_TRUE(eventually(
        [&] {
            return alice.form1().round().questionActive() &&
                   alice["Memo1"].text() == alice.form1().round().currentQuestion();
        },
        kDeadlineMs));
    EXPECT_TRUE(alice["Panel4"].visible());
    const auto right = answers.rightLetter(alice.form1().round().currentQuestion());
    ASSERT_TRUE(right) << alice.form1().round().currentQuestion();
    alice.clickAnswer(*right);

    ASSERT_TRUE(eventually([&] { return alice["lblBalance"].caption() == "$101.80"; }))
        << alice["lblBalance"].caption();
    EXPECT_EQ(alice.boxes(Shown::Information), std::vector<std::string>{"Correct! You won $4."});
    EXPECT_TRUE(eventually([&] { return contains(alice.competing(), "bot1 -$2.20"); }))
        << testing::PrintToString(alice.competing());
    EXPECT_TRUE(contains(alice.competing(), "alice +$4.00"));
    // The closer kept out: alice and bot1 were an even pair.
    EXPECT_TRUE(server.logged("event=question room=$2.20/$4.00 competitors=2 "));
    EXPECT_FALSE(server.logged("event=odd_man_out"));
    EXPECT_EQ(server.storage().accountByName("alice")->balance, common::Money::fromUnits(1018000));
}

} // namespace
