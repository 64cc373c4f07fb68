#include "rooms.h"

#include "common/text.h"

namespace net {

bool isFreeRoom(std::string_view label)
{
    return common::contains(label, "Free");
}

std::string FormatRoomName(std::string_view label)
{
    if (isFreeRoom(label))
        return "$0.00/$0.00";
    const auto slash = label.find('/');
    // A label without "/" has an empty right part: the code then ends in "/.00".
    std::string left(label.substr(0, slash));
    std::string right(slash == std::string_view::npos ? std::string_view() : label.substr(slash + 1));
    if (!common::contains(left, "."))
        left += ".00";
    if (!common::contains(right, "."))
        right += ".00";
    return left + "/" + right;
}

std::optional<std::string_view> roomLabel(std::string_view code)
{
    // Entry 0 is no room: its code is never sent.
    for (std::size_t i = 1; i < kRoomLabels.size(); ++i)
        if (FormatRoomName(kRoomLabels[i]) == code)
            return kRoomLabels[i];
    return std::nullopt;
}

common::Money roomCost(std::string_view label)
{
    if (isFreeRoom(label))
        return {};
    // From the second character (past the "$") up to the first "/".
    const auto slash = label.find('/');
    const std::string_view head = label.substr(0, slash);
    const std::string_view fee = head.empty() ? head : head.substr(1);
    return common::parseAmount(fee).value_or(common::Money{});
}

common::Money roomPrize(std::string_view label)
{
    const auto slash = label.find('/');
    if (slash == std::string_view::npos)
        return {};
    // Past the "/" and the "$" after it. The one four-digit prize is written with a comma.
    std::string_view prize = slash + 2 <= label.size() ? label.substr(slash + 2) : std::string_view();
    if (prize == "1,000")
        prize = "1000";
    return common::parseAmount(prize).value_or(common::Money{});
}

} // namespace net
