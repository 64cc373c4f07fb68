/*
 * Streams a log entry as one braced group of labelled texts in single quotes, each written raw, so
 * quotes or line breaks inside stay as they are.
 */
#include "tmyrecord.h"

namespace account {

std::ostream& operator<<(std::ostream& out, const TMyRecord& r)
{
    return out << "{Time '" << r.Time << "', Date '" << r.Date << "', QAmount '" << r.QAmount
               << "', BalBefore '" << r.BalBefore << "', BalAfter '" << r.BalAfter
               << "', Question '" << r.Question << "', YAnswer '" << r.YAnswer << "', CAnswer '"
               << r.CAnswer << "', Correct '" << r.Correct << "', Prize '" << r.Prize << "'}";
}

} // namespace account
