/*
 * Deals the named accounts out to the rooms as bots, then starts, stops and counts them together.
 * Each bot reports its end once, and the last report triggers the fleet's own callback.
 */
#include "fleet.h"

namespace bots {

Fleet::Fleet(FleetSettings settings, const AnswerBook& answers, QObject* parent) : QObject(parent)
{
    const std::size_t rooms = std::max<std::size_t>(1, settings.roomCodes.size());
    const std::size_t count = settings.names.size();
    // With five names and two rooms, bots 0, 2 and 4 share the first room, 1 and 3 the second; 3
    // and 4 become closers, since 3 + 2 >= 5.
    for (std::size_t i = 0; i < count; ++i) {
        BotSettings s = settings.common;
        s.name = settings.names[i];
        if (!settings.roomCodes.empty())
            s.roomCode = settings.roomCodes[i % rooms];
        // The last bot dealt to each room.
        s.closer = i + rooms >= count;
        // Different seeds keep the bots from pausing and guessing in step; unsigned arithmetic may
        // wrap harmlessly.
        s.seed = settings.common.seed + static_cast<std::uint32_t>(i) * 7919u;
        auto bot = std::make_unique<Bot>(std::move(s), answers, this);
        bot->setOnEnded([this](Bot&) {
            if (++m_ended == m_bots.size() && m_onAllEnded)
                m_onAllEnded();
        });
        m_bots.push_back(std::move(bot));
    }
}

void Fleet::start()
{
    for (auto& bot : m_bots)
        bot->start();
}

void Fleet::stop()
{
    for (auto& bot : m_bots)
        bot->stop();
}

void Fleet::setSink(const Bot::Sink& sink)
{
    for (auto& bot : m_bots)
        bot->setSink(sink);
}

BotStats Fleet::totals() const
{
    BotStats sum;
    for (const auto& bot : m_bots)
        sum += bot->stats();
    return sum;
}

std::size_t Fleet::count(BotEnd end) const
{
    std::size_t n = 0;
    for (const auto& bot : m_bots)
        n += bot->end() == end ? 1 : 0;
    return n;
}

} // namespace bots
