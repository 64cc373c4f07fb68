// The buy-in: the free room, the balance check, the fee and prize texts, the confirmation.

#include "harness.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

namespace gametest {
namespace {

using testing_support::Shown;

// Clicks Buy-In on the client's form against a scripted connection and scripted dialogs, then
// compares the boxes shown, the messages sent and whether the player competes. A test enters a
// room, queues the answer to the confirmation before calling buyIn(), because the box is answered
// inside that call, and checks the outcome. A Yes must end in exactly one OPT_IN***, while a No, a
// refusal or a missing balance must send nothing. The fee table takes rooms 2 to 18 along the same
// path, and the last fixture repeats the amount checks under a decimal comma.
const char* const kFreeQuestion =
    "You will not be charged for this entry. In money rooms, a confirmation dialog such as this "
    "will appear before we charge your account, informing you of both the cost and potential "
    "charge for each question.  Would you like to continue with the free tournament?";
const char* const kTooPoor =
    "You do not have enough money to process this transaction.  Please add some more.";

// The text supplies the "$" itself, so both amounts are passed bare and already formatted, "2.20"
// or "11".
std::string question(const std::string& fee, const std::string& prize)
{
    return "Your account will be charged $" + fee +
           " for this entry.  If you win (by answering the question correctly before of the "
           "prizes in the room are taken), you will be awarded $" +
           prize + ".  Would you like to continue?";
}

class BuyIn : public ::testing::Test, public Harness {
protected:
    void SetUp() override { start(); }
    // Leaves the client in the room with buying in open. Without a balance no CURRENT_BALANCE is
    // received and the label keeps "N/A", which the free room ignores and a money room does not.
    void enter(int room, const char* balance = nullptr)
    {
        logIn("alice", "pw", room);
        if (balance)
            receive(std::string("CURRENT_BALANCE ") + balance + "***");
        receive("Clear!!!***");
        // Must come last: the exact comparisons in the tests may count just what the buy-in itself
        // shows and sends, not the login before it.
        forget();
    }
    bool sentOptIn() const { return connection.sent == std::vector<std::string>{"OPT_IN***"}; }
};

TEST_F(BuyIn, FreeRoomAsksWithoutLookingAtTheBalance)
{
    enter(1); // balance still "N/A"
    dialogs.answers.push_back(true);
    form1->round().buyIn();
    EXPECT_EQ(dialogs.texts(Shown::Confirm), std::vector<std::string>{kFreeQuestion});
    EXPECT_TRUE(sentOptIn());
    EXPECT_FALSE(form1->round().notCompeting());
}

TEST_F(BuyIn, NoSendsNothing)
{
    // Room 1 is free and room 3 costs $5.50, so both kinds of question are declined. The second
    // pass logs in again on the same form, and enter() clears the first pass's box, which keeps
    // the count at one.
    for (int room : {1, 3}) {
        enter(room, "100");
        dialogs.answers.push_back(false);
        form1->round().buyIn();
        EXPECT_EQ(dialogs.texts(Shown::Confirm).size(), 1u);
        EXPECT_TRUE(connection.sent.empty());
        EXPECT_TRUE(form1->round().notCompeting());
    }
}

TEST_F(BuyIn, MoneyRoomWithoutBalanceDoesNothingAtAll)
{
    enter(3);
    ASSERT_EQ((*this)["lblBalance"].caption(), "N/A");
    form1->round().buyIn();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(connection.sent.empty());
    EXPECT_TRUE(form1->round().notCompeting());
}

TEST_F(BuyIn, BalanceEqualToTheFeePasses)
{
    enter(3, "5.5");
    dialogs.answers.push_back(true);
    form1->round().buyIn();
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{{Shown::Confirm,
                                   "Your account will be charged $5.50 for this entry.  If you win "
                                   "(by answering the question correctly before of the prizes in "
                                   "the room are taken), you will be awarded $10.  Would you like "
                                   "to continue?"}}));
    EXPECT_TRUE(sentOptIn());
}

TEST_F(BuyIn, BalanceBelowTheFeeIsRefused)
{
    // The fee is $5.50. Money counts ten-thousandths of a dollar (2.20 is 22000 units), so 5.4999
    // is 54999 units against 55000, a single unit short.
    for (const char* balance : {"4.5", "5.4999", "-1"}) {
        enter(3, balance);
        form1->round().buyIn();
        EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, kTooPoor}})) << balance;
        EXPECT_TRUE(connection.sent.empty());
        EXPECT_TRUE(form1->round().notCompeting());
    }
}

TEST_F(BuyIn, SecondClickIsRefused)
{
    enter(4, "100");
    dialogs.answers.push_back(true);
    form1->round().buyIn();
    // Clears the first click's confirmation and OPT_IN***. No further answer is queued, as the
    // second click must end in a plain notice instead of a question.
    forget();
    form1->round().buyIn();
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{{Shown::Information, "You have already bought in."}}));
    EXPECT_TRUE(connection.sent.empty());
}

