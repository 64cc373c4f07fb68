// Rooms: each label's code, fee and prize; changing rooms; the two mirrored lists.

#include "harness.h"

#include "common/handlerguard.h"

#include <gtest/gtest.h>

#include <ostream>

namespace gametest {
namespace {

using common::Money;
using testing_support::Shown;

// The argument counts money units, not whole dollars: 10,000 units make one dollar, so
// dollars(22000) is $2.20 and dollars(1100000) is $110.
Money dollars(std::int64_t units)
{
    return Money::fromUnits(units);
}

// The label is what the window shows and the code is what goes to the server; they can differ for
// one room, as "$11/$20" is sent as "$11.00/$20.00". The entry is the room's index in the lists,
// where 0 stands for no room chosen.
struct RoomCase {
    int entry;
    const char* label;
    const char* code;
    Money fee;
    Money prize;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoomCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RoomCase& c, std::ostream* out)
{
    *out << c.label;
}

class Room : public ::testing::Test, public Harness {
protected:
    void SetUp() override { start(); }
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one Room already has.
class EachRoom : public Room, public ::testing::WithParamInterface<RoomCase> {};

// Entered at login: CurrentRoom holds the label, the join request carries its code.
TEST_P(EachRoom, CodeFeeAndPrize)
{
    const auto& c = GetParam();
    logIn("alice", "pw", c.entry);
    // Stops here on a mismatch, since the fee and prize below would then belong to another room.
    ASSERT_EQ(form1->rooms().current(), c.label);
    EXPECT_EQ(form1->rooms().cost(), c.fee);
    EXPECT_EQ(form1->rooms().prize(), c.prize);

    // The same room again through "Go!" sends the same code.
    (*this)["ComboBox2"].setItemIndex(c.entry);
    form1->rooms().changeRoom(game::RoomPicker::RoomRow);
    // The whole list is compared, so this also requires that login leaves nothing in
    // connection.sent.
    EXPECT_EQ(connection.sent,
              std::vector<std::string>{std::string("JOIN_ROOM:") + c.code + "***"});
}

// The suffix is built from the entry number because GoogleTest accepts only letters, digits and
// underscores in test names, and the labels contain "$", "/" and spaces.
INSTANTIATE_TEST_SUITE_P(
    Labels, EachRoom,
    ::testing::Values(
        RoomCase{1, "Free (Practice)", "$0.00/$0.00", dollars(0), dollars(0)},
        RoomCase{2, "$2.20/$4.00", "$2.20/$4.00", dollars(22000), dollars(40000)},
        RoomCase{3, "$5.50/$10.00", "$5.50/$10.00", dollars(55000), dollars(100000)},
        RoomCase{4, "$11/$20", "$11.00/$20.00", dollars(110000), dollars(200000)},
        RoomCase{5, "$17/$30", "$17.00/$30.00", dollars(170000), dollars(300000)},
        RoomCase{6, "$22/$40", "$22.00/$40.00", dollars(220000), dollars(400000)},
        RoomCase{7, "$28/$50", "$28.00/$50.00", dollars(280000), dollars(500000)},
        RoomCase{8, "$55/$100", "$55.00/$100.00", dollars(550000), dollars(1000000)},
        RoomCase{9, "$83/$150", "$83.00/$150.00", dollars(830000), dollars(1500000)},
        RoomCase{10, "$110/$200", "$110.00/$200.00", dollars(1100000), dollars(2000000)},
        RoomCase{11, "$165/$300", "$165.00/$300.00", dollars(1650000), dollars(3000000)},
        RoomCase{12, "$220/$400", "$220.00/$400.00", dollars(2200000), dollars(4000000)},
        RoomCase{13, "$275/$500", "$275.00/$500.00", dollars(2750000), dollars(5000000)},
        RoomCase{14, "$330/$600", "$330.00/$600.00", dollars(3300000), dollars(6000000)},
        RoomCase{15, "$385/$700", "$385.00/$700.00", dollars(3850000), dollars(7000000)},
        RoomCase{16, "$440/$800", "$440.00/$800.00", dollars(4400000), dollars(8000000)},
        RoomCase{17, "$495/$900", "$495.00/$900.00", dollars(4950000), dollars(9000000)},
        RoomCase{18, "$550/$1,000", "$550.00/$1,000.00", dollars(5500000), dollars(10000000)}),
    [](const auto& info) { return "Entry" + std::to_string(info.param.entry); });

TEST_F(Room, GoChangesTheRoom)
{
    logIn(); // "$11/$20"
    // Puts a name in each list, so that finding them empty later proves the room change cleared
    // them.
    receive("COMPETITOR bob***WATCHER carol***");
    connection.sent.clear();

    (*this)["ComboBox2"].setItemIndex(8);
    // Mirrors the pick into combobox1, which is why that list is expected at 8 below. changeRoom
    // then works from the row's own selection.
    form1->rooms().roomRowPicked();
    form1->rooms().changeRoom(game::RoomPicker::RoomRow);
    EXPECT_EQ(form1->rooms().current(), "$55/$100");
    EXPECT_EQ((*this)["combobox1"].itemIndex(), 8);
    EXPECT_EQ((*this)["lblCurrentRoom"].caption(), "Current Room: $55/$100");
    EXPECT_EQ(form1->form().self().caption(),
              "Quizmint - Welcome User alice/Current Room: $55/$100");
    EXPECT_TRUE((*this)["lstCompete"].items().empty());
    EXPECT_TRUE((*this)["lstWatch"].items().empty());
    EXPECT_EQ(connection.sent, std::vector<std::string>{"JOIN_ROOM:$55.00/$100.00***"});
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Room, SameRoomAgainJoinsAgainAndEmptiesTheLists)
{
    logIn();
    receive("COMPETITOR bob***WATCHER carol***");
    connection.sent.clear();
    // No pick is made first: login has already left ComboBox2 on "$11/$20". Choosing the current
    // room is not a no-op, as it joins afresh and drops the names of the earlier stay.
    form1->rooms().changeRoom(game::RoomPicker::RoomRow);
    EXPECT_EQ(connection.sent, std::vector<std::string>{"JOIN_ROOM:$11.00/$20.00***"});
    EXPECT_TRUE((*this)["lstCompete"].items().empty());
    EXPECT_TRUE((*this)["lstWatch"].items().empty());
}

TEST_F(Room, NoRoomSelectedIsRefused)
{
    logIn();
    (*this)["ComboBox2"].setItemIndex(0);
    form1->rooms().changeRoom(game::RoomPicker::RoomRow);
    // The refusal comes before any change: one message, focus back on the list to correct, nothing
    // sent and the old room kept.
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, "Select a room."}}));
    EXPECT_EQ(recorder->focus.back(), "ComboBox2");
    EXPECT_TRUE(connection.sent.empty());
    EXPECT_EQ(form1->rooms().current(), "$11/$20");
}

