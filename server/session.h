#pragma once

#include "config.h"

#include "net/framing.h"

#include <cstdint>
#include <optional>
#include <string>

class QTcpSocket;

namespace server {

class Room;

// One client connection and, once it has logged in, the player on it.
struct Session {
    // The connection, kept by Connections.
    std::uint64_t id = 0;
    QTcpSocket* socket = nullptr;
    std::string peer;
    net::Framer framer;
    Clock::time_point rateClock{};
    Clock::time_point opened{};
    std::string outbox; // this turn's messages, written when the turn has committed
    bool dirty = false;
    bool closing = false;
    bool abortOnClose = false;

    // The player, set by Accounts at login.
    std::optional<std::int64_t> accountId;
    std::string name; // as it goes into payloads

    // Where the player is, kept by Room.
    Room* room = nullptr;
    bool competing = false;
    bool answered = false;

    bool loggedIn() const { return accountId.has_value(); }
    std::string label() const { return "connection " + std::to_string(id); }
};

} // namespace server
