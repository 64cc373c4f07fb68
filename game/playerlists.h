#pragma once

#include "common/form.h"
#include "common/itemlist.h"
#include "forms/mainwindowcontrols.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace game {

// The room's two player lists: who competes for the open question (lstCompete) and who
// watches (lstWatch). An entry may carry more than the name (the server rewrites a winner's
// or a loser's entry), so most look-ups go by the name part.
class PlayerLists final {
public:
    explicit PlayerLists(forms::MainWindowControls& controls);

    // Index of the entry whose name part is `name`, or -1.
    static int indexOf(const common::Control& list, std::string_view name);
    // The player's index among the competitors by the name part, or -1.
    int competitorIndex(std::string_view name) const;
    // Whether a competitor's entry is exactly `name`, ignoring case.
    bool listsCompetitor(std::string_view name) const;
    // Whether the room has told of the player at all: among the competitors by the name part,
    // or a watcher's entry that is exactly `name`, ignoring case.
    bool listsAnywhere(std::string_view name) const;

    // USER_DELETE: gone from both lists.
    void remove(std::string_view name);
    // COMPETITOR: on the competitors' list, off the watchers'.
    void addCompetitor(std::string_view name);
    // WATCHER: on the watchers' list, off the competitors'.
    void addWatcher(std::string_view name);
    // UPDATE_WINNER, UPDATE_LOSER: the entry replaces the competitor's item and moves to the top.
    void updateEntry(std::string_view entry);
    // A new room: nobody known yet.
    void clear();

    // What a message a few places ahead does to a player: COMPETITOR, WATCHER, USER_DELETE.
    enum class Move { Compete, Watch, Leave };
    // Such a message for `name` is a few messages away: starts loading what handling it will
    // read from both lists.
    void prefetch(std::string_view name, Move move);

private:
    // The key of `name` for both lists' lookups: the one worked out when it was prefetched, if
    // it was.
    common::ItemList::Key keyFor(std::string_view name);

    common::Control& m_competing;
    common::Control& m_watching;

    // The names prefetched and not yet handled, with their keys, oldest first from m_oldest.
    struct Upcoming {
        std::string name;
        std::optional<common::ItemList::Key> key;
    };
    static constexpr std::size_t kUpcoming = 16;
    std::array<Upcoming, kUpcoming> m_upcoming;
    std::size_t m_oldest = 0;
    std::size_t m_next = 0;
};

} // namespace game
