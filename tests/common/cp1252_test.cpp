/*
 * Checks the conversions between single bytes and Unicode in both directions, one character at a
 * time and for whole UTF-32 and QString texts. Round trips over the 256 byte values show that none
 * is lost, while a fixed table and the C library's iconv pin down the mapping itself. The other
 * cases cover characters that have no byte: they turn into question marks, or make the exact
 * conversion return nothing.
 */
#include "common/cp1252.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

namespace {

TEST(Cp1252, EveryByteSurvivesDecodeAndEncode)
{
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const char32_t cp = common::decodeCp1252(byte);
        EXPECT_EQ(static_cast<unsigned char>(common::encodeCp1252(cp)), byte)
            << "byte " << b << " decoded to U+" << std::hex << std::uppercase
            << static_cast<std::uint32_t>(cp);
    }
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(common::encodeCp1252(common::decodeCp1252(all)), all);
}

struct KnownCase {
    unsigned char byte;
    char32_t cp;
    const char* what;
};

TEST(Cp1252, KnownCodePoints)
{
    const KnownCase cases[] = {
        {0x41, U'A', "A"},
        {0x80, 0x20AC, "euro sign"},
        {0x92, 0x2019, "right single quotation mark"},
        {0x93, 0x201C, "left double quotation mark"},
        {0x96, 0x2013, "en dash"},
        {0x8A, 0x0160, "S caron"},
        {0x9F, 0x0178, "Y diaeresis"},
        {0xA0, 0x00A0, "no-break space"},
        {0xE9, 0x00E9, "e acute"},
        {0xFF, 0x00FF, "y diaeresis"},
        {0x81, 0x0081, "undefined slot keeps its value"},
        {0x9D, 0x009D, "undefined slot keeps its value"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::decodeCp1252(c.byte), c.cp) << c.what;
        EXPECT_EQ(static_cast<unsigned char>(common::encodeCp1252(c.cp)), c.byte) << c.what;
    }
}

// The table of the upper half against the C library's converter, where it has one.
TEST(Cp1252, UpperHalfAgreesWithIconv)
{
    const iconv_t cd = iconv_open("UTF-32LE", "CP1252");
    // iconv_open() reports failure with the value -1, not with a null handle. Which converters
    // exist depends on the system, so a missing one skips the test.
    if (cd == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "iconv has no CP1252 converter here";
    for (int b = 0x80; b < 0x100; ++b) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            continue; // undefined in the code page; iconv refuses them
        char in = static_cast<char>(b);
        unsigned char out[4] = {};
        // iconv() moves both pointers and lowers both counts as it works, so they are set up anew
        // for each byte. The four output bytes hold exactly one UTF-32 unit.
        char* inPtr = &in;
        std::size_t inLeft = 1;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1))
            << "byte " << b << " errno " << errno;
        // The lowest byte comes first: 0x80 gives AC 20 00 00, which makes 0x20AC. The top byte is
        // widened before its shift, since shifting an int by 24 could reach the sign bit.
        const char32_t expected =
            out[0] | (out[1] << 8) | (out[2] << 16) | (char32_t(out[3]) << 24);
        EXPECT_EQ(common::decodeCp1252(static_cast<unsigned char>(b)), expected) << "byte " << b;
    }
    iconv_close(cd);
}

TEST(Cp1252, CharactersWithoutAByteBecomeQuestionMarks)
{
    // U+009F has no byte because 0x9F already stands for U+0178, whereas U+0081 keeps its own
    // slot. 0x110000 lies just past the last Unicode code point.
    const char32_t unmappable[] = {0x0100, 0x0085,  0x009F,   0x2028,  0x4E2D,
                                   0xFFFD, 0x1F600, 0x10FFFF, 0x110000};
    for (const char32_t cp : unmappable)
        EXPECT_EQ(common::encodeCp1252(cp), '?')
            << "U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(cp);
    EXPECT_EQ(common::encodeCp1252(U"\u20AC 5 \u2013 caf\u00E9 \u4E2D\u6587!"),
              "\x80 5 \x96 caf\xE9 ?"
              "?!");
}

// One input with the results of both conversions; exactly is nullopt where the strict one must
// refuse the text.
struct UnicodeCase {
    QString text;
    std::string bytes;                  // toCp1252
    std::optional<std::string> exactly; // toCp1252Exactly
};

TEST(Cp1252, UnicodeTextToBytesMarksOrRefusesWhatTheCodePageLacks)
{
    // A null QString converts to an empty string, which is a result and not a refusal. U+1F600
    // takes two UTF-16 units but yields a single question mark. The literals are broken after \x80
    // because the hex escape would otherwise take in the 5.
    const UnicodeCase cases[] = {
        {QString(), "", std::string()},
        {QStringLiteral("plain ascii?"), "plain ascii?", std::string("plain ascii?")},
        {QString::fromUtf8("caf\u00e9 \u20ac5 \u201cq\u201d"), "caf\xe9 \x80" "5 \x93q\x94",
         std::string("caf\xe9 \x80" "5 \x93q\x94")},
        // A question mark of its own is not taken for a missing character.
        {QString::fromUtf8("\u4e2d?"), "??", std::nullopt},
        {QString::fromUtf8("a\U0001F600b"), "a?b", std::nullopt},
        {QString::fromUtf8("\u0081"), "\x81", std::string("\x81")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(common::toCp1252(c.text), c.bytes);
        EXPECT_EQ(common::toCp1252Exactly(c.text), c.exactly);
    }
}

TEST(Cp1252, EveryByteSurvivesTheTripThroughUnicodeText)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const QString text = common::fromCp1252(all);
    // One UTF-16 unit per byte makes positions equal byte values, so index 0x80 holds the euro
    // sign. The full size also shows that the zero byte at the front does not end the text.
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(text.at(0xE9), QChar(0xE9));
    EXPECT_EQ(common::toCp1252(text), all);
    EXPECT_EQ(common::toCp1252Exactly(text), all);
    EXPECT_EQ(common::fromCp1252("ascii only"), QStringLiteral("ascii only"));
}

} // namespace
