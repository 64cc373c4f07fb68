// The player lists' item list under any sequence of edits and lookups: appends, insertions at
// the top (the winner and loser updates), in the middle and at the end, removals anywhere,
// clearing, whole reassignment, and both lookups, before and after the list is first searched.
// Long runs of edits drive its slot array through growth at either end, compaction and blocks
// let go between items. It must always agree with a plain vector searched from the front.
#include "support.h"

#include "common/itemlist.h"
#include "common/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzing::require;

// Texts that collide often: equal name parts, letter-case twins (Western code page too),
// blanks, empty text.
std::string text(FuzzedDataProvider& in)
{
    static constexpr std::array<std::string_view, 14> kPool = {
        "bob",     "Bob",     "BOB", "bob +$20", "bob -$2.2", "alice", "alice x",
        "\xc9lan", "\xe9lan", "",    " ",        "bob ",      "x y z", "\x8a\x9a"};
    const auto pick = in.ConsumeIntegralInRange<std::size_t>(0, kPool.size() + 1);
    if (pick < kPool.size())
        return std::string(kPool[pick]);
    if (pick == kPool.size())
        return "p" + std::to_string(in.ConsumeIntegralInRange<int>(0, 40));
    return in.ConsumeRandomLengthString(12);
}

int firstByNamePart(const std::vector<std::string>& items, std::string_view name)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (common::namePart(items[i]) == name)
            return static_cast<int>(i);
    return -1;
}

int firstIgnoringCase(const std::vector<std::string>& items, std::string_view item)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (common::equalsIgnoringCase(items[i], item))
            return static_cast<int>(i);
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    common::ItemList list;
    std::vector<std::string> model;
    while (in.remaining_bytes() > 0) {
        const int n = static_cast<int>(model.size());
        switch (in.ConsumeIntegralInRange<int>(0, 11)) {
        case 0:
        case 1: {
            std::string t = text(in);
            list.append(t);
            model.push_back(std::move(t));
            break;
        }
        case 2:
        case 3: {
            std::string t = text(in);
            list.insert(0, t);
            model.insert(model.begin(), std::move(t));
            break;
        }
        case 4: {
            const int at = in.ConsumeIntegralInRange<int>(0, n);
            std::string t = text(in);
            list.insert(at, t);
            model.insert(model.begin() + at, std::move(t));
            break;
        }
        case 5:
        case 6:
            if (n > 0) {
                const int at = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(0, n - 1)
                                                : std::max(0, firstByNamePart(model, "bob"));
                list.removeAt(at);
                model.erase(model.begin() + at);
            }
            break;
        case 7: {
            // A burst of the same edit, to outgrow the room at one end.
            const bool front = in.ConsumeBool();
            for (int k = in.ConsumeIntegralInRange<int>(1, 64); k > 0; --k) {
                std::string t = "q" + std::to_string(k);
                if (front) {
                    list.insert(0, t);
                    model.insert(model.begin(), std::move(t));
                } else {
                    list.append(t);
                    model.push_back(std::move(t));
                }
            }
            break;
        }
        case 8: {
            // Removals from the front, the back or just behind the first (who stays) until few
            // are left, to make it compact or let go of the blocks between.
            const int where = in.ConsumeIntegralInRange<int>(0, 2);
            for (int k = in.ConsumeIntegralInRange<int>(0, n); k > 0 && !model.empty(); --k) {
                const int last = static_cast<int>(model.size()) - 1;
                const int at = where == 0 ? 0 : where == 1 ? last : std::min(1, last);
                list.removeAt(at);
                model.erase(model.begin() + at);
            }
            break;
        }
        case 9:
            if (in.ConsumeBool()) {
                list.clear();
                model.clear();
            } else {
                std::vector<std::string> items;
                for (int k = in.ConsumeIntegralInRange<int>(0, 8); k > 0; --k)
                    items.push_back(text(in));
                list.assign(items);
                model = std::move(items);
            }
            break;
        default: {
            const std::string t = text(in);
            const std::string_view name = common::namePart(t);
            require(list.indexOfNamePart(name) == firstByNamePart(model, name),
                    [&] { return "name-part lookup of '" + fuzzing::printable(name) + "'"; });
            require(list.indexOfIgnoringCase(t) == firstIgnoringCase(model, t),
                    [&] { return "whole-item lookup of '" + fuzzing::printable(t) + "'"; });
            if (!model.empty()) {
                // A lookup and then the read or removal of what it found, as the game does.
                const int found = list.indexOfNamePart(common::namePart(model.back()));
                require(found >= 0 && list.at(found) == model[static_cast<std::size_t>(found)],
                        "the item a lookup found");
            }
            break;
        }
        }
        require(list.count() == static_cast<int>(model.size()), "count");
        if (!model.empty()) {
            const int at = in.ConsumeIntegralInRange<int>(0, static_cast<int>(model.size()) - 1);
            require(list.at(at) == model[static_cast<std::size_t>(at)], "item at an index");
        }
    }
    require(list.toVector() == model, "the items in order");
    for (const auto& item : model) {
        require(list.indexOfNamePart(common::namePart(item)) ==
                    firstByNamePart(model, common::namePart(item)),
                "final name-part lookup");
        require(list.indexOfIgnoringCase(item) == firstIgnoringCase(model, item),
                "final whole-item lookup");
    }
    return 0;
}
