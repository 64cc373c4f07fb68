#pragma once

#include "bot.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bots {

struct FleetSettings {
    // Everything but the name, the room, the closer role and the seed, which each bot gets.
    BotSettings common;
    std::vector<std::string> names;
    std::vector<std::string> roomCodes;
};

// Bots spread over their rooms in turn. In each room the last bot is the closer, so a room
// whose other players bought in an odd number still plays its question.
class Fleet final : public QObject {
public:
    Fleet(FleetSettings settings, const AnswerBook& answers, QObject* parent = nullptr);

    void start();
    void stop();

    const std::vector<std::unique_ptr<Bot>>& bots() const { return m_bots; }
    bool allEnded() const { return m_ended == m_bots.size(); }
    BotStats totals() const;
    // How many ended each way.
    std::size_t count(BotEnd end) const;

    void setSink(const Bot::Sink& sink);
    // Called once, when the last bot has ended.
    void setOnAllEnded(std::function<void()> onAllEnded) { m_onAllEnded = std::move(onAllEnded); }

private:
    std::vector<std::unique_ptr<Bot>> m_bots;
    std::size_t m_ended = 0;
    std::function<void()> m_onAllEnded;
};

} // namespace bots
