/*
 * Writes a record as a braced list of names and quoted values, in member order; the texts are not
 * escaped, so quotes inside them stay.
 */
#include "logrecord.h"

namespace account {

std::ostream& operator<<(std::ostream& out, const LogRecord& r)
{
    return out << "{time '" << r.time << "', date '" << r.date << "', buyIn '" << r.buyIn
               << "', balanceBefore '" << r.balanceBefore << "', balanceAfter '" << r.balanceAfter
               << "', question '" << r.question << "', yourAnswer '" << r.yourAnswer
               << "', correctAnswer '" << r.correctAnswer << "', won '" << r.won << "', prize '"
               << r.prize << "'}";
}

} // namespace account
