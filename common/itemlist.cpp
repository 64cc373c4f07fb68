#include "itemlist.h"

#include "platform.h"
#include "text.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <stdexcept>

#include <absl/container/flat_hash_set.h>

namespace common {

namespace {

// An indexed list keeps its items in a slot array in list order, with room at both ends;
// a removal leaves its slot empty. A Fenwick tree over the occupied slots turns a slot into
// its index and back, and two hash tables map each lookup text to the first slot holding it,
// the slots of equal texts being chained. Nothing is allocated per item beyond its text.

// Where an item sits: its slot's number, unchanged when the slot array grows at either end
// (only a compaction renumbers). Slot order is item order, so the smallest position among
// equal texts is the first of them.
using Pos = std::int64_t;
constexpr Pos kDead = std::numeric_limits<Pos>::min();
// Room kept at an end after the slot array is laid out anew, at the least.
constexpr std::size_t kMinRoom = 16;
// A list whose slot array has been this large hands the freed memory back once it is laid out
// small again (a sixteenth of that): once per crowded room that empties, not at every step
// down, since the trim walks the whole heap.
constexpr std::size_t kLargeLayout = std::size_t{1} << 20;

[[noreturn]] void throwBadIndex(int index)
{
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

void checkIndex(int index, std::size_t size)
{
    if (index < 0 || static_cast<std::size_t>(index) >= size)
        throwBadIndex(index);
}

// The hash of foldCase(text) without building that string for the usual short item.
std::size_t foldedHash(std::string_view text)
{
    char folded[64];
    if (text.size() > sizeof folded)
        return std::hash<std::string_view>{}(foldCase(text));
    for (std::size_t i = 0; i < text.size(); ++i)
        folded[i] = foldCase(text[i]);
    return std::hash<std::string_view>{}(std::string_view(folded, text.size()));
}

// An item, and its neighbours among the items with the same name part / the same folded
// text: two circular lists in slot order, so the head is the first of them and head's `prev`
// the last.
struct Slot {
    std::string text;
    Pos nextName = kDead; // kDead: a removed item's slot
    Pos prevName = kDead;
    Pos nextFold = kDead;
    Pos prevFold = kDead;
};

// Counts of occupied slots (a Fenwick tree): position of the k-th item and the index of an
// item's slot in O(log n) over one contiguous array.
class SlotCounts final {
public:
    void reset(const std::vector<Slot>& slots)
    {
        const std::size_t n = slots.size();
        // A fresh array, so that a list laid out smaller gives the memory back.
        m_tree = std::vector<int>(n + 1, 0);
        for (std::size_t i = 1; i <= n; ++i) {
            m_tree[i] += slots[i - 1].nextName != kDead ? 1 : 0;
            if (const std::size_t up = i + (i & (~i + 1)); up <= n)
                m_tree[up] += m_tree[i];
        }
        m_top = n == 0 ? 0 : std::bit_floor(n);
    }

    void add(std::size_t slot, int delta)
    {
        for (std::size_t i = slot + 1; i < m_tree.size(); i += i & (~i + 1))
            m_tree[i] += delta;
    }

    // Occupied slots before `slot`.
    int before(std::size_t slot) const
    {
        int sum = 0;
        for (std::size_t i = slot; i > 0; i &= i - 1)
            sum += m_tree[i];
        return sum;
    }

    // The slot of the item at `index` (which must exist).
    std::size_t select(int index) const
    {
        std::size_t slot = 0;
        int rest = index + 1;
        for (std::size_t step = m_top; step > 0; step >>= 1) {
            const std::size_t next = slot + step;
            if (next < m_tree.size() && m_tree[next] < rest) {
                slot = next;
                rest -= m_tree[next];
            }
        }
        return slot;
    }

private:
    std::vector<int> m_tree; // 1-based
    std::size_t m_top = 0;
};

// Which slot heads the items of each distinct lookup text: a flat hash set (no node per text,
// one probe group per search) of entries that keep their text's hash, so that neither growth
// nor a probe past other texts reads their items; a search compares the text through the slot
// array. A std::unordered_set of positions was tried: its node per text and the dependent loads
// through it made the messages of a 100,000-player room up to 60% slower. Open addressing
// written here (linear probing, backward-shift deletion) was measured beside this set and was
// no faster at any size, slower at 100,000 items.
class TextIndex final {
public:
    struct Entry {
        std::size_t hash = 0;
        // The head of the text's items: it changes in place (a new first item, the first one
        // removed), the entry staying where it is.
        mutable Pos pos = kDead;
    };

    void reset(std::size_t items)
    {
        m_set.clear();
        m_set.reserve(items);
    }

    template <class Same> Entry* find(std::size_t hash, Same same)
    {
        const auto it = m_set.find(Probe<Same>{hash, &same});
        return it == m_set.end() ? nullptr : const_cast<Entry*>(&*it);
    }

    void insert(std::size_t hash, Pos pos) { m_set.insert(Entry{hash, pos}); }

private:
    template <class Same> struct Probe {
        std::size_t hash;
        Same* same;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const Entry& e) const { return e.hash; }
        template <class Same> std::size_t operator()(const Probe<Same>& p) const { return p.hash; }
    };
    struct Eq {
        using is_transparent = void;
        bool operator()(const Entry& a, const Entry& b) const
        {
            return a.hash == b.hash && a.pos == b.pos;
        }
        template <class Same> bool operator()(const Entry& a, const Probe<Same>& p) const
        {
            return a.hash == p.hash && (*p.same)(a.pos);
        }
        template <class Same> bool operator()(const Probe<Same>& p, const Entry& a) const
        {
            return (*this)(a, p);
        }
    };
    absl::flat_hash_set<Entry, Hash, Eq> m_set;
};

} // namespace

struct ItemList::Impl {
    // Slots [first, last) have been used; those before and after are room to grow into.
    std::vector<Slot> slots;
    SlotCounts counts;
    Pos base = 0; // position of slots[0]
    std::size_t first = 0;
    std::size_t last = 0;
    int live = 0;
    // Name parts as written, and whole items with letter case ignored.
    TextIndex byName;
    TextIndex byFold;
    // The slot of the item a lookup found last, for the removal or read that usually follows;
    // any edit forgets it.
    mutable int foundIndex = -1;
    mutable std::size_t foundSlot = 0;
    // The largest the slot array has been since memory was last handed back.
    std::size_t largest = 0;

