#pragma once

#include <ostream>
#include <string>

namespace account {

// One entry of the transaction log: ten texts exactly as the server sent them.
struct TMyRecord {
    std::string Time;
    std::string Date;
    std::string QAmount;
    std::string BalBefore;
    std::string BalAfter;
    std::string Question;
    std::string YAnswer;
    std::string CAnswer;
    std::string Correct;
    std::string Prize;

    friend bool operator==(const TMyRecord&, const TMyRecord&) = default;
};

std::ostream& operator<<(std::ostream& out, const TMyRecord& record);

} // namespace account
