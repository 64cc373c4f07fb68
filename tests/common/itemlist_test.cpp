#include "common/itemlist.h"
#include "common/platform.h"
#include "common/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using common::ItemList;

// A player list after some winner and loser updates.
class PlayerList : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.assign({"bob", "alice 12.50", "Bob", "carol winner 5", "bob loser", " lead",
                     "\xC9lise", "\xE9LISE x"});
    }
    ItemList list;
};

struct Lookup {
    const char* query;
    int index;
};

TEST_F(PlayerList, NamePartLookupIsCaseSensitiveAndStopsAtTheFirstBlank)
{
    const Lookup
        cases[] =
            {
                {"bob", 0}, // also the name part of "bob loser": the first one wins
                {"Bob", 2},       {"BOB", -1},
                {"alice", 1},     {"alice 12.50", -1}, // a whole entry is no name part
                {"carol", 3},     {"carol winner", -1},
                {"", 5}, // " lead" has an empty name part
                {"lead", -1},     {"\xC9lise", 6},
                {"\xE9lise", -1}, {"\xE9LISE", 7},
                {"bo", -1},       {"dave", -1},
            };
    for (const auto& c : cases)
        EXPECT_EQ(list.indexOfNamePart(c.query), c.index) << "name part \"" << c.query << "\"";
}

TEST_F(PlayerList, WholeItemLookupIgnoresLetterCase)
{
    const Lookup cases[] = {
        {"bob", 0}, // "Bob" at 2 is equal too: the first one wins
        {"BOB", 0},
        {"ALICE 12.50", 1},
        {"alice", -1}, // part of an item is not the item
        {"CAROL WINNER 5", 3},
        {"Bob Loser", 4},
        {" LEAD", 5},
        {"lead", -1},
        {"\xE9LISE", 6},
        {"\xC9lise X", 7},
        {"elise", -1},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.indexOfIgnoringCase(c.query), c.index) << "item \"" << c.query << "\"";
}

TEST_F(PlayerList, RemovingTheFirstDuplicateFindsTheNextOne)
{
    list.removeAt(0);                              // "bob"
    EXPECT_EQ(list.indexOfNamePart("bob"), 3);     // "bob loser", now at 3
    EXPECT_EQ(list.indexOfIgnoringCase("bob"), 1); // "Bob"
    list.insert(0, "BOB");
    EXPECT_EQ(list.indexOfIgnoringCase("bob"), 0);
    EXPECT_EQ(list.indexOfNamePart("Bob"), 2);
    list.append("bob");
    EXPECT_EQ(list.indexOfNamePart("bob"), 4);
}

// The last item of a text leaves: neither lookup finds that text (the empty one included)
// until it comes back, and then at its new place.
TEST(ItemListRemovals, ALeftTextIsFoundOnlyOnceItIsBack)
{
    ItemList list;
    list.assign({"amy", "", "bob x", "carl"});
    EXPECT_EQ(list.indexOfNamePart(""), 1);
    list.removeAt(1);
    list.removeAt(1);
    for (const char* gone : {"", "bob"})
        EXPECT_EQ(list.indexOfNamePart(gone), -1) << gone;
    for (const char* gone : {"", "BOB X"})
        EXPECT_EQ(list.indexOfIgnoringCase(gone), -1) << gone;
    list.append("Bob x");
    list.insert(0, "");
    EXPECT_EQ(list.toVector(), (std::vector<std::string>{"", "amy", "carl", "Bob x"}));
    EXPECT_EQ(list.indexOfNamePart(""), 0);
    EXPECT_EQ(list.indexOfNamePart("bob"), -1);
    EXPECT_EQ(list.indexOfNamePart("Bob"), 3);
    EXPECT_EQ(list.indexOfIgnoringCase("bob X"), 3);
    EXPECT_EQ(list.indexOfIgnoringCase(""), 0);
}

// An item too long to sit inside its text object: its text has memory of its own.
std::string longItem(int i)
{
    return "a player whose name is far too long to be kept in place, number " +
           std::to_string(i);
}

