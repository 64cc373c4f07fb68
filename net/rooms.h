#pragma once

#include "common/money.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// The room list as both room combo boxes show it: entry 0 is no room, entry 1 the free
// practice room, then the money rooms in rising order of fee. A label reads "$fee/$prize".
inline constexpr std::array<std::string_view, 19> kRoomLabels = {
    "<Select Room>", "Free (Practice)", "$2.20/$4.00", "$5.50/$10.00", "$11/$20",
    "$17/$30",       "$22/$40",         "$28/$50",     "$55/$100",     "$83/$150",
    "$110/$200",     "$165/$300",       "$220/$400",   "$275/$500",    "$330/$600",
    "$385/$700",     "$440/$800",       "$495/$900",   "$550/$1,000",
};

// The room whose label contains "Free" (letter case as written) is the free room.
bool isFreeRoom(std::string_view label);

// The room code sent with JOIN_ROOM: fee and prize as in the label, each with ".00" appended
// when it has no point ("$11/$20" -> "$11.00/$20.00"); the free room is "$0.00/$0.00".
std::string FormatRoomName(std::string_view label);

// The label of the room a code names; nothing for a code that names no room of the list.
std::optional<std::string_view> roomLabel(std::string_view code);

// Fee and prize read from a label; 0 for the free room and for a part that does not convert.
common::Money roomCost(std::string_view label);
common::Money roomPrize(std::string_view label);

} // namespace net
