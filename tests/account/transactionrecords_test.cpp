/*
 * Pins down the subtraction of money texts and the window that steps through a player's game log.
 * A log text given to receiveLog becomes records plus one list entry per record, and the selected
 * entry's record fills the labels; Next and Previous move that selection and switch their two
 * buttons. One fixture feeds log texts in directly and reads the boxes from fakes. The other uses
 * a real loopback connection, because asking for the log depends on the connection's state.
 */
#include "account/transactionrecords.h"
#include "logtext.h"
#include "loopback.h"
#include "net/tcpconnection.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::Shown;
using testing_support::record;

TEST(SubtractAmounts, DifferenceAfterTheCurrencySigns)
{
    struct Case {
        std::string a, b, difference;
    };
    // The first character is dropped unread on both sides, so "10" less "$1" is 0 less 1, "-1". If
    // either rest is not a number, the whole result is "0": "$2.2" less an empty text is not 2.2.
    // Results keep at most four decimals, without trailing zeros: 0.00006 becomes 0.0001, while
    // 0.00005 becomes 0.
    const std::vector<Case> cases = {
        {"$10", "$2.2", "7.8"},
        {"$10.5", "$0.5", "10"},
        {"$5.5", "$5.5", "0"},
        {"$2", "$5.5", "-3.5"},
        {"$10.25", "$0.2", "10.05"},
        {"", "$2.2", "0"},
        {"$1,000", "$2.2", "0"},
        {"$", "$2.2", "0"},
        {"$2.2", "", "0"},
        {"$$5", "$1", "0"},
        // Any first character counts as the sign; the rest is read as an amount.
        {"X10", "#4", "6"},
        {"10", "$1", "-1"},
        {"$ 10 ", "$+1e1", "0"},
        {"$0.00006", "$0", "0.0001"},
        {"$0.00005", "$0", "0"},
        {"$1000000000", "$0.0001", "999999999.9999"},
        // Beyond the range on reading, and a difference that would not fit.
        {"$1e20", "$1", "0"},
        {"$900000000000000", "$-900000000000000", "0"},
        {"$-900000000000000", "$900000000000000", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(account::subtractAmounts(c.a, c.b), c.difference) << c.a << " - " << c.b;
}

// The amounts are the buy-in, the balance before it and the final balance, with the prize last: 10
// less 2.2 is 7.8, and 20 more makes 27.8.
const std::string kFirst =
    record("10:00:00", "01/01/2026", "$2.2", "$10", "$27.8", "First?", "A", "A", "Y", "$20");
const std::string kSecond =
    record("11:00:00", "01/02/2026", "$5.5", "$2", "$0", "Second?", "B", "C", "N", "$0");
const std::string kThird =
    record("12:00:00", "01/03/2026", "$0.5", "$10.5", "$10", "Third?", "D", "D", "Y", "$4.00");

class RecordsWindow : public ::testing::Test {
protected:
    testing_support::FakeDialogs dialogs;
    testing_support::FakeConnection connection;
    // Built from the two members above it, and view from its form, so the declaration order must
    // stay.
    account::TransactionRecords form2{connection, dialogs};
    testing_support::FormRecorder view{form2.form()};

    common::Control& list() { return form2.form()["cmbRecords"]; }
    const std::string& caption(std::string_view name) { return form2.form()[name].caption(); }
    bool enabled(std::string_view name) { return form2.form()[name].enabled(); }

    // What the main window asks before each showing.
    void openHistory() { form2.prepareForShowing(); }
    // Leaves out error boxes; tests that expect one ask dialogs for Shown::Error.
    std::vector<std::string> boxes() const { return dialogs.texts(Shown::Information); }
};

TEST_F(RecordsWindow, StartsWithAnEmptyListAndTheDesignedTexts)
{
    EXPECT_TRUE(list().items().empty());
    EXPECT_EQ(list().text(), "");
    EXPECT_EQ(form2.form().self().caption(), "Transaction Records");
    EXPECT_EQ(caption("lblBalBefore"), "$0.00 -");
    EXPECT_EQ(caption("Button1"), "Next &>");
    EXPECT_EQ(caption("Button2"), "&< Prev");
    EXPECT_FALSE(form2.records().has_value());
}

// The balance after the buy-in is worked out, 10 less 2.2, while the balance after the prize is
// the log's own $27.8.
TEST_F(RecordsWindow, ShowsTheFirstRecordAsAWrittenSubtraction)
{
    openHistory();
    form2.receiveLog(kFirst + kSecond);

    EXPECT_EQ(list().itemIndex(), 0);
    EXPECT_EQ(list().text(), "01/01/2026 10:00:00");
    EXPECT_EQ(caption("lblDate"), "01/01/2026");
    EXPECT_EQ(caption("lblTime"), "10:00:00");
    EXPECT_EQ(caption("lblBalBefore"), "$10.00 -");
    EXPECT_EQ(caption("lblBuyIn"), "$2.20");
    EXPECT_EQ(caption("lblBalAfter"), "$7.80");
    EXPECT_EQ(caption("lblBalAfterPrize"), "$27.80");
    EXPECT_EQ(caption("lblPrize"), "$20.00");
    EXPECT_EQ(caption("lblWon"), "Y");
    EXPECT_EQ(caption("lblAnswerWas"), "A");
    EXPECT_EQ(caption("lblCorrectanswer"), "A");
    EXPECT_EQ(form2.form()["Memo1"].text(), "First?");
    EXPECT_TRUE(boxes().empty());
}

// Captions are padded as text: one without a point gains ".00", so "N/A" becomes "N/A.00" and an
// empty prize ".00". The difference needs numbers, and "$1,000" does not read as one, so it falls
// back to zero.
TEST_F(RecordsWindow, UnreadableAmountsShowZeroDifference)
{
    openHistory();
    form2.receiveLog(record("t", "d", "$2.2", "$1,000", "N/A", "Q", "A", "B", "N", ""));
    EXPECT_EQ(caption("lblBalBefore"), "$1,000.00 -");
    EXPECT_EQ(caption("lblBalAfter"), "$0.00");
    EXPECT_EQ(caption("lblBalAfterPrize"), "N/A.00");
    EXPECT_EQ(caption("lblPrize"), ".00");
}

// The two ends differ: Next on the last entry shows a notice and disables its button, while
// Previous on the first entry disables its button silently, so the box count stays at one.
TEST_F(RecordsWindow, OneRecordStepsNowhere)
{
    openHistory();
    form2.receiveLog(kFirst);

    form2.showNext();
    EXPECT_EQ(boxes(), std::vector<std::string>{"You are at the last record!"});
    EXPECT_FALSE(enabled("Button1"));
    EXPECT_TRUE(enabled("Button2"));

    form2.showPrevious();
    EXPECT_FALSE(enabled("Button2"));
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(list().itemIndex(), 0);
    EXPECT_EQ(caption("lblDate"), "01/01/2026");
}

// A step that lands on an end disables that direction's button without a notice; the notice
// belongs to a Next that cannot move. Stepping away from the end enables the button again.
TEST_F(RecordsWindow, ThreeRecordsStepForwardAndBack)
{
    openHistory();
    form2.receiveLog(kFirst + kSecond + kThird);
    EXPECT_EQ(caption("lblDate"), "01/01/2026");

    form2.showNext();
    EXPECT_EQ(list().itemIndex(), 1);
    EXPECT_EQ(caption("lblDate"), "01/02/2026");
    EXPECT_EQ(caption("lblBalAfter"), "$-3.50");
    EXPECT_TRUE(enabled("Button1"));
    EXPECT_TRUE(enabled("Button2"));

    form2.showNext();
    EXPECT_EQ(list().itemIndex(), 2);
    EXPECT_EQ(caption("lblDate"), "01/03/2026");
    EXPECT_EQ(caption("lblBalAfter"), "$10.00");
    // A text that already has a point gains a single "0", just as "$2.2" becomes "$2.20".
    EXPECT_EQ(caption("lblPrize"), "$4.000");
    EXPECT_FALSE(enabled("Button1")) << "the last entry disables Next at once";
    EXPECT_TRUE(boxes().empty());

    form2.showPrevious();
    EXPECT_EQ(list().itemIndex(), 1);
    EXPECT_EQ(list().text(), "01/02/2026 11:00:00");
    EXPECT_EQ(caption("lblDate"), "01/02/2026");
    EXPECT_TRUE(enabled("Button1"));
    EXPECT_TRUE(enabled("Button2"));

    form2.showPrevious();
    EXPECT_EQ(list().itemIndex(), 0);
    EXPECT_FALSE(enabled("Button2")) << "the first entry disables Prev at once";
    EXPECT_TRUE(boxes().empty());
}

// The arrival of a log does not touch the buttons, so a Next pressed too early leaves its button
// disabled until a step back really moves the selection.
TEST_F(RecordsWindow, NextBeforeTheReplyStaysDisabledUntilPrevSteps)
{
    openHistory();
    form2.showNext();
    EXPECT_EQ(boxes(), std::vector<std::string>{"You are at the last record!"});
    EXPECT_FALSE(enabled("Button1"));
    form2.showPrevious();
    EXPECT_FALSE(enabled("Button2"));

    form2.receiveLog(kFirst + kSecond + kThird);
    EXPECT_FALSE(enabled("Button1"));
    EXPECT_FALSE(enabled("Button2"));

    // A choice in the list changes no button.
    list().setItemIndex(2);
    form2.showChosenRecord();
    EXPECT_EQ(caption("lblDate"), "01/03/2026");
    EXPECT_FALSE(enabled("Button1"));
    EXPECT_FALSE(enabled("Button2"));

    form2.showPrevious();
    EXPECT_EQ(list().itemIndex(), 1);
    EXPECT_TRUE(enabled("Button1"));
}

TEST_F(RecordsWindow, TypingInTheEmptyListSaysThereAreNoRecords)
{
    openHistory();
    list().setText("x");
    form2.showChosenRecord();
    EXPECT_EQ(boxes(), std::vector<std::string>{"There are no records."});
    EXPECT_EQ(caption("lblDate"), "00/00/0000");
}

TEST_F(RecordsWindow, NoLogFileKeepsTheLastRecordUnderAnEmptyList)
{
    openHistory();
    form2.receiveLog(kFirst);
    openHistory();
    form2.receiveLog("NO_LOG_FILE");

    EXPECT_EQ(boxes(), std::vector<std::string>{"You have not played any games for money.  "
                                                "Therefore, you have no transaction logs."});
    EXPECT_TRUE(list().items().empty());
    EXPECT_EQ(caption("lblDate"), "01/01/2026");
    ASSERT_TRUE(form2.records().has_value());
    EXPECT_EQ(form2.records()->size(), 1u);
    EXPECT_EQ(form2.unreadLogText(), "NO_LOG_FILE");
}

// The records read the log text the window keeps. A log short enough to live inside its string
// object moves its bytes along with it, and the NO_LOG_FILE text then takes the unread text's
// place: the records must still read what they were read from.
TEST_F(RecordsWindow, RecordsOfAShortLogOutliveTheNextReply)
{
    openHistory();
    // Fifteen characters fit the in-object buffer of the common std::string implementations, so a
    // move copies the bytes instead of handing over a heap block.
    form2.receiveLog("TIME:7;;;DATE:8");
    openHistory();
    form2.receiveLog("NO_LOG_FILE");
    ASSERT_TRUE(form2.records().has_value());
    ASSERT_EQ(form2.records()->size(), 1u);
    EXPECT_EQ(form2.records()->front().time, "7");
    EXPECT_EQ(form2.records()->front().date, "") << "no terminator after it";

    // The second openHistory emptied the list, so an entry is put back by hand as date, space,
    // time; with an empty date that is " 7".
    list().appendItem(" 7");
    form2.showChosenRecord();
    EXPECT_EQ(caption("lblTime"), "7");
}

// Two logs in one showing give 1 + 2 = 3 entries but just the 2 records of the second log, so list
// and record positions no longer match.
TEST_F(RecordsWindow, EntriesAreAppendedToWhatTheListHolds)
{
    openHistory();
    form2.receiveLog(kFirst);
    form2.receiveLog(kSecond + kThird);
    EXPECT_EQ(list().items().toVector(),
              (std::vector<std::string>{"01/01/2026 10:00:00", "01/02/2026 11:00:00",
                                        "01/03/2026 12:00:00"}));
    ASSERT_TRUE(form2.records().has_value());
    EXPECT_EQ(form2.records()->size(), 2u) << "each log replaces the records";
}

// A second log arriving during one showing leaves the list with more entries than records.
// Showing such an entry reports it and leaves the window as it was.
TEST_F(RecordsWindow, AnEntryWithoutARecordIsReportedAndChangesNothing)
{
    openHistory();
    form2.receiveLog(kFirst + kSecond + kThird);
    form2.showNext();
    form2.showNext();
    ASSERT_EQ(caption("lblDate"), "01/03/2026");
    view.changes.clear();

    // The list now has 3 + 2 = 5 entries over 2 records, so positions 2 to 4 have none.
    form2.receiveLog(kSecond + kFirst); // entry 2 stays selected; it has no record now
    EXPECT_EQ(dialogs.texts(Shown::Error),
              std::vector<std::string>{"List index out of bounds (2)"});
    EXPECT_EQ(caption("lblDate"), "01/03/2026");
    EXPECT_EQ(form2.form()["Memo1"].text(), "Third?");

    list().setItemIndex(4);
    form2.showChosenRecord();
    EXPECT_EQ(dialogs.texts(Shown::Error).back(), "List index out of bounds (4)");
    // This is a prefix test: changes to the list itself are allowed, a change to a label, the memo
    // or a button is not.
    for (const auto& change : view.changes)
        EXPECT_EQ(change.rfind("cmbRecords.", 0), 0u) << change;

    // Entries that have records still show theirs.
    list().setItemIndex(1);
    // Records are found by position, not by the entry's text: entry 1 still reads 01/02/2026, but
    // record 1 is now kFirst.
    form2.showChosenRecord();
    EXPECT_EQ(caption("lblDate"), "01/01/2026");
}

TEST_F(RecordsWindow, CloseButtonClosesAndKeepsEverything)
{
    form2.receiveLog(kFirst);
    form2.close();
    EXPECT_EQ(view.closed, std::vector<std::string>{"Form2"});
    EXPECT_EQ(caption("lblDate"), "01/01/2026");
    EXPECT_EQ(list().items().count(), 1);
}

// The log is asked for on the main connection, whatever state it is in.
class RecordsWindowRequest : public account_tests::EventLoopTest {
protected:
    account_tests::LoopbackServer server;
    net::TcpConnection connection{"127.0.0.1", server.port()};
    account_tests::EventProbe probe;
    testing_support::FakeDialogs dialogs;
    account::TransactionRecords form2{connection, dialogs};
    testing_support::FormRecorder view{form2.form()};

    RecordsWindowRequest() { connection.setEvents(&probe); }

    // The refusal happens inside requestLog, so nothing is waited for. Comparing the whole list of
    // dialogs also rules out a second box of another kind.
    void expectRefused()
    {
        form2.requestLog();
        EXPECT_EQ(view.closed, std::vector<std::string>{"Form2"});
        EXPECT_EQ(dialogs.shown, (std::vector<testing_support::Shown>{
                                     {Shown::Information, "Not logged in - cannot get log."}}));
    }
};

TEST_F(RecordsWindowRequest, ConnectedSendsGetLog)
{
    connection.setActive(true);
    ASSERT_TRUE(waitFor([&] { return probe.connected == 1; }));
    form2.requestLog();
    // Ten is the length of "GET_LOG***".
    ASSERT_TRUE(server.waitForReceived(10));
    EXPECT_EQ(server.received, "GET_LOG***");
    EXPECT_TRUE(view.closed.empty());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(RecordsWindowRequest, NeverConnectedClosesWithTheNotice)
{
    expectRefused();
}

// The event loop gets no turn between setActive and the request, so requestLog meets a connection
// that has started but is not yet established.
TEST_F(RecordsWindowRequest, StillConnectingClosesWithTheNotice)
{
    connection.setActive(true);
    expectRefused();
}

TEST_F(RecordsWindowRequest, ClosedByThePeerClosesWithTheNotice)
{
    connection.setActive(true);
    ASSERT_TRUE(waitFor([&] { return !server.peers.empty(); }));
    server.peers.back()->disconnectFromHost();
    // The close must have been noticed at this end before the request is made, or this would test
    // a connection that still counts as open.
    ASSERT_TRUE(waitFor([&] { return probe.closed == 1; }));
    expectRefused();
}

} // namespace
