// A player whose connection is cut while bought in, against our real server over loopback: the
// window's logic on a real socket, the server's core in this process, and a link between them
// that the test cuts. The session's pauses before it tries again are the test's to end, so the
// login back comes exactly before or after the server has given up the place it kept.

#include "harness.h"

#include "common/handlerguard.h"
#include "net/messages.h"
#include "net/rooms.h"
#include "net/tcpconnection.h"
#include "support/cuttinglink.h"
#include "support/eventwait.h"
#include "support/gameworld.h"
#include "support/rawclient.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>

namespace gametest {
namespace {

using common::Money;
using game::ServerSession;
using testing_support::Shown;

constexpr std::string_view kRoom = "$2.20/$4.00";
constexpr int kWaitMs = testing_support::kDeadlineMs;
const std::string kCompetingQuestion = "You are currently competing.  If you quit now, you will "
                                       "not win a prize.  Are you sure you want to quit?";
const std::string kNoRoomChange = "You cannot change rooms while you are competing.";
const std::string kWaitingNote = "You must wait until the next question to compete.";

QCoreApplication& coreApplication()
{
    static int argc = 1;
    static char name[] = "game_rejoin_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

bool eventually(const std::function<bool()>& done)
{
    return testing_support::waitUntil(done, kWaitMs);
}

bool listed(const common::Control& list, std::string_view item)
{
    return list.items().indexOfIgnoringCase(item) >= 0;
}

// The window's logic as the program builds it, on a real socket to `port`; only the boxes are
// recorded (confirmations answered from a script) and the reconnect pauses left to the test.
class Window final {
public:
    explicit Window(std::uint16_t port)
        : connection("127.0.0.1", port), secrets(temp.path() / "config")
    {
        std::filesystem::create_directories(temp.path() / "bin");
        logic = std::make_unique<game::MainWindowLogic>(game::MainWindowLogic::Dependencies{
            connection, dialogs, shell, application, secrets, {}, temp.path() / "bin"});
        logic->connectWindows(windows, records);
        logic->setReconnectTimer(reconnectTimer);
    }

    common::Control& operator[](std::string_view name) { return logic->form()[name]; }
    game::Round& round() { return logic->round(); }
    ServerSession::Phase phase() const { return logic->session().phase(); }

    bool logIn(const std::string& user, const std::string& password)
    {
        (*this)["txtUserName"].setText(user);
        (*this)["txtPassword"].setText(password);
        auto& rooms = (*this)["combobox1"];
        rooms.setItemIndex(rooms.items().indexOfIgnoringCase(kRoom));
        common::runHandler(dialogs, [this] { logic->loginPanel().logIn(); });
        return eventually([&] { return listed((*this)["lstWatch"], user); });
    }
    // The player's click on "Buy-In!", its confirmation answered Yes.
    void clickBuyIn()
    {
        dialogs.answers.push_back(true);
        common::runHandler(dialogs, [this] { round().buyIn(); });
    }
    // "Go!" towards another room.
    void clickGoTo(std::string_view label)
    {
        auto& rooms = (*this)["ComboBox2"];
        rooms.setItemIndex(rooms.items().indexOfIgnoringCase(label));
        common::runHandler(dialogs,
                           [this] { logic->rooms().changeRoom(game::RoomPicker::RoomRow); });
    }
    // The window's close box, with the answer the player gives if asked; true when it closes.
    bool clickClose(bool answer)
    {
        dialogs.answers.push_back(answer);
        const std::size_t asked = dialogs.texts(Shown::Confirm).size();
        const bool closes = logic->menus().mayClose();
        if (dialogs.texts(Shown::Confirm).size() == asked)
            dialogs.answers.pop_back();
        return closes;
    }
    void clickAnswer(char letter)
    {
        common::runHandler(dialogs, [&] { round().sendAnswer(std::string("answer:") + letter); });
    }

    TempFolder temp;
    net::TcpConnection connection;
    testing_support::FakeDialogs dialogs;
    testing_support::RecordingShell shell;
    testing_support::FakeApplication application;
    testing_support::ScriptedTimer reconnectTimer;
    game::SodiumSecretStore secrets;
    testing_support::ModalWindows windows{dialogs};
    RecordingLog records;
    std::unique_ptr<game::MainWindowLogic> logic;
};

class Rejoin : public ::testing::Test {
protected:
    explicit Rejoin(std::chrono::milliseconds grace = std::chrono::seconds(60))
        : world(worldOptions(grace))
    {
        world.addAccount("alice", "alice-pw", deposit);
        world.addAccount("bob", "bob-pw", deposit);
    }

    static testing_support::GameWorld::Options worldOptions(std::chrono::milliseconds grace)
    {
        testing_support::GameWorld::Options options;
        options.dropGrace = grace;
        return options;
    }

    // Alice through the cut link, bob straight on the server's port; both in the room.
    void bothInTheRoom()
    {
        ASSERT_TRUE(alice.logIn("alice", "alice-pw"));
        ASSERT_EQ(bob.login("bob", "bob-pw"), "LOGIN_SUCCESSFUL");
        ASSERT_FALSE(bob.join(kRoom).empty());
        ASSERT_TRUE(eventually([&] { return listed(alice["lstWatch"], "bob"); }));
        ASSERT_TRUE(alice["Panel2"].visible()) << "the room starts in its buy-in phase";
    }
    // Both buy in; true when alice's window lists them both as competitors.
    bool bothBuyIn()
    {
        alice.clickBuyIn();
        bob.send("OPT_IN***");
        return eventually([&] {
            return listed(alice["lstCompete"], "alice") && listed(alice["lstCompete"], "bob");
        });
    }
    bool openQuestion()
    {
        return world.server().finishPhase(kRoom) &&
               eventually([&] { return alice.round().questionActive(); });
    }
    // The server's log has an event of this kind for alice.
    bool logged(std::string_view event)
    {
        const auto& lines = world.logLines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            std::map<std::string, std::string> fields;
            for (auto& [key, value] : server::ServerLog::parse(line))
                fields.emplace(key, value);
            return fields["event"] == event && fields["account"] == "alice";
        });
    }
    // The link cut: alice's window waits to try again, and the server holds her place.
    void cut()
    {
        link.cut();
        ASSERT_TRUE(eventually([&] { return alice.phase() == ServerSession::Phase::Waiting; }))
            << alice["lblStatus"].caption();
        ASSERT_TRUE(eventually([&] { return logged("hold"); }));
        EXPECT_TRUE(alice.round().notCompeting()) << "no place known while the link is down";
        // The room's time goes out once a phase here and a phase lasts an hour, so the next
        // time shown after this one is the end of the room's state after the login back.
        EXPECT_EQ(alice["Label7"].caption(), "0") << "the room's time is not running here";
    }
    // The pause ended now: the window's own login goes out.
    void attemptBack()
    {
        m_linksBeforeTheAttempt = static_cast<std::size_t>(link.links());
        ASSERT_TRUE(alice.reconnectTimer.fireUntil(
            [&] { return alice.phase() == ServerSession::Phase::Reconnecting; }));
    }
    // Until the room has described itself (its time, with alice in one of its lists).
    void roomDescribedAgain()
    {
        ASSERT_TRUE(eventually([&] {
            return alice.phase() == ServerSession::Phase::LoggedIn &&
                   (listed(alice["lstCompete"], "alice") || listed(alice["lstWatch"], "alice")) &&
                   alice["Label7"].caption() != "0";
        })) << alice["lblStatus"].caption();
        EXPECT_EQ(static_cast<std::size_t>(link.links()), m_linksBeforeTheAttempt + 1);
        EXPECT_EQ(alice["lblStatus"].caption(), "Login Successful!");
    }
    void backInTheRoom()
    {
        attemptBack();
        roomDescribedAgain();
    }

