#pragma once

#include "bots/answerbook.h"
#include "server/demobots.h"
#include "server/questionbank.h"
#include "support/inprocessserver.h"

#include <chrono>

namespace bots_tests {

// Two questions whose right answers differ, as the shipped bank's JSON would hold them.
server::QuestionBank smallBank();

// Our game server in this process with the bank above, the demo account alice (password
// "alice") and four bots, and, unless `demo` is off, this run's bot key. Phases last an hour
// unless a test says otherwise; finishPhase ends them.
class DemoServer final : public testing_support::InProcessServer {
public:
    struct Options {
        bool demo = true;
        quint16 port = 0;
        std::chrono::milliseconds buyIn{std::chrono::hours(1)};
        std::chrono::milliseconds answer{std::chrono::hours(1)};
        std::chrono::milliseconds tick{std::chrono::hours(1)};
    };
    DemoServer();
    explicit DemoServer(Options options);

    const server::DemoBotRoster& roster() const { return m_roster; }

private:
    server::DemoBotRoster m_roster;
};

} // namespace bots_tests
