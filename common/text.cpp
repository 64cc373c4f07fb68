#include "text.h"

#include <array>

namespace common {

std::string_view trimmed(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string trim(std::string_view text)
{
    return std::string(trimmed(text));
}

namespace {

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

constexpr auto kFold = makeFoldTable();

} // namespace

char foldCase(char c)
{
    return static_cast<char>(kFold[static_cast<unsigned char>(c)]);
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
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    return true;
}

std::string_view namePart(std::string_view entry)
{
    const auto blank = entry.find(' ');
    return blank == std::string_view::npos ? entry : entry.substr(0, blank);
}

} // namespace common
