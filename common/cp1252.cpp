/*
 * Converts between Windows-1252 bytes and Unicode. The two single-character functions hold the
 * mapping, and the string functions apply them one by one, so a text has as many bytes as code
 * points. A table covers 0x80 to 0x9F, where a byte is its index plus 0x80; elsewhere byte and
 * code point are the same number.
 */
#include "cp1252.h"

#include <QList>

#include <algorithm>
#include <array>

namespace common {

namespace {

// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Also the byte of a real question mark, so the output does not show whether a character was lost.
constexpr char kNoByte = '?';

// Has to accept exactly what encodeCp1252 can map. U+0081 is in the table and passes; U+0085 is
// not and fails.
bool hasByte(char32_t codePoint)
{
    return codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF) ||
           std::find(kHigh.begin(), kHigh.end(), codePoint) != kHigh.end();
}

} // namespace

char32_t decodeCp1252(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

char encodeCp1252(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<char>(codePoint);
    // The search runs the table backwards: U+2013 stands at index 22 and gives 0x96.
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == codePoint)
            return static_cast<char>(0x80 + i);
    return kNoByte;
}

std::u32string decodeCp1252(std::string_view bytes)
{
    std::u32string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out += decodeCp1252(static_cast<unsigned char>(c));
    return out;
}

std::string encodeCp1252(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text)
        out += encodeCp1252(c);
    return out;
}

QString fromCp1252(std::string_view bytes)
{
    // Player names and most texts are plain ASCII: skip the table for them.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::u32string wide = decodeCp1252(bytes);
    return QString::fromUcs4(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string toCp1252(const QString& text)
{
    // Whole code points, not UTF-16 units: a character beyond U+FFFF becomes one "?", not two.
    const QList<uint> points = text.toUcs4();
    std::string out;
    out.reserve(static_cast<std::size_t>(points.size()));
    for (uint c : points)
        out += encodeCp1252(static_cast<char32_t>(c));
    return out;
}

std::optional<std::string> toCp1252Exactly(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    std::string out;
    out.reserve(static_cast<std::size_t>(points.size()));
    for (uint c : points) {
        // Asked before encoding, because a "?" in the result could be a genuine one.
        if (!hasByte(static_cast<char32_t>(c)))
            return std::nullopt;
        out += encodeCp1252(static_cast<char32_t>(c));
    }
    return out;
}

} // namespace common
