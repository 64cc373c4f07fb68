#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace common {

// The wire and the files are Windows-1252 bytes. The logic keeps bytes; the view, the server's
// database and its command line turn them into Unicode and back here, and nowhere else. The
// five bytes that the code page leaves undefined map to the C1 control code points of the same
// value, so every byte survives a round trip.
char32_t decodeCp1252(unsigned char byte);

// The byte for a code point, or '?' when the code page has none.
char encodeCp1252(char32_t codePoint);

std::u32string decodeCp1252(std::string_view bytes);
std::string encodeCp1252(std::u32string_view text);

// Bytes as Unicode text.
QString fromCp1252(std::string_view bytes);
// Unicode text as bytes; a character that the code page cannot hold becomes "?".
std::string toCp1252(const QString& text);
// As toCp1252, but no value when any character has no byte (a "?" in the text is kept).
std::optional<std::string> toCp1252Exactly(const QString& text);

} // namespace common