// There are two independent ways to count as competing: being listed under one's own name, or
// holding a buy-in. Each case relies on one of them.
struct Competing {
    const char* name;
    std::string receive; // what makes the user count as competing
    bool buyIn;
};

class RefusedWhileCompeting : public Room, public ::testing::WithParamInterface<Competing> {};

TEST_P(RefusedWhileCompeting, PutsTheRowBackOnTheCurrentRoom)
{
    logIn(); // "$11/$20"
    // The buy-in comes before the server's messages, so they arrive for a player who has already
    // paid.
    if (GetParam().buyIn)
        buyIn();
    receive(GetParam().receive);
    // Must follow the setup, because dialogs.shown and connection.sent are compared as a whole
    // below.
    forget();

    (*this)["ComboBox2"].setItemIndex(6);
    form1->rooms().roomRowPicked();
    form1->rooms().changeRoom(game::RoomPicker::RoomRow);
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{{Shown::Information, "You cannot change rooms while you are "
                                                       "competing."}}));
    // The row goes from the refused pick 6 back to 4, the entry of "$11/$20", so it again agrees
    // with the current room.
    EXPECT_EQ((*this)["ComboBox2"].itemIndex(), 4);
    // The login panel's list keeps the pick that was mirrored into it.
    EXPECT_EQ((*this)["combobox1"].itemIndex(), 6);
    EXPECT_EQ(form1->rooms().current(), "$11/$20");
    EXPECT_TRUE(connection.sent.empty());
    // The competitor list survives, unlike in an accepted change, which empties it even when the
    // same room is joined again.
    EXPECT_FALSE((*this)["lstCompete"].items().empty());
}

