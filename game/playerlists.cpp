#include "game/playerlists.h"

#include "common/text.h"

#include <string>
#include <utility>

namespace game {

PlayerLists::PlayerLists(forms::MainWindowControls& controls)
    : m_competing(controls.lstCompete), m_watching(controls.lstWatch)
{
}

int PlayerLists::indexOf(const common::Control& list, std::string_view name)
{
    return list.items().indexOfNamePart(name);
}

int PlayerLists::competitorIndex(std::string_view name) const
{
    return indexOf(m_competing, name);
}

bool PlayerLists::listsCompetitor(std::string_view name) const
{
    return m_competing.items().indexOfIgnoringCase(name) >= 0;
}

bool PlayerLists::listsAnywhere(std::string_view name) const
{
    return competitorIndex(name) >= 0 || m_watching.items().indexOfIgnoringCase(name) >= 0;
}

void PlayerLists::remove(std::string_view payload)
{
    const std::string name = common::trim(payload);
    const common::ItemList::Key key = keyFor(name);
    if (const int i = m_competing.items().indexOfNamePart(key); i >= 0)
        m_competing.removeItem(i);
    if (const int i = m_watching.items().indexOfNamePart(key); i >= 0)
        m_watching.removeItem(i);
}

void PlayerLists::addCompetitor(std::string_view name)
{
    const common::ItemList::Key key = keyFor(name);
    if (m_competing.items().indexOfNamePart(key) < 0)
        m_competing.appendItem(common::trim(name));
    if (const int i = m_watching.items().indexOfIgnoringCase(key); i >= 0)
        m_watching.removeItem(i);
}

void PlayerLists::addWatcher(std::string_view name)
{
    const common::ItemList::Key key = keyFor(name);
    if (m_watching.items().indexOfIgnoringCase(key) < 0)
        m_watching.appendItem(common::trim(name));
    if (const int i = m_competing.items().indexOfNamePart(key); i >= 0)
        m_competing.removeItem(i);
}

void PlayerLists::updateEntry(std::string_view payload)
{
    // A player not competing here is left alone.
    std::string entry = common::trim(payload);
    const int i = indexOf(m_competing, common::namePart(entry));
    if (i < 0)
        return;
    m_competing.removeItem(i);
    m_competing.insertItem(0, std::move(entry));
}

void PlayerLists::prefetch(std::string_view name, Move move)
{
    Upcoming& next = m_upcoming[m_next];
    m_next = (m_next + 1) % kUpcoming;
    if (m_next == m_oldest)
        m_oldest = (m_oldest + 1) % kUpcoming;
    next.name.assign(name);
    next.key.emplace(next.name);
    // As the handlers above search: the list a player joins both ways (the look-up, then the
    // addition), the competitors left by the name part, the watchers left by the whole entry,
    // and on leaving the room both lists by the name part.
    using common::ItemList;
    const auto [competing, watching] = [move] {
        switch (move) {
        case Move::Compete:
            return std::pair{ItemList::BothLookups, ItemList::IgnoringCase};
        case Move::Watch:
            return std::pair{ItemList::ByNamePart, ItemList::BothLookups};
        case Move::Leave:
            break;
        }
        return std::pair{ItemList::ByNamePart, ItemList::ByNamePart};
    }();
    m_competing.items().prefetch(*next.key, competing);
    m_watching.items().prefetch(*next.key, watching);
}

common::ItemList::Key PlayerLists::keyFor(std::string_view name)
{
    // Usually the oldest one waiting; one that was prefetched and never handled (a message
    // that turned out to be another) is passed over.
    for (std::size_t i = m_oldest; i != m_next; i = (i + 1) % kUpcoming) {
        const Upcoming& upcoming = m_upcoming[i];
        if (upcoming.name == name) {
            m_oldest = (i + 1) % kUpcoming;
            return *upcoming.key;
        }
    }
    return common::ItemList::Key(name);
}

void PlayerLists::clear()
{
    m_competing.clearItems();
    m_watching.clearItems();
}

} // namespace game
