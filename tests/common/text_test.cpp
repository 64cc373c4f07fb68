/*
 * Table-driven checks of the shared text helpers: trimming, case folding, comparison without
 * regard to case, and cutting a name off at its first space. Failing text rows print their input
 * through visible(), since many hold control or high bytes. One folding test instead derives its
 * expected value for all 256 bytes, going from code page to Unicode, to lower case and back, so
 * the hand-written folding rows have an independent counterpart. Literals with an embedded zero
 * take the s suffix; without it the string would end at that zero.
 */
#include "common/cp1252.h"
#include "common/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <string>

using namespace std::string_literals;

namespace {

// Shows control and high bytes as \xNN so that a failing case reads clearly.
std::string visible(std::string_view text)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, 0xC9 is negative: it would pass for a control byte and shift to a
        // negative index into hex.
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b >= 127) {
            // Always two digits: 0xC9 gives hex[12] and hex[9], so \xC9. Quotes and backslashes go
            // through unescaped, so the result is for reading, not for pasting back into source.
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Serves the name test as well. The fields are std::string, not const char*, so that a row can
// hold zero bytes.
struct TrimCase {
    std::string text;
    std::string expected;
};

TEST(Trim, RemovesEveryByteUpToCode32FromBothEndsAndNothingInside)
{
    const TrimCase cases[] = {
        {"", ""},
        {"   ", ""},
        {"\0\0"s, ""},
        {"abc", "abc"},
        {"  abc  ", "abc"},
        {"\t\r\nabc\r\n\t", "abc"},
        {"\0LOGIN_SUCCESSFUL\0"s, "LOGIN_SUCCESSFUL"},
        {"\x01\x1F x \x1F\x01", "x"},
        {" a b\tc\r\nd ", "a b\tc\r\nd"},
        {" a\0b "s, "a\0b"s},
        // Code 33 and above stay, including DEL and the Western code page's no-break space.
        {"!x!", "!x!"},
        {"\x7Fx\x7F", "\x7Fx\x7F"},
        {"\xA0x\xA0", "\xA0x\xA0"},
        {"\x80\xFF", "\x80\xFF"},
    };
    for (const auto& c : cases) {
        // Both functions run over the same rows, so they cannot come to differ on one of these
        // inputs unnoticed.
        EXPECT_EQ(common::trim(c.text), c.expected) << "trim(" << visible(c.text) << ")";
        EXPECT_EQ(common::trimmed(c.text), c.expected) << "trimmed(" << visible(c.text) << ")";
    }
}

TEST(Trim, EachCodeUpTo32IsBlankAndCode33IsNot)
{
    for (int code = 0; code <= 33; ++code) {
        const std::string b(1, static_cast<char>(code));
        // For code 32 the text is two spaces, x, space, y, space, and only "x y" may remain: the
        // ends go, the inner blank stays. For code 33 the text "!!x!y!" must come back whole.
        const std::string text = b + b + "x" + b + "y" + b;
        const std::string expected = code <= 32 ? "x" + b + "y" : text;
        EXPECT_EQ(common::trim(text), expected) << "code " << code;
    }
}

struct FoldCase {
    // Unsigned, so that 0xC0 and above fit without narrowing and compare as positive numbers.
    unsigned char byte;
    unsigned char folded;
    const char* what;
};

TEST(FoldCase, FoldsAsciiAndWesternCapitalsOnly)
{
    const FoldCase cases[] = {
        {'A', 'a', "A"},
        {'Z', 'z', "Z"},
        {'a', 'a', "small a stays"},
        {'@', '@', "byte before A"},
        {'[', '[', "byte after Z"},
        {'`', '`', "byte before a"},
        {'1', '1', "digit"},
        {0xC0, 0xE0, "A grave"},
        {0xC9, 0xE9, "E acute"},
        {0xD6, 0xF6, "O diaeresis"},
        {0xD7, 0xD7, "multiplication sign has no small form"},
        {0xD8, 0xF8, "O stroke"},
        {0xDE, 0xFE, "thorn"},
        {0xDF, 0xDF, "sharp s is already small"},
        {0xE9, 0xE9, "small e acute stays"},
        {0xF7, 0xF7, "division sign"},
        {0x8A, 0x9A, "S caron"},
        {0x8C, 0x9C, "OE ligature"},
        {0x8E, 0x9E, "Z caron"},
        {0x9F, 0xFF, "Y diaeresis"},
        {0x9A, 0x9A, "small s caron stays"},
        {0x80, 0x80, "euro sign"},
        {0xB5, 0xB5, "micro sign"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<unsigned char>(common::foldCase(static_cast<char>(c.byte))), c.folded)
            << c.what << " (byte " << int(c.byte) << ")";
}

// Cross-check every byte against the C library's Unicode case mapping, through the code page.
TEST(FoldCase, AgreesWithUnicodeLowerCaseForEveryByte)
{
    // A locale object of its own leaves the process-wide locale untouched for other tests.
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 == static_cast<locale_t>(0))
        GTEST_SKIP() << "locale C.UTF-8 is not installed; the per-byte cross-check needs it";
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const char32_t cp = common::decodeCp1252(byte);
        const auto lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
        char expected = common::encodeCp1252(lower);
        // A '?' from the encoder is taken to mean that the code page has no such character. The
        // second condition spares the real question mark, whose lower case is itself.
        if (expected == '?' && lower != U'?')
            expected = static_cast<char>(byte); // small form outside the code page: keep
        EXPECT_EQ(common::foldCase(static_cast<char>(byte)), expected) << "byte " << b;
    }
    // EXPECT_EQ does not leave the function, so the locale is released after a mismatch too.
    freelocale(utf8);
}

