#pragma once

#include <array>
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

namespace detail {

constexpr std::array<unsigned char, 256> makeFoldTable()
{
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i);
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = static_cast<unsigned char>(c + 32);
    // Latin-1 capitals except the multiplication sign.
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            table[c] = static_cast<unsigned char>(c + 32);
    table[0x8A] = 0x9A; // S with caron
    table[0x8C] = 0x9C; // OE ligature
    table[0x8E] = 0x9E; // Z with caron
    table[0x9F] = 0xFF; // Y with diaeresis
    return table;
}

inline constexpr std::array<unsigned char, 256> kFoldTable = makeFoldTable();

} // namespace detail

// Letter case as the Western code page knows it: A-Z and the accented capitals map to their
// small forms; every other byte stays. Inline: the player lists fold every name they look up.
constexpr char foldCase(char c)
{
    return static_cast<char>(detail::kFoldTable[static_cast<unsigned char>(c)]);
}
std::string foldCase(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Text before the first blank (space character), or all of it.
std::string_view namePart(std::string_view entry);

} // namespace common
