#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace common {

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
    const std::string& at(int index) const;
    std::vector<std::string> toVector() const;

    void append(std::string item);
    void insert(int index, std::string item);
    void removeAt(int index);
    void clear();
    void assign(std::vector<std::string> items);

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
    // A hint that `item` (or its name part) is about to be looked up or added: starts loading
    // what that will read, so that a burst of messages can overlap the waits of several.
    void prefetch(const Key& item) const;

private:
    struct Impl;
    // Builds the indexes on the first search.
    void ensureIndexed() const;

    // Exactly one of the two holds the items: the plain vector until the first search.
    mutable std::vector<std::string> m_plain;
    mutable std::unique_ptr<Impl> m_impl;
};

} // namespace common