struct EqualsCase {
    std::string a;
    std::string b;
    bool equal;
};

TEST(EqualsIgnoringCase, ComparesWholeTextsWithFoldedLetters)
{
    // The sharp s row is split into two literals because e is a hex digit and would otherwise be
    // read as part of the escape.
    const EqualsCase cases[] = {
        {"", "", true},
        {"bob", "BOB", true},
        {"Bob", "bOb", true},
        {"bob", "bobby", false},
        {"bob", "bo", false},
        {"bob ", "bob", false},
        {"\xC9LISE", "\xE9lise", true}, // ELISE with accents
        {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", true},
        {"\xD7", "\xF7", false}, // multiplication vs division sign
        {"\xDF", "\xFF", false}, // sharp s vs y diaeresis
        {"stra\xDF"
         "e",
         "STRASSE", false},   // no multi-letter folding
        {"e", "\xE9", false}, // accents matter
        {"a\0b"s, "A\0B"s, true},
        {"a\0b"s, "a\0c"s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::equalsIgnoringCase(c.a, c.b), c.equal)
            << visible(c.a) << " vs " << visible(c.b);
        // Swapped arguments must give the same answer, which also tries each shorter text on
        // either side.
        EXPECT_EQ(common::equalsIgnoringCase(c.b, c.a), c.equal)
            << visible(c.b) << " vs " << visible(c.a);
    }
}

TEST(FoldCase, TextFoldsEveryByte)
{
    EXPECT_EQ(common::foldCase("Bob \xC9LISE 42 \xD7"), "bob \xE9lise 42 \xD7");
    // The letter after the zero byte must be folded too, so the length has to come from the string
    // and not from a terminator.
    EXPECT_EQ(common::foldCase("A\0B"s), "a\0b"s);
}

TEST(NamePart, IsTheTextBeforeTheFirstSpace)
{
    const TrimCase cases[] = {
        {"", ""},
        {"bob", "bob"},
        {"bob 12.50", "bob"},
        {"bob winner 5", "bob"},
        {" bob", ""},
        {"bob ", "bob"},
        {"bob\tx", "bob\tx"}, // only a space ends the name
        {"Bob\xA0x", "Bob\xA0x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(common::namePart(c.text), c.expected) << visible(c.text);
}

} // namespace
