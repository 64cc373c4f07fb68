#pragma once

#include <string>
#include <string_view>

namespace common {

// Every byte of code 32 or less counts as blank: control characters and line breaks are
// dropped from the ends together with spaces.
constexpr bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view trimmed(std::string_view text);
std::string trim(std::string_view text);

constexpr bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Letter case as the Western code page knows it: A-Z and the accented capitals map to their
// small forms; every other byte stays.
char foldCase(char c);
std::string foldCase(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Text before the first blank (space character), or all of it.
std::string_view namePart(std::string_view entry);

} // namespace common
