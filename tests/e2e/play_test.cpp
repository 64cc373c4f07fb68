// Two whole clients play questions for money against our server: buy-in, the question, the
// answers, the results in both windows, the balances, and the transaction log as the records
// window shows it.

#include "testapplication.h"
#include "world.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using common::Money;
using e2e::contains;
using e2e::eventually;
using e2e::GameWorld;
using e2e::Player;
using testing_support::Shown;
using Strings = std::vector<std::string>;

constexpr std::string_view kRoom = "$2.20/$4.00";

// Takes and gives small letters, as clickAnswer is fed here: 'a' gives 'b', and any other letter
// gives 'a'.
char wrongLetter(char right)
{
    return right == 'a' ? 'b' : 'a';
}

// Every case on both storages: what the players see must not depend on where the books are.
class RoomTest : public ::testing::TestWithParam<testing_support::StorageKind> {
protected:
    void SetUp() override
    {
        // The fixture's members are built before SetUp runs, so the world and both clients already
        // exist when this skips.
        QUIZMINT_SKIP_WITHOUT(GetParam());
        // The accounts must exist before the logins below. Each starts at $100.00, the base of the
        // later sums.
        world.addAccount("alice", "alice-pw", Money::fromDollars(100));
        world.addAccount("bob", "bob-pw", Money::fromDollars(100));
        ASSERT_TRUE(alice.logIn("alice", "alice-pw", kRoom));
        ASSERT_TRUE(bob.logIn("bob", "bob-pw", kRoom));
        // Each sees the other arrive.
        ASSERT_TRUE(eventually([&] {
            return alice.watching() == Strings{"alice", "bob"} &&
                   bob.watching() == Strings{"alice", "bob"};
        })) << testing::PrintToString(alice.watching());
    }

    // Both click "Buy-In!" and say Yes; true once each window lists both as competing.
    bool bothBuyIn()
    {
        // Gives up with false as soon as one panel fails to appear, so callers must assert on the
        // result.
        for (Player* p : {&alice, &bob}) {
            // The buy-in panel is in front between two questions.
            if (!eventually([p] { return (*p)["Panel2"].visible() && !(*p)["Panel4"].visible(); }))
                return false;
            // The Yes is queued ahead of the click that raises the question.
            p->dialogs.answers.push_back(true);
            p->form1().round().buyIn();
        }
        return eventually([&] {
            for (Player* p : {&alice, &bob}) {
                // Only membership counts here, so the order of the rows and further entrants do
                // not matter.
                const Strings c = p->competing();
                if (!contains(c, "alice") || !contains(c, "bob"))
                    return false;
            }
            return true;
        });
    }

    // Ends the buy-in phase; the question is then in both windows. Returns its right letter.
    char askQuestion()
    {
        // Ends the phase on demand instead of waiting for the room's clock. EXPECT is used because
        // gtest's ASSERT macros need a function returning void.
        EXPECT_TRUE(world.server().finishPhase(kRoom));
        const bool shown = eventually([&] {
            // The memo must equal the bare question, which holds only for competitors; a watcher's
            // memo has a note in front. Call this only after both alice and bob have bought in.
            return alice.form1().round().questionActive() && bob.form1().round().questionActive() &&
                   alice["Memo1"].text() == alice.form1().round().currentQuestion() &&
                   bob["Memo1"].text() == bob.form1().round().currentQuestion();
        });
        EXPECT_TRUE(shown) << alice["Memo1"].text();
        // The client's question text finds the server's question, and with it the right letter.
        // 'B' - 'A' + 'a' makes it 'b', the form clickAnswer and wrongLetter take.
        const server::Question& q = world.questionShown(alice.form1().round().currentQuestion());
        return static_cast<char>(q.answerLetter() - 'A' + 'a');
    }