// Items too long to sit inside their text object, most of them removed from either end so that
// whole blocks of slots are let go: the rest stays in order and is found, and the removed ones'
// texts go with them (the sanitizer build fails on a leak).
TEST(ItemListRemovals, LongItemsLeaveNothingBehind)
{
    ItemList list;
    list.indexOfNamePart("");
    for (int i = 0; i < 3000; ++i)
        list.append(longItem(i));
    for (int i = 0; i < 1400; ++i)
        list.removeAt(0);
    for (int i = 0; i < 1500; ++i)
        list.removeAt(list.count() - 1);
    std::vector<std::string> rest;
    for (int i = 1400; i < 1500; ++i)
        rest.push_back(longItem(i));
    EXPECT_EQ(list.toVector(), rest);
    for (int i : {0, 1399, 1400, 1450, 1499, 1500, 2999})
        EXPECT_EQ(list.indexOfIgnoringCase(longItem(i)), i >= 1400 && i < 1500 ? i - 1400 : -1)
            << i;
    EXPECT_EQ(list.indexOfNamePart("a"), 0);
}

// Every way a list of long items is laid out anew: the items it keeps come through whole and
// are found, and the texts of the ones it drops go (the sanitizer build fails on a leak, and
// on a text read after it went).
TEST(ItemListLayouts, LongItemsComeThroughWholeOrGo)
{
    struct Case {
        const char* name;
        std::function<void(ItemList&)> change;
        std::vector<int> kept;
    };
    const auto range = [](int from, int to) {
        std::vector<int> out;
        for (int i = from; i < to; ++i)
            out.push_back(i);
        return out;
    };
    std::vector<int> firstAndLast = range(1900, 2000);
    firstAndLast.insert(firstAndLast.begin(), 0);
    const std::vector<Case> cases = {
        // The first player stays while those behind leave: nothing to trim at the front, so the
        // blocks between are let go, and the list is laid out anew once too few are left in
        // the blocks it keeps.
        {"first stays, the rest leave from behind it",
         [](ItemList& list) {
             for (int i = 0; i < 1899; ++i)
                 list.removeAt(1);
         },
         firstAndLast},
        {"everyone leaves",
         [](ItemList& list) {
             while (list.count() > 0)
                 list.removeAt(0);
         },
         {}},
        {"one comes in the middle",
         [&](ItemList& list) { list.insert(1000, longItem(5000)); },
         [&] {
             std::vector<int> all = range(0, 2000);
             all.insert(all.begin() + 1000, 5000);
             return all;
         }()},
        {"cleared", [](ItemList& list) { list.clear(); }, {}},
        {"assigned",
         [&](ItemList& list) { list.assign({longItem(7), longItem(8)}); },
         {7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemList list;
        list.indexOfNamePart("");
        for (int i = 0; i < 2000; ++i)
            list.append(longItem(i));
        c.change(list);
        std::vector<std::string> expected;
        for (int i : c.kept)
            expected.push_back(longItem(i));
        EXPECT_EQ(list.toVector(), expected);
        for (std::size_t at = 0; at < c.kept.size(); at += 37)
            EXPECT_EQ(list.indexOfIgnoringCase(longItem(c.kept[at])), static_cast<int>(at));
        const auto middle = std::find(c.kept.begin(), c.kept.end(), 1000);
        EXPECT_EQ(list.indexOfIgnoringCase(longItem(1000)),
                  middle == c.kept.end() ? -1 : static_cast<int>(middle - c.kept.begin()));
    }
}

TEST_F(PlayerList, ClearAndAssignStartAfresh)
{
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.indexOfNamePart("bob"), -1);
    EXPECT_EQ(list.indexOfIgnoringCase("bob"), -1);
    list.insert(0, "zed");
    list.append("amy");
    list.insert(0, "bob");
    EXPECT_EQ(list.toVector(), (std::vector<std::string>{"bob", "zed", "amy"}));
    EXPECT_EQ(list.indexOfNamePart("amy"), 2);

    list.assign({"x", "y"});
    EXPECT_EQ(list.toVector(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(list.indexOfNamePart("bob"), -1);
    EXPECT_EQ(list.indexOfIgnoringCase("Y"), 1);
}

TEST_F(PlayerList, BadIndicesThrowAndChangeNothing)
{
    const auto before = list.toVector();
    const int n = list.count();
    EXPECT_THROW(list.at(-1), std::out_of_range);
    EXPECT_THROW(list.at(n), std::out_of_range);
    EXPECT_THROW(list.removeAt(-1), std::out_of_range);
    EXPECT_THROW(list.removeAt(n), std::out_of_range);
    EXPECT_THROW(list.insert(-1, "x"), std::out_of_range);
    EXPECT_THROW(list.insert(n + 1, "x"), std::out_of_range);
    EXPECT_EQ(list.toVector(), before);
    EXPECT_THROW(ItemList().at(0), std::out_of_range);
    EXPECT_THROW(ItemList().removeAt(0), std::out_of_range);
}

// Items written into one text read back as given (an empty one too), and the list takes
// edits and searches from there as from texts of their own.
TEST(PackedItemList, ReadsEditsAndSearchesAsGiven)
{
    common::PackedItems packed;
    packed.reserve(3, 32);
    packed.add("01/02/2026").add(" ").add("10:00:00").endItem();
    packed.endItem();
    packed.add("X").endItem();
    ItemList list;
    list.assign(std::move(packed));
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.at(0), "01/02/2026 10:00:00");
    EXPECT_EQ(list.at(1), "");
    EXPECT_EQ(list.at(2), "X");
    EXPECT_THROW(list.at(3), std::out_of_range);
    EXPECT_THROW(list.at(-1), std::out_of_range);
    EXPECT_EQ(list.toVector(), (std::vector<std::string>{"01/02/2026 10:00:00", "", "X"}));

    list.removeAt(0);
    list.append("y");
    EXPECT_EQ(list.toVector(), (std::vector<std::string>{"", "X", "y"}));
    EXPECT_EQ(list.indexOfIgnoringCase("x"), 1);
    EXPECT_EQ(list.indexOfNamePart(""), 0);

    // Given packed once searched: the searches still find the new items.
    common::PackedItems again;
    again.add("bob 1").endItem();
    list.assign(std::move(again));
    EXPECT_EQ(list.indexOfNamePart("bob"), 0);
    EXPECT_EQ(list.indexOfIgnoringCase("X"), -1);
    list.clear();
    EXPECT_TRUE(list.empty());
}

// The obvious implementation, to hold the real one against.
struct NaiveList {
    std::vector<std::string> items;

    int indexOfNamePart(std::string_view name) const
    {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto blank = items[i].find(' ');
            if (items[i].substr(0, blank) == name)
                return static_cast<int>(i);
        }
        return -1;
    }
    int indexOfIgnoringCase(std::string_view item) const
    {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (common::equalsIgnoringCase(items[i], item))
                return static_cast<int>(i);
        return -1;
    }
};

// The list is a plain vector until its first search and indexed from then on; both states
// must behave alike, so one run searches at every step and one edits long before its first
// search.
class ItemListModel : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ItemListModel, RandomEditsKeepOrderAndLookupsRight)
{
    const auto [firstSearch, searchEvery] = GetParam();
    // Few distinct texts, so that duplicates and case variants are everywhere.
    const std::vector<std::string> pool = {"bob",        "Bob",     "BOB 3", "bob winner",
                                           "alice",      "alice 1", "Alice", "\xC9lise",
                                           "\xE9lise w", " x",      "carol", "dave"};
    const std::vector<std::string> queries = {
        "bob",      "Bob",        "BOB", "bob winner", "alice", "ALICE 1", "\xC9lise",
        "\xE9lise", "\xC9LISE W", "",    " x",         "carol", "dave",    "eve"};
    std::mt19937 random(7);
    ItemList list;
    NaiveList model;
    for (int step = 0; step < 4000; ++step) {
        const auto& item = pool[random() % pool.size()];
        const int n = static_cast<int>(model.items.size());
        const unsigned op = random() % 100;
        std::string what;
        if (op < 30) {
            what = "append " + item;
            list.append(item);
            model.items.push_back(item);
        } else if (op < 55) {
            what = "insert at 0 " + item;
            list.insert(0, item);
            model.items.insert(model.items.begin(), item);
        } else if (op < 60) {
            const int at = static_cast<int>(random() % (n + 1));
            what = "insert at " + std::to_string(at) + " " + item;
            list.insert(at, item);
            model.items.insert(model.items.begin() + at, item);
        } else if (op < 98) {
            if (n == 0)
                continue;
            const int at = static_cast<int>(random() % n);
            what = "remove at " + std::to_string(at);
            list.removeAt(at);
            model.items.erase(model.items.begin() + at);
        } else if (op < 99) {
            what = "clear";
            list.clear();
            model.items.clear();
        } else {
            std::vector<std::string> fresh(random() % 20);
            for (auto& s : fresh)
                s = pool[random() % pool.size()];
            // Given packed (as a records list is) or as texts: the edits and searches that
            // follow behave alike.
            const bool packed = random() % 2 != 0;
            what = (packed ? "assign packed " : "assign ") + std::to_string(fresh.size());
            if (packed) {
                common::PackedItems items;
                for (const auto& s : fresh)
                    items.add(s).endItem();
                list.assign(std::move(items));
            } else {
                list.assign(fresh);
            }
            model.items = fresh;
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        ASSERT_EQ(list.count(), static_cast<int>(model.items.size()));
        ASSERT_EQ(list.toVector(), model.items);
        for (int i = 0; i < list.count(); ++i)
            ASSERT_EQ(list.at(i), model.items[static_cast<std::size_t>(i)]) << "at(" << i << ")";
        if (step < firstSearch || step % searchEvery != 0)
            continue;
        for (const auto& q : queries) {
            ASSERT_EQ(list.indexOfNamePart(q), model.indexOfNamePart(q)) << "name part " << q;
            ASSERT_EQ(list.indexOfIgnoringCase(q), model.indexOfIgnoringCase(q)) << "item " << q;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SearchedEarlyOrLate, ItemListModel,
                         ::testing::Values(std::pair{0, 1}, std::pair{2500, 7}));

// Long runs of one kind of edit: the list fills up at one end or the other far beyond any
// room kept there, empties out from the front or at random (leaving more removed items than
// live ones) and fills again, with every text repeated many times, so that the first of
// equal items keeps moving while the storage underneath is laid out anew.
TEST(ItemListBursts, RunsOfEditsAtEitherEndKeepOrderAndLookupsRight)
{
    const std::vector<std::string> pool = {"bob",     "Bob",      "bob 2",    "BOB", "alice",
                                           "Alice x", "\xC9lise", "\xE9LISE", " x",  ""};
    const std::vector<std::string> queries = {"bob",      "BOB",      "Bob", "alice", "ALICE X",
                                              "\xE9lise", "\xC9lise", "",    " x",    "eve"};
    std::mt19937 random(11);
    ItemList list;
    list.indexOfNamePart("");
    NaiveList model;
    for (int run = 0; run < 300; ++run) {
        const unsigned kind = random() % 5;
        const int length = 1 + static_cast<int>(random() % 400);
        for (int k = 0; k < length; ++k) {
            const auto& item = pool[random() % pool.size()];
            const int n = static_cast<int>(model.items.size());
            if (kind == 0) {
                list.append(item);
                model.items.push_back(item);
            } else if (kind == 1) {
                list.insert(0, item);
                model.items.insert(model.items.begin(), item);
            } else if (n == 0) {
                break;
            } else if (kind == 2) {
                list.removeAt(0);
                model.items.erase(model.items.begin());
            } else if (kind == 3) {
                const int at = static_cast<int>(random() % n);
                list.removeAt(at);
                model.items.erase(model.items.begin() + at);
            } else {
                // What a player's departure does: find, then remove what was found.
                const int at = list.indexOfIgnoringCase(item);
                ASSERT_EQ(at, model.indexOfIgnoringCase(item)) << "run " << run;
                if (at < 0)
                    continue;
                EXPECT_EQ(list.at(at), model.items[static_cast<std::size_t>(at)]);
                list.removeAt(at);
                model.items.erase(model.items.begin() + at);
            }
        }
        SCOPED_TRACE("run " + std::to_string(run) + " of kind " + std::to_string(kind));
        ASSERT_EQ(list.toVector(), model.items);
        for (int i = 0; i < list.count(); ++i)
            ASSERT_EQ(list.at(i), model.items[static_cast<std::size_t>(i)]) << "at(" << i << ")";
        for (const auto& q : queries) {
            ASSERT_EQ(list.indexOfNamePart(q), model.indexOfNamePart(q)) << "name part " << q;
            ASSERT_EQ(list.indexOfIgnoringCase(q), model.indexOfIgnoringCase(q)) << "item " << q;
        }
    }
}

// Players leave from one end until few are left: the list lets go of that end and hands the
// same places out again to newcomers there, some of them the very texts (or letter-case twins)
// that left, and some of those into the very places they left (where exactly depends on when the
// list lets go, so newcomers start at every one of the last few to leave in turn). None of those
// that left may be found where a newcomer now sits, and the newcomers are found in order with the
// ones that stayed.
TEST(ItemListRemovals, AnEndGivenUpTakesNewcomersAndFindsOnlyThem)
{
    struct Case {
        const char* name;
        bool front; // leave and come back at the front, or at the back
        bool keepFirst; // the user's own entry stays at the top all along
    };
    const Case cases[] = {{"front", true, false}, {"back", false, false},
                          {"back under the user's entry", false, true},
                          {"front under the user's entry", true, true}};
    auto name = [](int i) { return 'p' + std::to_string(i); };
    for (const Case& c : cases)
        for (int skip = 0; skip < 24; ++skip) {
            SCOPED_TRACE(std::string(c.name) + ", newcomers from the " + std::to_string(skip) +
                         "th last to leave");
            ItemList list;
            NaiveList model;
            list.indexOfNamePart("");
            if (c.keepFirst) {
                list.append("alice");
                model.items.push_back("alice");
            }
            for (int i = 0; i < 1000; ++i) {
                list.append(name(i));
                model.items.push_back(name(i));
            }
            const int top = c.keepFirst ? 1 : 0;
            for (int left = 0; left < 950; ++left) {
                const int at = c.front ? top : static_cast<int>(model.items.size()) - 1;
                list.removeAt(at);
                model.items.erase(model.items.begin() + at);
            }
            std::vector<std::string> newcomers;
            for (int k = skip; k < skip + 8; ++k)
                newcomers.push_back(name(c.front ? 949 - k : 50 + k));
            for (const std::string& item :
                 {name(3), std::string("P4"), name(960), name(3), name(999), std::string("p5 x")})
                newcomers.push_back(item);
            for (const auto& item : newcomers) {
                if (c.front) {
                    list.insert(top, item);
                    model.items.insert(model.items.begin() + top, item);
                } else {
                    list.append(item);
                    model.items.push_back(item);
                }
                ASSERT_EQ(list.toVector(), model.items);
                for (const auto& q : newcomers) {
                    const std::string_view part = common::namePart(q);
                    ASSERT_EQ(list.indexOfNamePart(part), model.indexOfNamePart(part)) << q;
                    ASSERT_EQ(list.indexOfIgnoringCase(q), model.indexOfIgnoringCase(q)) << q;
                }
            }
            for (int i = 0; i < 1000; ++i) {
                ASSERT_EQ(list.indexOfNamePart(name(i)), model.indexOfNamePart(name(i))) << i;
                ASSERT_EQ(list.indexOfIgnoringCase(name(i)), model.indexOfIgnoringCase(name(i)))
                    << i;
            }
            for (const char* q : {"P4", "p5", "p5 X", "alice"}) {
                ASSERT_EQ(list.indexOfNamePart(q), model.indexOfNamePart(q)) << q;
                ASSERT_EQ(list.indexOfIgnoringCase(q), model.indexOfIgnoringCase(q)) << q;
            }
        }
}

// A key worked out once finds what the text itself finds, in either list, and whatever is added
// after a lookup of another text is found by its own text.
TEST_F(PlayerList, KeysFindWhatTheirTextsFind)
{
    ItemList other;
    other.assign({"Bob", "carol", "bob z"});
    for (const char* text : {"bob", "Bob", "BOB", "bob loser", "carol", " lead", "", "\xE9lise",
                             "\xC9LISE X", "eve", "bob z"}) {
        const ItemList::Key key(text);
        EXPECT_EQ(list.indexOfNamePart(key), list.indexOfNamePart(text)) << text;
        EXPECT_EQ(list.indexOfIgnoringCase(key), list.indexOfIgnoringCase(text)) << text;
        EXPECT_EQ(other.indexOfNamePart(key), other.indexOfNamePart(text)) << text;
        EXPECT_EQ(other.indexOfIgnoringCase(key), other.indexOfIgnoringCase(text)) << text;
    }
    // Looked up under one text, then another one added (the empty one too).
    for (const char* added : {"Dave", "dave x", ""}) {
        EXPECT_EQ(other.indexOfIgnoringCase(ItemList::Key("zed")), -1);
        EXPECT_EQ(other.indexOfNamePart(ItemList::Key("zed")), -1);
        other.append(added);
        EXPECT_EQ(other.indexOfNamePart(common::namePart(added)), other.count() - 1) << added;
        EXPECT_EQ(other.indexOfIgnoringCase(added), other.count() - 1) << added;
    }
    EXPECT_EQ(other.indexOfNamePart(ItemList::Key("dave")), 4);
    EXPECT_EQ(other.indexOfNamePart(ItemList::Key("Dave")), 3);
    EXPECT_EQ(other.indexOfIgnoringCase(ItemList::Key("DAVE X")), 4);
    EXPECT_EQ(other.indexOfIgnoringCase(ItemList::Key("zed")), -1);
}

// A crowd large enough that its slots come from chunks of huge pages as well as from the heap,
// joining at one end and leaving from one end (or from behind the first, who stays), twice over
// (the second crowd takes the chunks the first left spare, and around the first it lands in new
// blocks beyond the ones let go): the items stay in order and are found where they are.
TEST(ItemListBursts, ACrowdComingAndGoingAtEitherEndKeepsOrderAndLookupsRight)
{
    enum class Leave { FromFront, FromBack, BehindTheFirst };
    const struct {
        const char* name;
        bool joinAtFront;
        Leave leave;
    } cases[] = {{"join at the back, leave from the front", false, Leave::FromFront},
                 {"join at the back, leave from the back", false, Leave::FromBack},
                 {"join at the front, leave from the front", true, Leave::FromFront},
                 {"join at the front, leave from the back", true, Leave::FromBack},
                 {"join at the back, leave from behind the first", false, Leave::BehindTheFirst},
                 {"join at the front, leave from behind the first", true, Leave::BehindTheFirst}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemList list;
        std::deque<std::string> model;
        list.indexOfNamePart("");
        const auto check = [&](const std::string& when) {
            SCOPED_TRACE(when);
            ASSERT_EQ(list.toVector(), std::vector<std::string>(model.begin(), model.end()));
            for (std::size_t i = 0; i < model.size(); i += 997) {
                ASSERT_EQ(list.at(static_cast<int>(i)), model[i]);
                ASSERT_EQ(list.indexOfNamePart(model[i]), static_cast<int>(i)) << model[i];
                ASSERT_EQ(list.indexOfIgnoringCase(model[i]), static_cast<int>(i)) << model[i];
            }
        };
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 40000; ++i) {
                std::string item = 'p' + std::to_string(round) + '-' + std::to_string(i);
                if (c.joinAtFront) {
                    list.insert(0, item);
                    model.push_front(std::move(item));
                } else {
                    list.append(item);
                    model.push_back(std::move(item));
                }
            }
            check("round " + std::to_string(round) + " filled");
            const std::string firstToLeave = c.leave == Leave::FromFront ? model.front()
                                             : c.leave == Leave::FromBack ? model.back()
                                                                          : model[1];
            for (int i = 0; i < 35000; ++i) {
                if (c.leave == Leave::FromFront) {
                    list.removeAt(0);
                    model.pop_front();
                } else if (c.leave == Leave::FromBack) {
                    list.removeAt(list.count() - 1);
                    model.pop_back();
                } else {
                    list.removeAt(1);
                    model.erase(model.begin() + 1);
                }
            }
            check("round " + std::to_string(round) + " emptied");
            EXPECT_EQ(list.indexOfNamePart(firstToLeave), -1) << firstToLeave;
            EXPECT_EQ(list.indexOfIgnoringCase(firstToLeave), -1) << firstToLeave;
        }
    }
}

// Many distinct texts, so that the lookup tables grow and removals shift entries that
// collided with the removed one.
TEST(ItemListBursts, ManyDistinctNamesComeAndGo)
{
    ItemList list;
    NaiveList model;
    list.indexOfNamePart("");
    auto name = [](int i) { return 'p' + std::to_string(i); };
    for (int i = 0; i < 3000; ++i) {
        list.append(name(i) + " 1");
        model.items.push_back(name(i) + " 1");
    }
    std::mt19937 random(5);
    for (int step = 0; step < 4000; ++step) {
        const int who = static_cast<int>(random() % 4000);
        const int at = list.indexOfNamePart(name(who));
        ASSERT_EQ(at, model.indexOfNamePart(name(who))) << "step " << step;
        if (at >= 0) {
            list.removeAt(at);
            model.items.erase(model.items.begin() + at);
        } else if (who % 2 == 0) {
            list.insert(0, name(who));
            model.items.insert(model.items.begin(), name(who));
        } else {
            list.append(name(who));
            model.items.push_back(name(who));
        }
    }
    ASSERT_EQ(list.toVector(), model.items);
    for (int who = 0; who < 4000; ++who) {
        ASSERT_EQ(list.indexOfNamePart(name(who)), model.indexOfNamePart(name(who))) << who;
        ASSERT_EQ(list.indexOfIgnoringCase(name(who)), model.indexOfIgnoringCase(name(who))) << who;
    }

    // A handful of players at a time, always different ones: the table stays small, so its
    // clusters run past its end and back to its start all the time.
    list.clear();
    model.items.clear();
    for (int step = 0; step < 20000; ++step) {
        if (model.items.size() < 6) {
            const auto item = name(static_cast<int>(random() % 100000));
            list.append(item);
            model.items.push_back(item);
        } else {
            const auto& leaving = model.items[random() % model.items.size()];
            const int at = list.indexOfNamePart(leaving);
            ASSERT_EQ(at, model.indexOfNamePart(leaving)) << "step " << step;
            list.removeAt(at);
            model.items.erase(model.items.begin() + at);
        }
        for (const auto& item : model.items)
            ASSERT_EQ(list.indexOfIgnoringCase(item), model.indexOfIgnoringCase(item))
                << "step " << step << ": " << item;
    }
}

using common::platform::residentBytes;

// A crowded room that empties gives its memory back to the system at the program's next idle
// moment (here, as the event loop would run it). A block freed before the room filled makes
// glibc keep the list's big arrays in its heap too, and a block allocated after them (a
// message, a widget) holds the heap's top in place: nothing of the list goes back by itself.
TEST(ItemListMemory, AnEmptiedCrowdedListGivesItsMemoryBackWhenIdle)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's heap keeps freed blocks in quarantine and shadows every page.
    GTEST_SKIP() << "the heap is not glibc's own here";
#endif
    if (residentBytes() == 0)
        GTEST_SKIP() << "no /proc/self/statm here";
    struct Case {
        const char* how;
        std::function<void(ItemList&)> empty;
        int left;
    };
    const Case cases[] = {
        {"players leave in the order they came",
         [](ItemList& list) {
             while (!list.empty())
                 list.removeAt(0);
         },
         0},
        {"the last comers leave first",
         [](ItemList& list) {
             while (!list.empty())
                 list.removeAt(list.count() - 1);
         },
         0},
        {"all but the first leave, in the order they came",
         [](ItemList& list) {
             while (list.count() > 1)
                 list.removeAt(1);
         },
         1},
        {"the room is cleared", [](ItemList& list) { list.clear(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        {
            void* burst = std::malloc(std::size_t{8} << 20);
            ASSERT_NE(burst, nullptr);
            static_cast<volatile char*>(burst)[0] = 1;
            std::free(burst);
        }
        common::platform::releaseFreedMemoryIfAsked();
        const long before = residentBytes();
        ItemList list;
        list.indexOfNamePart("");
        for (int i = 0; i < 100000; ++i)
            list.append("player" + std::to_string(i));
        ASSERT_EQ(list.indexOfNamePart("player99999"), 99999);
        auto pin = std::make_unique<char[]>(64);
        static_cast<volatile char*>(pin.get())[0] = 1;
        const long full = residentBytes();
        // The slots alone take some 48 bytes a player: the list is really resident.
        ASSERT_GT(full - before, 4L << 20);

        c.empty(list);
        EXPECT_EQ(list.count(), c.left);
        EXPECT_TRUE(common::platform::releaseFreedMemoryIfAsked());
        const long released = residentBytes();
        EXPECT_LT(released - before, (full - before) / 4)
            << "filled: +" << (full - before) << " bytes, released: +" << (released - before);
    }
}

// Only a crowded room that empties asks for a release; a small room coming and going asks for
// no walk over the heap.
TEST(ItemListMemory, OnlyAnEmptiedCrowdedListAsksForARelease)
{
    const struct {
        int players;
        bool asks;
    } cases[] = {{1000, false}, {100000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.players);
        common::platform::releaseFreedMemoryIfAsked();
        ItemList list;
        list.indexOfNamePart("");
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < c.players; ++i)
                list.append("player" + std::to_string(i));
            while (!list.empty())
                list.removeAt(0);
            EXPECT_EQ(common::platform::releaseFreedMemoryIfAsked(), c.asks) << "round " << round;
        }
    }
}

} // namespace
