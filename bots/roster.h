#pragma once

#include <QString>

#include <string>
#include <variant>
#include <vector>

namespace bots {

// The bot key file a demo server writes at its start: this run's key, then the bot accounts
// it keeps, one a line.
struct Roster {
    std::string key;
    std::vector<std::string> names;
};

// The roster, or why it cannot be used.
std::variant<Roster, std::string> readRoster(const QString& path);
std::variant<Roster, std::string> parseRoster(const std::string& text);

} // namespace bots
