/*
 * Trims, folds, compares and cuts text byte by byte; a returned view points into the caller's
 * characters, which must outlive it.
 */
#include "text.h"

#include <array>

namespace common {

std::string_view trimmed(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    // Stopping at begin leaves an empty view when all is blank.
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string trim(std::string_view text)
{
    return std::string(trimmed(text));
}

std::string foldCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = foldCase(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Equal lengths also keep b[i] in range below.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    return true;
}

std::string_view namePart(std::string_view entry)
{
    // Only code 32 cuts, not a tab; a leading space gives an empty name.
    const auto blank = entry.find(' ');
    return blank == std::string_view::npos ? entry : entry.substr(0, blank);
}

} // namespace common