TEST_F(BuyIn, YesAfterMessagesDuringTheQuestionStillBuysIn)
{
    enter(4, "100");
    // The Clear!!! handled inside the open box marks the player as not competing. The buy-in
    // therefore has to set its own state after the Yes, or this message would undo it.
    dialogs.whileOpen = [this] { receive("Time:3***Clear!!!***"); };
    dialogs.answers.push_back(true);
    form1->round().buyIn();
    EXPECT_EQ((*this)["Label7"].caption(), "3");
    EXPECT_FALSE(form1->round().notCompeting());
    EXPECT_TRUE(sentOptIn());
}

struct FeeCase {
    int room;
    const char* fee;
    const char* prize;
};

class FeeTexts : public BuyIn, public ::testing::WithParamInterface<FeeCase> {};

TEST_P(FeeTexts, NameFeeAndPrize)
{
    // Far above the highest fee in the table, 550, so no row can end in the balance refusal.
    enter(GetParam().room, "100000");
    dialogs.answers.push_back(true);
    form1->round().buyIn();
    EXPECT_EQ(dialogs.texts(Shown::Confirm),
              std::vector<std::string>{question(GetParam().fee, GetParam().prize)});
}

// Whole-dollar amounts are written without decimals ("11") and others with two ("2.20"). The test
// name is built from the room number, which differs in each row, because GoogleTest needs distinct
// names.
INSTANTIATE_TEST_SUITE_P(MoneyRooms, FeeTexts,
                         ::testing::Values(FeeCase{2, "2.20", "4"}, FeeCase{3, "5.50", "10"},
                                           FeeCase{4, "11", "20"}, FeeCase{5, "17", "30"},
                                           FeeCase{6, "22", "40"}, FeeCase{7, "28", "50"},
                                           FeeCase{8, "55", "100"}, FeeCase{9, "83", "150"},
                                           FeeCase{10, "110", "200"}, FeeCase{11, "165", "300"},
                                           FeeCase{12, "220", "400"}, FeeCase{13, "275", "500"},
                                           FeeCase{14, "330", "600"}, FeeCase{15, "385", "700"},
                                           FeeCase{16, "440", "800"}, FeeCase{17, "495", "900"},
                                           FeeCase{18, "550", "1000"}),
                         [](const auto& info) { return "Room" + std::to_string(info.param.room); });

// A desktop whose locale writes decimals with a comma must not change how the client reads
// the amounts it writes itself and those the server sends.
class CommaLocale : public BuyIn {
protected:
    void SetUp() override
    {
        // Copied into a string because later setlocale calls may overwrite the buffer this pointer
        // refers to.
        m_savedC = std::setlocale(LC_ALL, nullptr);
        m_savedCpp = std::locale();
        bool german = false;
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"}) {
            // The C call doubles as a probe: std::locale(name) throws for a name the system lacks,
            // so it is reached just after setlocale has accepted that name.
            if (!german && std::setlocale(LC_ALL, name)) {
                std::locale::global(std::locale(name));
                german = true;
            }
        }
        if (german) {
            ASSERT_EQ(*std::localeconv()->decimal_point, ',');
        } else {
            // No German locale installed: at least the C++ one says ",".
            struct Comma : std::numpunct<char> {
                char do_decimal_point() const override { return ','; }
            };
            // The locale takes ownership of the facet, so the new needs no matching delete.
            std::locale::global(std::locale(std::locale::classic(), new Comma));
        }
        ASSERT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');
        // The form starts after the locale is in place, so its start-up runs under the comma too.
        BuyIn::SetUp();
    }
    void TearDown() override
    {
        // The C++ locale goes first, because installing a named one also sets the C locale. The
        // setlocale call then has the last word.
        std::locale::global(m_savedCpp);
        std::setlocale(LC_ALL, m_savedC.c_str());
    }

private:
    std::string m_savedC;
    std::locale m_savedCpp;
};

TEST_F(CommaLocale, AmountsStillUseThePoint)
{
    // A parse that stopped at the point would read 2 for the balance, below the 2.20 fee, and
    // refuse the buy-in.
    enter(2, "2.2"); // "$2.20/$4.00", balance equal to the fee
    EXPECT_EQ(form1->rooms().cost(), common::Money::fromUnits(22000));
    EXPECT_EQ(form1->rooms().prize(), common::Money::fromDollars(4));
    dialogs.answers.push_back(true);
    form1->round().buyIn();
    EXPECT_EQ(dialogs.texts(Shown::Confirm), std::vector<std::string>{question("2.20", "4")});
    EXPECT_TRUE(sentOptIn());
}

TEST_F(CommaLocale, BalanceCheckStillRefusesTooLittle)
{
    // One cent below the $5.50 fee. If parsing stopped at the point, both amounts would become 5
    // and the check would wrongly pass.
    enter(3, "5.49");
    form1->round().buyIn();
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, kTooPoor}}));
}

} // namespace
} // namespace gametest