    explicit Impl(std::vector<std::string> items) { layOut(std::move(items)); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    Slot& slot(Pos pos) { return slots[static_cast<std::size_t>(pos - base)]; }
    const Slot& slot(Pos pos) const { return slots[static_cast<std::size_t>(pos - base)]; }
    const std::string& text(Pos pos) const { return slot(pos).text; }
    Pos posOf(std::size_t index) const { return base + static_cast<Pos>(index); }

    // Everything anew from `items`, in order, with room at both ends.
    void layOut(std::vector<std::string> items)
    {
        const std::size_t n = items.size();
        byName.reset(n);
        byFold.reset(n);
        slots = std::vector<Slot>(std::max(n / 2, kMinRoom) + n + std::max(n, kMinRoom));
        first = last = std::max(n / 2, kMinRoom);
        base = 0;
        for (auto& item : items) {
            slots[last].text = std::move(item);
            link(posOf(last++), false);
        }
        live = static_cast<int>(n);
        counts.reset(slots);
        foundIndex = -1;
        // A crowded room that empties leaves the allocator holding what its players took.
        const std::size_t bytes = slots.size() * sizeof(Slot);
        largest = std::max(largest, bytes);
        if (largest >= kLargeLayout && bytes < kLargeLayout / 16) {
            largest = bytes;
            platform::releaseFreedMemory();
        }
    }

    // Room for one more item at the front or the back: either the removed items' slots are
    // squeezed out (when they are the majority, so that the work is paid for by the removals)
    // or the array grows at that end, keeping every position.
    void makeRoom(bool atFront)
    {
        const std::size_t used = last - first;
        if (used - static_cast<std::size_t>(live) > static_cast<std::size_t>(live)) {
            layOut(takeItems());
            return;
        }
        const std::size_t front = atFront ? std::max(used, kMinRoom) : first;
        const std::size_t back = atFront ? slots.size() - last : std::max(used, kMinRoom);
        std::vector<Slot> grown(front + used + back);
        std::move(slots.begin() + static_cast<std::ptrdiff_t>(first),
                  slots.begin() + static_cast<std::ptrdiff_t>(last),
                  grown.begin() + static_cast<std::ptrdiff_t>(front));
        base += static_cast<Pos>(first) - static_cast<Pos>(front);
        slots = std::move(grown);
        largest = std::max(largest, slots.size() * sizeof(Slot));
        first = front;
        last = front + used;
        counts.reset(slots);
    }

    // The live items, moved out, for a layout anew.
    std::vector<std::string> takeItems()
    {
        std::vector<std::string> kept;
        kept.reserve(static_cast<std::size_t>(live));
        for (std::size_t i = first; i < last; ++i)
            if (slots[i].nextName != kDead)
                kept.push_back(std::move(slots[i].text));
        return kept;
    }

    std::vector<std::string> items() const
    {
        std::vector<std::string> out;
        out.reserve(static_cast<std::size_t>(live));
        for (std::size_t i = first; i < last; ++i)
            if (slots[i].nextName != kDead)
                out.push_back(slots[i].text);
        return out;
    }

    static std::size_t nameHash(std::string_view text)
    {
        return std::hash<std::string_view>{}(namePart(text));
    }
    // An entry may still name a removed item's slot (see unlinkFrom): never a match.
    bool alive(Pos pos) const { return slot(pos).nextName != kDead; }
    TextIndex::Entry* findName(std::size_t hash, std::string_view name)
    {
        return byName.find(hash, [&](Pos p) { return alive(p) && namePart(text(p)) == name; });
    }
    TextIndex::Entry* findFold(std::size_t hash, std::string_view item)
    {
        return byFold.find(hash,
                           [&](Pos p) { return alive(p) && equalsIgnoringCase(text(p), item); });
    }

    // Into the text's list of `index`, as its last or (asHead) as its first.
    void linkInto(TextIndex& index, TextIndex::Entry* entry, std::size_t hash, Pos pos,
                  Pos Slot::*next, Pos Slot::*prev, bool asHead)
    {
        Slot& s = slot(pos);
        if (!entry) {
            s.*next = s.*prev = pos;
            index.insert(hash, pos);
            return;
        }
        const Pos head = entry->pos;
        const Pos tail = slot(head).*prev;
        s.*prev = tail;
        s.*next = head;
        slot(tail).*next = pos;
        slot(head).*prev = pos;
        if (asHead)
            entry->pos = pos;
    }

    // Out of the text's list of an index. The last item of its text leaves its entry behind,
    // naming a slot that no search takes: finding that entry to erase it would cost a cache
    // miss per removal in a big list (the lookup that found the item went through the other
    // index). Positions are not reused until the slots are laid out anew, which rebuilds both
    // indexes, so such entries never outnumber the removed slots.
    template <class Find>
    void unlinkFrom(Find find, Pos pos, Pos Slot::*next, Pos Slot::*prev)
    {
        Slot& s = slot(pos);
        const Pos after = s.*next;
        const Pos before = s.*prev;
        if (after == pos)
            return;
        // The head is the only one whose predecessor (the last) comes after it.
        if (before > pos)
            find()->pos = after;
        slot(before).*next = after;
        slot(after).*prev = before;
    }

    void link(Pos pos, bool asHead)
    {
        const std::string_view item = slot(pos).text;
        const std::size_t name = nameHash(item);
        linkInto(byName, findName(name, namePart(item)), name, pos, &Slot::nextName,
                 &Slot::prevName, asHead);
        const std::size_t folded = foldedHash(item);
        linkInto(byFold, findFold(folded, item), folded, pos, &Slot::nextFold, &Slot::prevFold,
                 asHead);
    }

    void append(std::string item)
    {
        if (last == slots.size())
            makeRoom(false);
        slots[last].text = std::move(item);
        link(posOf(last), false);
        counts.add(last++, 1);
        ++live;
        foundIndex = -1;
    }

    void prepend(std::string item)
    {
        if (first == 0)
            makeRoom(true);
        slots[--first].text = std::move(item);
        link(posOf(first), true);
        counts.add(first, 1);
        ++live;
        foundIndex = -1;
    }

    std::size_t slotAt(int index) const
    {
        checkIndex(index, static_cast<std::size_t>(live));
        if (index == foundIndex)
            return foundSlot;
        return counts.select(index);
    }

    void removeAt(int index)
    {
        const std::size_t at = slotAt(index);
        const Pos pos = posOf(at);
        const std::string_view item = slots[at].text;
        unlinkFrom([&] { return findName(nameHash(item), namePart(item)); }, pos, &Slot::nextName,
                   &Slot::prevName);
        unlinkFrom([&] { return findFold(foldedHash(item), item); }, pos, &Slot::nextFold,
                   &Slot::prevFold);
        slots[at] = Slot{};
        counts.add(at, -1);
        --live;
        foundIndex = -1;
        // A room that empties gives its memory back: once three in four used slots are
        // removed ones, the list is laid out anew at its size, paid for by those removals.
        const std::size_t used = last - first;
        if (used > 4 * kMinRoom && static_cast<std::size_t>(live) < used / 4)
            layOut(takeItems());
    }

    int indexOfSlot(const TextIndex::Entry* entry) const
    {
        if (!entry)
            return -1;
        foundSlot = static_cast<std::size_t>(entry->pos - base);
        foundIndex = counts.before(foundSlot);
        return foundIndex;
    }
};

ItemList::ItemList() = default;
ItemList::~ItemList() = default;

void ItemList::ensureIndexed() const
{
    if (m_impl)
        return;
    m_impl = std::make_unique<Impl>(std::move(m_plain));
    m_plain = {};
}

int ItemList::count() const
{
    return static_cast<int>(m_impl ? m_impl->live : static_cast<int>(m_plain.size()));
}

const std::string& ItemList::at(int index) const
{
    if (!m_impl) {
        checkIndex(index, m_plain.size());
        return m_plain[static_cast<std::size_t>(index)];
    }
    return m_impl->slots[m_impl->slotAt(index)].text;
}

std::vector<std::string> ItemList::toVector() const
{
    return m_impl ? m_impl->items() : m_plain;
}

void ItemList::append(std::string item)
{
    if (m_impl)
        m_impl->append(std::move(item));
    else
        m_plain.push_back(std::move(item));
}

void ItemList::insert(int index, std::string item)
{
    const int n = count();
    if (index < 0 || index > n)
        throwBadIndex(index);
    if (!m_impl) {
        m_plain.insert(m_plain.begin() + index, std::move(item));
        return;
    }
    if (index == n) {
        m_impl->append(std::move(item));
        return;
    }
    if (index == 0) {
        m_impl->prepend(std::move(item));
        return;
    }
    // Insertion in the middle renumbers everything; no caller in the game needs it often.
    auto all = m_impl->items();
    all.insert(all.begin() + index, std::move(item));
    m_impl->layOut(std::move(all));
}

void ItemList::removeAt(int index)
{
    if (!m_impl) {
        checkIndex(index, m_plain.size());
        m_plain.erase(m_plain.begin() + index);
        return;
    }
    m_impl->removeAt(index);
}

void ItemList::clear()
{
    // A list that has been searched will be searched again: it stays indexed.
    if (m_impl)
        m_impl->layOut({});
    m_plain.clear();
}

void ItemList::assign(std::vector<std::string> items)
{
    if (m_impl)
        m_impl->layOut(std::move(items));
    else
        m_plain = std::move(items);
}

int ItemList::indexOfNamePart(std::string_view name) const
{
    ensureIndexed();
    return m_impl->indexOfSlot(m_impl->findName(std::hash<std::string_view>{}(name), name));
}

int ItemList::indexOfIgnoringCase(std::string_view item) const
{
    ensureIndexed();
    return m_impl->indexOfSlot(m_impl->findFold(foldedHash(item), item));
}

} // namespace common