    std::size_t m_linksBeforeTheAttempt = 0;
    QCoreApplication& app = coreApplication();
    const Money deposit = Money::fromDollars(100);
    testing_support::GameWorld world;
    testing_support::CuttingLink link{world.port()};
    Window alice{link.port()};
    testing_support::RawClient bob{world.port()};
};

// Back within the grace period in the middle of the question bought into: the server kept the
// place, so the window counts the player as competing again: a room change is refused, closing
// asks first, and an answer is judged. The next question is played as any other.
TEST_F(Rejoin, WithinGraceDuringTheQuestionCompetesOn)
{
    bothInTheRoom();
    ASSERT_TRUE(bothBuyIn());
    ASSERT_TRUE(openQuestion());
    ASSERT_TRUE(alice.round().competing());
    cut();
    backInTheRoom();

    EXPECT_TRUE(alice.round().competing());
    EXPECT_TRUE(alice.round().questionActive());
    EXPECT_TRUE(alice["Panel4"].visible());
    EXPECT_EQ(alice["Memo1"].text().find(kWaitingNote), std::string::npos) << alice["Memo1"].text();

    alice.clickGoTo("$11/$20");
    EXPECT_EQ(alice.dialogs.texts(Shown::Information), std::vector<std::string>{kNoRoomChange});
    EXPECT_EQ(alice.logic->rooms().current(), kRoom);
    EXPECT_FALSE(alice.clickClose(false));
    EXPECT_EQ(alice.dialogs.texts(Shown::Confirm).back(), kCompetingQuestion);
    EXPECT_TRUE(alice.connection.active());

    // The kept answer slot is hers: a wrong letter is judged and costs the fee.
    const server::Question& q = world.questionShown(alice.round().currentQuestion());
    const char wrong = static_cast<char>((q.answerLetter() - 'A' + 1) % 4 + 'a');
    alice.clickAnswer(wrong);
    ASSERT_TRUE(eventually([&] { return alice.dialogs.texts(Shown::Information).size() == 2; }));
    EXPECT_EQ(alice.dialogs.texts(Shown::Information)[1], net::wrongAnswerText(q.answerLetter()));
    EXPECT_TRUE(alice.round().notCompeting());
    ASSERT_TRUE(world.server().finishPhase(kRoom));
    ASSERT_TRUE(eventually([&] { return !alice.round().questionActive(); }));
    EXPECT_EQ(world.balance("alice"), deposit - net::roomCost(std::string(kRoom)));

    // The next question: competing only through a buy-in of its own, and out again after it.
    EXPECT_TRUE(alice.round().notCompeting());
    ASSERT_TRUE(bothBuyIn());
    EXPECT_TRUE(alice.round().competing());
    ASSERT_TRUE(openQuestion());
    alice.clickAnswer(static_cast<char>(
        world.questionShown(alice.round().currentQuestion()).answerLetter() - 'A' + 'a'));
    ASSERT_TRUE(eventually([&] { return alice.dialogs.texts(Shown::Information).size() == 3; }));
    EXPECT_EQ(alice.dialogs.texts(Shown::Information)[2], "Correct! You won $4.");
    ASSERT_TRUE(world.server().finishPhase(kRoom));
    ASSERT_TRUE(eventually([&] { return !alice.round().questionActive(); }));
    const std::size_t asked = alice.dialogs.texts(Shown::Confirm).size();
    alice.clickGoTo("$11/$20");
    EXPECT_EQ(alice.logic->rooms().current(), "$11/$20");
    EXPECT_TRUE(alice.clickClose(true));
    EXPECT_EQ(alice.dialogs.texts(Shown::Confirm).size(), asked) << "closed without a question";
    EXPECT_TRUE(alice.dialogs.texts(Shown::Error).empty());
}

// Back within the grace period while the room still takes buy-ins: the room's state ends in
// its buy-in view, which leaves the buy-in kept; the question that follows is hers to answer.
TEST_F(Rejoin, WithinGraceBeforeTheQuestionKeepsTheBuyIn)
{
    bothInTheRoom();
    ASSERT_TRUE(bothBuyIn());
    cut();
    backInTheRoom();

    EXPECT_TRUE(alice.round().competing());
    EXPECT_TRUE(alice["Panel2"].visible());
    alice.dialogs.shown.clear();
    alice.clickBuyIn();
    alice.dialogs.answers.clear();
    EXPECT_EQ(alice.dialogs.texts(Shown::Information),
              std::vector<std::string>{"You have already bought in."});
    EXPECT_FALSE(alice.clickClose(false));
    EXPECT_EQ(alice.dialogs.texts(Shown::Confirm), std::vector<std::string>{kCompetingQuestion});

    ASSERT_TRUE(openQuestion());
    EXPECT_EQ(alice["Memo1"].text().find(kWaitingNote), std::string::npos) << alice["Memo1"].text();
    alice.clickAnswer(static_cast<char>(
        world.questionShown(alice.round().currentQuestion()).answerLetter() - 'A' + 'a'));
    ASSERT_TRUE(eventually([&] { return alice.dialogs.texts(Shown::Information).size() == 2; }));
    EXPECT_EQ(alice.dialogs.texts(Shown::Information)[1], "Correct! You won $4.");
    EXPECT_EQ(world.balance("alice"),
              deposit - net::roomCost(std::string(kRoom)) + Money::fromDollars(4));
}

// Back within the grace period after the answer was judged: the room still lists the player by
// the bare name until the question ends, but the question is decided (the prize is paid), so
// nothing holds the player in it.
TEST_F(Rejoin, WithinGraceAfterTheAnswerTheQuestionStaysDecided)
{
    bothInTheRoom();
    ASSERT_TRUE(bothBuyIn());
    ASSERT_TRUE(openQuestion());
    alice.clickAnswer(static_cast<char>(
        world.questionShown(alice.round().currentQuestion()).answerLetter() - 'A' + 'a'));
    ASSERT_TRUE(eventually([&] { return alice.dialogs.texts(Shown::Information).size() == 1; }));
    ASSERT_EQ(alice.dialogs.texts(Shown::Information)[0], "Correct! You won $4.");
    cut();
    backInTheRoom();

    EXPECT_TRUE(listed(alice["lstCompete"], "alice")) << "the room's own list, as it comes";
    EXPECT_TRUE(alice.round().questionActive());
    EXPECT_TRUE(alice.round().notCompeting());
    EXPECT_EQ(world.balance("alice"),
              deposit - net::roomCost(std::string(kRoom)) + Money::fromDollars(4));
    const std::size_t asked = alice.dialogs.texts(Shown::Confirm).size();
    EXPECT_TRUE(alice.clickClose(true));
    EXPECT_EQ(alice.dialogs.texts(Shown::Confirm).size(), asked) << "closed without a question";
}

// While the window wins its session back, the room row is held and the round's figures read
// as not running: a room change then would rejoin another room and give up the place the server
// keeps. Neither "Go!" nor a pick on the login panel during the login back moves the player;
// back in the room, the row works again on that room, and the figures are the room's again.
TEST_F(Rejoin, WhileReconnectingTheRoomRowIsHeldAndTheFiguresAreNotLive)
{
    bothInTheRoom();
    ASSERT_TRUE(bothBuyIn());
    ASSERT_TRUE(openQuestion());
    const std::string prizes = alice["Label16"].caption();
    const std::string time = alice["Label7"].caption();
    ASSERT_NE(prizes, "0");
    ASSERT_NE(time, "0");
    const auto roomRow = [&] {
        return std::vector<bool>{alice["ComboBox2"].enabled(), alice["Button1"].enabled(),
                                 alice["Label17"].enabled()};
    };
    EXPECT_EQ(roomRow(), std::vector<bool>(3, true));
    alice.dialogs.shown.clear();
    cut();

    EXPECT_EQ(roomRow(), std::vector<bool>(3, false));
    EXPECT_EQ(alice["Label16"].caption(), "0");
    EXPECT_EQ(alice["lblCurrentRoom"].caption(), "Current Room: " + std::string(kRoom));
    EXPECT_TRUE(alice["pnlLogin"].visible());
    alice.clickGoTo("$11/$20");
    EXPECT_EQ(alice.logic->rooms().current(), kRoom);
    EXPECT_TRUE(alice.dialogs.shown.empty()) << "a held row asks nothing";

    // The login back goes out; before its answer the player picks another room on the login
    // panel, and tries "Go!" once more.
    attemptBack();
    auto& loginRooms = alice["combobox1"];
    loginRooms.setItemIndex(loginRooms.items().indexOfIgnoringCase("$11/$20"));
    alice.logic->rooms().loginRoomPicked();
    alice.clickGoTo("$11/$20");
    EXPECT_EQ(roomRow(), std::vector<bool>(3, false));
    roomDescribedAgain();

    EXPECT_EQ(alice.logic->rooms().current(), kRoom);
    EXPECT_EQ(alice["ComboBox2"].selectedItem(), kRoom);
    EXPECT_EQ(alice["combobox1"].selectedItem(), kRoom);
    EXPECT_EQ(roomRow(), std::vector<bool>(3, true));
    EXPECT_TRUE(alice.round().competing()) << "the place kept in the room left";
    EXPECT_TRUE(eventually([&] { return alice["Label16"].caption() == prizes; }))
        << alice["Label16"].caption();
    EXPECT_NE(alice["lblCurrentRoom"].caption().find(" - Time: "), std::string::npos);
    const auto stakes = world.storage().openStakes();
    EXPECT_TRUE(std::any_of(stakes.begin(), stakes.end(), [&](const server::Stake& s) {
        return s.accountId == world.accountId("alice");
    }));
    EXPECT_TRUE(alice.dialogs.shown.empty());

    // The row is the player's again: a change is refused only for the competing, as ever.
    alice.clickGoTo("$11/$20");
    EXPECT_EQ(alice.dialogs.texts(Shown::Information), std::vector<std::string>{kNoRoomChange});
    EXPECT_EQ(alice.logic->rooms().current(), kRoom);
}

const std::string kNoAnswer = "You cannot send an answer to the question unless you are "
                              "competing in this room.  You have either already won or lost.";

// The server's books balance: every account's money and the house's take are the deposits.
void expectBooksHold(server::Storage& storage)
{
    const auto totals = storage.totals();
    EXPECT_EQ(totals.balances + totals.held + totals.houseTake,
              totals.deposits - totals.withdrawalsPaid);
}

std::string shown(Money amount)
{
    return common::appendZeros('$' + common::printAmount(amount));
}

struct VerdictCase {
    const char* name;
    bool bobWinsFirst; // the room's one prize taken before alice answers
    bool right;
    // The link goes one way first: the answer reaches the server, its verdict never comes
    // back. Otherwise the verdict is shown before the cut.
    bool lostWithTheLink;
};

void PrintTo(const VerdictCase& c, std::ostream* os)
{
    *os << c.name;
}

class VerdictThroughACut : public Rejoin, public testing::WithParamInterface<VerdictCase> {};

// Answered, cut, back within the grace period under the same question: the verdict is shown
// once (after the room has described itself when the cut ate it), the player cannot answer
// again, and the window, the server's books and its log agree.
TEST_P(VerdictThroughACut, IsShownOnceAndTheQuestionStaysAnswered)
{
    const VerdictCase& c = GetParam();
    bothInTheRoom();
    ASSERT_TRUE(bothBuyIn());
    ASSERT_TRUE(openQuestion());
    const server::Question& q = world.questionShown(alice.round().currentQuestion());
    const char right = static_cast<char>(q.answerLetter() - 'A' + 'a');
    const char wrong = static_cast<char>((q.answerLetter() - 'A' + 2) % 4 + 'a');
    if (c.bobWinsFirst) {
        bob.send(std::string("answer:") + right + "***");
        ASSERT_EQ(bob.takeStartingWith("Correct"), "Correct! You won $4.");
    }
    const bool wins = c.right && !c.bobWinsFirst;
    const std::string verdict = wins      ? std::string("Correct! You won $4.")
                                : c.right ? std::string(net::kNoPrizeLeftText)
                                          : net::wrongAnswerText(q.answerLetter());
    const Money expected = deposit - net::roomCost(std::string(kRoom)) +
                           (wins ? Money::fromDollars(4) : Money{});

    if (c.lostWithTheLink)
        link.stall();
    alice.clickAnswer(c.right ? right : wrong);
    if (c.lostWithTheLink) {
        ASSERT_TRUE(eventually([&] { return logged("answer"); }));
        EXPECT_TRUE(alice.dialogs.texts(Shown::Information).empty());
    } else {
        ASSERT_TRUE(
            eventually([&] { return alice.dialogs.texts(Shown::Information).size() == 1; }));
    }
    cut();
    bool describedFirst = false;
    alice.dialogs.whileOpen = [&] {
        describedFirst = alice.round().questionActive() && alice["Label7"].caption() != "0" &&
                         listed(alice["lstCompete"], "alice");
    };
    backInTheRoom();

    ASSERT_TRUE(eventually([&] { return alice.dialogs.texts(Shown::Information).size() == 1; }));
    ASSERT_EQ(alice.dialogs.texts(Shown::Information)[0], verdict);
    if (c.lostWithTheLink) {
        EXPECT_TRUE(describedFirst) << "the verdict came before the room's state";
    }
    EXPECT_TRUE(eventually([&] { return world.logged("event=verdict_again account=alice"); }));
    EXPECT_TRUE(alice.round().questionActive());
    EXPECT_TRUE(alice["Panel4"].visible()) << "the answer panel, as after the answer";
    EXPECT_TRUE(alice["imgLitButton"].visible());
    EXPECT_EQ(alice["imgLitButton"].hint(), std::string("answer:") + (c.right ? right : wrong))
        << "the light on the answer given";
    if (!c.bobWinsFirst) {
        EXPECT_TRUE(alice.round().notCompeting());
    }

    // Answered is answered: no second answer goes out.
    alice.clickAnswer(right);
    EXPECT_EQ(alice.dialogs.texts(Shown::Information).back(), kNoAnswer);

    // The question ends, after anything the server sent before: nothing came twice.
    ASSERT_TRUE(world.server().finishPhase(kRoom));
    ASSERT_TRUE(eventually([&] { return !alice.round().questionActive(); }));
    EXPECT_EQ(alice.dialogs.texts(Shown::Information), (std::vector<std::string>{verdict, kNoAnswer}));
    EXPECT_FALSE(world.logged("what=answer_again"));
    EXPECT_EQ(world.loggedCount("event=answer account=alice"), 1u);
    EXPECT_EQ(world.balance("alice"), expected);
    EXPECT_TRUE(eventually([&] { return alice["lblBalance"].caption() == shown(expected); }))
        << alice["lblBalance"].caption();
    EXPECT_EQ(world.storage().logRecords(world.accountId("alice")).size(), 1u);
    expectBooksHold(world.storage());
    EXPECT_TRUE(alice.dialogs.texts(Shown::Error).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, VerdictThroughACut,
    testing::Values(VerdictCase{"WonLostWithTheLink", false, true, true},
                    VerdictCase{"WrongLostWithTheLink", false, false, true},
                    VerdictCase{"NoPrizeLeftLostWithTheLink", true, true, true},
                    VerdictCase{"WonShownBeforeTheCut", false, true, false},
                    VerdictCase{"WrongShownBeforeTheCut", false, false, false},
                    VerdictCase{"NoPrizeLeftShownBeforeTheCut", true, true, false}),
    [](const testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

// Answered, its verdict lost with the link, and back only once the question has ended (the
// place still kept): the player watches, the balance is the server's, and no verdict turns up
// over whatever the window shows now.
TEST_F(Rejoin, WithinGraceAfterTheQuestionTheVerdictIsNotShown)
{
    bothInTheRoom();
    ASSERT_TRUE(bothBuyIn());
    ASSERT_TRUE(openQuestion());
    link.stall();
    alice.clickAnswer(static_cast<char>(
        world.questionShown(alice.round().currentQuestion()).answerLetter() - 'A' + 'a'));
    ASSERT_TRUE(eventually([&] { return logged("answer"); }));
    cut();
    ASSERT_TRUE(world.server().finishPhase(kRoom));
    ASSERT_FALSE(bob.takeUntil("Clear!!!").empty());
    backInTheRoom();

    const Money expected = deposit - net::roomCost(std::string(kRoom)) + Money::fromDollars(4);
    EXPECT_TRUE(listed(alice["lstWatch"], "alice"));
    EXPECT_FALSE(listed(alice["lstCompete"], "alice"));
    EXPECT_TRUE(alice.round().notCompeting());
    EXPECT_FALSE(alice.round().questionActive());
    EXPECT_TRUE(alice["Panel2"].visible());
    EXPECT_EQ(world.balance("alice"), expected);
    EXPECT_EQ(alice["lblBalance"].caption(), shown(expected));
    // The next question opening is past anything sent with the room's state.
    ASSERT_TRUE(world.server().finishPhase(kRoom));
    ASSERT_TRUE(eventually([&] { return alice.round().questionActive(); }));
    EXPECT_TRUE(alice.dialogs.texts(Shown::Information).empty())
        << testing::PrintToString(alice.dialogs.texts(Shown::Information));
    EXPECT_FALSE(world.logged("event=verdict_again"));
    expectBooksHold(world.storage());
}

// While the window waits to try again, the account answers the question from elsewhere (a
// login that takes the place over, answers and drops in turn). The window comes back to a
// verdict on an answer it never sent, and shows it.
TEST_F(Rejoin, AVerdictOnAnAnswerFromElsewhereIsShown)
{
    bothInTheRoom();
    ASSERT_TRUE(bothBuyIn());
    ASSERT_TRUE(openQuestion());
    const server::Question& q = world.questionShown(alice.round().currentQuestion());
    cut();
    {
        testing_support::RawClient elsewhere(world.port());
        ASSERT_EQ(elsewhere.login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
        elsewhere.join(kRoom);
        elsewhere.send(std::string("answer:") + static_cast<char>(q.answerLetter() - 'A' + 'a') +
                       "***");
        ASSERT_EQ(elsewhere.takeStartingWith("Correct"), "Correct! You won $4.");
    }
    ASSERT_TRUE(eventually([&] { return world.loggedCount("event=hold account=alice") == 2; }));
    EXPECT_TRUE(alice.round().answeredQuestion().empty());
    backInTheRoom();

    ASSERT_TRUE(eventually([&] { return alice.dialogs.texts(Shown::Information).size() == 1; }));
    EXPECT_EQ(alice.dialogs.texts(Shown::Information)[0], "Correct! You won $4.");
    EXPECT_TRUE(alice.round().notCompeting());
    alice.clickAnswer('a');
    EXPECT_EQ(alice.dialogs.texts(Shown::Information).back(), kNoAnswer);
    const Money expected = deposit - net::roomCost(std::string(kRoom)) + Money::fromDollars(4);
    EXPECT_EQ(world.balance("alice"), expected);
    EXPECT_TRUE(eventually([&] { return alice["lblBalance"].caption() == shown(expected); }));
    expectBooksHold(world.storage());
}

class RejoinAfterGrace : public Rejoin {
protected:
    RejoinAfterGrace() : Rejoin(std::chrono::milliseconds(200)) {}
};

// Back only after the server has given the place up: the question was lost, the player
// watches, and nothing of the round holds them.
TEST_F(RejoinAfterGrace, ThePlaceIsGoneAndNothingIsAsked)
{
    bothInTheRoom();
    ASSERT_TRUE(bothBuyIn());
    ASSERT_TRUE(openQuestion());
    cut();
    ASSERT_TRUE(eventually([&] { return logged("disconnect"); })) << "the grace period ran out";
    backInTheRoom();

    EXPECT_TRUE(alice.round().notCompeting());
    EXPECT_TRUE(listed(alice["lstWatch"], "alice"));
    EXPECT_FALSE(listed(alice["lstCompete"], "alice"));
    EXPECT_TRUE(alice.round().questionActive());
    EXPECT_EQ(alice["Memo1"].text().rfind(kWaitingNote, 0), 0u) << alice["Memo1"].text();
    EXPECT_EQ(world.balance("alice"), deposit - net::roomCost(std::string(kRoom)));

    const std::size_t asked = alice.dialogs.texts(Shown::Confirm).size();
    alice.clickGoTo("$11/$20");
    EXPECT_EQ(alice.logic->rooms().current(), "$11/$20");
    EXPECT_TRUE(alice.clickClose(true));
    EXPECT_EQ(alice.dialogs.texts(Shown::Confirm).size(), asked) << "closed without a question";
    EXPECT_FALSE(alice.connection.active());
    EXPECT_TRUE(alice.dialogs.texts(Shown::Error).empty());
}

} // namespace
} // namespace gametest