    // The question ends; both are back between questions.
    bool endQuestion()
    {
        EXPECT_TRUE(world.server().finishPhase(kRoom));
        return eventually([&] {
            // Waiting for empty competing lists matters to the next round: names left over from
            // this question could satisfy bothBuyIn before the new entries have arrived.
            for (Player* p : {&alice, &bob})
                if (p->form1().round().questionActive() || !(*p)["Panel2"].visible() ||
                    !p->competing().empty())
                    return false;
            return true;
        });
    }

    // The records window as "View your history" opens it; true once the log has been listed.
    bool openRecords(Player& p, int records)
    {
        // The log comes from the server, so the entries are waited for. The caller states how many
        // paid questions the player has had.
        p.form1().menus().viewHistory();
        return eventually([&] { return p.records()["cmbRecords"].items().count() == records; });
    }

    static constexpr const char* kNotice = "Good luck to everyone in the room tonight!";

    // Declaration order matters: the application comes before anything that uses Qt, and the world
    // before the players, who need its port. Destruction runs in reverse, so the clients go before
    // the server.
    QApplication& application = testing_support::testApplication();
    GameWorld world{{.notice = kNotice, .storage = testing_support::kindOrSkipped(GetParam())}};
    Player alice{world.port()};
    Player bob{world.port()};
};

