#pragma once

// Our game server's core in this process, for the tests that play whole rounds against it over
// loopback.

#include "support/inprocessserver.h"

#include <chrono>
#include <string>
#include <string_view>

namespace testing_support {

// A bank whose questions have their right answers spread over A to D, so that a client which
// always answered the same letter could not pass.
server::QuestionBank spreadBank();

// The server core with the bank above. Phases last an hour: the tests end them with
// finishPhase, so nothing depends on how fast the machine is. A server that stops itself fails
// the test.
class GameWorld final : public InProcessServer {
public:
    struct Options {
        // How often "Time:" goes out; an hour means only at the start of a phase.
        std::chrono::milliseconds tick{std::chrono::hours(1)};
        // SPECIAL_MESSAGE for every joiner.
        std::string notice{};
        StorageKind storage = StorageKind::SQLite;
        // A dropped competitor's place is kept this long, short so that a quit settles soon.
        std::chrono::milliseconds dropGrace{200};
    };
    GameWorld() : GameWorld(Options{}) {}
    explicit GameWorld(Options options);

    // The bank's question whose wire text the client shows; fails the test when there is none.
    const server::Question& questionShown(std::string_view wireText) const;
};

} // namespace testing_support
