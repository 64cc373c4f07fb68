#pragma once

#include <string>
#include <string_view>

namespace game {

// The desktop's ways of calling the player back to the window, and whether the player is at
// it now. The window layer supplies them.
class AttentionPort {
public:
    virtual ~AttentionPort() = default;
    // The main window is in front and not minimised; a box or window of its own in front of
    // it counts as the main window.
    virtual bool windowActive() const = 0;
    // The platform's own request: the urgency hint, a flashing task-bar button. It lasts
    // until the player comes back to the window.
    virtual void requestAttention() = 0;
    // One short desktop notification, where the desktop offers them; otherwise nothing, and
    // never a box.
    virtual void notify(std::string_view summary) = 0;
};

// Calls the player back when the round turns while they are elsewhere: a question opens, or
// the buy-in phase begins. Each turn asks once, however often the server repeats what started
// it: the open question answers both the login's query and the room's join, and the time ticks
// every second.
class Attention final {
public:
    // Without a port nothing is asked for.
    void setPort(AttentionPort* port) { m_port = port; }

    void questionOpened(std::string_view room, std::string_view question);
    void buyInStarted(std::string_view room);
    // Another room, or a fresh start: whatever comes next is a new turn. A connection that
    // drops and comes back keeps the turn, so that a question still open is not announced twice.
    void forgetTurn();

private:
    enum class Turn { None, Question, BuyIn };
    void turnBegins(Turn turn, std::string_view question, const std::string& summary);

    AttentionPort* m_port = nullptr;
    Turn m_turn = Turn::None;
    std::string m_question;
};

} // namespace game
