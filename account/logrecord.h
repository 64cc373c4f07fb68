#pragma once

#include <ostream>
#include <string_view>

namespace account {

// One entry of the transaction log: ten texts exactly as the server sent them, each a stretch of
// the log text the record was read from, which lives as long as the record (the records window
// keeps the two together). A long log is thus read without a copy or an allocation per field.
struct LogRecord {
    std::string_view time;
    std::string_view date;
    // The buy-in fee of the question.
    std::string_view buyIn;
    std::string_view balanceBefore;
    std::string_view balanceAfter;
    std::string_view question;
    std::string_view yourAnswer;
    std::string_view correctAnswer;
    // Whether the answer won a prize ("Y" or "N").
    std::string_view won;
    std::string_view prize;

    friend bool operator==(const LogRecord&, const LogRecord&) = default;
};

std::ostream& operator<<(std::ostream& out, const LogRecord& record);

} // namespace account
