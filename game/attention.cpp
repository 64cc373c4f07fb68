#include "game/attention.h"

namespace game {

void Attention::questionOpened(std::string_view room, std::string_view question)
{
    turnBegins(Turn::Question, question, "New question in " + std::string(room));
}

void Attention::buyInStarted(std::string_view room)
{
    turnBegins(Turn::BuyIn, {}, "Buy-in open in " + std::string(room));
}

void Attention::forgetTurn()
{
    m_turn = Turn::None;
    m_question.clear();
}

void Attention::turnBegins(Turn turn, std::string_view question, const std::string& summary)
{
    if (turn == m_turn && question == m_question)
        return;
    m_turn = turn;
    m_question = question;
    // The turn counts as seen when the player is at the window: coming back to it later
    // brings no late call.
    if (!m_port || m_port->windowActive())
        return;
    m_port->requestAttention();
    m_port->notify(summary);
}

} // namespace game
