#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Items written one after another into one text, for a long list built at once (a records
// list): one allocation for all of them instead of one each, and one to give back.
class PackedItems final {
public:
    void reserve(std::size_t items, std::size_t bytes)
    {
        m_ends.reserve(items);
        m_text.reserve(bytes);
    }
    // Appends to the item being written; endItem() closes it.
    PackedItems& add(std::string_view part)
    {
        m_text.append(part);
        return *this;
    }
    void endItem() { m_ends.push_back(m_text.size()); }

    std::size_t count() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    // The item at `index` (which must exist).
    std::string_view at(std::size_t index) const
    {
        const std::size_t from = index == 0 ? 0 : m_ends[index - 1];
        return std::string_view(m_text).substr(from, m_ends[index] - from);
    }
    // Each item in a text of its own.
    std::vector<std::string> toVector() const
    {
        std::vector<std::string> items;
        items.reserve(count());
        for (std::size_t i = 0; i < count(); ++i)
            items.emplace_back(at(i));
        return items;
    }

private:
    std::string m_text;
    std::vector<std::size_t> m_ends;
};

// The items of a list box or combo box, with the two lookups the game needs: by name part
// (text before the first blank, letter case as written) and by whole item (letter case
// ignored). A live room can list tens of thousands of players and every server message looks
// players up, so both lookups, the index of an item, removal anywhere and insertion at either
// end all stay logarithmic or better in the number of items. A list that is never searched
// (a record list, a room list) stays a plain vector and pays for none of that.
class ItemList final {
public:
    ItemList();
    ~ItemList();
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    int count() const;
    bool empty() const { return count() == 0; }
    // Good until the list next changes.
    std::string_view at(int index) const;
    std::vector<std::string> toVector() const;

    void append(std::string item);
    void insert(int index, std::string item);
    void removeAt(int index);
    void clear();
    void assign(std::vector<std::string> items);
    // Kept packed for as long as the list is only read; the first other change (an addition,
    // a removal, a search) gives each item its own text.
    void assign(PackedItems items);

    // A text as the lookups hash it, worked out once for several lookups in several lists (and
    // for the addition that may follow). Refers to the text, which must outlive it.
    class Key final {
    public:
        explicit Key(std::string_view text);
        std::string_view text() const { return m_text; }

    private:
        friend class ItemList;
        std::string_view m_text;
        std::uint64_t m_name; // the name part as written
        std::uint64_t m_fold; // the whole text, letter case folded
    };

    // First item whose name part equals `name` exactly, or -1.
    int indexOfNamePart(std::string_view name) const;
    int indexOfNamePart(const Key& name) const;
    // First item equal to `item` as a whole, letter case ignored, or -1.
    int indexOfIgnoringCase(std::string_view item) const;
    int indexOfIgnoringCase(const Key& item) const;
    // Which lookups a hint is for: a big list's tables take a cache miss each, and the
    // processor keeps only so many loads on their way at once, so a hint asks for no more than
    // what will be read.
    enum Lookups : unsigned { ByNamePart = 1, IgnoringCase = 2, BothLookups = 3 };
    // A hint that `item` (or its name part) is about to be looked up or added: starts loading
    // what that will read, so that a burst of messages can overlap the waits of several. An
    // addition looks its text up both ways.
    void prefetch(const Key& item, Lookups which = BothLookups) const;

private:
    struct Impl;
    // Builds the indexes on the first search.
    void ensureIndexed() const;
    // Gives the packed items a text each, in the plain vector.
    void unpack() const;

    // Exactly one of the three holds the items: the packed ones as given, the plain vector
    // until the first search.
    mutable PackedItems m_packed;
    mutable std::vector<std::string> m_plain;
    mutable std::unique_ptr<Impl> m_impl;
};

} // namespace common
