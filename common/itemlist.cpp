#include "itemlist.h"

#include "platform.h"
#include "text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <new>
#include <limits>
#include <stdexcept>
#include <type_traits>

// absl's hashing brings in its Cord, one of whose headers includes <iostream> though nothing
// here prints: with libstdc++ that puts the standard streams' set-up (every facet of the classic
// locale, half a megabyte of the library's pages) into the start of every program linking the
// item list, the client before its first window among them. Its guard, taken in advance for
// these headers alone, leaves the streams out.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1
#define QUIZMINT_NO_IOSTREAM_FROM_ABSL
#endif
#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>
#include <absl/strings/string_view.h>
#ifdef QUIZMINT_NO_IOSTREAM_FROM_ABSL
#undef _GLIBCXX_IOSTREAM
#undef QUIZMINT_NO_IOSTREAM_FROM_ABSL
#endif

namespace common {

namespace {

// An indexed list keeps its items in slots numbered in list order, with room at both ends; a
// removal leaves its slot empty. A bit per slot marks the occupied ones, and counts of those bits
// turn a slot into its index and back. Two hash tables map each lookup text to the first slot
// holding it, the slots of equal texts being chained. Nothing is allocated per item beyond its
// text. A crowded room's list runs to hundreds of thousands of slots, so everything a message
// touches is laid out to take as few cache lines as it can: the slots come in fixed blocks that
// never move (growth at an end adds a block, it copies nothing), the occupancy fits the
// processor's nearer caches, and a table search reads its probe group and one entry.

// A slot's number. Slot numbers start in the middle of the range, so that either end can grow
// by billions before the list has to be renumbered (which a layout anew does).
using Pos = std::uint32_t;
constexpr Pos kNone = std::numeric_limits<Pos>::max();
constexpr Pos kOrigin = Pos{1} << 31;
// Slots per block (a power of two, so that a slot's block is a shift away).
constexpr unsigned kBlockBits = 8;
constexpr Pos kBlockSlots = Pos{1} << kBlockBits;
// How close to either end of the numbers a list may come before it is renumbered.
constexpr Pos kMargin = 4 * kBlockSlots;
// Below this many used slots, removed ones are never squeezed out.
constexpr std::size_t kMinUsed = 64;
// A list whose used slot numbers outnumber its items this many times over is laid out anew,
// however few of the blocks between them it still holds: the occupancy bits and the list of
// blocks grow with the numbers, not the items.
constexpr std::size_t kMostNumbersPerItem = 64;
// A list whose storage has been this large asks for the freed memory to be handed back once it
// is laid out small again (a sixteenth of that): once per crowded room that empties, not at
// every step down. The release walks the whole heap (a millisecond and more), so it waits for
// the program to be idle, after the burst of departures, and hands back with the list's slots
// whatever else the crowd brought along (its messages, its rows in the view).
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

// The hash of a text, as written or with letter case folded (equal for any two texts that
// equalsIgnoringCase takes as equal); the usual short item is folded on the stack.
std::uint64_t exactHash(std::string_view text)
{
    // absl's own string_view: Debian's absl does not take std::string_view for it, and would
    // hash a std::string_view through std::hash.
    return absl::Hash<absl::string_view>{}(absl::string_view(text.data(), text.size()));
}

std::uint64_t foldedHash(std::string_view text)
{
    char folded[64];
    if (text.size() > sizeof folded)
        return exactHash(foldCase(text));
    for (std::size_t i = 0; i < text.size(); ++i)
        folded[i] = foldCase(text[i]);
    return exactHash(std::string_view(folded, text.size()));
}

// Set bits of a word. std::popcount is a library call where the build may not assume the
// processor's instruction for it.
constexpr int bitsSet(std::uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// An item, and its neighbours among the items with the same name part / the same folded text:
// two circular lists in slot order, so the head is the first of them and head's `prev` the
// last.
struct Slot {
    std::string text;
    Pos nextName = kNone;
    Pos prevName = kNone;
    Pos nextFold = kNone;
    Pos prevFold = kNone;
};

// Which slots are occupied: a bit each, and counts of the set bits per 64-bit word in a Fenwick
// tree, for the index of a slot and the slot of an index in O(log n) over a few tens of
// kilobytes even for a crowded room. Covers a window of slot numbers that widens when an edit
// falls outside it.
class Occupancy final {
public:
    void reset(Pos low, Pos high)
    {
        m_bits.clear();
        rebuild(low, high);
    }

    // Makes sure slots [low, high), all the used ones, are covered: a new window around them
    // when they are not, without the bits of slots before or after them (none occupied).
    void cover(Pos low, Pos high)
    {
        if (low < m_base || static_cast<std::uint64_t>(high) > end())
            rebuild(low, high);
    }

    bool test(Pos pos) const { return (m_bits[word(pos)] >> bit(pos)) & 1; }

    // The first occupied slot from `pos` on, and the last one before `end`: a room that
    // empties from its front leaves tens of thousands of clear bits to pass (some slot on that
    // side must be occupied).
    Pos firstSet(Pos pos) const
    {
        std::size_t w = word(pos);
        std::uint64_t bits = m_bits[w] & (~std::uint64_t{0} << bit(pos));
        while (bits == 0)
            bits = m_bits[++w];
        return m_base + static_cast<Pos>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
    }
    Pos lastSet(Pos end) const
    {
        const Pos pos = end - 1;
        std::size_t w = word(pos);
        std::uint64_t bits = m_bits[w] & (~std::uint64_t{0} >> (63 - bit(pos)));
        while (bits == 0)
            bits = m_bits[--w];
        const auto top = static_cast<std::size_t>(63 - std::countl_zero(bits));
        return m_base + static_cast<Pos>(w * 64 + top);
    }

    void set(Pos pos)
    {
        m_bits[word(pos)] |= std::uint64_t{1} << bit(pos);
        add(word(pos), 1);
    }

    void clear(Pos pos)
    {
        m_bits[word(pos)] &= ~(std::uint64_t{1} << bit(pos));
        add(word(pos), -1);
    }

    // Occupied slots before `pos`.
    int before(Pos pos) const
    {
        const std::size_t w = word(pos);
        int sum = bitsSet(m_bits[w] & ((std::uint64_t{1} << bit(pos)) - 1));
        for (std::size_t i = w; i > 0; i &= i - 1)
            sum += m_tree[i];
        return sum;
    }

    // The slot of the item at `index` (which must exist).
    Pos select(int index) const
    {
        std::size_t w = 0;
        int rest = index;
        for (std::size_t step = m_top; step > 0; step >>= 1) {
            const std::size_t next = w + step;
            if (next < m_tree.size() && m_tree[next] <= rest) {
                w = next;
                rest -= m_tree[next];
            }
        }
        // Word w (0-based) holds it: the rest-th set bit of that word.
        std::uint64_t bits = m_bits[w];
        for (; rest > 0; --rest)
            bits &= bits - 1;
        return m_base + static_cast<Pos>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
    }

    std::size_t bytes() const { return m_bits.size() * 8 + m_tree.size() * sizeof(int); }

private:
    std::uint64_t end() const { return std::uint64_t{m_base} + m_bits.size() * 64; }
    std::size_t word(Pos pos) const { return (pos - m_base) >> 6; }
    static unsigned bit(Pos pos) { return pos & 63; }

    void add(std::size_t w, int delta)
    {
        for (std::size_t i = w + 1; i < m_tree.size(); i += i & (~i + 1))
            m_tree[i] += delta;
    }

    // A new window around [low, high), with as much room again at each end (within the slot
    // numbers), keeping the bits of the old window that fall in it.
    void rebuild(std::uint64_t low, std::uint64_t high)
    {
        const std::uint64_t room = std::max<std::uint64_t>(high - low, 1024);
        const std::uint64_t from = (low > room ? low - room : 0) & ~std::uint64_t{63};
        const std::uint64_t to = std::min<std::uint64_t>(high + room, std::uint64_t{1} << 32);
        const std::size_t words = static_cast<std::size_t>((to - from + 63) / 64);
        // Fresh arrays, so that a list laid out smaller gives the memory back.
        std::vector<std::uint64_t> bits(words, 0);
        for (std::size_t w = 0; w < m_bits.size(); ++w) {
            const std::uint64_t at = std::uint64_t{m_base} + 64 * w;
            if (at >= from && at < from + 64 * words)
                bits[static_cast<std::size_t>((at - from) / 64)] = m_bits[w];
        }
        m_bits = std::move(bits);
        m_base = static_cast<Pos>(from);
        m_tree = std::vector<int>(words + 1, 0);
        for (std::size_t i = 1; i <= words; ++i) {
            m_tree[i] += bitsSet(m_bits[i - 1]);
            if (const std::size_t up = i + (i & (~i + 1)); up <= words)
                m_tree[up] += m_tree[i];
        }
        m_top = std::bit_floor(words + 1);
    }

    Pos m_base = 0;
    std::vector<std::uint64_t> m_bits;
    std::vector<int> m_tree; // 1-based, over the words
    std::size_t m_top = 0;
};

// The slots, in blocks that stay where they are: slot number p lives in block (p >> kBlockBits)
// counted from the first block's number. A list that has grown large takes further blocks from
// chunks of memory in huge pages (platform::allocateLargeBlock), a chunk holding many blocks: a
// room that fills with a hundred thousand players would otherwise fault in over a thousand fresh
// small pages for its slots, which was most of what a newcomer to it cost over one in a small
// room. A chunk goes back to the system once none of its blocks is in use.
class SlotBlocks final {
public:
    SlotBlocks() = default;
    SlotBlocks(const SlotBlocks&) = delete;
    SlotBlocks& operator=(const SlotBlocks&) = delete;
    ~SlotBlocks() { reset(0, Held::Texts); }

    // What the slots hold when they are let go: texts, which are destroyed, or nothing (every
    // slot emptied or its text moved out), so that the blocks are given back unread (see trim).
    enum class Held { Texts, Nothing };
    void reset(Pos firstBlock, Held held)
    {
        for (Block& block : m_blocks)
            release(block, held == Held::Texts);
        m_blocks.clear();
        m_blocks.shrink_to_fit();
        m_first = firstBlock;
    }

    // Slot `pos` emptied: destroyed and made anew, so that it holds no memory of its own (an
    // assignment of an empty text may keep a long one's buffer) and its block can be given back
    // without a look at it (see trim).
    void empty(Pos pos)
    {
        Slot& s = (*this)[pos];
        std::destroy_at(&s);
        std::construct_at(&s);
    }

    Slot& operator[](Pos pos)
    {
        return m_blocks[(pos >> kBlockBits) - m_first].slots[pos & (kBlockSlots - 1)];
    }
    const Slot& operator[](Pos pos) const
    {
        return m_blocks[(pos >> kBlockBits) - m_first].slots[pos & (kBlockSlots - 1)];
    }

    // Makes sure slot `pos`, next to the used ones, exists: true when that took a new block.
    bool cover(Pos pos)
    {
        const Pos block = pos >> kBlockBits;
        const bool before = !m_blocks.empty() && block < m_first;
        if (!m_blocks.empty() && !before && block - m_first < m_blocks.size())
            return false;
        // Room first, so that the block made is never lost to a failed growth.
        if (m_blocks.size() == m_blocks.capacity())
            m_blocks.reserve(std::max<std::size_t>(8, 2 * m_blocks.size()));
        const Block made = newBlock();
        if (m_blocks.empty()) {
            m_first = block;
            m_blocks.push_back(made);
        } else if (before) {
            m_blocks.insert(m_blocks.begin(), made);
            --m_first;
        } else {
            m_blocks.push_back(made);
        }
        return true;
    }

    // Frees the blocks that hold none of slots [first, last), every slot of which has been
    // emptied. They are given back unread: a crowded room that empties from its front would
    // otherwise read megabytes of slots long out of the caches only to find nothing to free.
    void trim(Pos first, Pos last)
    {
        std::size_t lead = 0;
        while (lead < m_blocks.size() &&
               (first == last || m_first + lead < (first >> kBlockBits)))
            release(m_blocks[lead++], false);
        m_blocks.erase(m_blocks.begin(), m_blocks.begin() + static_cast<std::ptrdiff_t>(lead));
        m_first += static_cast<Pos>(lead);
        while (!m_blocks.empty() && m_first + m_blocks.size() - 1 > ((last - 1) >> kBlockBits)) {
            release(m_blocks.back(), false);
            m_blocks.pop_back();
        }
    }

    // Frees, unread, the blocks between the ones of `from` and `last` (both occupied) in which
    // `occupied` has no slot, every slot of theirs having been emptied: a room that empties
    // behind a player who stays (its first competitor, say) keeps its numbering, and no more
    // memory than its players need. A dropped block is never read again: none of its slots is
    // occupied, and growth at an end never comes to it.
    void dropEmpty(const Occupancy& occupied, Pos from, Pos last)
    {
        const Pos end = last >> kBlockBits;
        for (Pos block = (from >> kBlockBits) + 1; block < end;) {
            // The next occupied slot exists: `last` is one.
            const Pos taken = occupied.firstSet(block << kBlockBits) >> kBlockBits;
            for (; block < taken; ++block) {
                Block& b = m_blocks[block - m_first];
                if (!b.slots)
                    continue;
                release(b, false);
                b = {nullptr, nullptr};
                ++m_dropped;
            }
            block = taken + 1;
        }
    }

    // Slots in blocks dropped between occupied ones.
    std::size_t droppedSlots() const { return m_dropped * std::size_t{kBlockSlots}; }

    // What the blocks take, spare ones in chunks included.
    std::size_t bytes() const
    {
        return (m_blocks.size() - m_dropped + m_spare.size()) * kBlockBytes;
    }

private:
    struct Chunk {
        void* memory;
        std::size_t used; // blocks of it in the list
    };
    struct Block {
        Slot* slots;
        Chunk* chunk; // none: from the heap
    };
    static constexpr std::size_t kBlockBytes = sizeof(Slot) * kBlockSlots;
    static constexpr std::size_t kChunkBytes = std::size_t{2} << 20;
    static constexpr std::size_t kChunkBlocks = kChunkBytes / kBlockBytes;
    static_assert(kChunkBlocks > 1);
    // Blocks a list holds before further ones come from chunks: from some sixteen thousand
    // players on, when the list takes three quarters of a megabyte, it may hold up to a chunk's
    // worth of blocks unused.
    static constexpr std::size_t kChunkedFrom = 64;
    static_assert(std::is_nothrow_default_constructible_v<Slot>);

    Block newBlock()
    {
        Block block{nullptr, nullptr};
        if (m_blocks.size() >= kChunkedFrom)
            block = spareBlock();
        if (!block.slots)
            block.slots = std::allocator<Slot>().allocate(kBlockSlots);
        std::uninitialized_default_construct_n(block.slots, kBlockSlots);
        return block;
    }

    // A block from a chunk, a new chunk if none has one to spare; none if the system has no
    // memory for a chunk (the heap is tried then).
    Block spareBlock()
    {
        if (m_spare.empty()) {
            // Room for every block of every chunk, so that giving one back (as the list is
            // destroyed, too) never needs memory.
            if (m_chunks.size() == m_chunks.capacity())
                m_chunks.reserve(std::max<std::size_t>(4, 2 * m_chunks.size()));
            m_spare.reserve((m_chunks.size() + 1) * kChunkBlocks);
            auto held = std::make_unique<Chunk>(Chunk{nullptr, 0});
            held->memory = platform::allocateLargeBlock(kChunkBytes);
            if (!held->memory)
                return {nullptr, nullptr};
            Chunk* const chunk = held.get();
            m_chunks.push_back(std::move(held));
            // Taken from the back: in address order.
            for (std::size_t i = kChunkBlocks; i-- > 0;)
                m_spare.push_back({static_cast<Slot*>(chunk->memory) + i * kBlockSlots, chunk});
        }
        const Block block = m_spare.back();
        m_spare.pop_back();
        ++block.chunk->used;
        return block;
    }

    // `destroy`: the block's slots may hold texts (see empty). A dropped block is nothing.
    void release(Block& block, bool destroy)
    {
        if (!block.slots) {
            --m_dropped;
            return;
        }
        if (destroy)
            std::destroy_n(block.slots, kBlockSlots);
        if (!block.chunk) {
            std::allocator<Slot>().deallocate(block.slots, kBlockSlots);
            return;
        }
        Chunk* const chunk = block.chunk;
        if (--chunk->used > 0) {
            m_spare.push_back(block);
            return;
        }
        std::erase_if(m_spare, [chunk](const Block& spare) { return spare.chunk == chunk; });
        platform::freeLargeBlock(chunk->memory, kChunkBytes);
        std::erase_if(m_chunks, [chunk](const auto& held) { return held.get() == chunk; });
    }

    std::vector<Block> m_blocks;
    Pos m_first = 0;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::vector<Block> m_spare;
    std::size_t m_dropped = 0; // blocks of m_blocks dropped (see dropEmpty)
};

// The allocator of the lookup tables: a crowded list's table (a megabyte and more) in huge pages
// (platform::allocateLargeBlock), for the same reason as its slots' chunks; a smaller one from
// the heap.
template <class T> class TableAllocator {
public:
    using value_type = T;
    TableAllocator() = default;
    template <class U> TableAllocator(const TableAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (!large(n))
            return std::allocator<T>().allocate(n);
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        if (void* memory = platform::allocateLargeBlock(n * sizeof(T)))
            return static_cast<T*>(memory);
        throw std::bad_alloc();
    }
    void deallocate(T* memory, std::size_t n) noexcept
    {
        if (large(n))
            platform::freeLargeBlock(memory, n * sizeof(T));
        else
            std::allocator<T>().deallocate(memory, n);
    }

    template <class U> bool operator==(const TableAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const TableAllocator<U>&) const noexcept { return false; }

private:
    static bool large(std::size_t n) { return n >= (std::size_t{1} << 20) / sizeof(T); }
};

// A hint that `key` is about to be looked up in `set`. absl's prefetch only issues hints, and GCC
// 12 takes a call of it for one without effects and drops it, unless it is inlined into a
// function whose callers may not assume so: every prefetch of the item list goes through here.
// (Clang keeps such calls and knows no noipa.)
#if defined(__GNUC__) && !defined(__clang__)
#define QUIZMINT_KEEP_HINTS [[gnu::noipa, gnu::flatten]]
#else
#define QUIZMINT_KEEP_HINTS
#endif
template <class Set, class Key> QUIZMINT_KEEP_HINTS void prefetchIn(const Set& set, const Key& key)
{
    set.prefetch(key);
}

// Which slot heads the items of each distinct lookup text: a flat hash set (no node per text,
// one probe group per search) of entries that keep 32 bits of their text's hash, so that neither
// growth nor a probe past other texts reads their items; a search compares the text through the
// slots. Open addressing written here (buckets of one cache line, a search reading one line) was
// measured beside this set: fewer instructions, and faster at 1,000 items, but 20 to 35% slower
// per message at 100,000 items, so no clear win over the library. Entries are never erased one
// by one: an entry whose text has left names a slot no search takes (see unlinkFrom); before the
// set would grow, and when the list lets an end go, such entries are dropped, and a layout anew
// starts afresh.
class TextIndex final {
public:
    struct Entry {
        std::uint32_t tag = 0;
        // The head of the text's items: it changes in place (a new first item, the first one
        // removed), the entry staying where it is.
        mutable Pos pos = kNone;
    };

    void reset(std::size_t items)
    {
        m_set = Set();
        m_set.reserve(items);
    }

    static std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

    template <class Same> Entry* find(std::uint32_t tag, Same same)
    {
        const auto it = m_set.find(Probe<Same>{tag, &same});
        return it == m_set.end() ? nullptr : const_cast<Entry*>(&*it);
    }

    void prefetch(std::uint32_t tag) const { prefetchIn(m_set, Tag{tag}); }

    // `keep` tells, before the set would grow, which entries still name an item, of which
    // there are at most `items`.
    template <class Keep> void insert(std::uint32_t tag, Pos pos, Keep keep, std::size_t items)
    {
        if ((m_set.size() + 1) * 8 > m_set.capacity() * 7)
            compact(keep, items);
        m_set.insert(Entry{tag, pos});
    }

    // Laid out anew without the entries `keep` refuses, at most `items`, at a size with room
    // for as many again.
    template <class Keep> void compact(Keep keep, std::size_t items)
    {
        Set old = std::move(m_set);
        reset(2 * items + 1);
        // The entries kept first, without a branch on each: which ones still name an item
        // follows no order the processor could guess (a room emptied to a quarter keeps one in
        // four at random places), and a wrong guess for every other entry of a crowded room's
        // set cost more than reading the set did. Each is written to the next free place, which
        // only moves past it when it is kept.
        const std::size_t most = std::min(old.size(), items);
        std::vector<Entry> kept(most + 1);
        std::size_t count = 0;
        for (const Entry& e : old) {
            kept[count] = e;
            count += static_cast<std::size_t>(keep(e.pos) & (count < most));
        }
        // Each lands at a place of its own in the new set: in a crowded room's, a cache miss
        // apiece. Each entry's place is loaded some entries before it is written, so that those
        // misses overlap (the set has its full size already and does not move meanwhile).
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < std::min(kAhead, count); ++i)
            prefetch(kept[i].tag);
        for (std::size_t i = 0; i < count; ++i) {
            if (i + kAhead < count)
                prefetch(kept[i + kAhead].tag);
            m_set.insert(kept[i]);
        }
    }

    std::size_t bytes() const { return m_set.capacity() * (sizeof(Entry) + 1); }

private:
    template <class Same> struct Probe {
        std::uint32_t tag;
        Same* same;
    };
    // Where a search for the tag will look, for a prefetch, which compares nothing.
    struct Tag {
        std::uint32_t tag;
    };
    // The tag spread over the whole word: the set takes its control bits from the low ones and
    // the probe start from the high ones.
    static std::size_t spread(std::uint32_t tag)
    {
        return static_cast<std::size_t>(tag) * std::size_t{0x9E3779B97F4A7C15u};
    }
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const Entry& e) const { return spread(e.tag); }
        std::size_t operator()(const Tag& t) const { return spread(t.tag); }
        template <class Same> std::size_t operator()(const Probe<Same>& p) const
        {
            return spread(p.tag);
        }
    };
    struct Eq {
        using is_transparent = void;
        bool operator()(const Entry& a, const Entry& b) const
        {
            return a.tag == b.tag && a.pos == b.pos;
        }
        bool operator()(const Entry&, const Tag&) const { return false; }
        template <class Same> bool operator()(const Entry& a, const Probe<Same>& p) const
        {
            return a.tag == p.tag && (*p.same)(a.pos);
        }
    };
    using Set = absl::flat_hash_set<Entry, Hash, Eq, TableAllocator<Entry>>;
    Set m_set;
};

} // namespace