// Follows one round from buy-in to log. Alice ends at 100 - 2.20 + 4 = 101.80 and bob at 97.80,
// checked in the windows, in the books and in the records.
TEST_P(RoomTest, OneRightOneWrongSettlesBothWindowsAndBothLogs)
{
    // Joined between two questions: the time-up notice, an empty line, the operator's notice.
    for (Player* p : {&alice, &bob}) {
        const std::string& memo = (*p)["Memo1"].text();
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(memo.rfind("Time is up!", 0), 0u) << memo;
        EXPECT_TRUE(memo.ends_with(std::string(".\r\n\r\n") + kNotice)) << memo;
    }
    ASSERT_TRUE(bothBuyIn());
    EXPECT_EQ(alice.boxes(Shown::Confirm),
              Strings{"Your account will be charged $2.20 for this entry.  If you win (by "
                      "answering the question correctly before of the prizes in the room are "
                      "taken), you will be awarded $4.  Would you like to continue?"});
    // The fee is charged at the buy-in, and each window says so.
    EXPECT_TRUE(eventually([&] {
        return alice["lblBalance"].caption() == "$97.80" && bob["lblBalance"].caption() == "$97.80";
    })) << alice["lblBalance"].caption();

    const char right = askQuestion();
    for (Player* p : {&alice, &bob}) {
        // Competing: the question alone, without the waiting note, and the answer buttons.
        EXPECT_EQ((*p)["Memo1"].text().find("You must wait"), std::string::npos);
        EXPECT_NE((*p)["Memo1"].text().find("\r\nA) first\r\nB) second"), std::string::npos);
        EXPECT_TRUE((*p)["Panel4"].visible());
        EXPECT_FALSE((*p)["Panel2"].visible());
        // The number of prizes left: one for two players, then 0 once alice has won it.
        EXPECT_EQ((*p)["Label16"].caption(), "1");
    }

    // Alice's win must have reached bob's window before he answers. The two clients have separate
    // connections, so without the wait the order of the answers would be open.
    alice.clickAnswer(right);
    ASSERT_TRUE(eventually([&] {
        return bob.competing() == Strings{"alice +$4.00", "bob"} && alice["Label16"].caption() == "0";
    })) << testing::PrintToString(bob.competing());
    bob.clickAnswer(wrongLetter(right));
    // The comparison is ordered: once both results are in, bob's row stands before alice's in both
    // windows.
    ASSERT_TRUE(eventually([&] {
        return alice.competing() == Strings{"bob -$2.20", "alice +$4.00"} &&
               bob.competing() == Strings{"bob -$2.20", "alice +$4.00"};
    })) << testing::PrintToString(alice.competing());

    EXPECT_TRUE(eventually([&] { return alice["lblBalance"].caption() == "$101.80"; }))
        << alice["lblBalance"].caption();
    // No wait is needed: bob reached $97.80 at the buy-in, and a wrong answer costs nothing
    // further.
    EXPECT_EQ(bob["lblBalance"].caption(), "$97.80");
    EXPECT_EQ(alice["Label16"].caption(), "0");
    EXPECT_EQ(bob["Label16"].caption(), "0");
    EXPECT_EQ(alice.boxes(Shown::Information), Strings{"Correct! You won $4."});
    EXPECT_EQ(bob.boxes(Shown::Information),
              Strings{std::string("Wrong answer. The right answer was ") +
                      static_cast<char>(right - 'a' + 'A') + "."});
    // A player stops competing with his own result, although the question is still running.
    EXPECT_TRUE(alice.form1().round().notCompeting());
    EXPECT_TRUE(bob.form1().round().notCompeting());
    // The books agree with the windows.
    EXPECT_EQ(world.balance("alice"), Money::fromUnits(1018000));
    // One dollar is 10000 units, so 978000 is $97.80 and alice's 1018000 is $101.80.
    EXPECT_EQ(world.balance("bob"), Money::fromUnits(978000));

    // Taken while the question is still on, to be compared with the text stored in the log.
    const std::string question = alice.form1().round().currentQuestion();
    ASSERT_TRUE(endQuestion());
    EXPECT_EQ(alice.watching(), (Strings{"alice", "bob"}));

    // Holds only what differs between the two logs; fee, prize and right letter are the same for
    // both.
    struct Expected {
        Player* player;
        const char* balAfterPrize;
        const char* won;
        char answered;
    };
    const QRegularExpression dateTime(
        QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$"));
    for (const Expected& e : {Expected{&alice, "$101.80", "Y", right},
                              Expected{&bob, "$97.80", "N", wrongLetter(right)}}) {
        SCOPED_TRACE(e.player->form1().session().userName());
        ASSERT_TRUE(openRecords(*e.player, 1));
        common::Form& r = e.player->records();
        const std::string entry(r["cmbRecords"].items().at(0));
        EXPECT_TRUE(dateTime.match(QString::fromStdString(entry)).hasMatch()) << entry;
        EXPECT_EQ(r["cmbRecords"].itemIndex(), 0);
        // The list entry is the date and time joined by a space, and the two labels show its
        // halves.
        EXPECT_EQ(r["lblDate"].caption() + " " + r["lblTime"].caption(), entry);
        // The caption carries its own minus sign, so the labels read as a sum: $100.00 - $2.20
        // leaves $97.80.
        EXPECT_EQ(r["lblBalBefore"].caption(), "$100.00 -");
        EXPECT_EQ(r["lblBuyIn"].caption(), "$2.20");
        EXPECT_EQ(r["lblBalAfter"].caption(), "$97.80");
        EXPECT_EQ(r["lblBalAfterPrize"].caption(), e.balAfterPrize);
        // This is the prize on offer, so bob's record shows it too although he did not win.
        EXPECT_EQ(r["lblPrize"].caption(), "$4.00");
        EXPECT_EQ(r["lblWon"].caption(), e.won);
        EXPECT_EQ(r["lblAnswerWas"].caption(),
                  std::string(1, static_cast<char>(e.answered - 'a' + 'A')));
        EXPECT_EQ(r["lblCorrectanswer"].caption(),
                  std::string(1, static_cast<char>(right - 'a' + 'A')));
        EXPECT_EQ(r["Memo1"].text(), question);
        // The window was shown modally and asked the server itself.
        EXPECT_TRUE(contains(e.player->boxes(Shown::Modal), "Form2"));
    }
}

// Plays four rounds with different outcomes, noting question and letters as they happen, then
// steps through alice's log forward and back against those notes.
TEST_P(RoomTest, TheRecordsWindowListsEveryPaidQuestionOldestFirstAndStepsThroughThem)
{
    // alice answers first in every round; nobody answers in the last one.
    struct Round {
        // An empty optional means the player gives no answer; true or false picks the right or a
        // wrong letter.
        std::optional<bool> aliceRight;
        std::optional<bool> bobRight;
    };
    // In turn: alice wins, bob wins, both are right but alice is first, nobody answers.
    const Round rounds[] = {
        {true, false}, {false, true}, {true, true}, {std::nullopt, std::nullopt}};
    struct Played {
        std::string question;
        std::string answered; // the letter the log should hold, empty when none was given
        std::string right;
    };
    std::vector<Played> played;
    for (const Round& round : rounds) {
        ASSERT_TRUE(bothBuyIn());
        const char right = askQuestion();
        for (const auto& [player, isRight] :
             {std::pair{&alice, round.aliceRight}, std::pair{&bob, round.bobRight}}) {
            if (!isRight)
                continue;
            // Counted after the buy-in confirmation, so exactly one more box means that this
            // answer's result has arrived.
            const std::size_t boxes = player->dialogs.shown.size();
            player->clickAnswer(*isRight ? right : wrongLetter(right));
            // One result box each, before the other answers: the winner is always the first.
            // (A structured binding cannot be captured before clang 16.)
            Player* const answering = player;
            ASSERT_TRUE(
                eventually([&] { return answering->dialogs.shown.size() == boxes + 1; }));
        }
        // For a round without an answer the noted letter is empty, and the record's answer label
        // must then be empty too.
        played.push_back(
            {alice.form1().round().currentQuestion(),
             round.aliceRight
                 ? std::string(1, static_cast<char>(
                                      (*round.aliceRight ? right : wrongLetter(right)) - 'a' + 'A'))
                 : std::string(),
             std::string(1, static_cast<char>(right - 'a' + 'A'))});
        ASSERT_TRUE(endQuestion());
    }
    // 100 -2.20 +4 = 101.80; -2.20 = 99.60; +1.80 = 101.40; -2.20 = 99.20.
    EXPECT_TRUE(eventually([&] { return alice["lblBalance"].caption() == "$99.20"; }))
        << alice["lblBalance"].caption();
    EXPECT_EQ(world.balance("alice"), Money::fromUnits(992000));
    // bob was right in the third round too, after the one prize had gone.
    const Strings bobBoxes = bob.boxes(testing_support::Shown::Information);
    // Three and not four, because the unanswered round brings no information box. The assertion
    // also guards the indexing below.
    ASSERT_EQ(bobBoxes.size(), 3u);
    EXPECT_EQ(bobBoxes[1], "Correct! You won $4.");
    EXPECT_EQ(bobBoxes[2], "Right answer, but every prize was already taken.");
    // Bob loses, wins, comes too late and stays silent: 97.80, 99.60, 97.40, 95.20.
    EXPECT_EQ(world.balance("bob"), Money::fromUnits(1000000 - 22000 + 18000 - 22000 - 22000));

    ASSERT_TRUE(openRecords(alice, 4));
    common::Form& r = alice.records();
    struct Expected {
        const char* before;
        const char* afterBuyIn;
        const char* final;
        const char* won;
    };
    // Each row starts from the balance the row before it ended with: 101.80, 99.60, 101.40. The
    // last ends at 99.20, the balance checked above.
    const Expected expected[] = {{"$100.00 -", "$97.80", "$101.80", "Y"},
                                 {"$101.80 -", "$99.60", "$99.60", "N"},
                                 {"$99.60 -", "$97.40", "$101.40", "Y"},
                                 {"$101.40 -", "$99.20", "$99.20", "N"}};
    // Checks every label that varies on each step, so one left over from the previous record is
    // caught.
    const auto showsRecord = [&](std::size_t i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(r["cmbRecords"].itemIndex(), static_cast<int>(i));
        EXPECT_EQ(r["lblBalBefore"].caption(), expected[i].before);
        EXPECT_EQ(r["lblBuyIn"].caption(), "$2.20");
        EXPECT_EQ(r["lblBalAfter"].caption(), expected[i].afterBuyIn);
        EXPECT_EQ(r["lblBalAfterPrize"].caption(), expected[i].final);
        EXPECT_EQ(r["lblWon"].caption(), expected[i].won);
        EXPECT_EQ(r["lblAnswerWas"].caption(), played[i].answered);
        EXPECT_EQ(r["lblCorrectanswer"].caption(), played[i].right);
        EXPECT_EQ(r["Memo1"].text(), played[i].question);
    };
    showsRecord(0);
    alice.client().records().showNext();
    showsRecord(1);
    // Inside the list both directions are open: Button2 steps back and Button1 forward.
    EXPECT_TRUE(r["Button2"].enabled());
    EXPECT_TRUE(r["Button1"].enabled());
    alice.client().records().showNext();
    showsRecord(2);
    alice.client().records().showNext();
    showsRecord(3);
    // The last one: "Next" goes off at once, without a box.
    EXPECT_FALSE(r["Button1"].enabled());
    // The test looks at i before lowering it, so the body sees 2, 1, 0 and the unsigned index
    // never wraps inside it.
    for (std::size_t i = 3; i-- > 0;) {
        alice.client().records().showPrevious();
        showsRecord(i);
        EXPECT_TRUE(r["Button1"].enabled());
    }
    // Back at the oldest record there is nothing earlier, so stepping back is off.
    EXPECT_FALSE(r["Button2"].enabled());
    EXPECT_TRUE(alice.boxes(Shown::Error).empty());

    // A second showing asks again and lists the same log afresh, not appended.
    ASSERT_TRUE(openRecords(alice, 4));
    showsRecord(0);
}

// Three players buy in, and the third is charged, then refunded and turned into a watcher when the
// question starts.
TEST_P(RoomTest, TheLastOfAnOddNumberToBuyInIsRefundedAndWatchesTheQuestion)
{
    world.addAccount("carol", "carol-pw", Money::fromDollars(100));
    Player carol(world.port());
    ASSERT_TRUE(carol.logIn("carol", "carol-pw", kRoom));
    // This returns only when both entries are listed, which makes carol's buy-in below surely the
    // last.
    ASSERT_TRUE(bothBuyIn());
    ASSERT_TRUE(eventually([&] { return carol["Panel2"].visible(); }));
    carol.form1().round().buyIn();
    ASSERT_TRUE(eventually([&] { return alice.competing().size() == 3; }))
        << testing::PrintToString(alice.competing());
    // She is charged first like anyone else; the odd number is settled only when the phase ends.
    EXPECT_TRUE(eventually([&] { return carol["lblBalance"].caption() == "$97.80"; }));

    // The letter is not needed. askQuestion waits for alice and bob only, so carol's window has
    // its own wait below.
    askQuestion();
    ASSERT_TRUE(eventually([&] {
        return carol.form1().round().questionActive() && !carol.boxes(Shown::Information).empty();
    }));
    EXPECT_EQ(carol.boxes(Shown::Information),
              Strings{"There was an odd number of players, and you were the last person to "
                      "buy-in for this question. Please wait until the next question to compete.  "
                      "It would not be fair to you to allow you to compete, when there is less "
                      "than 1 prize for every two players.  Your account has been credited."});
    EXPECT_TRUE(carol.form1().round().notCompeting());
    // A watcher gets the note, an empty line and then the question.
    EXPECT_EQ(carol["Memo1"].text(),
              "You must wait until the next question to compete. You will be prompted to do so "
              "when time for this question expires.\r\n\r\n" +
                  carol.form1().round().currentQuestion());
    EXPECT_TRUE(eventually([&] {
        // Balance and lists are waited for together, since any of them may be the last to settle.
        // Carol must be off the competing list and among the watchers.
        return carol["lblBalance"].caption() == "$100.00" &&
               alice.competing() == Strings{"alice", "bob"} &&
               contains(alice.watching(), "carol") && carol.competing() == Strings{"alice", "bob"};
    })) << carol["lblBalance"].caption()
        << testing::PrintToString(alice.competing());
    // The fee of $2.20 is back in the books as well, not just on her label.
    EXPECT_EQ(world.balance("carol"), Money::fromDollars(100));
    EXPECT_EQ(alice["Label16"].caption(), "1");
    // Watching, carol's answer is refused before it leaves the client.
    carol.clickAnswer('a');
    // Read without waiting, as no server reply is involved. The box with the refund came earlier,
    // hence back().
    EXPECT_EQ(carol.boxes(Shown::Information).back(),
              "You cannot send an answer to the question unless you are competing in this room.  "
              "You have either already won or lost.");
}

// Bob changes rooms without having bought in, so no fee is at stake and no information box may
// appear.
TEST_P(RoomTest, GoMovesAPlayerToAnotherRoomAndTheOldRoomSeesHimLeave)
{
    auto& rooms = bob["ComboBox2"];
    // Select the row, report the pick, then go, using the row of ComboBox2 rather than the other
    // room list.
    rooms.setItemIndex(rooms.items().indexOfIgnoringCase("$550/$1,000"));
    bob.form1().rooms().roomRowPicked();
    bob.form1().rooms().changeRoom(game::RoomPicker::RoomRow);
    ASSERT_TRUE(eventually([&] { return alice.watching() == Strings{"alice"}; }))
        << testing::PrintToString(alice.watching());
    EXPECT_TRUE(eventually([&] { return bob.watching() == Strings{"bob"}; }))
        << testing::PrintToString(bob.watching());
    EXPECT_EQ(bob.main().self().caption(), "Quizmint - Welcome User bob/Current Room: $550/$1,000");
    // The other list must follow the move, although the pick was made in ComboBox2.
    EXPECT_EQ(bob["combobox1"].selectedItem(), "$550/$1,000");
    EXPECT_TRUE(eventually([&] {
        // Only the part before the time is compared, because the clock keeps running.
        return bob["lblCurrentRoom"].caption().rfind("Current Room: $550/$1,000 - Time: ", 0) == 0;
    })) << bob["lblCurrentRoom"].caption();
    EXPECT_TRUE(bob.boxes(Shown::Information).empty());
}

// Two questions are answered with Yes here, first the buy-in and then quitting; each answer is
// queued just before the call that asks.
TEST_P(RoomTest, QuittingAfterABuyInAsksFirstAndTheServerGivesTheFeeBack)
{
    bob.dialogs.answers.push_back(true);
    bob.form1().round().buyIn();
    ASSERT_TRUE(eventually([&] { return alice.competing() == Strings{"bob"}; }));
    // Shows that the fee had really been taken, so the $100 at the end can only come from a
    // refund.
    EXPECT_EQ(world.balance("bob"), Money::fromUnits(978000));

    bob.dialogs.answers.push_back(true);
    EXPECT_TRUE(bob.form1().menus().mayClose());
    EXPECT_EQ(bob.boxes(Shown::Confirm).back(),
              "You are currently competing.  If you quit now, you will not win a prize.  Are you "
              "sure you want to quit?");
    // The connection is already down when mayClose returns, so the server has to notice the
    // departure by itself.
    EXPECT_FALSE(bob.client().mainConnection().active());
    ASSERT_TRUE(eventually([&] {
        return alice.competing().empty() && alice.watching() == Strings{"alice"};
    })) << testing::PrintToString(alice.competing());
    // Waited for, because the refund of $2.20 on top of $97.80 happens on the server after bob has
    // gone.
    EXPECT_TRUE(eventually([&] { return world.balance("bob") == Money::fromDollars(100); }))
        << world.balance("bob");
}

// Runs each case once per storage kind and puts the kind into the test's name.
INSTANTIATE_TEST_SUITE_P(Storages, RoomTest, testing::ValuesIn(testing_support::kStorageKinds),
                         testing_support::storageKindName);

} // namespace
