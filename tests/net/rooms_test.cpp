/*
 * Checks the list of room labels and what is worked out from a label: its code, fee, prize and
 * whether it is the free room. kRooms holds the expected values for the listed labels and serves
 * both the order check and the conversions in each direction. The remaining tests try labels and
 * codes outside the list, where reading a label never fails but finding one by its code needs an
 * exact match.
 */
#include "net/rooms.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using common::Money;

struct RoomCase {
    std::string label;
    std::optional<std::string> code; // nothing: never sent
    std::int64_t fee;                // ten-thousandths
    std::int64_t prize;
    bool free;
};

// For the whole-dollar rows; $2.20 and $5.50 are written in units, as 22000 and 55000.
constexpr std::int64_t kDollar = Money::kUnitsPerDollar;

// The order counts, since row i is compared with entry i of kRoomLabels. The first row is a prompt
// and no room: it has no code, and it is not free although its fee is 0.
const RoomCase kRooms[] = {
    {"<Select Room>", std::nullopt, 0, 0, false},
    {"Free (Practice)", "$0.00/$0.00", 0, 0, true},
    {"$2.20/$4.00", "$2.20/$4.00", 22000, 40000, false},
    {"$5.50/$10.00", "$5.50/$10.00", 55000, 100000, false},
    {"$11/$20", "$11.00/$20.00", 11 * kDollar, 20 * kDollar, false},
    {"$17/$30", "$17.00/$30.00", 17 * kDollar, 30 * kDollar, false},
    {"$22/$40", "$22.00/$40.00", 22 * kDollar, 40 * kDollar, false},
    {"$28/$50", "$28.00/$50.00", 28 * kDollar, 50 * kDollar, false},
    {"$55/$100", "$55.00/$100.00", 55 * kDollar, 100 * kDollar, false},
    {"$83/$150", "$83.00/$150.00", 83 * kDollar, 150 * kDollar, false},
    {"$110/$200", "$110.00/$200.00", 110 * kDollar, 200 * kDollar, false},
    {"$165/$300", "$165.00/$300.00", 165 * kDollar, 300 * kDollar, false},
    {"$220/$400", "$220.00/$400.00", 220 * kDollar, 400 * kDollar, false},
    {"$275/$500", "$275.00/$500.00", 275 * kDollar, 500 * kDollar, false},
    {"$330/$600", "$330.00/$600.00", 330 * kDollar, 600 * kDollar, false},
    {"$385/$700", "$385.00/$700.00", 385 * kDollar, 700 * kDollar, false},
    {"$440/$800", "$440.00/$800.00", 440 * kDollar, 800 * kDollar, false},
    {"$495/$900", "$495.00/$900.00", 495 * kDollar, 900 * kDollar, false},
    {"$550/$1,000", "$550.00/$1,000.00", 550 * kDollar, 1000 * kDollar, false},
};

TEST(Rooms, TheListHoldsTheNineteenLabelsInOrder)
{
    // An ASSERT, because the loop indexes kRooms by the length of the other list and could run
    // past its end.
    ASSERT_EQ(net::kRoomLabels.size(), std::size(kRooms));
    for (std::size_t i = 0; i < net::kRoomLabels.size(); ++i)
        EXPECT_EQ(net::kRoomLabels[i], kRooms[i].label) << "entry " << i;
}

TEST(Rooms, CodeFeePrizeAndFreeOfEachLabel)
{
    for (const auto& room : kRooms) {
        SCOPED_TRACE(room.label);
        if (room.code) {
            EXPECT_EQ(net::FormatRoomName(room.label), *room.code);
            EXPECT_EQ(net::roomLabel(*room.code), room.label);
        } else {
            // FormatRoomName returns text for the prompt as well, but that text must not lead back
            // to a label.
            EXPECT_EQ(net::roomLabel(net::FormatRoomName(room.label)), std::nullopt);
        }
        EXPECT_EQ(net::roomCost(room.label), Money::fromUnits(room.fee));
        EXPECT_EQ(net::roomPrize(room.label), Money::fromUnits(room.prize));
        EXPECT_EQ(net::isFreeRoom(room.label), room.free);
    }
}

struct OddCase {
    std::string label;
    std::int64_t fee;
    std::int64_t prize;
};

// Labels outside the list never fail: a part that does not convert counts 0.
TEST(Rooms, OddLabelsGiveZeroAndNeverFail)
{
    // Fee and prize are read apart, so a bad part counts 0 and leaves the other standing:
    // "$5/$1,000.00" has a fee of 5 dollars and a prize of 0. "$3/5" shows that the prize needs
    // its dollar sign.
    const OddCase cases[] = {
        {"", 0, 0},
        {"$", 0, 0},
        {"/", 0, 0},
        {"x/y", 0, 0},
        {"$/$", 0, 0},
        {"//", 0, 0},
        {"$/", 0, 0},
        {"/$", 0, 0},
        {"$abc/$def", 0, 0},
        {"$1,000/$2,000", 0, 0}, // only the one prize "1,000" is read with its comma
        {"$5/$1,000.00", 5 * kDollar, 0},
        {"$3", 3 * kDollar, 0},
        {"$3/", 3 * kDollar, 0},
        {"$3/5", 3 * kDollar, 0},
        {"$3/$", 3 * kDollar, 0},
        {"$3/$4/$5", 3 * kDollar, 0},
        {"$ 3 /$ 4 ", 3 * kDollar, 4 * kDollar},
        {"free/$5", 0, 5 * kDollar}, // not the free room: "Free" is case-sensitive
        {"Free/$5", 0, 5 * kDollar}, // the free room's fee is 0, its prize is read
        {"$99999999999999999999/$1", 0, kDollar},
        {"$1e999/$1e-999", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.label + "'");
        EXPECT_EQ(net::roomCost(c.label), Money::fromUnits(c.fee));
        EXPECT_EQ(net::roomPrize(c.label), Money::fromUnits(c.prize));
        // Only the absence of an exception matters here; the resulting text is compared in the
        // FormatRoomName test.
        EXPECT_NO_THROW(net::FormatRoomName(c.label));
    }
}

// A code is matched exactly: a label, or a code with anything more, names no room.
TEST(Rooms, OnlyARoomsOwnCodeFindsItsLabel)
{
    for (const std::string code : {"", "$11/$20", "$11.00/$20.00 ", "$12.00/$20.00", "$0.00/$0.00/",
                                   "<Select Room>", "<Select Room>.00/.00"})
        EXPECT_EQ(net::roomLabel(code), std::nullopt) << "'" << code << "'";
    EXPECT_EQ(net::roomLabel("$0.00/$0.00"), "Free (Practice)");
}

// The label is split at its first slash, and each part without a point gets ".00" at its end.
// "$3/$4/$5" splits into "$3" and "$4/$5", which gives "$3.00/$4/$5.00". A label with "Free"
// anywhere in it becomes the free room's code as a whole, while "free" is treated like any other
// text.
TEST(Rooms, FormatRoomNameAddsDecimalsToEachPartWithoutAPoint)
{
    const std::pair<std::string, std::string> cases[] = {
        {"$1/$2.5", "$1.00/$2.5"},      {"$1.5/$2", "$1.5/$2.00"},
        {"x/y", "x.00/y.00"},           {"/", ".00/.00"},
        {"$3/$4/$5", "$3.00/$4/$5.00"}, {"free/$5", "free.00/$5.00"},
        {"x Free y/z", "$0.00/$0.00"},
    };
    for (const auto& [label, code] : cases)
        EXPECT_EQ(net::FormatRoomName(label), code) << label;
}

} // namespace
