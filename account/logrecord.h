#pragma once

#include <ostream>
#include <string>

namespace account {

// One entry of the transaction log: ten texts exactly as the server sent them.
struct LogRecord {
    std::string time;
    std::string date;
    // The buy-in fee of the question.
    std::string buyIn;
    std::string balanceBefore;
    std::string balanceAfter;
    std::string question;
    std::string yourAnswer;
    std::string correctAnswer;
    // Whether the answer won a prize ("Y" or "N").
    std::string won;
    std::string prize;

    friend bool operator==(const LogRecord&, const LogRecord&) = default;
};

std::ostream& operator<<(std::ostream& out, const LogRecord& record);

} // namespace account
