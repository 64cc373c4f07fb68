#pragma once

#include <string>
#include <string_view>

namespace common {

// The wire and the files are Windows-1252 bytes. The logic keeps bytes; only the view turns
// them into Unicode and back. The five bytes that the code page leaves undefined map to the C1
// control code points of the same value, so every byte survives a round trip.
char32_t decodeCp1252(unsigned char byte);

// The byte for a code point, or '?' when the code page has none.
char encodeCp1252(char32_t codePoint);

std::u32string decodeCp1252(std::string_view bytes);
std::string encodeCp1252(std::u32string_view text);

} // namespace common
