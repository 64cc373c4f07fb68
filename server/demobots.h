#pragma once

#include "server/storage/storage.h"

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// Opponents for a demo server. Their accounts hold no password at all: the stored hash is a
// marker that no password verifies against, so they cannot be logged into on any server by
// a password. A server started with --demo draws a fresh random key at every start and lets a
// bot account in with that key alone; without --demo it lets none in. The key reaches the
// opponents program through a file readable only by the user who started the server.

inline constexpr std::string_view kDemoBotMarker = "!demo-bot";
inline constexpr std::size_t kMaxDemoBots = 5000;

struct DemoBotRoster {
    std::string key; // hex
    std::vector<std::string> names;
};

bool isDemoBot(const Account& account);

// The key presented at login is the run's key (compared in constant time); false when the
// server has no key, that is when it was not started with --demo.
bool demoBotKeyMatches(std::string_view runKey, std::string_view presented);

// Makes sure `count` bot accounts exist (bot1, bot2, ...; a name that a person already holds
// is passed over), tops up any bot that has fallen below $100 to $1000 with a booked deposit,
// and draws this run's key. One transaction.
DemoBotRoster prepareDemoBots(Storage& storage, std::size_t count);

// "key\nname\nname..." into a file of mode 0600, replacing an older one. Throws
// std::runtime_error when it cannot be written.
void writeDemoBotRoster(const QString& path, const DemoBotRoster& roster);

} // namespace server
