#pragma once

#include "config.h"
#include "transport.h"

#include "net/framing.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

class Room;

// One client connection and, once it has logged in, the player on it.
struct Session {
    // The connection, kept by Connections.
    std::uint64_t id = 0;
    std::unique_ptr<Transport> transport; // none for a remote player
    std::string address; // the peer's address: limits and lockouts are per address
    net::Framer framer;
    Clock::time_point rateClock{};
    Clock::time_point opened{};
    std::string outbox; // this turn's messages, written when the turn has committed
    // What the player asked for (its transaction log) is not held against it while it goes
    // out on a slow link: `handedOver` counts the bytes given to the transport so far,
    // `askedUntil` where among them the last asked-for reply ended, and `askedThisTurn` tells
    // that the outbox holds one.
    std::uint64_t handedOver = 0;
    std::uint64_t askedUntil = 0;
    bool askedThisTurn = false;
    bool dirty = false;
    bool closing = false;
    bool abortOnClose = false;
    // Behind the balancer: its PROXY line has been read (what came of it so far until then).
    bool proxied = false;
    std::string proxyLine;
    // A login or new account waits on its password hash: what the connection sends meanwhile
    // waits with it, in order.
    bool waiting = false;
    std::vector<std::string> backlog;
    // Its peer has gone, but a logged-in competitor's place is kept for a while.
    bool held = false;
    Clock::time_point heldUntil{};

    // The player, set by Accounts at login.
    std::optional<std::int64_t> accountId;
    std::string name; // as it goes into payloads

    // Where the player is, kept by Room.
    Room* room = nullptr;
    bool competing = false;
    bool answered = false;
    // The verdict on the open question's answer, as it went out: a login that takes the place
    // over may come from a client that never got it (its connection was already cut when it
    // was sent), so the new connection is sent it after the room's state. `verdictOwed`: this
    // connection has not been sent it.
    std::string verdict;
    bool verdictOwed = false;
    // Took over a place in `room` at login: the client's next join of that room only asks
    // for the room's state, it does not leave and join again.
    bool resumed = false;

    // A player of another node of the cluster in a room this node runs: no socket, what it is
    // sent goes over the bus to that node's connection `session`.
    struct Remote {
        std::string node;
        std::uint64_t run = 0;
        std::uint64_t session = 0;
    };
    std::optional<Remote> remote;

    // The last of the operator's balance notices that the balance last told (by sendBalance)
    // already held; none until a balance has been told.
    std::optional<std::int64_t> balanceNoticeSeen;

    bool loggedIn() const { return accountId.has_value(); }
};

} // namespace server
