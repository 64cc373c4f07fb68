// The dispatcher: what each server message does, framing as the receive handler sees it,
// nested receives while a box is open, and the messages that end a batch early.

#include "harness.h"

#include "common/handlerguard.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <stdexcept>

namespace gametest {
namespace {

using testing_support::Shown;

// Feeds raw server text into the client's receive handler and checks what became of it: captions,
// lists, round state, boxes and outgoing messages. Text is trimmed, joined to whatever the
// previous receive left unfinished, cut at "***" and handled message by message. The table covers
// one effect per row, setting a scene first, clearing the records and then reading the result
// through observe(). The tests after it cover what a single row cannot: text split over receives,
// receives nested inside an open box, and batches that stop early through a log file or an error.
const std::string kTimeUp =
    "Time is up!  You have until the time expires (look to the left or above this window under "
    "Time:) to Buy-In for the next question.  Click the \"Buy-In\" button below to compete in the "
    "next question.";
// The text of Memo1 after login. A row that expects it proves that its message left the question
// window untouched.
const std::string kWelcome = "Welcome to Quizmint!  All questions will \r\nappear in this window.  "
                             "To start, select an \r\navailable room above.";
// Stands above the question, with an empty line between, for a player who is not competing.
// ODD_MAN_OUT puts it above a question that is already open.
const std::string kWaitNote = "You must wait until the next question to compete. You will be "
                              "prompted to do so when time for this question expires.";

// Each test starts logged in, in room "$11/$20" with Label7 at "0", so an expected "0" there means
// that no Time message took effect.
class Dispatch : public ::testing::Test, public Harness {
protected:
    void SetUp() override
    {
        start();
        logIn(); // alice, room "$11/$20"
    }

