#pragma once

#include "passwords.h"

#include <QHostAddress>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace server {

using Clock = std::chrono::steady_clock;

struct ServerConfig {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 1250; // 0: any free port (tests)
    std::chrono::milliseconds buyInPhase{20000};
    std::chrono::milliseconds answerPhase{20000};
    // How often "Time:" goes out during a phase.
    std::chrono::milliseconds tick{1000};
    // SPECIAL_MESSAGE for every joiner when not empty (Windows-1252 bytes, checked).
    std::string notice;
    // This run's key for the demo bot accounts; empty (no --demo): they are refused.
    std::string demoBotKey;
    PasswordLimits passwordLimits = PasswordLimits::interactive();
    // Seed of the question order; 0 picks one at random.
    std::uint32_t seed = 0;
    std::size_t maxConnections = 10000;
    // A connection that has not logged in (or asked for an account) by then is closed.
    std::chrono::milliseconds loginTimeout{std::chrono::seconds(60)};
    // The clock for login lockouts and message rates; tests move it by hand.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

} // namespace server
