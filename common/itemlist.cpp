#include "itemlist.h"

#include "text.h"

#include <algorithm>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <functional>
#include <stdexcept>
#include <unordered_map>

namespace common {

namespace {

// Each item carries an ordering key; appending takes a key above all others, inserting at the
// top one below all others, so neither touches the existing items. The order-statistics tree
// (libstdc++'s policy-based containers) turns a key into its index and back in O(log n).
using Key = std::int64_t;
using OrderTree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>,
                                   __gnu_pbds::rb_tree_tag,
                                   __gnu_pbds::tree_order_statistics_node_update>;

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Keys of the items sharing one lookup text; almost always a single key.
using KeyIndex = std::unordered_map<std::string, std::vector<Key>, StringHash, std::equal_to<>>;

void addKey(KeyIndex& index, std::string_view text, Key key)
{
    auto it = index.find(text);
    if (it == index.end())
        it = index.emplace(std::string(text), std::vector<Key>{}).first;
    it->second.push_back(key);
}

void removeKey(KeyIndex& index, std::string_view text, Key key)
{
    const auto it = index.find(text);
    if (it == index.end())
        return;
    auto& keys = it->second;
    keys.erase(std::find(keys.begin(), keys.end(), key));
    if (keys.empty())
        index.erase(it);
}

} // namespace

struct ItemList::Impl {
    OrderTree order;
    std::unordered_map<Key, std::string> items;
    KeyIndex byNamePart;
    KeyIndex byFoldedItem;

    int indexOfKey(Key key) const { return static_cast<int>(order.order_of_key(key)); }

    Key keyAt(int index) const
    {
        if (index < 0 || index >= static_cast<int>(order.size()))
            throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
        return *order.find_by_order(static_cast<std::size_t>(index));
    }

    void add(Key key, std::string item)
    {
        order.insert(key);
        addKey(byNamePart, namePart(item), key);
        addKey(byFoldedItem, foldCase(item), key);
        items.emplace(key, std::move(item));
    }

    int firstIndex(const KeyIndex& index, std::string_view text) const
    {
        const auto it = index.find(text);
        if (it == index.end())
            return -1;
        return indexOfKey(*std::min_element(it->second.begin(), it->second.end()));
    }
};

ItemList::ItemList() = default;
ItemList::~ItemList() = default;

void ItemList::ensureIndexed() const
{
    if (m_impl)
        return;
    auto impl = std::make_unique<Impl>();
    Key key = 0;
    for (auto& item : m_plain)
        impl->add(key++, std::move(item));
    m_plain.clear();
    m_plain.shrink_to_fit();
    m_impl = std::move(impl);
}

namespace {

void checkIndex(int index, std::size_t size)
{
    if (index < 0 || static_cast<std::size_t>(index) >= size)
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

int ItemList::count() const
{
    return static_cast<int>(m_impl ? m_impl->order.size() : m_plain.size());
}

const std::string& ItemList::at(int index) const
{
    if (!m_impl) {
        checkIndex(index, m_plain.size());
        return m_plain[static_cast<std::size_t>(index)];
    }
    return m_impl->items.at(m_impl->keyAt(index));
}

std::vector<std::string> ItemList::toVector() const
{
    if (!m_impl)
        return m_plain;
    std::vector<std::string> out;
    out.reserve(m_impl->order.size());
    for (Key key : m_impl->order)
        out.push_back(m_impl->items.at(key));
    return out;
}

void ItemList::append(std::string item)
{
    if (!m_impl) {
        m_plain.push_back(std::move(item));
        return;
    }
    const Key key = m_impl->order.empty() ? 0 : *m_impl->order.rbegin() + 1;
    m_impl->add(key, std::move(item));
}

void ItemList::insert(int index, std::string item)
{
    const int n = count();
    if (index < 0 || index > n)
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    if (!m_impl) {
        m_plain.insert(m_plain.begin() + index, std::move(item));
        return;
    }
    if (index == n) {
        append(std::move(item));
        return;
    }
    if (index == 0) {
        m_impl->add(*m_impl->order.begin() - 1, std::move(item));
        return;
    }
    // Insertion in the middle renumbers everything; no caller in the game needs it often.
    auto all = toVector();
    all.insert(all.begin() + index, std::move(item));
    m_impl.reset();
    m_plain = std::move(all);
    ensureIndexed();
}

void ItemList::removeAt(int index)
{
    if (!m_impl) {
        checkIndex(index, m_plain.size());
        m_plain.erase(m_plain.begin() + index);
        return;
    }
    const Key key = m_impl->keyAt(index);
    const auto it = m_impl->items.find(key);
    removeKey(m_impl->byNamePart, namePart(it->second), key);
    removeKey(m_impl->byFoldedItem, foldCase(it->second), key);
    m_impl->items.erase(it);
    m_impl->order.erase(key);
}

void ItemList::clear()
{
    // A list that has been searched will be searched again: it stays indexed.
    if (m_impl)
        m_impl = std::make_unique<Impl>();
    m_plain.clear();
}

void ItemList::assign(const std::vector<std::string>& items)
{
    const bool indexed = m_impl != nullptr;
    m_impl.reset();
    m_plain = items;
    if (indexed)
        ensureIndexed();
}

int ItemList::indexOfNamePart(std::string_view name) const
{
    ensureIndexed();
    return m_impl->firstIndex(m_impl->byNamePart, name);
}

int ItemList::indexOfIgnoringCase(std::string_view item) const
{
    ensureIndexed();
    return m_impl->firstIndex(m_impl->byFoldedItem, foldCase(item));
}

} // namespace common