// The first case has no buy-in and lists "Alice" while the user logged in as "alice", so the name
// must match regardless of case.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedWhileCompeting,
    ::testing::Values(Competing{"ListedAsCompetitor", "COMPETITOR Alice***", false},
                      // The entry no longer matches the name as a whole: the buy-in decides.
                      Competing{"BoughtInWithUpdatedEntry",
                                "COMPETITOR alice***UPDATE_WINNER alice +$20***", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Room, UpdatedEntryWithoutBuyInMayChange)
{
    logIn();
    buyIn();
    // These are the messages of the BoughtInWithUpdatedEntry case plus "Correct". That last one
    // ends the buy-in, and since "alice +$20" is not the bare name, nothing is left to hold the
    // player in the room.
    receive("COMPETITOR alice***UPDATE_WINNER alice +$20***Correct***");
    forget();
    (*this)["ComboBox2"].setItemIndex(2);
    form1->rooms().changeRoom(game::RoomPicker::RoomRow);
    EXPECT_EQ(connection.sent, std::vector<std::string>{"JOIN_ROOM:$2.20/$4.00***"});
}

// The connection switched off under the window (as the new-account window does): the join
// cannot go out, the room picked is kept, and the player learns the session is over instead
// of seeing the raw socket error.
TEST_F(Room, FailedJoinKeepsTheNewRoom)
{
    logIn();
    // Fills the competitor list, so the check below shows it is cleared even though the join
    // fails.
    receive("COMPETITOR bob***");
    connection.setActive(false);
    (*this)["ComboBox2"].setItemIndex(3);
    // Runs the change inside the handler guard, which is given the dialogs, so an error escaping
    // as a message box would show up in dialogs.shown.
    common::runHandler(dialogs, [this] { form1->rooms().changeRoom(game::RoomPicker::RoomRow); });
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(connection.sent.empty());
    // The room, its caption and the lists are switched although the send fails, and nothing rolls
    // them back.
    EXPECT_EQ(form1->rooms().current(), "$5.50/$10.00");
    EXPECT_EQ((*this)["lblCurrentRoom"].caption(), "Current Room: $5.50/$10.00");
    EXPECT_TRUE((*this)["lstCompete"].items().empty());
    EXPECT_EQ((*this)["lblStatus"].caption(), "The connection to the server was lost.");
    // Losing the session brings the login panel back, so the player can log in again.
    EXPECT_TRUE((*this)["pnlLogin"].visible());
    EXPECT_TRUE((*this)["Button4"].enabled());
}

// Runs without a login, which is why the current room is still empty at the end. The pick handlers
// are called by hand after each setItemIndex, once in each direction.
TEST_F(Room, ListsMirrorEachOther)
{
    auto& login = (*this)["combobox1"];
    auto& row = (*this)["ComboBox2"];
    login.setItemIndex(9);
    form1->rooms().loginRoomPicked();
    EXPECT_EQ(row.itemIndex(), 9);
    row.setItemIndex(2);
    form1->rooms().roomRowPicked();
    EXPECT_EQ(login.itemIndex(), 2);
    // Nothing selected is mirrored too.
    login.setItemIndex(-1);
    form1->rooms().loginRoomPicked();
    EXPECT_EQ(row.itemIndex(), -1);
    // A pick does not change the room; only "Go!" does.
    EXPECT_EQ(form1->rooms().current(), "");
    EXPECT_TRUE(connection.sent.empty());
}

} // namespace
} // namespace gametest
