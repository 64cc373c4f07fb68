#include "game/playerlists.h"

#include "common/text.h"

#include <string>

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

void PlayerLists::remove(std::string_view payload)
{
    const std::string name = common::trim(payload);
    if (const int i = indexOf(m_competing, name); i >= 0)
        m_competing.removeItem(i);
    if (const int i = indexOf(m_watching, name); i >= 0)
        m_watching.removeItem(i);
}

void PlayerLists::addCompetitor(std::string_view name)
{
    if (indexOf(m_competing, name) < 0)
        m_competing.appendItem(common::trim(name));
    if (const int i = m_watching.items().indexOfIgnoringCase(name); i >= 0)
        m_watching.removeItem(i);
}

void PlayerLists::addWatcher(std::string_view name)
{
    if (m_watching.items().indexOfIgnoringCase(name) < 0)
        m_watching.appendItem(common::trim(name));
    if (const int i = indexOf(m_competing, name); i >= 0)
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

void PlayerLists::clear()
{
    m_competing.clearItems();
    m_watching.clearItems();
}

} // namespace game