    // What the table looks at: "<control>.caption|text|visible|enabled|items", "state.<field>",
    // "sent", "active", "focus".
    std::string observe(const std::string& key)
    {
        // The key is cut at its first dot: "lblBalance.caption" gives a control and a property,
        // while "sent" has no dot and leaves the property empty.
        const auto dot = key.find('.');
        const std::string what = key.substr(0, dot);
        const std::string property = dot == std::string::npos ? "" : key.substr(dot + 1);
        if (what == "state") {
            // Built anew on each call, so the values are those of the moment. Flags become "1" or
            // "0" to be comparable with the strings in the table.
            const std::map<std::string, std::string> state = {
                {"NotCompeting", form1->round().notCompeting() ? "1" : "0"},
                {"QuestionActive", form1->round().questionActive() ? "1" : "0"},
                {"SpecialMessage", form1->round().specialMessage()},
                {"CurrentQuestion", form1->round().currentQuestion()},
                {"PendingData", form1->dispatcher().pendingData()},
                {"CurrentRoom", form1->rooms().current()},
            };
            // at() throws for an unknown field, so a misspelt key fails its test instead of
            // comparing with an empty value.
            return state.at(property);
        }
        // The messages are joined without a separator, which their own closing "***" makes
        // readable. An expected "" means that nothing was sent.
        if (what == "sent") {
            std::string all;
            for (const auto& s : connection.sent)
                all += s;
            return all;
        }
        if (what == "active")
            return connection.active() ? "1" : "0";
        // Reports the control that received the focus last; earlier moves do not show.
        if (what == "focus")
            return recorder->focus.empty() ? "" : recorder->focus.back();
        // Has to precede the control lookup below, which would take "caption" for the name of a
        // control. Without a property it means the title of the form itself.
        if (what == "caption" && property.empty())
            return form1->form().self().caption();
        auto& c = (*this)[what];
        if (property == "caption")
            return c.caption();
        if (property == "text")
            return c.text();
        if (property == "visible")
            return c.visible() ? "1" : "0";
        if (property == "enabled")
            return c.enabled() ? "1" : "0";
        if (property == "items")
            return joinedItems(c);
        // An unknown property must not pass silently; GoogleTest reports the exception as a
        // failure of the row.
        throw std::invalid_argument(key);
    }
};

// One row of the table. What boughtIn and before cause is cleared before the receive under test,
// so expect and boxes describe the state after it and the boxes it opened.
struct MessageCase {
    const char* name;
    bool boughtIn;       // a confirmed buy-in first (NotCompeting false)
    std::string before;  // received first, to set the scene
    std::string receive; // the receive under test
    std::vector<std::pair<std::string, std::string>> expect;
    std::vector<Shown> boxes; // shown by the receive under test, in order
};

// GoogleTest finds this through the argument's namespace and prints the row's name in failure
// reports; without it the struct would be dumped as bytes.
void PrintTo(const MessageCase& c, std::ostream* out)
{
    *out << c.name;
}

class Messages : public Dispatch, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(Messages, HaveTheirEffects)
{
    // The order matters: the buy-in comes before the scene, since a scene may open a question that
    // the player is meant to be competing in, as the OddManOut and Clear rows do.
    const auto& c = GetParam();
    if (c.boughtIn)
        buyIn();
    receive(c.before);
    // Drops the OPT_IN*** and the confirmation of the buy-in along with anything the scene caused.
    forget();
    dialogs.answers.push_back(false); // a confirmation box, if any, answered No
    receive(c.receive);
    for (const auto& [key, value] : c.expect)
        EXPECT_EQ(observe(key), value) << key;
    // Compares kind, text and order of the whole list, so a row with no boxes also proves that
    // none appeared.
    EXPECT_EQ(dialogs.shown, c.boxes);
}

// Shorthand for the plain notices in the table. The INVALID_LOGIN row spells out its Shown because
// it is a Confirm.
Shown box(std::string text)
{
    return {Shown::Information, std::move(text)};
}

// Several rows fix the order in which tags are tested, since a tag counts wherever it stands in a
// message. SPECIAL_MESSAGE comes before Time:, so "SPECIAL_MESSAGE Time: short" is kept as a
// special message. Time: comes before CURRENT_QUESTION, and its payload starts after the first
// five characters of the message, not after the tag: "CURRENT_QUESTION Time: 5 minutes?" loses
// "CURRE" and Label7 shows "NT_QUESTION Time: 5 minutes?". In the same way Correct is found before
// WRONG_ANSWER. Reordering the tests in the dispatcher changes these outcomes.
INSTANTIATE_TEST_SUITE_P(
    Table, Messages,
    ::testing::Values(
        MessageCase{"SpecialMessageIsKeptNotShown",
                    false,
                    "",
                    "SPECIAL_MESSAGE Double prizes!***",
                    {{"state.SpecialMessage", "Double prizes!"}, {"Memo1.text", kWelcome}},
                    {}},
        MessageCase{"EarlierTagWinsOverPayload",
                    false,
                    "",
                    "SPECIAL_MESSAGE Time: short***",
                    {{"state.SpecialMessage", "Time: short"}, {"Label7.caption", "0"}},
                    {}},
        MessageCase{"NoPrizesLeft",
                    false,
                    "",
                    "NO_PRIZES_LEFT:All prizes are taken.***",
                    {},
                    {box("All prizes are taken.")}},
        MessageCase{"UserDeleteByNamePartInEachList",
                    false,
                    "COMPETITOR carol***COMPETITOR bob***UPDATE_LOSER bob -$2.20***WATCHER "
                    "Bob***WATCHER dave***",
                    "USER_DELETE  bob***",
                    {{"lstCompete.items", "carol"}, {"lstWatch.items", "Bob|dave"}},
                    {}},
        MessageCase{"UserDeleteFirstMatchOnly",
                    false,
                    "WATCHER bobby***WATCHER bob***WATCHER carol***",
                    "USER_DELETE bob***",
                    {{"lstWatch.items", "bobby|carol"}},
                    {}},
        MessageCase{"TooLate",
                    true,
                    "",
                    "TOO_LATE***",
                    {{"state.NotCompeting", "1"}},
                    {box("You tried to buy-in for this tournament too late.  Please try again on "
                         "the next question.")}},
        MessageCase{"UpdateWinnerMovesEntryToTop",
                    false,
                    "COMPETITOR carol***COMPETITOR bob***",
                    "UPDATE_WINNER bob +$4.00***",
                    {{"lstCompete.items", "bob +$4.00|carol"}},
                    {}},
        MessageCase{"UpdateWinnerWithoutBlank",
                    false,
                    "COMPETITOR carol***COMPETITOR bob***",
                    "UPDATE_WINNER bob***",
                    {{"lstCompete.items", "bob|carol"}},
                    {}},
        MessageCase{"UpdateWinnerLeavesWatchersAlone",
                    false,
                    "WATCHER bob***",
                    "UPDATE_WINNER bob +$4.00***",
                    {{"lstCompete.items", ""}, {"lstWatch.items", "bob"}},
                    {}},
        MessageCase{"UpdatedEntryIsNotAddedAgain",
                    false,
                    "COMPETITOR carol***COMPETITOR bob***UPDATE_LOSER bob -$2.20***",
                    "COMPETITOR bob***",
                    {{"lstCompete.items", "bob -$2.20|carol"}},
                    {}},
        MessageCase{"NotEnoughCash",
                    true,
                    "",
                    "NOT_ENOUGH_CASH***",
                    {{"state.NotCompeting", "1"}},
                    {box("You do not have enough in your account to complete this transaction.  "
                         "Please add some more.")}},
        MessageCase{"PrizeCount", false, "", "PRIZE_COUNT 3***", {{"Label16.caption", "3"}}, {}},
        MessageCase{"BalanceOneDecimal",
                    false,
                    "",
                    "CURRENT_BALANCE 12.5***",
                    {{"lblBalance.caption", "$12.50"}},
                    {}},
        MessageCase{"BalanceWhole",
                    false,
                    "",
                    "CURRENT_BALANCE 12***",
                    {{"lblBalance.caption", "$12.00"}},
                    {}},
        MessageCase{"BalanceTwoDecimals",
                    false,
                    "",
                    "CURRENT_BALANCE 7.25***",
                    {{"lblBalance.caption", "$7.250"}},
                    {}},
        MessageCase{"BalanceTrailingZero",
                    false,
                    "",
                    "CURRENT_BALANCE 12.50***",
                    {{"lblBalance.caption", "$12.500"}},
                    {}},
        MessageCase{"CompetitorMovesFromWatchers",
                    false,
                    "WATCHER BOB***WATCHER carol***",
                    "COMPETITOR bob***",
                    {{"lstCompete.items", "bob"}, {"lstWatch.items", "carol"}},
                    {}},
        MessageCase{"CompetitorLookupRespectsCase",
                    false,
                    "COMPETITOR bob***",
                    "COMPETITOR Bob***",
                    {{"lstCompete.items", "bob|Bob"}},
                    {}},
        MessageCase{"CompetitorTrimmedWhenAdded",
                    false,
                    "",
                    "COMPETITOR  bob***",
                    {{"lstCompete.items", "bob"}},
                    {}},
        MessageCase{"OddManOut",
                    true,
                    "CURRENT_QUESTION Which?***",
                    "ODD_MAN_OUT***",
                    {{"state.NotCompeting", "1"}, {"Memo1.text", kWaitNote + "\r\n\r\nWhich?"}},
                    {box("There was an odd number of players, and you were the last person to "
                         "buy-in for this question. Please wait until the next question to "
                         "compete.  It would not be fair to you to allow you to compete, when "
                         "there is less than 1 prize for every two players.  Your account has "
                         "been credited.")}},
        MessageCase{"WatcherMovesFromCompetitors",
                    false,
                    "COMPETITOR bob***COMPETITOR carol***",
                    "WATCHER bob***",
                    {{"lstCompete.items", "carol"}, {"lstWatch.items", "bob"}},
                    {}},
        MessageCase{"WatcherLookupIgnoresCase",
                    false,
                    "WATCHER bob***",
                    "WATCHER Bob***",
                    {{"lstWatch.items", "bob"}},
                    {}},
        MessageCase{"WatcherRemovesCompetitorByExactName",
                    false,
                    "COMPETITOR bob***",
                    "WATCHER Bob***",
                    {{"lstCompete.items", "bob"}, {"lstWatch.items", "Bob"}},
                    {}},
        MessageCase{"NotLoggedIn",
                    true,
                    "",
                    "NOT_LOGGED_IN***",
                    {{"state.NotCompeting", "1"},
                     {"active", "0"},
                     {"pnlLogin.visible", "1"},
                     {"pnlQuestion.visible", "1"},
                     {"Button4.enabled", "1"},
                     {"lblStatus.caption", "Login Successful!"}},
                    {box("You have not yet logged in.  Please do so.")}},
        MessageCase{"InvalidLogin",
                    true,
                    "",
                    "INVALID_LOGIN***",
                    {{"state.NotCompeting", "1"},
                     {"active", "0"},
                     {"lblStatus.caption", "Idle."},
                     {"Button4.enabled", "1"},
                     {"focus", "txtUserName"},
                     {"pnlLogin.visible", "1"},
                     {"pnlQuestion.visible", "0"}},
                    {{Shown::Confirm, "You have entered an invalid login. Would you like to open "
                                      "a new account?"}}},
        MessageCase{"TimeWithColonTagSkipsNothing",
                    false,
                    "",
                    "Time: 30***",
                    {{"Label7.caption", " 30"},
                     {"lblCurrentRoom.caption", "Current Room: $11/$20 - Time:  30"}},
                    {}},
        MessageCase{"Time",
                    false,
                    "",
                    "Time:30***",
                    {{"Label7.caption", "30"},
                     {"lblCurrentRoom.caption", "Current Room: $11/$20 - Time: 30"}},
                    {}},
        MessageCase{"CurrentQuestion",
                    false,
                    "",
                    "CURRENT_QUESTION What time is it?***",
                    {{"state.QuestionActive", "1"},
                     {"state.CurrentQuestion", "What time is it?"},
                     {"Memo1.text", kWaitNote + "\r\n\r\nWhat time is it?"},
                     {"Panel4.visible", "1"},
                     {"Label1.visible", "1"},
                     {"Panel2.visible", "0"}},
                    {}},
        MessageCase{
            "QuestionHoldingTimeTagIsTime",
            false,
            "",
            "CURRENT_QUESTION Time: 5 minutes?***",
            {{"state.QuestionActive", "0"}, {"Label7.caption", "NT_QUESTION Time: 5 minutes?"}},
            {}},
        MessageCase{"Clear",
                    true,
                    "CURRENT_QUESTION Which?***",
                    "Clear!!!***",
                    {{"state.NotCompeting", "1"},
                     {"state.QuestionActive", "0"},
                     {"Memo1.text", kTimeUp},
                     {"Panel4.visible", "0"},
                     {"Label1.visible", "0"},
                     {"Panel2.visible", "1"}},
                    {}},
        MessageCase{"ClearShowsSpecialMessageAfterEmptyLine",
                    false,
                    "SPECIAL_MESSAGE Double prizes next!***",
                    "Clear!!!***",
                    {{"Memo1.text", kTimeUp + "\r\n\r\nDouble prizes next!"}},
                    {}},
        MessageCase{"TwoClearsAsOne",
                    false,
                    "SPECIAL_MESSAGE x***",
                    "Clear!!!***Clear!!!***",
                    {{"Memo1.text", kTimeUp + "\r\n\r\nx"}, {"Panel2.visible", "1"}},
                    {}},
        MessageCase{"CorrectShowsWholeMessage",
                    true,
                    "",
                    "Correct! You won $20.***",
                    {{"state.NotCompeting", "1"}},
                    {box("Correct! You won $20.")}},
        MessageCase{"WrongAnswer",
                    true,
                    "",
                    "WRONG_ANSWER:The answer was B.***",
                    {{"state.NotCompeting", "1"}},
                    {box("The answer was B.")}},
        MessageCase{"WrongAnswerNamingCorrectIsCorrect",
                    false,
                    "",
                    "WRONG_ANSWER:Correct was B.***",
                    {},
                    {box("WRONG_ANSWER:Correct was B.")}},
        MessageCase{"UnknownMessageIgnored",
                    true,
                    "",
                    "HELLO there***",
                    {{"state.NotCompeting", "0"}, {"sent", ""}, {"lstCompete.items", ""}},
                    {}},
        MessageCase{"EmptyMessagesIgnored",
                    false,
                    "",
                    "******",
                    {{"state.PendingData", ""}, {"sent", ""}},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dispatch, InvalidLoginYesOpensTheNewAccountWindow)
{
    // Queued before the receive because the question opens and is answered within it.
    dialogs.answers.push_back(true);
    receive("INVALID_LOGIN***");
    // Fatal on purpose: the next line reads the second entry. The first is the question, the
    // second the window that the Yes opened.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1], (Shown{Shown::Modal, "Form4"}));
}

// A long burst of comings and goings, looked ahead of as it is handled, leaves the lists as the
// same messages do one receive at a time: repeated names, letter-case twins, blanks before a
// name, names that are not there, and other messages between them.
TEST_F(Dispatch, ABurstOfPlayersEndsAsItsMessagesOneByOne)
{
    // A short one first, whose outcome is known: a blank before a name that is looked up as
    // sent and removed trimmed, letter-case twins, a message of another kind among them.
    receive("COMPETITOR bob***COMPETITOR carol***WATCHER  dave***COMPETITOR erin***"
            "USER_DELETE  dave***WATCHER Bob***COMPETITOR BOB***USER_DELETE carol***"
            "WATCHER frank***Time:12***USER_DELETE bob***");
    // COMPETITOR BOB takes the watcher "Bob" away, as that lookup ignores case, but joins "bob"
    // among the competitors, where case counts. The last USER_DELETE bob then removes "bob" alone
    // and leaves "BOB" behind erin.
    EXPECT_EQ(joinedItems((*this)["lstCompete"]), "erin|BOB");
    EXPECT_EQ(joinedItems((*this)["lstWatch"]), "frank");
    // Removes the three names that are left, so that this client enters the comparison with empty
    // lists, like the fresh one below.
    receive("USER_DELETE erin***USER_DELETE BOB***USER_DELETE frank***");

    std::vector<std::string> burst;
    // Three spellings of bob, carol twice, and " dave", whose own blank follows the one in the tag
    // to give two in the message.
    const char* names[] = {"bob", "Bob", "carol", " dave", "erin", "BOB", "frank", "carol"};
    // Six rounds of eight player messages, each round with one Time message added, make 54
    // messages.
    for (int round = 0; round < 6; ++round)
        for (int i = 0; i < 8; ++i) {
            // Steps of 3 through 8 entries reach each entry once per round, and round shifts the
            // start. Round 0 runs bob, dave, frank, Bob, erin, carol, carol, BOB.
            const std::string name = names[(i * 3 + round) % 8];
            // The three tags take turns and also shift with the round, so a name meets different
            // tags: "bob" is COMPETITOR in round 0, at i = 0, and USER_DELETE in round 1, at i =
            // 5.
            const char* tag = (i + round) % 3 == 0 ? "COMPETITOR " : (i + round) % 3 == 1
                                                                    ? "WATCHER "
                                                                    : "USER_DELETE ";
            burst.push_back(tag + name + "***");
            // Puts a message of another kind after the sixth player message of each round, so
            // looking ahead has to cope with an interruption inside the burst.
            if (i == 5)
                burst.push_back("Time:12***");
        }
    // A second client with its own form and lists, logged in the same way, serves as the
    // reference.
    Harness oneByOne;
    oneByOne.start();
    oneByOne.logIn();
    std::string whole;
    for (const auto& message : burst) {
        whole += message;
        oneByOne.receive(message);
    }
    // Everything arrives in one receive here, while the reference got one receive per message. The
    // results must not differ.
    receive(whole);
    EXPECT_EQ(joinedItems((*this)["lstCompete"]), joinedItems(oneByOne["lstCompete"]));
    EXPECT_EQ(joinedItems((*this)["lstWatch"]), joinedItems(oneByOne["lstWatch"]));
    // Two empty clients would be equal as well; this makes sure that the burst left somebody in a
    // list.
    EXPECT_NE(joinedItems((*this)["lstCompete"]) + joinedItems((*this)["lstWatch"]), "");
}

TEST_F(Dispatch, FramingAcrossReceives)
{
    // Two complete messages and a beginning. "Ti" has no closing stars, so it is held back and not
    // handled.
    receive("LOGIN_SUCCESSFUL***CURRENT_BALANCE 12.5***Ti");
    EXPECT_EQ((*this)["lblBalance"].caption(), "$12.50");
    // As the cashier reads it.
    EXPECT_EQ(form1->round().balanceText(), "$12.50");
    EXPECT_EQ(form1->dispatcher().pendingData(), "Ti");
    // Both are answers to LOGIN_SUCCESSFUL, in this order. The room shown as "$11/$20" goes out
    // with two decimals on both amounts.
    EXPECT_EQ(connection.sent,
              (std::vector<std::string>{"CURRENT_QUESTION?***", "JOIN_ROOM:$11.00/$20.00***"}));

    // A receive with nothing in it changes nothing.
    receive("");
    EXPECT_EQ(form1->dispatcher().pendingData(), "Ti");

    // Joined to the held "Ti" this reads "Time:30", and the carry-over is used up.
    receive("me:30***");
    EXPECT_EQ((*this)["Label7"].caption(), "30");
    EXPECT_EQ(form1->dispatcher().pendingData(), "");
}

TEST_F(Dispatch, BlankAtTheBoundaryOfTwoReceivesIsLost)
{
    // The blank after the tag arrives at the start of the second receive and is trimmed before the
    // parts are joined, giving "WATCHERbob". The payload is counted from after the eight
    // characters of "WATCHER ", so the "b" goes with them.
    receive("WATCHER");
    receive(" bob***");
    EXPECT_EQ(joinedItems((*this)["lstWatch"]), "ob");
}

TEST_F(Dispatch, SplitsAtTheFirstOfFourStars)
{
    // "A****B***" is 'A' and '*B': the payload loses its star, the next message starts with it
    // and its payload is counted from that star.
    receive("SPECIAL_MESSAGE star****PRIZE_COUNT 5***");
    EXPECT_EQ(form1->round().specialMessage(), "star");
    // The second message is "*PRIZE_COUNT 5". Twelve characters, the length of "PRIZE_COUNT ", are
    // skipped from its star on, so the blank before the 5 stays in the payload.
    EXPECT_EQ((*this)["Label16"].caption(), " 5");
}

TEST_F(Dispatch, ReceiveAndEachMessageAreTrimmed)
{
    // Payloads are cut at a fixed length, so blanks left before "Time:" would shift the cut. The
    // line break after the last stars must not be carried over either, or it would stand before
    // the next receive.
    receive(" \r\nPRIZE_COUNT 4*** \r\n\tTime:9***\r\n");
    EXPECT_EQ((*this)["Label16"].caption(), "4");
    EXPECT_EQ((*this)["Label7"].caption(), "9");
    EXPECT_EQ(form1->dispatcher().pendingData(), "");
}

TEST_F(Dispatch, NestedReceiveWhileABoxIsOpenIsHandledAtOnce)
{
    std::string prizesInsideBox;
    std::string timeInsideBox;
    // Runs inside the outer receive, while its notice is open. The locals are taken by reference
    // because the labels must be read at that moment; the outer batch later overwrites Label16.
    dialogs.whileOpen = [&] {
        // The rest of the outer receive, "Ti", was carried over before the box opened.
        receive("me:5***PRIZE_COUNT 2***");
        prizesInsideBox = (*this)["Label16"].caption();
        timeInsideBox = (*this)["Label7"].caption();
    };
    receive("NO_PRIZES_LEFT:gone***PRIZE_COUNT 1***Ti");
    // "Ti" from the outer receive and "me:5" from the nested one made a whole message, which shows
    // that the carry-over was stored before the first message was handled.
    EXPECT_EQ(timeInsideBox, "5");
    EXPECT_EQ(prizesInsideBox, "2");
    // The interrupted batch goes on after the box.
    EXPECT_EQ((*this)["Label16"].caption(), "1");
    // The nested receive used up "Ti". The outer one must not store it again when it resumes, or
    // the next message would start with it.
    EXPECT_EQ(form1->dispatcher().pendingData(), "");
}

TEST_F(Dispatch, AlreadyLoggedInShowsItsNoticeThenEndsAfterTheBatch)
{
    // Starts at -1 so that a callback that never ran cannot be mistaken for zero requests.
    int terminateWhileBoxOpen = -1;
    dialogs.whileOpen = [&] { terminateWhileBoxOpen = application.terminateRequests; };
    receive("ALREADY_LOGGED_IN***CURRENT_BALANCE 3***");
    EXPECT_EQ(dialogs.texts(Shown::Information),
              (std::vector<std::string>{
                  "Someone with this account is already logged in.  Your IP address has been "
                  "logged and this hack attempt has been reported our security department."}));
    // The request to end comes after the notice closes, so the player can read it. The rest of the
    // batch is still handled, and the balance of 3 arrives.
    EXPECT_EQ(terminateWhileBoxOpen, 0);
    EXPECT_EQ(application.terminateRequests, 1);
    EXPECT_EQ((*this)["lblBalance"].caption(), "$3.00");
}

TEST_F(Dispatch, AlreadyLoggedInMessageIsAlsoTestedForLaterTags)
{
    // One message with two effects: recognising ALREADY_LOGGED_IN does not stop the search for
    // further tags, unlike SPECIAL_MESSAGE, which keeps its whole payload.
    receive("ALREADY_LOGGED_IN Clear!!!***");
    EXPECT_EQ(application.terminateRequests, 1);
    EXPECT_TRUE((*this)["Panel2"].visible());
    EXPECT_FALSE((*this)["Panel4"].visible());
    EXPECT_EQ((*this)["Memo1"].text(), kTimeUp);
}

TEST_F(Dispatch, LogFileGoesToTheRecordsWindowAndEndsTheBatch)
{
    // The log ends the batch, so Time:25 is dropped and Label7 stays "0". The unfinished "PRIZE_"
    // is no part of the batch and survives.
    receive("LOG_FILE NO_LOG_FILE***Time:25***PRIZE_");
    EXPECT_EQ(records.logs, (std::vector<std::string>{"NO_LOG_FILE"}));
    EXPECT_EQ((*this)["Label7"].caption(), "0");
    // What splitting carried over is kept for the next receive.
    EXPECT_EQ(form1->dispatcher().pendingData(), "PRIZE_");
    // Completes "PRIZE_" to "PRIZE_COUNT 4", which proves that the early end did not harm the
    // framing.
    receive("COUNT 4***");
    EXPECT_EQ((*this)["Label16"].caption(), "4");
}

TEST_F(Dispatch, LogFilePayloadIsTakenWhole)
{
    // Holds what could be misread elsewhere: a lone star, which is no separator since that takes
    // three, and a "Time:" that would count as a tag in a message tested further.
    const std::string log = "Date:01/02/2007;Question:What is 2*2? Time: later";
    receive("LOG_FILE " + log + "***");
    EXPECT_EQ(records.logs, (std::vector<std::string>{log}));
}

TEST_F(Dispatch, ErrorWhileHandlingLeavesTheBatchAndIsShown)
{
    // The box of the second message fails; the boundary shows the error.
    dialogs.whileOpen = [] { throw std::runtime_error("the box failed"); };
    receive("CURRENT_BALANCE 5***NO_PRIZES_LEFT:All gone***PRIZE_COUNT 7***Ti");
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, "All gone"},
                                                 {Shown::Error, "the box failed"}}));
    // The steps before the failure ran; the messages after it are lost.
    EXPECT_EQ((*this)["lblBalance"].caption(), "$5.00");
    EXPECT_EQ((*this)["Label16"].caption(), "0");
    // Stored before the messages were handled, so the failure cannot lose it and the next receive
    // can still complete it.
    EXPECT_EQ(form1->dispatcher().pendingData(), "Ti");
}

} // namespace
} // namespace gametest