struct ItemList::Impl {
    // Slots [first, last) have been used.
    SlotBlocks slots;
    Occupancy occupied;
    Pos first = kOrigin;
    Pos last = kOrigin;
    int live = 0;
    // Name parts as written, and whole items with letter case ignored.
    TextIndex byName;
    TextIndex byFold;
    // The slot of the item a lookup found last, for the removal or read that usually follows;
    // any edit forgets it.
    mutable int foundIndex = -1;
    mutable Pos foundSlot = 0;
    // The largest the storage has been since memory was last handed back.
    std::size_t largest = 0;
    // The hashes of the text looked up last: a lookup that finds nothing is usually followed
    // by the addition of that text.
    mutable std::string memoText;
    mutable std::uint64_t memoName = 0;
    mutable std::uint64_t memoFold = 0;
    mutable bool memoSet = false;

    explicit Impl(std::vector<std::string> items) { layOut(std::move(items)); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    Slot& slot(Pos pos) { return slots[pos]; }
    const Slot& slot(Pos pos) const { return slots[pos]; }
    const std::string& text(Pos pos) const { return slot(pos).text; }

    std::size_t bytes() const
    {
        return slots.bytes() + occupied.bytes() + byName.bytes() + byFold.bytes();
    }

    // Everything anew from `items`, in order, numbered from the middle. `held`: what the slots
    // still hold (nothing once the items were taken out of them).
    void layOut(std::vector<std::string> items, SlotBlocks::Held held = SlotBlocks::Held::Texts)
    {
        const std::size_t n = items.size();
        slots.reset(kOrigin >> kBlockBits, held);
        first = last = kOrigin;
        occupied.reset(first, first + static_cast<Pos>(n));
        byName.reset(n);
        byFold.reset(n);
        live = 0;
        for (auto& item : items)
            append(std::move(item));
        foundIndex = -1;
        noteSize(true);
    }

    // After the storage grew or shrank: a crowded room that empties leaves the allocator
    // holding what its players took.
    void noteSize(bool shrunk)
    {
        const std::size_t size = bytes();
        largest = std::max(largest, size);
        if (shrunk && largest >= kLargeLayout && size < kLargeLayout / 16) {
            largest = size;
            platform::releaseFreedMemorySoon();
        }
    }

    // The live items, moved out, for a layout anew: every slot is left empty (see
    // SlotBlocks::Held).
    std::vector<std::string> takeItems()
    {
        std::vector<std::string> kept;
        kept.reserve(static_cast<std::size_t>(live));
        for (Pos p = first; p != last; ++p) {
            if (occupied.test(p)) {
                kept.push_back(std::move(slot(p).text));
                slots.empty(p);
            }
        }
        return kept;
    }

    std::vector<std::string> items() const
    {
        std::vector<std::string> out;
        out.reserve(static_cast<std::size_t>(live));
        for (Pos p = first; p != last; ++p)
            if (occupied.test(p))
                out.push_back(text(p));
        return out;
    }

    // An entry may still name a removed item's slot (see unlinkFrom): never a match.
    bool alive(Pos pos) const { return pos - first < last - first && occupied.test(pos); }
    TextIndex::Entry* findName(std::uint32_t tag, std::string_view name)
    {
        return byName.find(tag, [&](Pos p) { return alive(p) && namePart(text(p)) == name; });
    }
    TextIndex::Entry* findFold(std::uint32_t tag, std::string_view item)
    {
        return byFold.find(tag,
                           [&](Pos p) { return alive(p) && equalsIgnoringCase(text(p), item); });
    }

    // Into the text's list of `index`, as its last or (asHead) as its first.
    void linkInto(TextIndex& index, TextIndex::Entry* entry, std::uint32_t tag, Pos pos,
                  Pos Slot::*next, Pos Slot::*prev, bool asHead)
    {
        Slot& s = slot(pos);
        if (!entry) {
            s.*next = s.*prev = pos;
            index.insert(
                tag, pos, [this](Pos p) { return alive(p); }, static_cast<std::size_t>(live));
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
    // index). Slot numbers are not reused until the slots are laid out anew, which rebuilds
    // both indexes, so such entries never outnumber the removed slots.
    template <class Find>
    void unlinkFrom(Find find, Pos pos, Pos Slot::*next, Pos Slot::*prev)
    {
        Slot& s = slot(pos);
        const Pos after = s.*next;
        const Pos before = s.*prev;
        if (after == pos)
            return;
        // The head is the only one whose predecessor (the last) comes after it.
        if (before - first > pos - first)
            find()->pos = after;
        slot(before).*next = after;
        slot(after).*prev = before;
    }

    void remember(const Key& key) const
    {
        memoText.assign(key.m_text);
        memoName = key.m_name;
        memoFold = key.m_fold;
        memoSet = true;
    }

    // The new item in slot `pos` (occupied already), into both indexes.
    void link(Pos pos, bool asHead)
    {
        const std::string_view item = slot(pos).text;
        const std::string_view name = namePart(item);
        const bool known = memoSet && item == memoText;
        const std::uint32_t nameTag = TextIndex::tagOf(known ? memoName : exactHash(name));
        linkInto(byName, findName(nameTag, name), nameTag, pos, &Slot::nextName, &Slot::prevName,
                 asHead);
        const std::uint32_t foldTag = TextIndex::tagOf(known ? memoFold : foldedHash(item));
        linkInto(byFold, findFold(foldTag, item), foldTag, pos, &Slot::nextFold, &Slot::prevFold,
                 asHead);
    }

    void append(std::string item)
    {
        if (last >= kNone - kMargin) {
            layOut(withItem(std::move(item), false), SlotBlocks::Held::Nothing);
            return;
        }
        if (slots.cover(last))
            noteSize(false);
        occupied.cover(first, last + 1);
        const Pos pos = last++;
        slot(pos).text = std::move(item);
        occupied.set(pos);
        link(pos, false);
        ++live;
        foundIndex = -1;
    }

    void prepend(std::string item)
    {
        if (first <= kMargin) {
            layOut(withItem(std::move(item), true), SlotBlocks::Held::Nothing);
            return;
        }
        if (slots.cover(first - 1))
            noteSize(false);
        occupied.cover(first - 1, last);
        const Pos pos = --first;
        slot(pos).text = std::move(item);
        occupied.set(pos);
        link(pos, true);
        ++live;
        foundIndex = -1;
    }

    // The items with one more at the front or the back, for a renumbering.
    std::vector<std::string> withItem(std::string item, bool atFront)
    {
        std::vector<std::string> all = takeItems();
        all.insert(atFront ? all.begin() : all.end(), std::move(item));
        return all;
    }

    Pos slotAt(int index) const
    {
        checkIndex(index, static_cast<std::size_t>(live));
        if (index == foundIndex)
            return foundSlot;
        return occupied.select(index);
    }

    void removeAt(int index)
    {
        const Pos pos = slotAt(index);
        Slot& s = slot(pos);
        const std::string_view item = s.text;
        unlinkFrom([&] { return findName(TextIndex::tagOf(exactHash(namePart(item))),
                                         namePart(item)); },
                   pos, &Slot::nextName, &Slot::prevName);
        unlinkFrom([&] { return findFold(TextIndex::tagOf(foldedHash(item)), item); }, pos,
                   &Slot::nextFold, &Slot::prevFold);
        slots.empty(pos);
        occupied.clear(pos);
        --live;
        foundIndex = -1;
        if (live == 0) {
            layOut({}, SlotBlocks::Held::Nothing);
            return;
        }
        // A room that empties gives its memory back, paid for by the removals: once three in
        // four used slots are removed ones, the removed slots at either end are let go (players
        // leave in about the order they came), and so are the blocks between that hold nobody,
        // and the tables drop the entries of texts that have left; if that leaves too many
        // holes, the list is laid out anew at its size.
        if (const std::size_t used = usedSlots();
            used > kMinUsed && static_cast<std::size_t>(live) < used / 4)
            tighten();
    }

    // Slot numbers in use, less those of the blocks let go between items.
    std::size_t usedSlots() const { return (last - first) - slots.droppedSlots(); }

    void tighten()
    {
        const Pos low = occupied.firstSet(first);
        const Pos high = occupied.lastSet(last) + 1;
        const auto items = static_cast<std::size_t>(live);
        first = low;
        last = high;
        slots.trim(first, last);
        slots.dropEmpty(occupied, first, last - 1);
        // Laid out anew when the items are spread too thinly to keep their numbers: over many
        // more numbers than there are items, or still in blocks mostly empty. (The blocks just
        // dropped held nobody: a layout would have let them go unread all the same.)
        if (last - first > kMostNumbersPerItem * items || items < usedSlots() / 2) {
            layOut(takeItems(), SlotBlocks::Held::Nothing);
            return;
        }
        // The entries of texts that have left go before the call returns: the slot numbers
        // outside the live ones are given up, and new items may take them.
        const auto keep = [this](Pos p) { return alive(p); };
        byName.compact(keep, items);
        byFold.compact(keep, items);
        noteSize(true);
    }

    int indexOfSlot(const TextIndex::Entry* entry) const
    {
        if (!entry)
            return -1;
        foundSlot = entry->pos;
        foundIndex = occupied.before(foundSlot);
        return foundIndex;
    }

    // Brings in what looking the key up will read: its bucket in each table asked for.
    void prefetch(const Key& key, Lookups which) const
    {
        if (which & ByNamePart)
            byName.prefetch(TextIndex::tagOf(key.m_name));
        if (which & IgnoringCase)
            byFold.prefetch(TextIndex::tagOf(key.m_fold));
    }
};

ItemList::ItemList() = default;
ItemList::~ItemList() = default;

void ItemList::unpack() const
{
    if (m_packed.empty())
        return;
    m_plain = m_packed.toVector();
    m_packed = {};
}

void ItemList::ensureIndexed() const
{
    if (m_impl)
        return;
    unpack();
    m_impl = std::make_unique<Impl>(std::move(m_plain));
    m_plain = {};
}

int ItemList::count() const
{
    if (m_impl)
        return m_impl->live;
    return static_cast<int>(m_packed.empty() ? m_plain.size() : m_packed.count());
}

std::string_view ItemList::at(int index) const
{
    if (m_impl)
        return m_impl->text(m_impl->slotAt(index));
    if (!m_packed.empty()) {
        checkIndex(index, m_packed.count());
        return m_packed.at(static_cast<std::size_t>(index));
    }
    checkIndex(index, m_plain.size());
    return m_plain[static_cast<std::size_t>(index)];
}

std::vector<std::string> ItemList::toVector() const
{
    if (m_impl)
        return m_impl->items();
    return m_packed.empty() ? m_plain : m_packed.toVector();
}

void ItemList::append(std::string item)
{
    if (m_impl) {
        m_impl->append(std::move(item));
        return;
    }
    unpack();
    m_plain.push_back(std::move(item));
}

void ItemList::insert(int index, std::string item)
{
    const int n = count();
    if (index < 0 || index > n)
        throwBadIndex(index);
    if (!m_impl) {
        unpack();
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
        unpack();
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
    m_packed = {};
    m_plain.clear();
}

void ItemList::assign(std::vector<std::string> items)
{
    m_packed = {};
    if (m_impl)
        m_impl->layOut(std::move(items));
    else
        m_plain = std::move(items);
}

void ItemList::assign(PackedItems items)
{
    if (m_impl) {
        // Searched before: searched again, so the items get their texts now.
        m_impl->layOut(items.toVector());
        return;
    }
    m_plain = {};
    m_packed = std::move(items);
}

ItemList::Key::Key(std::string_view text)
    : m_text(text), m_name(exactHash(namePart(text))), m_fold(foldedHash(text))
{
}

int ItemList::indexOfNamePart(std::string_view name) const
{
    ensureIndexed();
    return m_impl->indexOfSlot(m_impl->findName(TextIndex::tagOf(exactHash(name)), name));
}

int ItemList::indexOfNamePart(const Key& name) const
{
    ensureIndexed();
    m_impl->remember(name);
    // A name with a blank is no item's name part: the search of its first word's entries finds
    // none of them equal to it, as a search of its own would.
    return m_impl->indexOfSlot(m_impl->findName(TextIndex::tagOf(name.m_name), name.m_text));
}

int ItemList::indexOfIgnoringCase(std::string_view item) const
{
    ensureIndexed();
    return m_impl->indexOfSlot(m_impl->findFold(TextIndex::tagOf(foldedHash(item)), item));
}

int ItemList::indexOfIgnoringCase(const Key& item) const
{
    ensureIndexed();
    m_impl->remember(item);
    return m_impl->indexOfSlot(m_impl->findFold(TextIndex::tagOf(item.m_fold), item.m_text));
}

void ItemList::prefetch(const Key& item, Lookups which) const
{
    if (m_impl)
        m_impl->prefetch(item, which);
}

} // namespace common
